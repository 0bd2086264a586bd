/*
 * Hashes a buffer with MD5 and writes the digest as text into a caller's buffer of 33 bytes; null
 * or empty data gives the digest of no bytes.
 */
#include "omgSDK/OMGCommon.h"

#include "RoomKernel/base/Md5.h"

void COCommon::MakeMD5WithBuffer32(const unsigned char* data, unsigned length, unsigned char* out) {
    CMd5 md5;
    if (data && length)
        md5.Update(data, length);
    uint8_t digest[CMd5::kDigestSize];
    md5.Final(digest);
    ConvertString(digest, reinterpret_cast<char*>(out));
}

void COCommon::ConvertString(const unsigned char* digest, char* out) {
    static const char kHex[] = "0123456789abcdef";
    for (size_t i = 0; i < CMd5::kDigestSize; ++i) {
        // High half first: 0x3F becomes "3f".
        out[2 * i] = kHex[digest[i] >> 4];
        out[2 * i + 1] = kHex[digest[i] & 0x0F];
    }
    out[2 * CMd5::kDigestSize] = '\0';
}
