// Small helpers of the room kernel.
#pragma once

#include "RoomKernel/base/Md5.h"

#include <cstddef>
#include <cstdint>

class CCommon {
public:
    // The MD5 of the bytes as 32 lowercase hexadecimal characters and a terminating zero.
    static void MakeMD5WithBuffer32(const void* data, size_t length, char out[33]) {
        CMd5 md5;
        md5.Update(data, length);
        uint8_t digest[CMd5::kDigestSize];
        md5.Final(digest);
        ConvertString(digest, CMd5::kDigestSize, out);
    }

    // Bytes as lowercase hexadecimal text; `out` holds 2 * length + 1 characters.
    static void ConvertString(const uint8_t* bytes, size_t length, char* out) {
        static const char kHex[] = "0123456789abcdef";
        for (size_t i = 0; i < length; ++i) {
            out[2 * i] = kHex[bytes[i] >> 4];
            out[2 * i + 1] = kHex[bytes[i] & 15];
        }
        out[2 * length] = '\0';
    }
};
