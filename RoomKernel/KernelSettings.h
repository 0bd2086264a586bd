// What the room kernel has built in, as settings with the built-in values as defaults.
#pragma once

#include "RoomKernel/base/pack/Blowfish.h"

#include <string>

struct RoomKernelSettings {
    // Key of the chat-room frames' cipher.
    std::string packetKey = CBlowfish::kDefaultPacketKey;
    // Start of the service's identity-verification links (the client host's address with
    // the path "/identify/"); a broadcast holding one passes on the link alone. Empty: no
    // broadcast is taken for a link.
    std::string verifyLinkPrefix;
};
