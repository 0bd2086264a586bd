/*
 * Cuts the input into MPS frames with a fresh packer each time.
 */
#include "fuzz/roomkernel/FrameCutting.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    CNetPackMPS pack;
    CutLikeTheSocket(pack, data, size);
    return 0;
}
