// The media manager's engine callbacks on engine threads against the main thread: the room
// screen cleared (and destroyed) while pictures arrive, or cleared from inside its own
// picture call; PCM of three microphones while the player is closed and opened again.
// Under the sanitizers: no call reaches a screen after clearing it returned, and no block a
// player being destroyed.
#include "tests/services-media/MediaFixture.h"

#include <gtest/gtest.h>

#include <atomic>
#include <functional>
#include <memory>
#include <thread>
#include <vector>

using namespace media_test;

namespace {

class MediaThreadsTest : public MediaTest {
protected:
    // Three engine threads, one per microphone, each running `deliver(mic)` until stopped.
    void StartEngineThreads(std::function<void(int mic)> deliver) {
        for (int mic = 1; mic <= 3; ++mic) {
            threads.emplace_back([this, mic, deliver] {
                while (!stop.load()) {
                    deliver(mic);
                    std::this_thread::yield();
                }
            });
        }
    }
    void StopEngineThreads() {
        stop.store(true);
        for (std::thread& thread : threads) thread.join();
        threads.clear();
    }
    void TearDown() override {
        StopEngineThreads();
        MediaTest::TearDown();
    }

    static void SendPicture(int mic) {
        static const uint8_t pixels[18] = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16, 17, 18};
        AvsVideoFrame frame{};
        frame.data = pixels;
        frame.size = sizeof pixels;
        frame.width = 3;
        frame.height = 2;
        OnAvsVideoFrame(LMMediaWebclientManger::micText(mic), &frame);
    }

    std::atomic<bool> stop{false};
    std::vector<std::thread> threads;
};

// A screen that copies each picture into a buffer of its own, as the room screen does.
struct CopyingScreen : LMMediaWebclientMangerDelegate {
    void playMicVideo(const char* pixels, int width, int height, int) override {
        std::lock_guard<std::mutex> lock(mutex);
        copy.assign(pixels, pixels + width * height * 3);
        ++calls;
        if (onCall) onCall(*this);
    }
    int callCount() {
        std::lock_guard<std::mutex> lock(mutex);
        return calls;
    }
    std::mutex mutex;
    std::vector<char> copy;
    int calls = 0;
    std::function<void(CopyingScreen&)> onCall;
};

TEST_F(MediaThreadsTest, AScreenClearedWhilePicturesArriveIsDestroyedSafely) {
    manager().setDelegate(nullptr);
    StartEngineThreads(SendPicture);
    int shown = 0;
    for (int round = 0; round < 200; ++round) {
        auto screen = std::make_unique<CopyingScreen>();
        manager().setDelegate(screen.get());
        for (int spin = 0; spin < 10000 && screen->callCount() == 0; ++spin) std::this_thread::yield();
        manager().setDelegate(nullptr);
        const int calls = screen->callCount();
        shown += calls;
        for (int spin = 0; spin < 50; ++spin) std::this_thread::yield();
        EXPECT_EQ(screen->callCount(), calls) << "called after it was cleared";
        screen.reset();  // right after clearing, as a closing room screen does
    }
    EXPECT_GT(shown, 0);
}

TEST_F(MediaThreadsTest, AScreenMayClearOrReplaceItselfFromInsideAPictureCall) {
    const struct {
        const char* name;
        bool replace;
    } rows[] = {{"cleared", false}, {"replaced", true}};
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        CopyingScreen first, second;
        first.onCall = [&](CopyingScreen& self) {
            if (self.calls == 1) manager().setDelegate(row.replace ? &second : nullptr);  // does not wait for itself
        };
        manager().setDelegate(&first);
        stop.store(false);
        StartEngineThreads(SendPicture);
        for (int spin = 0; spin < 100000 && first.callCount() == 0; ++spin) std::this_thread::yield();
        ASSERT_GE(first.callCount(), 1);
        // Calls that took the first screen before it was cleared may still run: wait for them.
        manager().setDelegate(manager().delegate());
        const int calls = first.callCount();
        if (row.replace) {
            for (int spin = 0; spin < 100000 && second.callCount() == 0; ++spin) std::this_thread::yield();
            EXPECT_GE(second.callCount(), 1);
        } else {
            for (int spin = 0; spin < 1000; ++spin) std::this_thread::yield();
        }
        EXPECT_EQ(first.callCount(), calls);
        manager().setDelegate(nullptr);
        StopEngineThreads();
    }
}

TEST_F(MediaThreadsTest, PcmFromThreeMicrophonesWhileThePlayerIsClosedAndReopened) {
    UseLoopbackPlayer();
    ASSERT_TRUE(manager().playerExists());
    StartEngineThreads([](int mic) {
        const std::vector<uint8_t> block = idBlock(mic);
        OnAvsAudioFrame(LMMediaWebclientManger::micText(mic), block.data(), static_cast<int32_t>(block.size()));
    });
    for (int round = 0; round < 100; ++round) {
        Render(kBlockFrames);  // playback moves on: buffers are processed and refilled too
        manager().setGain(round % 2 ? 1.0f : 0.1f);
        if (round % 10 == 5) manager().closeMedia();
        manager().closePlayer();
        manager().openPlayer();  // as after an audio interruption
        RunPosted();
        ASSERT_TRUE(manager().playerExists());
    }
    StopEngineThreads();
    manager().closePlayer();
    RunPosted();
    EXPECT_FALSE(manager().playerExists());
}

}  // namespace
