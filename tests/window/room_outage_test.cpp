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
    // The tip comes again at each reconnection step and takes the clicks while it shows: each
    // key is clicked once it is gone, and again when a tip came with the click.
    std::string typed;
    for (const char* caption : {"O", "U", "T", "A", "G", "E"}) {
        typed += static_cast<char>(caption[0] - 'A' + 'a');
        for (int attempt = 0; attempt < 3 && room->chatTextField()->text() != typed; ++attempt) {
            ASSERT_TRUE(waitFor(noTip, 10));
            ui::View* key = window().keyboard().view() ? findByTitle(*window().keyboard().view(), caption) : nullptr;
            ASSERT_TRUE(key) << "no key " << caption;
            click(*key);
            pass(0.1);
        }
    }
    ASSERT_EQ(room->chatTextField()->text(), "outage");
    ui::View* send = findByAccessibilityLabel(window(), "send");
    ASSERT_TRUE(waitFor(noTip, 10));
    ASSERT_TRUE(send && click(*send));
    // The box empties at the send and gets the line back with its refusal.
    ASSERT_TRUE(waitFor([&] { return room->chatTextField()->text() == "outage" && !noTip(); }, 5))
        << "the line is gone from the box";
    EXPECT_TRUE(findByText(window(), "与房间失去连接，稍后重连！"));
    EXPECT_EQ(findByText(window(), "您选择用户已不在房间"), nullptr);
    writePicture(shownPicture(), "window-room-outage", "1-line-kept");
    ASSERT_TRUE(waitFor(noTip, 10));
    if (window().keyboard().isVisible() || room->isShowInputView()) {
        click(ui::Point{160, 130});
        pass(0.8);
        ASSERT_TRUE(waitFor(noTip, 10));
    }

    // Back, by the room's back arrow (the bars come with a click on the video); a click a
    // step's tip took is given again once the tip is gone.
    for (int attempt = 0; attempt < 3 && top() == room; ++attempt) {
        ASSERT_TRUE(waitFor(noTip, 10));
        ui::View* back = findByAccessibilityLabel(window(), "back");
        if (!back) {
            click(ui::Point{160, 130});
            pass(0.5);
            back = findByAccessibilityLabel(window(), "back");
        }
        if (back) click(*back);
        waitFor([&] { return top() != room; }, 2);
    }
    ASSERT_NE(top(), room) << "the back arrow did not take the person back";
    pass(1);
    ASSERT_TRUE(playing()) << "no playing button in the hall while the room reconnects";
    writePicture(shownPicture(), "window-room-outage", "2-hall-button");
    // It stays over a reconnection step (they begin 8 s apart).
    for (int second = 0; second < 9; ++second) {
        pass(1);
        ASSERT_TRUE(playing()) << "the playing button went " << second << " s on";
    }
    ASSERT_TRUE(manager.isReconnecting());

    // The hall tells the lost connection at each step too; its tip takes clicks as well.
    const auto bannerShown = [] {
        ui::View* banner = LMHallBaseViewController::roomBanner();
        return banner && !banner->isHidden() && banner->alpha() == 1.0;
    };
    for (int attempt = 0; attempt < 3 && !bannerShown(); ++attempt) {
        ASSERT_TRUE(waitFor(noTip, 10));
        ASSERT_TRUE(playing());
        click(*playing());
        waitFor(bannerShown, 2);
    }
    ASSERT_TRUE(bannerShown()) << "the playing button shows no banner";
    pass(LMHallBaseViewController::kBannerFadeSeconds + 0.1);  // it takes clicks once faded in
    const ui::ImagePtr withBanner = shownPicture();
    writePicture(withBanner, "window-room-outage", "3-banner");
    ui::View* close = findByAccessibilityLabel(window(), "close room");
    ASSERT_TRUE(close);
    EXPECT_TRUE(drawnWhereTheTreeSays(*withBanner, *close)) << "the banner's close is not drawn";
    ASSERT_TRUE(waitFor(noTip, 10));
    ASSERT_TRUE(click(*close));
    ASSERT_TRUE(waitFor([&] { return !manager.isReconnecting() && !playing(); }, 5)) << "the room was not left";
    EXPECT_FALSE(LMWebClientManager::defaultWebClient().currentUserItem()->currentRoomItem());
    EXPECT_EQ(LMHallBaseViewController::roomBanner(), nullptr);
    writePicture(shownPicture(), "window-room-outage", "4-left");
    const int connects = chatroom("attempts").value("attempts", -1);
    pass(10);  // longer than a step
    EXPECT_EQ(chatroom("attempts").value("attempts", -1), connects) << "connects after the room was left";
    chatroom("restore");
}

}  // namespace
