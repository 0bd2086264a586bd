// Bounds-checked reader over the bytes of a word-list file.
//
// Every read checks the bytes left first; a read that would run past the end reads
// nothing, leaves the position where it was and records why. The first fault is kept, so
// the caller can report the reason of a refused file.
#pragma once

#include <cstdint>
#include <string>
#include <type_traits>

class CBlowfish;

namespace kwc {

enum class WordListFault {
    None,
    Unreadable,        // the file cannot be opened or read
    Empty,             // no bytes at all
    Truncated,         // a field runs past the end of the data
    BadRecordLength,   // an enciphered text length that is 0 or not a multiple of 8
    BadTextLength,     // a deciphered byte count beyond its packet
    ChecksumMismatch,  // the stored checksum differs from the computed one
    TrailingBytes,     // bytes after the checksum (refused only where exact data is required)
    OutOfMemory,
};

const char* WordListFaultName(WordListFault fault);

class CStandardSerialize {
public:
    // Reads from buffer[0, length); the buffer stays the caller's. Texts are deciphered with
    // `cipher`, which must outlive the serializer.
    CStandardSerialize(const unsigned char* buffer, uint32_t length, const CBlowfish& cipher);
    ~CStandardSerialize();
    CStandardSerialize(const CStandardSerialize&) = delete;
    CStandardSerialize& operator=(const CStandardSerialize&) = delete;

    // Reads a little-endian unsigned char, unsigned short or int and advances by its size.
    template <class T>
    bool Serialize(T& value) {
        static_assert(std::is_same_v<T, unsigned char> || std::is_same_v<T, unsigned short> || std::is_same_v<T, int>,
                      "word-list fields are uint8, uint16 or int32");
        uint32_t raw = 0;
        if (!ReadLittleEndian(sizeof(T), &raw))
            return false;
        value = static_cast<T>(raw);
        return true;
    }

    // Copies `count` bytes to destination (which holds `capacity`) and advances.
    bool SerializeBytes(void* destination, uint32_t count, uint32_t capacity);

    // One enciphered text: uint16 length, then that many bytes of a Blowfish packet. Stores
    // the deciphered text up to its first NUL and adds each enciphered byte, taken as a
    // signed 8-bit value, to `byteSum`. On failure the text is unchanged.
    bool SerializeString(std::string& text, int32_t& byteSum);

    uint32_t Position() const { return m_position; }
    uint32_t Remaining() const { return m_length - m_position; }

    WordListFault Fault() const { return m_fault; }
    const std::string& Reason() const { return m_reason; }
    // Records a fault found by the caller (the first one wins).
    void Fail(WordListFault fault, std::string reason);

private:
    bool ReadLittleEndian(uint32_t size, uint32_t* value);
    bool Need(uint32_t size, const char* what);

    uint32_t m_position = 0;
    const unsigned char* m_buffer = nullptr;
    uint32_t m_length = 0;
    const CBlowfish* m_cipher = nullptr;
    WordListFault m_fault = WordListFault::None;
    std::string m_reason;
};

}  // namespace kwc
