// The whole service goes away under a room on air: the room says it lost its connection,
// keeps the room and says so again at its next try.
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

TEST_F(LostServiceWindowTest, TheRoomSaysItLostTheServiceAndSaysSoAgainAtItsNextTry) {
    launch();
    ASSERT_TRUE(logIn(*this));
    LMNewMediaViewController* room = enterAnchorRoom(*this, "小雪");
    ASSERT_TRUE(room);
    // Every server at once.
    ASSERT_EQ(::kill(peers().pid(), SIGKILL), 0);
    EXPECT_TRUE(waitFor([&] { return top() == room && tipDrawn("与房间失去连接，稍后重连！", "1-lost"); }, 10))
        << "the room does not say it lost its connection";
    // It keeps the room and tries again: a step, with its tip, every 8 s or so against the
    // refused ports (a 5 s wait, then four attempts 1 s apart): the tip goes, and comes back.
    ASSERT_TRUE(waitFor([&] { return findByTag(window(), LMBaseViewController::kTipTag) == nullptr; }, 30))
        << "the tip never goes";
    EXPECT_TRUE(waitFor([&] { return top() == room && tipDrawn("与房间失去连接，稍后重连！", "2-again"); }, 60))
        << "the room does not say it tries again";
    EXPECT_EQ(top(), room) << "the room gave up";
}

}  // namespace
