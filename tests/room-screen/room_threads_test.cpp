// The room screen under live frames: three microphones deliver frames on their own threads
// (as the engine's playout does) while the microphone list changes rebuild the pager and
// the full-screen video opens and closes. Under TSan this checks the frame road's locking:
// no frame reaches a view that is gone or a screen that left.
#include "RoomScreenTestSupport.h"

#include "LumoraModel/model/LMUitily.h"
#include "room/LMFullMediaViewController.h"

#include <atomic>
#include <thread>

namespace {

using namespace room_test;

class RoomThreads : public RoomScreenTest {
protected:
    void startStreams() {
        for (int mic = 1; mic <= 3; ++mic) {
            streams_.emplace_back([this, mic] {
                const auto bytes = solidFrame(176, 144, {static_cast<uint8_t>(mic * 60), 40, 90});
                while (!stop_.load()) {
                    LMManagerSeam::playMicVideo(bytes.data(), 176, 144, mic);
                    frames_[mic].fetch_add(1);
                    std::this_thread::yield();
                }
            });
        }
    }
    void stopStreams() {
        stop_.store(true);
        for (auto& stream : streams_) stream.join();
        streams_.clear();
    }
    // Lets some frames of every microphone through before going on.
    void letFramesRun(int count = 10) {
        for (int mic = 1; mic <= 3; ++mic) {
            const long target = frames_[mic].load() + count;
            while (frames_[mic].load() < target) std::this_thread::yield();
        }
        driver->advance(0.01);
    }
    void TearDown() override {
        stopStreams();
        RoomScreenTest::TearDown();
    }
    void replaceMicrophones(int count) {
        auto next = makeRoom(room->ID(), "Music Hall", count, {1, 2, 3});
        next->setCurrentMicIndex(room->currentMicIndex());
        room = next;
        user->setCurrentRoomItem(room);
        screen->OnMicList(nullptr);
    }

    std::atomic<bool> stop_{false};
    std::atomic<long> frames_[4] = {0, 0, 0, 0};
    std::vector<std::thread> streams_;
};

TEST_F(RoomThreads, MicrophoneListChangesRebuildThePagerUnderLiveFrames) {
    ASSERT_TRUE(openRoom(4));
    driver->advance(1.1);
    startStreams();
    for (int round = 0; round < 8; ++round) {
        replaceMicrophones(round % 3 == 0 ? 2 : 4);
        letFramesRun();
        if (round % 4 == 1) showPage(round % 8 == 1 ? 1 : 0);
    }
    replaceMicrophones(4);
    letFramesRun(60);
    stopStreams();
    driver->advance(0.1);
    auto* watched = videoOf(static_cast<int>(room->currentMicIndex()));
    ASSERT_TRUE(watched);
    EXPECT_TRUE(watched->hasVideoData());
}

TEST_F(RoomThreads, TheFullScreenOpensAndClosesUnderLiveFrames) {
    ASSERT_TRUE(openRoom(4));
    LMUitily::defaultUitily().setUserSwitchViedoIndex(true);
    driver->advance(1.1);
    startStreams();
    int shown = 0;
    for (int round = 0; round < 3; ++round) {
        screen->showFullVideoView();
        driver->advance(1.05);
        auto* full = dynamic_cast<LMFullMediaViewController*>(top());
        ASSERT_TRUE(full);
        letFramesRun(30);
        shown += full->videoView()->hasVideoData() ? 1 : 0;
        full->closeFullView();
        driver->advance(0.1);
        ASSERT_EQ(top(), screen);
        letFramesRun();
    }
    stopStreams();
    EXPECT_EQ(shown, 3);
}

}  // namespace
