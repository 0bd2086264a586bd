// Input: a room microphone configuration text.
#include "avengine/config/MicConfig.h"

#include <cstddef>
#include <cstdint>
#include <string>

// Parses the input as a C string, so a zero byte ends the text early, and on a result of 1 reads
// audio and video settings for indices 0 to 17 into zeroed structs.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const std::string text(reinterpret_cast<const char*>(data), size);
    CRoomMicConfig config;
    int count = 0;
    char big = 0;
    if (config.Parse(text.c_str(), &count, &big) == 1) {
        for (uint32_t i = 0; i <= 17; ++i) {
            STRU_AUDIO_CONFIG_EX a{};
            STRU_VIDEO_CONFIG_EX v{};
            config.ReadAudio(i, &a);
            config.ReadVideo(i, &v);
        }
    }
    return 0;
}
