// OpenAL Soft's loopback device: nothing plays until the test renders samples, so what a
// player queued can be heard back exactly, block by block.
#pragma once

#include "LumoraModel/services/ALPlayer.h"

#include <AL/al.h>
#include <AL/alc.h>
#include <AL/alext.h>

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <vector>

namespace media_test {

constexpr int kRate = 44100;
// Levels are block ids times this; a rendered sample rounds back to its block's id.
constexpr int kLevelStep = 500;
// 10 ms of 44.1 kHz stereo 16-bit.
constexpr int kBlockFrames = 441;
constexpr int kBlockBytes = kBlockFrames * 4;

inline ALCdevice* openLoopbackDevice() {
    static const auto open =
        reinterpret_cast<LPALCLOOPBACKOPENDEVICESOFT>(alcGetProcAddress(nullptr, "alcLoopbackOpenDeviceSOFT"));
    return open ? open(nullptr) : nullptr;
}

// Output attributes of the loopback context: 44.1 kHz stereo 16-bit.
inline const ALCint* loopbackAttributes() {
    static const ALCint attributes[] = {ALC_FORMAT_CHANNELS_SOFT, ALC_STEREO_SOFT, ALC_FORMAT_TYPE_SOFT,
                                        ALC_SHORT_SOFT, ALC_FREQUENCY, kRate, 0};
    return attributes;
}

// Mixes `frames` frames of everything playing on `device`; interleaved left, right.
inline std::vector<int16_t> renderSamples(ALCdevice* device, int frames) {
    static const auto render =
        reinterpret_cast<LPALCRENDERSAMPLESSOFT>(alcGetProcAddress(nullptr, "alcRenderSamplesSOFT"));
    std::vector<int16_t> out(static_cast<size_t>(frames) * 2);
    if (render && device) render(device, out.data(), frames);
    return out;
}

// One stereo 16-bit block whose every sample is id x kLevelStep.
inline std::vector<uint8_t> idBlock(int id, int frames = kBlockFrames) {
    std::vector<int16_t> samples(static_cast<size_t>(frames) * 2, static_cast<int16_t>(id * kLevelStep));
    std::vector<uint8_t> bytes(samples.size() * 2);
    std::memcpy(bytes.data(), samples.data(), bytes.size());
    return bytes;
}

// The block ids heard in rendered output, in order: each stretch of samples of one level
// is one entry; silence is left out.
inline std::vector<int> heardIds(const std::vector<int16_t>& out) {
    std::vector<int> ids;
    int last = 0;
    for (size_t i = 0; i < out.size(); i += 2) {
        const int id = (out[i] + (out[i] >= 0 ? kLevelStep / 2 : -kLevelStep / 2)) / kLevelStep;
        if (id != 0 && id != last) ids.push_back(id);
        last = id;
    }
    return ids;
}

// Frames of the left channel louder than a dither.
inline int loudFrames(const std::vector<int16_t>& out) {
    int count = 0;
    for (size_t i = 0; i < out.size(); i += 2)
        if (std::abs(out[i]) > 64) ++count;
    return count;
}

// A player on its own loopback device with the sources the media manager makes: three,
// each with a ring of 18 buffers, 44.1 kHz stereo 16-bit.
struct LoopbackPlayer {
    ALCdevice* device = nullptr;
    ALPlayer* player = nullptr;

    explicit LoopbackPlayer(int sources = 3, int buffers = 18) {
        device = openLoopbackDevice();
        player = ALPlayerCreateWithDevice(device, loopbackAttributes(), sources);
        for (int i = 0; i < sources; ++i) {
            ALPlayerInitBuffers(player, i, buffers);
            ALPlayerSetFormat(player, i, kRate, 2, 16);
        }
    }
    ~LoopbackPlayer() { ALPlayerDestroy(player); }
    LoopbackPlayer(const LoopbackPlayer&) = delete;
    LoopbackPlayer& operator=(const LoopbackPlayer&) = delete;

    void queue(int source, const std::vector<uint8_t>& block) {
        ALPlayerQueuePCM(player, source, block.data(), static_cast<int>(block.size()));
    }
    void queueIds(int source, int first, int last) {
        for (int id = first; id <= last; ++id) queue(source, idBlock(id));
    }
    std::vector<int16_t> render(int frames) { return renderSamples(device, frames); }
};

}  // namespace media_test
