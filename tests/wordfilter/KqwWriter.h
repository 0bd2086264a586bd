// Writes word-list files (.kqw) for tests, the bundled list and the simulated service.
//
// Records are enciphered with the production cipher; tests check the result against files
// assembled with OpenSSL's Blowfish. Builder calls can also lay down deliberately broken
// records, counts and checksums.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

class CBlowfish;

namespace wordfilter_test {

class KqwBuilder {
public:
    explicit KqwBuilder(uint8_t header = 0) : m_header(header) {}

    // A record whose text (GB18030 bytes) is enciphered as one Blowfish packet.
    KqwBuilder& Word(const std::string& text, uint8_t type = 5);
    // A record with these bytes as its enciphered text, its length field = their count.
    KqwBuilder& RawRecord(uint8_t type, const std::string& enciphered);
    // Stores this count instead of the number of records (counted in the checksum as stored).
    KqwBuilder& Count(int32_t count);
    KqwBuilder& Cipher(const CBlowfish& cipher);

    // The file; checksumDelta is added to the correct checksum.
    std::string Bytes(int32_t checksumDelta = 0) const;

private:
    struct Record {
        uint8_t type;
        std::string enciphered;
    };
    uint8_t m_header;
    bool m_countSet = false;
    int32_t m_count = 0;
    const CBlowfish* m_cipher = nullptr;
    std::vector<Record> m_records;
};

// The usual file: every word a record of type 5 under header 0.
std::string WriteKqw(const std::vector<std::string>& gb18030Words);

// The words of a UTF-8 list file (one per line; empty lines and '#' lines skipped).
std::vector<std::string> ReadWordLines(const std::string& path);

}  // namespace wordfilter_test
