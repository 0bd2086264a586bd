/*
 * Assembles a word-list file in memory. Word and RawRecord append records to the builder; Bytes
 * then lays them out as one header byte, a count, the records and a checksum, with the integers
 * low byte first. Word enciphers at the moment it is called, so a cipher has to be set before the
 * words it applies to. WriteKqw is the short way for plain lists. It wants GB18030 text, while
 * ReadWordLines hands back lines as stored, so UTF-8 lines need converting in between.
 */
#include "tests/wordfilter/KqwWriter.h"

#include "RoomKernel/base/pack/Blowfish.h"

#include <fstream>
#include <stdexcept>

namespace wordfilter_test {

namespace {

void PutLe(std::string& out, uint32_t value, int size) {
    // For example 0x0102 with size 2 gives the bytes 02 01; bits above the given size are dropped.
    for (int i = 0; i < size; ++i)
        out.push_back(static_cast<char>(value >> (8 * i)));
}

const CBlowfish& DefaultCipher() {
    static const CBlowfish cipher;
    return cipher;
}

}  // namespace

KqwBuilder& KqwBuilder::Cipher(const CBlowfish& cipher) {
    // Keeps the address alone, so the cipher must stay alive until the last Word call.
    m_cipher = &cipher;
    return *this;
}

KqwBuilder& KqwBuilder::Word(const std::string& text, uint8_t type) {
    const int size = CBlowfish::PacketSize(static_cast<int>(text.size()));
    if (size < 0)
        throw std::length_error("word too long for one packet");
    std::string packet(static_cast<size_t>(size), '\0');
    uint16_t length = 0;
    const CBlowfish& cipher = m_cipher ? *m_cipher : DefaultCipher();
    cipher.EncryptPacket(text.data(), static_cast<int>(text.size()), packet.data(), &length);
    m_records.push_back({type, packet});
    return *this;
}

KqwBuilder& KqwBuilder::RawRecord(uint8_t type, const std::string& enciphered) {
    m_records.push_back({type, enciphered});
    return *this;
}

KqwBuilder& KqwBuilder::Count(int32_t count) {
    m_countSet = true;
    m_count = count;
    return *this;
}

std::string KqwBuilder::Bytes(int32_t checksumDelta) const {
    const int32_t count = m_countSet ? m_count : static_cast<int32_t>(m_records.size());
    std::string out;
    // Unsigned, so it wraps modulo 2^32. The record lengths do not enter it.
    uint32_t sum = m_header + static_cast<uint32_t>(count);
    out.push_back(static_cast<char>(m_header));
    PutLe(out, static_cast<uint32_t>(count), 4);
    for (const Record& record : m_records) {
        out.push_back(static_cast<char>(record.type));
        PutLe(out, static_cast<uint32_t>(record.enciphered.size()), 2);
        out += record.enciphered;
        sum += record.type;
        // Bytes are added sign-extended: 0xFF lowers the sum by 1 instead of raising it by 255.
        for (const char c : record.enciphered)
            sum += static_cast<uint32_t>(static_cast<int32_t>(static_cast<signed char>(c)));
    }
    PutLe(out, sum + static_cast<uint32_t>(checksumDelta), 4);
    return out;
}

std::string WriteKqw(const std::vector<std::string>& gb18030Words) {
    KqwBuilder builder;
    for (const std::string& word : gb18030Words)
        builder.Word(word);
    return builder.Bytes();
}

std::vector<std::string> ReadWordLines(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    if (!in)
        throw std::runtime_error("cannot open " + path);
    std::vector<std::string> words;
    std::string line;
    while (std::getline(in, line)) {
        // Stripped before the empty test, so a bare CRLF line is skipped too.
        if (!line.empty() && line.back() == '\r')
            line.pop_back();
        if (line.empty() || line.front() == '#')
            continue;
        words.push_back(line);
    }
    return words;
}

}  // namespace wordfilter_test
