// Full screen in the window: in a room whose microphones stream video, the full-screen button
// shows the watched microphone turned to landscape over the whole window; a click on the
// video comes back to the room upright, its controls drawn where they take clicks; the button works again; after leaving
// the room the hall is upright too.
#include "tests/window/support/RoomSteps.h"
#include "tests/window/support/WindowAppTest.h"

#include "room/LMFullMediaViewController.h"
#include "room/LMShowVideoView.h"
#include "room/LMNewMediaViewController.h"
#include "platform/ui/Application.h"

#include <gtest/gtest.h>

namespace {

using namespace window_test;

// No pushes of the world: their strip tip would cover the room's top bar for a while.
class FullScreenWindowTest : public QuietWorldAppTest {};

TEST_F(FullScreenWindowTest, TheRoomComesBackUprightAndStaysSo) {
    launch();
    ASSERT_TRUE(logIn(*this));
    const ui::ImagePtr hall = shownPicture();
    writePicture(hall, "window-fullscreen", "1-hall");
    auto* room = enterStreamingRoom(*this);
    ASSERT_TRUE(room);
    const ui::ImagePtr upright = shownPicture();
    writePicture(upright, "window-fullscreen", "2-room");
    const ui::Point watched = centreInWindow(*watchedVideo(*room));
    const uint32_t streamColour = upright->pixel(static_cast<int>(watched.x), static_cast<int>(watched.y));

    for (int round = 0; round < 2; ++round) {
        // The bars hide over the video after a while: a click on the video brings them back.
        ui::View* button = findByAccessibilityLabel(window(), "full screen");
        if (!button) {
            click(centreInWindow(*watchedVideo(*room)));
            pass(0.5);
            button = findByAccessibilityLabel(window(), "full screen");
        }
        ASSERT_TRUE(button) << "round " << round;
        ASSERT_TRUE(click(*button)) << "round " << round;
        pass(0.5);
        auto* full = dynamic_cast<LMFullMediaViewController*>(top());
        ASSERT_TRUE(full) << "round " << round;
        EXPECT_TRUE(ui::isLandscape(ui::Application::sharedApplication().interfaceOrientation()));
        // Turned a quarter over the whole window: the video fills the window's width.
        const ui::Rect video = frameInWindow(*full->videoView());
        EXPECT_EQ(video.width(), 320) << ui::toString(video);
        EXPECT_EQ(video.height(), 385) << ui::toString(video);
        ASSERT_TRUE(waitFor([&] { return full->videoView()->hasVideoData(); })) << "no picture in full screen";
        pass(0.5);
        const ui::ImagePtr landscape = shownPicture();
        writePicture(landscape, "window-fullscreen", "3-full-" + std::to_string(round));
        const ui::Point centre = centreInWindow(*full->videoView());
        EXPECT_TRUE(near(landscape->pixel(static_cast<int>(centre.x), static_cast<int>(centre.y)), streamColour, 40))
            << "the full screen does not show the stream";

        // Back: a click on the video.
        click(centreInWindow(*full->videoView()));
        pass(0.5);
        ASSERT_EQ(top(), room) << "round " << round;
        EXPECT_EQ(ui::Application::sharedApplication().interfaceOrientation(), ui::InterfaceOrientation::Portrait);
        // The bar's controls may still be fading in: wait for their drawing to settle.
        const char* const controls[] = {"back", "full screen", "room menu"};
        ui::ImagePtr back;
        waitFor([&] {
            back = shownPicture();
            for (const char* control : controls) {
                ui::View* shown = findByAccessibilityLabel(window(), control);
                if (!shown || !drawnWhereTheTreeSays(*back, *shown)) return false;
            }
            return true;
        }, 5);
        writePicture(back, "window-fullscreen", "4-back-" + std::to_string(round));
        EXPECT_FALSE(looksBlank(*back));
        for (const char* control : controls) {
            ui::View* shown = findByAccessibilityLabel(window(), control);
            ASSERT_TRUE(shown) << control;
            EXPECT_TRUE(drawnWhereTheTreeSays(*back, *shown)) << control << " is not drawn upright where it is";
        }
    }

    // Out of the room: the hall as it was.
    ASSERT_TRUE(leaveRoom(*this, *room));
    const ui::ImagePtr after = shownPicture();
    writePicture(after, "window-fullscreen", "5-hall-again");
    EXPECT_EQ(ui::Application::sharedApplication().interfaceOrientation(), ui::InterfaceOrientation::Portrait);
    EXPECT_LT(differingShare(*after, *hall), 0.25) << "the hall does not look as before the room";
}

}  // namespace
