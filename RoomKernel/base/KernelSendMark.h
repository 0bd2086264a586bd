// Where a body sent on a connection ends in that connection's byte stream: the connection's
// serial number and the number of bytes queued on it up to and including the body's frame.
// Compared with the bytes the server acknowledged, it tells whether the body arrived.
#pragma once

#include <cstdint>

struct KernelSendMark {
    uint32_t connection = 0;
    uint64_t end = 0;
};
