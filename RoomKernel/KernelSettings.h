// What the room kernel has built in, as settings with the built-in values as defaults.
#pragma once

#include "RoomKernel/base/pack/Blowfish.h"

#include <string>

struct RoomKernelSettings {
    // Key of the chat-room frames' cipher.
    std::string packetKey = CBlowfish::kDefaultPacketKey;
};
