// The envelope around every body the chat-room server sends:
//   uint16 type 5326 | uint32 (not used) | uint16 body length L | L bytes: one message
#pragma once

#include "RoomKernel/base/pack/PackSerializer.h"

#include <cstdint>

constexpr uint16_t CRS_TYPE_ENVELOPE = 5326;

struct STRU_CRS_CL_ENVELOPE {
    static constexpr uint32_t kMaximumBody = 10240;
    uint32_t unused = 0;
    uint16_t bodyLength = 0;
    const char* body = nullptr;  // points into the unpacked payload

    // Reads the envelope of a frame payload; false for another type, a short header, or a
    // body running past the payload.
    bool Unpack(const char* payload, int length);
};

// The uint16 type that begins a chat-room body; 0 when shorter than 2 bytes.
uint16_t CrsMessageType(const char* body, int length);
