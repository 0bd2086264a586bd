// Three microphones' audio threads queue PCM while the main thread closes and re-opens
// the player, as after an audio interruption. Under the sanitizers: no block may reach a
// player being destroyed, and no player may be left behind.
#include "LoopbackAudio.h"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>
#include <vector>

using namespace media_test;

namespace {

// What the media manager does to open its player, on a loopback device.
ALPlayer* openPlayer(ALCdevice*& device) {
    device = openLoopbackDevice();
    ALPlayer* player = ALPlayerCreateWithDevice(device, loopbackAttributes(), 3);
    for (int i = 0; i < 3; ++i) {
        ALPlayerInitBuffers(player, i, 18);
        ALPlayerSetFormat(player, i, kRate, 2, 16);
    }
    return player;
}

TEST(ALPlayerThreads, PcmFromThreeThreadsWhileThePlayerIsClosedAndReopened) {
    ALPlayerSlot slot;
    ALCdevice* device = nullptr;  // the open player's; read and written under the slot's lock
    {
        ALCdevice* made = nullptr;
        ALPlayer* player = openPlayer(made);
        slot.reset(player);
        slot.use([&](ALPlayer*) { device = made; });
    }

    std::atomic<bool> stop{false};
    std::atomic<int> queued{0}, dropped{0};
    std::vector<std::thread> mics;
    for (int mic = 1; mic <= 3; ++mic) {
        mics.emplace_back([&, mic] {
            const std::vector<uint8_t> block = idBlock(mic);
            while (!stop.load()) {
                const bool had = slot.use([&](ALPlayer* player) {
                    ALPlayerQueuePCM(player, mic - 1, block.data(), static_cast<int>(block.size()));
                });
                (had ? queued : dropped).fetch_add(1);
                std::this_thread::yield();
            }
        });
    }

    for (int round = 0; round < 100; ++round) {
        // Playback moves on a little, so buffers are processed and refilled too.
        slot.use([&](ALPlayer*) { renderSamples(device, kBlockFrames); });
        slot.use([&](ALPlayer* player) { ALPlayerSetGain(player, round % 2 ? 1.0f : 0.1f); });
        if (round % 10 == 5) slot.use([&](ALPlayer* player) { ALPlayerResetSources(player); });
        slot.reset();  // closePlayer
        ALCdevice* made = nullptr;
        ALPlayer* player = openPlayer(made);  // openPlayer, off the lock
        slot.reset(player);
        slot.use([&](ALPlayer*) { device = made; });
    }
    stop.store(true);
    for (std::thread& mic : mics) mic.join();
    slot.reset();
    EXPECT_FALSE(slot.exists());
    EXPECT_GT(queued.load() + dropped.load(), 0);
}

}  // namespace
