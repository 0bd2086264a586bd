// A microphone's stream formats as the room kernel reports them and the engine takes them.
#pragma once

#include <cstdint>

struct RKN_STRU_AUDIO_INFO {
    uint8_t codec;             // 1 mp3, 2 g7231, 3 g7221, 4 aac, 5 opus
    int32_t samplesPerSecond;
    uint16_t kbps;
    uint8_t channels;
    uint8_t bitsPerSample;
    uint32_t channelId;        // 0: no audio stream
};

struct RKN_STRU_VIDEO_INFO {
    uint8_t codec;
    uint8_t framesPerSecond;
    uint16_t width;
    uint16_t height;
    uint16_t bitCount;
    uint32_t channelId;        // 0: no video stream
};
