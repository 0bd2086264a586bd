// The chat-room server goes down under a room and the person goes back to the hall: the
// hall keeps the room's playing button, its banner, and leaves the room from the banner's
// close, after which nothing connects.
#include "tests/window/support/RoomSteps.h"
#include "tests/window/support/WindowAppTest.h"

#include "LumoraModel/model/LMCurrentUserItem.h"
#include "LumoraModel/services/LMRoomWebClientManager.h"
#include "LumoraModel/services/LMWebClientManager.h"
#include "screenbase/LMBaseViewController.h"
#include "screenbase/LMHallBaseViewController.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

namespace {

using namespace window_test;

class RoomOutageWindowTest : public WindowAppTest {
protected:
    static nlohmann::json chatroom(const std::string& command, const nlohmann::json& args = nlohmann::json::object()) {
        const auto reply = peers().post("/chatroom/" + command, args);
        EXPECT_TRUE(reply.ok) << command << ": " << reply.error;
        return reply.body;
    }
    ui::View* playing() {
        ui::View* button = findByAccessibilityLabel(window(), "room playing");
        return button && isShown(*button) ? button : nullptr;
    }
};

TEST_F(RoomOutageWindowTest, TheHallKeepsTheRoomThroughTheOutageAndItsBannerLeavesIt) {
    launch();
    ASSERT_TRUE(logIn(*this));
    LMNewMediaViewController* room = enterAnchorRoom(*this, "小雪");
    ASSERT_TRUE(room);
    LMRoomWebClientManager& manager = LMRoomWebClientManager::defaultWebClient();
    // The server drops the room and resets every connect (and counts them).
    chatroom("outage", {{"mode", "reset"}});
    ASSERT_TRUE(waitFor([&] { return manager.isReconnecting(); }, 10)) << "the loss is not noticed";

    // Back, by the room's back arrow (the bars come with a click on the video), once the tip
    // that tells the loss, which takes the clicks while it shows, is gone.
    ASSERT_TRUE(waitFor([&] { return findByTag(window(), LMBaseViewController::kTipTag) == nullptr; }, 10));
    ui::View* back = findByAccessibilityLabel(window(), "back");
    if (!back || !isShown(*back)) {
        click(ui::Point{160, 130});
        pass(0.5);
        back = findByAccessibilityLabel(window(), "back");
    }
    ASSERT_TRUE(back && click(*back)) << "no back arrow in the room";
    ASSERT_TRUE(waitFor([&] { return top() != room; }, 5)) << "still in the room";
    pass(1);
    ASSERT_TRUE(playing()) << "no playing button in the hall while the room reconnects";
    writePicture(shownPicture(), "window-room-outage", "1-hall-button");
    // It stays over the reconnection steps.
    for (int second = 0; second < 12; ++second) {
        pass(1);
        ASSERT_TRUE(playing()) << "the playing button went " << second << " s on";
    }
    ASSERT_TRUE(manager.isReconnecting());

    ASSERT_TRUE(click(*playing()));
    const auto bannerShown = [] {
        ui::View* banner = LMHallBaseViewController::roomBanner();
        return banner && !banner->isHidden() && banner->alpha() == 1.0;
    };
    ASSERT_TRUE(waitFor(bannerShown, 5)) << "the playing button shows no banner";
    pass(LMHallBaseViewController::kBannerFadeSeconds + 0.1);  // it takes clicks once faded in
    const ui::ImagePtr withBanner = shownPicture();
    writePicture(withBanner, "window-room-outage", "2-banner");
    ui::View* close = findByAccessibilityLabel(window(), "close room");
    ASSERT_TRUE(close);
    EXPECT_TRUE(drawnWhereTheTreeSays(*withBanner, *close)) << "the banner's close is not drawn";
    ASSERT_TRUE(click(*close));
    ASSERT_TRUE(waitFor([&] { return !manager.isReconnecting() && !playing(); }, 5)) << "the room was not left";
    EXPECT_FALSE(LMWebClientManager::defaultWebClient().currentUserItem()->currentRoomItem());
    EXPECT_EQ(LMHallBaseViewController::roomBanner(), nullptr);
    writePicture(shownPicture(), "window-room-outage", "3-left");
    const int connects = chatroom("attempts").value("attempts", -1);
    pass(20);
    EXPECT_EQ(chatroom("attempts").value("attempts", -1), connects) << "connects after the room was left";
    chatroom("restore");
}

}  // namespace
