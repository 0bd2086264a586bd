// Records and callback types of the engine's entry functions.
#pragma once

#include <cstdint>
#include "RoomKernel/base/MediaInfo.h"

extern "C" {

// The user value here is a 32-bit integer, so unlike the media callbacks' user it cannot carry a
// pointer on a 64-bit platform.
typedef int (*AvsEventCallback)(int32_t user, int32_t code, const void* data);
struct AvsVideoFrame;
typedef int (*AvsVideoCallback)(const void* user, const AvsVideoFrame* frame);
typedef int (*AvsAudioCallback)(const void* user, const void* pcm, int32_t length);

// One decoded RGB24 picture (3 bytes a pixel, rows bottom-up), valid during the call.
struct AvsVideoFrame {
    uint32_t channelId;
    const uint8_t* data;
    uint32_t size;
    int32_t width;
    int32_t height;
    int32_t bitCount;
};

// The mode and host take 22 bytes together, so the port falls on an even offset and no padding is
// needed: 280 bytes in all.
struct AvsProxyInfo {
    uint8_t mode;
    char host[21];
    uint16_t port;
    char user[128];
    char password[128];
};

// Event 2.
struct AvsChannelStats {
    uint32_t channelId;
    int32_t reserved[3];
    float lossRatio;
    float averageLossRatio;
    float serverLossFraction;
    float averageServerLossFraction;
};

// Event 6.
struct AvsRttResult {
    const char* address;
    uint16_t port;
    int32_t rttMs;
    const uint8_t* reportBlock;
};

// Event 7.
struct AvsSwitchConfirm {
    int64_t userId;
    int32_t micIndex;
    int32_t channelId;
    int32_t kind;
    int32_t on;
};

// Event 8.
struct AvsPacketCounter {
    int32_t slot;
    uint32_t low;
    uint32_t high;
};

// With the usual alignment two padding bytes precede bitrate, so the record takes 12 bytes, not 7.
struct AvsVideoConfig {
    uint8_t codec;
    uint8_t sizeCode;
    uint32_t bitrate;
    uint8_t fps;
};

}  // extern "C"

// 4 bytes of id, 12 reserved and four 4-byte floats make 32; changing a field breaks the build
// here.
static_assert(sizeof(AvsChannelStats) == 32, "event 2 record is 32 bytes");
// 8 bytes of user id plus four 4-byte integers, with no padding.
static_assert(sizeof(AvsSwitchConfirm) == 24, "event 7 record is 24 bytes");
static_assert(sizeof(AvsPacketCounter) == 12, "event 8 record is 12 bytes");
