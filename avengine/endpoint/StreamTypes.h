// Records shared by the end point, its streams and the microphones.
#pragma once

#include "avengine/AvsTypes.h"
#include "avengine/base/AvsKit.h"

#include <cstdint>

// A data entry receives a decoded PCM record (audio) or an AvsVideoFrame (video).
using AvsDataEntry = int (*)(void* user, const void* record);

// Decoded audio handed from the output device to the microphone.
struct AvsPcmRecord {
    uint32_t channelId;
    const int16_t* pcm;
    uint32_t length;
    uint16_t channels;
    uint16_t bits;
    uint32_t sampleRate;
};

struct STRU_STREAM_DESC {
    uint8_t codec;
    uint8_t kind;  // 0 audio, 1 video
    struct {
        int32_t zero;
        int32_t jitterDelay;
        int32_t jitterMax;
        AvsDataEntry entry;
        void* user;
        int16_t kbps;
        int32_t sampleRate;
        int16_t channels;
        int16_t bits;
        int32_t framesPerPacket;
        int32_t zero2;
    } audio;
    struct {
        int16_t width;
        int16_t height;
        int16_t bitCount;
        AvsDataEntry entry;
        void* user;
    } video;
};

// The audio clock of one end point, shared by its streams for lip sync.
struct AvsAudioClock {
    CAvsMutex lock;  // first audio timestamp and its play tick
    uint32_t firstTs = 0;
    uint32_t firstTick = 0;
    CAvsMutex timingLock;  // last played audio timestamp and its play tick
    uint32_t playedTs = 0;
    uint32_t playedTick = 0;
    uint32_t lastTs = 0;

    void Clear()
    {
        CAvsAutoLock a(lock);
        CAvsAutoLock b(timingLock);
        firstTs = firstTick = playedTs = playedTick = lastTs = 0;
    }
};
