// MD5 message digest (RFC 1321).
#pragma once

#include <cstddef>
#include <cstdint>

class CMd5 {
public:
    static constexpr size_t kDigestSize = 16;

    CMd5() { Init(); }
    void Init();
    void Update(const void* data, size_t length);
    void Final(uint8_t digest[kDigestSize]);

    // The digest of one buffer as 32 lowercase hexadecimal characters and a zero.
    static void HexDigest(const void* data, size_t length, char out[33]);

private:
    void Transform(const uint8_t block[64]);

    uint32_t m_state[4];
    uint64_t m_bitCount;
    uint8_t m_buffer[64];
};
