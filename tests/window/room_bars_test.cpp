// The room's bars over the video fade in and out: while they do, the room still takes
// clicks. A click on the video as the bars fade out brings them back, and their "..." then
// opens the room's menu.
#include "tests/window/support/RoomSteps.h"
#include "tests/window/support/WindowAppTest.h"

#include "platform/ui/AlertView.h"
#include "room/LMNewMediaViewController.h"

#include <gtest/gtest.h>

namespace {

using namespace window_test;

class RoomBarsWindowTest : public QuietWorldAppTest {};

TEST_F(RoomBarsWindowTest, AClickAsTheBarsFadeBringsThemBackAndTheMenuOpens) {
    ui::Point video;
    LMNewMediaViewController* room = enterStreamingRoomWithBarsShown(*this, video);
    ASSERT_TRUE(room);
    // The bars begin to fade: a click on the video while they do.
    ASSERT_TRUE(waitFor([&] { return room->isShowState(); }, LMNewMediaViewController::kBarsShownSeconds + 1));
    pass(LMNewMediaViewController::kBarSeconds / 3);
    click(video);
    pass(1);
    EXPECT_FALSE(room->isShowState()) << "the click as the bars faded was lost";
    ui::View* menu = findByAccessibilityLabel(window(), "room menu");
    ASSERT_TRUE(menu) << "no bars to click";
    EXPECT_TRUE(click(*menu));
    pass(0.6);
    EXPECT_TRUE(find<ui::ActionSheet>(window())) << "no sheet from \"...\"";
    writePicture(shownPicture(), "window-room-bars", "menu");
}

}  // namespace
