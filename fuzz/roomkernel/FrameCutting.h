// Cuts frames the way the socket's receive cache does: the input arrives in pieces whose
// sizes the fuzzer chooses, and every complete frame is taken out until the stream breaks.
#pragma once

#include "RoomKernel/base/pack/NetPack.h"

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <vector>

inline void CutLikeTheSocket(CNetPack& pack, const uint8_t* data, size_t size) {
    if (size == 0)
        return;
    const size_t piece = 1 + data[0] % 64;
    std::vector<char> cache;
    for (size_t offset = 1; offset < size; offset += piece) {
        const size_t take = size - offset < piece ? size - offset : piece;
        cache.insert(cache.end(), data + offset, data + offset + take);
        while (int(cache.size()) >= pack.MinimumBytes()) {
            char body[DEF_MAX_BUFFER_LEN];
            int bodyLength = DEF_MAX_BUFFER_LEN;
            int consumed = 0;
            const int result = pack.Unpack(cache.data(), int(cache.size()), body, &bodyLength, &consumed);
            if (result < 0)
                return;
            if (result == 0)
                break;
            if (consumed <= 0 || size_t(consumed) > cache.size() || bodyLength < 0 || bodyLength > DEF_MAX_BUFFER_LEN)
                __builtin_trap();
            cache.erase(cache.begin(), cache.begin() + consumed);
        }
    }
}
