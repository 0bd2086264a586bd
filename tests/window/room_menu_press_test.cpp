// A press on the room's "..." the moment its bar shows, as a touch screen or a quick mouse
// gives it (the pointer moved and the button pressed in one step, right after the click on
// the video that brings the bars), opens the room's menu; it never lands on the video
// under the bar, which would hide the bars again.
#include "tests/window/support/RoomSteps.h"
#include "tests/window/support/WindowAppTest.h"

#include "platform/ui/AlertView.h"
#include "room/LMNewMediaViewController.h"

#include <gtest/gtest.h>

namespace {

using namespace window_test;

class RoomMenuPressWindowTest : public QuietWorldAppTest {};

TEST_F(RoomMenuPressWindowTest, AnInstantPressOnTheMenuAsTheBarsComeOpensIt) {
    ui::Point video;
    LMNewMediaViewController* room = enterStreamingRoomWithBarsShown(*this, video);
    ASSERT_TRUE(room);
    ui::View* menu = findByAccessibilityLabel(window(), "room menu");
    ASSERT_TRUE(menu) << "no bars";
    const ui::Point at = centreInWindow(*menu);
    ASSERT_TRUE(waitFor([&] { return room->isShowState(); }, LMNewMediaViewController::kBarsShownSeconds + 1));
    pass(LMNewMediaViewController::kBarSeconds + 0.1);
    // The bars hidden: a click on the video brings them, fading in.
    click(video);
    ASSERT_FALSE(room->isShowState());
    ASSERT_LT(menu->superview()->layer().presentation().opacity, 1.0) << "the bars no longer fade in";
    x().pressAt(at);
    x().release();
    handled();
    pass(0.6);
    EXPECT_TRUE(find<ui::ActionSheet>(window())) << "no sheet from \"...\"";
    EXPECT_FALSE(room->isShowState()) << "the press went to the video and hid the bars";
    writePicture(shownPicture(), "window-room-menu-press", "menu");
}

}  // namespace
