/*
 * Runs the input through one CRS packer in two ways: as a received stream cut into pieces, and as
 * a body packed into a frame and unpacked again.
 */
#include "fuzz/roomkernel/FrameCutting.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static CNetPackCRS pack;
    CutLikeTheSocket(pack, data, size);
    // Whatever body the input is, framing it and cutting it back gives it unchanged.
    char frame[DEF_MAX_BUFFER_LEN];
    int frameLength = DEF_MAX_BUFFER_LEN;
    // A longer body is cut: of 3000 bytes only the first 2542 are packed.
    const int bodyLength = int(size > 2542 ? 2542 : size);
    if (pack.Pack(reinterpret_cast<const char*>(data), bodyLength, frame, &frameLength) > 0) {
        char body[DEF_MAX_BUFFER_LEN];
        int outLength = DEF_MAX_BUFFER_LEN;
        int consumed = 0;
        if (pack.Unpack(frame, frameLength, body, &outLength, &consumed) != 1 || outLength != bodyLength ||
            consumed != frameLength || std::memcmp(body, data, size_t(bodyLength)) != 0)
            __builtin_trap();
    }
    return 0;
}
