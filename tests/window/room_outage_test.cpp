// The chat-room server goes down under a room: a line typed meanwhile stays in the box under
// the lost-connection tip; the person goes back to the hall, which keeps
// the room's playing button and its banner, and leaves the room from the banner's close,
// after which nothing connects.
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

    // The tip that tells the loss takes the clicks while it shows.
    const auto noTip = [&] { return findByTag(window(), LMBaseViewController::kTipTag) == nullptr; };
    ASSERT_TRUE(waitFor(noTip, 10));

    // A line typed and sent while the room reconnects: kept for another try.
    click(ui::Point{180, 450});
    pass(1);
    ASSERT_TRUE(waitFor(noTip, 10));
    ASSERT_TRUE(room->chatTextField() && click(*room->chatTextField())) << "no chat box";
    pass(0.8);
    ASSERT_TRUE(room->chatTextField()->isFirstResponder());
    // The tip comes again at each reconnection step: each key is clicked once it is gone.
    for (const char* caption : {"O", "U", "T", "A", "G", "E"}) {
        ASSERT_TRUE(waitFor(noTip, 10));
        ui::View* key = window().keyboard().view() ? findByTitle(*window().keyboard().view(), caption) : nullptr;
        ASSERT_TRUE(key && click(*key)) << "no key " << caption;
    }
    pass(0.3);
    ASSERT_EQ(room->chatTextField()->text(), "outage");
    ui::View* send = findByAccessibilityLabel(window(), "send");
    ASSERT_TRUE(waitFor(noTip, 10));
    ASSERT_TRUE(send && click(*send));
    ASSERT_TRUE(waitFor([&] { return findByText(window(), "与房间失去连接，稍后重连！") != nullptr; }, 5))
        << "no lost-connection tip for the line";
    EXPECT_EQ(findByText(window(), "您选择用户已不在房间"), nullptr);
    EXPECT_EQ(room->chatTextField()->text(), "outage") << "the line is gone from the box";
    writePicture(shownPicture(), "window-room-outage", "1-line-kept");
    ASSERT_TRUE(waitFor(noTip, 10));
    if (window().keyboard().isVisible() || room->isShowInputView()) {
        click(ui::Point{160, 130});
        pass(0.8);
        ASSERT_TRUE(waitFor(noTip, 10));
    }

    // Back, by the room's back arrow (the bars come with a click on the video).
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
    writePicture(shownPicture(), "window-room-outage", "2-hall-button");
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
    writePicture(withBanner, "window-room-outage", "3-banner");
    ui::View* close = findByAccessibilityLabel(window(), "close room");
    ASSERT_TRUE(close);
    EXPECT_TRUE(drawnWhereTheTreeSays(*withBanner, *close)) << "the banner's close is not drawn";
    ASSERT_TRUE(click(*close));
    ASSERT_TRUE(waitFor([&] { return !manager.isReconnecting() && !playing(); }, 5)) << "the room was not left";
    EXPECT_FALSE(LMWebClientManager::defaultWebClient().currentUserItem()->currentRoomItem());
    EXPECT_EQ(LMHallBaseViewController::roomBanner(), nullptr);
    writePicture(shownPicture(), "window-room-outage", "4-left");
    const int connects = chatroom("attempts").value("attempts", -1);
    pass(20);
    EXPECT_EQ(chatroom("attempts").value("attempts", -1), connects) << "connects after the room was left";
    chatroom("restore");
}

}  // namespace
