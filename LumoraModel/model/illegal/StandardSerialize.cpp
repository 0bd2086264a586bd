/*
 * Reads integers, byte runs and enciphered strings from a borrowed buffer, moving one position
 * forward. Each read passes through Need, which refuses to go beyond the end, and a failure is
 * kept by Fail for the caller to fetch after the parse. SerializeString also sums the enciphered
 * bytes, from which the caller builds the list's checksum. Buffer and cipher are not owned and
 * must outlive the object.
 */
#include "LumoraModel/model/illegal/StandardSerialize.h"

#include "RoomKernel/base/pack/Blowfish.h"

#include <cstring>
#include <new>
#include <vector>

namespace kwc {

const char* WordListFaultName(WordListFault fault) {
    switch (fault) {
    case WordListFault::None: return "none";
    case WordListFault::Unreadable: return "unreadable";
    case WordListFault::Empty: return "empty";
    case WordListFault::Truncated: return "truncated";
    case WordListFault::BadRecordLength: return "bad record length";
    case WordListFault::BadTextLength: return "bad text length";
    case WordListFault::ChecksumMismatch: return "checksum mismatch";
    case WordListFault::TrailingBytes: return "trailing bytes";
    case WordListFault::OutOfMemory: return "out of memory";
    }
    return "unknown";
}

// A null buffer counts as length 0, so reading any field from it ends as a truncation and not as a
// null access.
CStandardSerialize::CStandardSerialize(const unsigned char* buffer, uint32_t length, const CBlowfish& cipher)
    : m_buffer(buffer), m_length(buffer ? length : 0), m_cipher(&cipher) {}

CStandardSerialize::~CStandardSerialize() {
    m_position = 0;
    m_buffer = nullptr;
    m_length = 0;
    m_cipher = nullptr;
}

// The first fault wins: later ones are often its consequences and would hide the cause.
void CStandardSerialize::Fail(WordListFault fault, std::string reason) {
    if (m_fault != WordListFault::None)
        return;
    m_fault = fault;
    m_reason = std::move(reason);
}

bool CStandardSerialize::Need(uint32_t size, const char* what) {
    // Compared with what is left, because adding size to the position could wrap in 32 bits. With
    // 3 bytes left, an int32 is refused and the position stays.
    if (size <= Remaining())
        return true;
    Fail(WordListFault::Truncated, std::string(what) + " needs " + std::to_string(size) + " bytes at offset " +
                                       std::to_string(m_position) + ", " + std::to_string(Remaining()) + " left");
    return false;
}

// Bytes 34 12 give 0x1234 whatever the machine's byte order. The size must be at most 4, as a
// shift of 32 or more is undefined, and the value is written only on success.
bool CStandardSerialize::ReadLittleEndian(uint32_t size, uint32_t* value) {
    if (!Need(size, size == 1 ? "a uint8" : size == 2 ? "a uint16" : "an int32"))
        return false;
    uint32_t v = 0;
    for (uint32_t i = 0; i < size; ++i)
        v |= uint32_t(m_buffer[m_position + i]) << (8 * i);
    m_position += size;
    *value = v;
    return true;
}

bool CStandardSerialize::SerializeBytes(void* destination, uint32_t count, uint32_t capacity) {
    if (capacity < count) {
        Fail(WordListFault::OutOfMemory, "destination of " + std::to_string(capacity) + " bytes for " +
                                             std::to_string(count) + " bytes");
        return false;
    }
    if (!Need(count, "a byte run"))
        return false;
    // memcpy must not get a null pointer even for zero bytes, and an empty run may come with one.
    if (count > 0)
        std::memcpy(destination, m_buffer + m_position, count);
    m_position += count;
    return true;
}

bool CStandardSerialize::SerializeString(std::string& text, int32_t& byteSum) {
    // Each failure after the length was read goes back to this offset, so a refused string
    // consumes nothing.
    const uint32_t start = m_position;
    unsigned short length = 0;
    if (!Serialize(length))
        return false;
    // Blowfish works on blocks of 8 bytes, so a length of 12 can't be a packet. Zero would pass
    // the remainder test and is named separately.
    if (length == 0 || length % 8 != 0) {
        m_position = start;
        Fail(WordListFault::BadRecordLength, "enciphered text length " + std::to_string(length) + " at offset " +
                                                 std::to_string(start) + " is not a non-zero multiple of 8");
        return false;
    }
    if (!Need(length, "an enciphered text")) {
        m_position = start;
        return false;
    }
    const char* enciphered = reinterpret_cast<const char*>(m_buffer + m_position);
    std::vector<char> plain;
    try {
        plain.resize(length);
    } catch (const std::bad_alloc&) {
        m_position = start;
        Fail(WordListFault::OutOfMemory, "no memory for a text of " + std::to_string(length) + " bytes");
        return false;
    }
    uint16_t declared = 0;
    // The length declared inside the packet is known only after deciphering; one that exceeds the
    // packet is refused here, before it is used to measure the text.
    if (m_cipher->DecryptPacket(enciphered, length, plain.data(), &declared) != 1) {
        m_position = start;
        Fail(WordListFault::BadTextLength, "deciphered length " + std::to_string(declared) + " at offset " +
                                               std::to_string(start) + " exceeds its packet of " +
                                               std::to_string(length) + " bytes");
        return false;
    }
    uint32_t sum = 0;
    // Sums the bytes as stored, not the plain text. The cast through signed char makes 0xFF count
    // as -1 whether or not plain char is signed, so FF 02 adds 1. The 16-bit index can't wrap,
    // since the largest accepted length is 65528.
    for (uint16_t i = 0; i < length; ++i)
        sum += static_cast<uint32_t>(static_cast<int32_t>(static_cast<signed char>(enciphered[i])));
    m_position += length;
    byteSum = static_cast<int32_t>(static_cast<uint32_t>(byteSum) + sum);
    // Stops at the first NUL or at the declared length, as the plain text need not have a
    // terminator. A leading NUL gives an empty text, which still counts as success.
    text.assign(plain.data(), strnlen(plain.data(), declared));
    return true;
}

}  // namespace kwc
