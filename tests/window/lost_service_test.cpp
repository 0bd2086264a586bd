// The whole service goes away under a room on air: the room says it lost its connection
// while it tries again, and once it gives up the hall shows why in the window.
#include "tests/window/support/RoomSteps.h"
#include "tests/window/support/WindowAppTest.h"

#include "screenbase/LMBaseViewController.h"
#include "platform/ui/Canvas.h"
#include "platform/ui/Layer.h"

#include <gtest/gtest.h>

#include <csignal>

namespace {

using namespace window_test;

class LostServiceWindowTest : public WindowAppTest {
protected:
    // Whether a centred tip with `text` shows in the window: its white letters drawn where
    // the tree places them, over the tip's dark box.
    bool tipDrawn(const std::string& text, const std::string& name) {
        ui::View* tip = findByTag(window(), LMBaseViewController::kTipTag);
        ui::View* label = tip ? findByText(*tip, text) : nullptr;
        if (!label) return false;
        const ui::ImagePtr picture = shownPicture();
        writePicture(picture, "window-lost-service", name);
        if (!picture) return false;
        // The label alone: its letters are the pixels it covers by itself.
        const ui::Rect frame = frameInWindow(*label);
        ui::Canvas canvas(label->bounds().size, 1);
        label->layer().renderInContext(canvas);
        const ui::ImagePtr alone = canvas.makeImage();
        int letters = 0, light = 0;
        for (int y = 0; y < alone->pixelHeight(); ++y)
            for (int x = 0; x < alone->pixelWidth(); ++x) {
                if ((alone->pixel(x, y) >> 24) < 0xF0) continue;
                const uint32_t shown = picture->pixel(static_cast<int>(frame.minX()) + x, static_cast<int>(frame.minY()) + y);
                ++letters;
                light += ((shown >> 16) & 0xFF) > 0xB0 && ((shown >> 8) & 0xFF) > 0xB0 && (shown & 0xFF) > 0xB0 ? 1 : 0;
            }
        return letters > 20 && light * 10 >= letters * 9;
    }
};

TEST_F(LostServiceWindowTest, TheRoomSaysItLostTheServiceAndTheHallSaysWhyItClosed) {
    launch();
    ASSERT_TRUE(logIn(*this));
    LMNewMediaViewController* room = enterAnchorRoom(*this, "小雪");
    ASSERT_TRUE(room);
    // Every server at once.
    ASSERT_EQ(::kill(peers().pid(), SIGKILL), 0);
    EXPECT_TRUE(waitFor([&] { return top() == room && tipDrawn("与房间失去连接，稍后重连！", "1-lost"); }, 10))
        << "the room does not say it lost its connection";
    // It tries again and gives up: the hall, and the reason on it.
    ASSERT_TRUE(waitFor([&] { return top() != room; }, 60)) << "the room never gave up";
    // The tip stays 2 s of the clock; the wait for its drawing is real time, which a loaded
    // machine under a sanitizer needs more of.
    EXPECT_TRUE(waitFor([&] { return tipDrawn("连接服务器超时，请您稍后重新尝试！", "2-hall"); }, 30, 1.5))
        << "the hall shows no word why the room closed:\n" << shownTexts(window());
}

}  // namespace
