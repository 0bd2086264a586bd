// A locked room chosen on a room's last page (the recommended rooms) asks for its password;
// 取消 there takes the person back to the hall, in no room, with no playing button.
#include "tests/window/support/RoomSteps.h"
#include "tests/window/support/WindowAppTest.h"

#include "LumoraModel/model/LMCurrentUserItem.h"
#include "LumoraModel/services/LMRoomWebClientManager.h"
#include "LumoraModel/services/LMWebClientManager.h"
#include "hall/LMMainViewController.h"
#include "platform/ui/AlertView.h"
#include "room/LMNewMediaViewController.h"
#include "room/TextFlowView.h"
#include "screenbase/LMBaseViewController.h"

#include <gtest/gtest.h>

namespace {

using namespace window_test;

constexpr const char* kPictures = "window-room-recommended";

class RoomRecommendedWindowTest : public WindowAppTest {
protected:
    // Looks the prompt up by its tag afresh at each call, skipping one that is in the tree but not
    // shown. Null means no prompt yet, which is what the test's wait polls for.
    ui::AlertView* passwordPrompt() {
        for (ui::AlertView* alert : findAll<ui::AlertView>(window()))
            if (alert->tag() == LMBaseViewController::kRoomPasswordAlertTag && isShown(*alert)) return alert;
        return nullptr;
    }
};

TEST_F(RoomRecommendedWindowTest, ALockedRoomsPasswordCancelledThereLeavesForTheHall) {
    launch();
    ASSERT_TRUE(logIn(*this));
    LMNewMediaViewController* room = enterAnchorRoom(*this, "小雪");
    ASSERT_TRUE(room);
    const auto onLastPage = [&] { return room->currentSpickerLabel()->textCon() == "猜你喜欢"; };
    // Each drag moves 240 points to the left, from x 280 to 40, and the pause lets the pager
    // settle before its title is read again. Five drags bound the loop, so a pager that does not
    // get there fails at the assertion below.
    for (int drag = 0; drag < 5 && !onLastPage(); ++drag) {
        dragPointer({280, 130}, {40, 130}, 0.25, 6);
        pass(1.5);
    }
    ASSERT_TRUE(onLastPage()) << "the pager did not reach its last page";

    // The directory's rooms come on the page; 夜色 & 星光 is locked.
    ui::View* choice = nullptr;
    // The predicate sets choice on each poll, so the click below goes to the view found last; the
    // room may join the page after it is first shown.
    ASSERT_TRUE(waitFor([&] {
        choice = findByAccessibilityLabel(*room->recomendView(), "夜色 & 星光");
        return choice && isShown(*choice);
    })) << "no 夜色 & 星光 on the recommended page";
    ASSERT_TRUE(click(*choice));
    ASSERT_TRUE(waitFor([&] { return passwordPrompt() != nullptr; })) << "no password prompt";
    pass(0.5);
    writePicture(shownPicture(), kPictures, "1-password");

    // Searched inside the prompt only, so a 取消 elsewhere in the window cannot be taken for it.
    ui::View* cancel = findByTitle(*passwordPrompt(), "取消");
    ASSERT_TRUE(cancel);
    ASSERT_TRUE(click(*cancel));
    ASSERT_TRUE(waitFor([&] { return dynamic_cast<LMMainViewController*>(top()) != nullptr; }, 10))
        << "not back in the hall";
    pass(1);
    // One controller left means the room was popped, not merely covered by the hall.
    EXPECT_EQ(navigationStack(window()).size(), 1u);
    EXPECT_FALSE(LMWebClientManager::defaultWebClient().currentUserItem()->currentRoomItem()) << "a room item";
    EXPECT_FALSE(LMRoomWebClientManager::defaultWebClient().isSuc());
    ui::View* playing = findByAccessibilityLabel(window(), "room playing");
    EXPECT_FALSE(playing && isShown(*playing)) << "a playing button";
    writePicture(shownPicture(), kPictures, "2-hall");
}

}  // namespace
