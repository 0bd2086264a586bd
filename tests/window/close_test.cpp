// Closing the window: a close request (as a window manager sends it) while a room streams
// video ends the application through its termination; another program destroying the window
// while a frame is being drawn ends it the same way, with no X error ending the process.
#include "tests/window/support/RoomSteps.h"
#include "tests/window/support/WindowAppTest.h"

#include "platform/ui/Canvas.h"

#include <gtest/gtest.h>

#include <functional>

namespace {

using namespace window_test;

// Calls `drawn` the first time it is drawn, in the middle of the window's frame.
class DrawingHook : public ui::View {
public:
    DrawingHook(const ui::Rect& frame, std::function<void()> drawn) : ui::View(frame), drawn_(std::move(drawn)) {
        setOpaque(false);
        setBackgroundColor(ui::Color::clearColor());
    }
    void drawRect(ui::Canvas&, const ui::Rect&) override {
        if (auto once = std::move(drawn_)) {
            drawn_ = nullptr;
            once();
        }
    }

private:
    std::function<void()> drawn_;
};

class CloseWindowTest : public WindowAppTest {
protected:
    bool endedCleanly() {
        return host().isClosed() && !windowEvents().empty() &&
               windowEvents().back() == ui::X11Host::WindowEvent::CloseRequested && sawShellEvent("terminating");
    }
};

TEST_F(CloseWindowTest, ACloseRequestWhileVideoStreamsEndsThroughTermination) {
    launch();
    ASSERT_TRUE(logIn(*this));
    auto* room = enterStreamingRoom(*this);
    ASSERT_TRUE(room);
    const int frames = host().framesDrawn();
    pass(1);
    EXPECT_GT(host().framesDrawn(), frames) << "the window is not drawn while the video plays";
    x().requestClose();
    handled();
    EXPECT_TRUE(endedCleanly());
}

TEST_F(CloseWindowTest, AWindowDestroyedElsewhereWhileAFrameIsDrawnEndsTheRunCleanly) {
    launch();
    // Another program destroys the window while the host draws the frame that follows.
    auto hook = std::make_shared<DrawingHook>(ui::Rect(0, 0, 10, 10), [this] { x().destroyWindow(); });
    window().addSubview(hook);
    pass(0.1);
    EXPECT_TRUE(endedCleanly());
    hook->removeFromSuperview();
}

}  // namespace
