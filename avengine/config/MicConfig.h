// A microphone's configured and announced media formats, the codec tables and the
// parser of the room's microphone configuration text.
#pragma once

#include "avengine/AvsTypes.h"

#include <cstdint>
#include <string>
#include <vector>

struct STRU_AUDIO_CONFIG_EX {
    int32_t sampleRate;
    int32_t bitsPerSample;
    int32_t channels;
    char codec[16];
    int32_t bitrate;
    int32_t cbr;
};

struct STRU_VIDEO_CONFIG_EX {
    int32_t width;
    int32_t height;
    int32_t fps;
    char codec[16];
    int32_t bitrate;
    int32_t abr;
};

struct STRU_AUDIO_INFO_EX {
    int32_t sampleRate;
    int32_t bitsPerSample;
    int32_t channels;
    char codec[16];
    int32_t kbps;
    int32_t reserved;
    uint32_t channelId;
};

struct STRU_VIDEO_INFO_EX {
    int32_t width;
    int32_t height;
    int32_t fps;
    char codec[16];
    int32_t reserved1;
    int32_t reserved2;
    int32_t bitCount;
    uint32_t channelId;
};

// Room-kernel codec code <-> engine codec name. Null / 0 when unknown.
const char* AvsAudioCodecName(int code);
const char* AvsVideoCodecName(int code);
int AvsAudioCodecCode(const char* name);  // letter case ignored
int AvsVideoCodecCode(const char* name);
int AvsVideoSizeCode(int width, int height);

int AvsConvertAudioInfo(const RKN_STRU_AUDIO_INFO& in, STRU_AUDIO_INFO_EX* out);
int AvsConvertVideoInfo(const RKN_STRU_VIDEO_INFO& in, STRU_VIDEO_INFO_EX* out);
int AvsConvertAudioConfig(const STRU_AUDIO_CONFIG_EX& in, RKN_STRU_AUDIO_INFO* out);
int AvsConvertVideoConfig(const STRU_VIDEO_CONFIG_EX& in, AvsVideoConfig* out);

class CRoomMicConfig {
public:
    // Kept texts longer than this are refused (no groups, result 0).
    static constexpr size_t kMaxKeptText = 1024;

    int Parse(const char* text, int* outCount, char* outBigVideo);
    int ReadAudio(uint32_t index, STRU_AUDIO_CONFIG_EX* out) const;
    int ReadVideo(uint32_t index, STRU_VIDEO_CONFIG_EX* out) const;
    bool Parsed() const { return parsed_; }

private:
    const std::string* GroupOf(uint32_t index) const;
    // Value of "key=" in the group, at most 15 characters; false when the key is absent.
    static bool Value(const std::string& group, const char* key, std::string* value);

    std::string kept_;
    std::vector<std::string> groups_;
    int listed_ = 0;
    bool parsed_ = false;
};
