// The share picture taken on the main thread while the engine's playout thread keeps
// delivering frames to the watched microphone's view. Under TSan this checks that the
// still picture reads the frame under the view's lock.
#include "GiftTestSupport.h"

#include <atomic>
#include <thread>

namespace {

using namespace gift_test;

class ShareThreads : public room_test::RoomScreenTest {};

TEST_F(ShareThreads, TheStillPictureIsTakenWhileFramesArrive) {
    ASSERT_TRUE(openRoom(4));
    driver->advance(1.1);  // frames are taken a second after the screen appeared
    std::atomic<bool> stop{false};
    std::atomic<long> delivered{0};
    std::thread playout([&] {
        int n = 0;
        while (!stop.load()) {
            const uint8_t shade = (n++ % 2) ? 200 : 60;
            const auto bytes = room_test::solidFrame(176, 144, {shade, 40, 90});
            LMManagerSeam::playMicVideo(bytes.data(), 176, 144, 1);
            delivered.fetch_add(1);
            std::this_thread::yield();
        }
    });
    int pictures = 0;
    for (int i = 0; i < 40; ++i) {
        const long target = delivered.load() + 3;
        while (delivered.load() < target) std::this_thread::yield();
        if (auto picture = screen->shareImage()) {
            ++pictures;
            const uint32_t centre = picture->pixel(picture->pixelWidth() / 2, picture->pixelHeight() / 2);
            EXPECT_TRUE(room_test::near(centre, {200, 40, 90}) || room_test::near(centre, {60, 40, 90}));
        }
        driver->advance(0.01);
    }
    stop.store(true);
    playout.join();
    EXPECT_GT(pictures, 0);
}

}  // namespace
