/*
 * Drives the application from the hall into a live room and out again by clicks and typed keys,
 * and posts to the simulated service what the room should play. The steps find a control in the
 * view tree, click it, then let virtual time pass or wait on a condition, because the next target
 * appears only after the click has been handled. A missing screen records a gtest failure and ends
 * the helper with null or false, so callers test the result before going on.
 * enterStreamingRoomWithBarsShown() launches and logs in by itself; the other helpers need a
 * running application.
 */
#include "tests/window/support/RoomSteps.h"

#include "LumoraModel/services/LMMediaWebclientManger.h"
#include "LumoraModel/services/LMWebClientManager.h"
#include "LumoraModel/model/LMCurrentUserItem.h"
#include "hall/LMSquareHotUsersViewCell.h"
#include "screenbase/SlideFrameController.h"
#include "LumoraModel/model/LMCurrentRoomItem.h"
#include "account/login/LMLoginViewController.h"
#include "LumoraModel/services/LMOMGWebClientManager.h"
#include "room/LMShowVideoView.h"
#include "platform/ui/Button.h"

#include <gtest/gtest.h>

namespace window_test {

namespace {

// Counts only the direct subviews of the scroll view that are LMShowVideoView.
// enterStreamingRoom() polls this until it is exactly 3.
int videoPages(LMNewMediaViewController& room) {
    int n = 0;
    for (const auto& page : room.scrollView()->subviews()) n += dynamic_cast<LMShowVideoView*>(page.get()) ? 1 : 0;
    return n;
}

}  // namespace

LMNewMediaViewController* enterStreamingRoomWithBarsShown(WindowAppTest& test, ui::Point& video) {
    test.launch();
    const bool loggedIn = logIn(test);
    EXPECT_TRUE(loggedIn) << "not logged in";
    if (!loggedIn) return nullptr;
    LMNewMediaViewController* room = enterStreamingRoom(test);
    if (!room) return nullptr;
    LMShowVideoView* watched = watchedVideo(*room);
    EXPECT_TRUE(watched) << "no watched video";
    if (!watched) return nullptr;
    // The earlier returns leave `video` untouched, so the caller may read it only after a non-null
    // result.
    video = centreInWindow(*watched);
    // isShowState() is true while the bars are hidden, so the click is sent only then; with the
    // bars up the same click would hide them.
    if (room->isShowState()) {
        test.click(video);
        test.pass(1);
    }
    EXPECT_FALSE(room->isShowState()) << "no bars";
    return room;
}

// Goes from the shared web client to its user, that user's current room and the microphone index
// there, then asks the room screen for the page. No user or no room gives null. The lookup is
// fresh at each call, so a caller that polls follows a change of microphone.
LMShowVideoView* watchedVideo(LMNewMediaViewController& room) {
    auto user = LMWebClientManager::defaultWebClient().currentUserItem();
    auto current = user ? user->currentRoomItem() : nullptr;
    return current ? room.videoViewForMic(static_cast<int>(current->currentMicIndex())) : nullptr;
}

bool logIn(WindowAppTest& test, const std::string& name, const std::string& password) {
    ui::View* menu = findByAccessibilityLabel(test.window(), "menu");
    EXPECT_TRUE(menu) << "no menu button";
    if (!menu) return false;
    test.click(*menu);
    test.pass(0.6);
    ui::View* header = findByTitle(test.window(), "登录/注册");
    EXPECT_TRUE(header) << "no 登录/注册 in the menu";
    if (!header) return false;
    test.click(*header);
    test.pass(1);
    auto* login = dynamic_cast<LMLoginViewController*>(test.top());
    EXPECT_TRUE(login) << "the login screen did not open";
    if (!login) return false;
    // typeKeys() names no target, so the click has to give this field the keyboard before the keys
    // are sent.
    test.click(*login->nameTextField());
    test.pass(0.6);
    test.typeKeys(name);
    test.click(*login->passwordTextField());
    test.pass(0.6);
    test.typeKeys(password);
    ui::View* send = findByTitle(login->view(), "登录");
    EXPECT_TRUE(send && test.click(*send)) << "no 登录 to click";
    const bool in = test.waitFor([] { return LMOMGWebClientManager::defaultWebClient().isLogin(); });
    EXPECT_TRUE(in) << "no login";
    // Being logged in and the login screen closing are separate events: this wait has no
    // expectation of its own, and the return value below checks the screen again.
    test.waitFor([&] { return !dynamic_cast<LMLoginViewController*>(test.top()); });
    test.pass(1);
    // The menu the login was opened from is still out: a click on the hall's strip closes it.
    if (test.app().menuController()->menuFlags().showingLeftView) {
        test.click(ui::Point{300, 250});
        test.pass(0.6);
    }
    return in && !dynamic_cast<LMLoginViewController*>(test.top());
}

LMNewMediaViewController* enterStreamingRoom(WindowAppTest& test, double seconds) {
    auto& service = WindowAppTest::peers();
    ui::View* tile = nullptr;
    int64_t roomId = 0;
    // Both results are set anew at each poll, so neither outlives the cells it came from. Cells
    // come in drawing order, so front() is the backmost shown one; an empty data list leaves
    // roomId at 0, which an expectation below reports.
    test.waitFor([&] {
        auto cells = findAll<LMSquareHotUsersViewCell>(test.window());
        tile = cells.empty() ? nullptr : findByTag(*cells.front(), LMSquareHotUsersViewCell::kButtonTag);
        roomId = tile && !cells.front()->dataList().empty() ? cells.front()->dataList().front()->hallid : 0;
        return tile != nullptr;
    });
    EXPECT_TRUE(tile) << "no anchor tile in the hall";
    if (!tile) return nullptr;
    // The world stays out of the scripted room: no speakers, whispers or media of its own.
    EXPECT_NE(roomId, 0) << "the tile names no room";
    // Sent before the click, so the room is already quiet when the application enters it.
    EXPECT_TRUE(service.post("/world/quiet", {{"rooms", {roomId}}}).ok);
    EXPECT_TRUE(test.click(*tile)) << "a click on the tile lands elsewhere";
    LMNewMediaViewController* room = nullptr;
    test.waitFor([&] { return (room = dynamic_cast<LMNewMediaViewController*>(test.top())) != nullptr; });
    EXPECT_TRUE(room) << "the room screen did not open";
    if (!room) return nullptr;
    test.pass(1);
    EXPECT_TRUE(service.post("/chatroom/play", {{"room", "three_mics"}}).ok);
    // The order matters from here: the microphone pages exist before the media server is named,
    // and the login to that server is awaited before the streams start, so their first pictures
    // have somewhere to go.
    EXPECT_TRUE(test.waitFor([&] { return videoPages(*room) == 3; })) << "no microphone pages";
    const nlohmann::json servers = {{{"name", "电信"}, {"address", 0x7F000001}, {"port", service.endpoint("media").port}}};
    EXPECT_TRUE(service
                    .post("/chatroom/send",
                          {{"messages", {{{"type", 5541}, {"fields", {{"change_type", 0}, {"servers", servers}}}}}}})
                    .ok);
    EXPECT_TRUE(test.waitFor([] { return LMMediaWebclientManger::defaultWebClient().isQueryAvsSuc(); }))
        << "no media login";
    const nlohmann::json streams = {{{"ssrc", 103}, {"media", "mic1-red"}},
                                    {{"ssrc", 105}, {"media", "mic2-green"}},
                                    {{"ssrc", 107}, {"media", "mic3-blue"}}};
    EXPECT_TRUE(service.post("/media/stream", {{"streams", streams}, {"seconds", seconds}, {"pace", "wall"}}).ok);
    // The page shown is the watched microphone's.
    LMShowVideoView* video = watchedVideo(*room);
    EXPECT_TRUE(video && test.waitFor([&] { return video->hasVideoData(); })) << "the watched microphone's picture did not come";
    test.pass(0.5);
    return room;
}

LMNewMediaViewController* enterAnchorRoom(WindowAppTest& test, const std::string& anchor) {
    ui::Button* tile = nullptr;
    test.waitFor([&] {
        // The name is on some view inside the tile, so the walk climbs the superviews to the
        // nearest Button. Once one is found, `!tile` ends the climb and keeps later cells from
        // replacing it.
        for (LMSquareHotUsersViewCell* cell : findAll<LMSquareHotUsersViewCell>(test.window()))
            for (ui::View* v = findByText(*cell, anchor); v && !tile; v = v->superview())
                tile = dynamic_cast<ui::Button*>(v);
        return tile != nullptr;
    });
    EXPECT_TRUE(tile) << "no tile of " << anchor << " in the hall";
    if (!tile) return nullptr;
    test.click(*tile);
    LMNewMediaViewController* room = nullptr;
    test.waitFor([&] { return (room = dynamic_cast<LMNewMediaViewController*>(test.top())) != nullptr; }, 20);
    EXPECT_TRUE(room) << "the room screen did not open";
    if (!room) return nullptr;
    LMShowVideoView* video = nullptr;
    // The page is looked up again at each poll, since it may not exist yet when the room screen
    // first shows. Without a picture the caller gets null although the room screen is open.
    const bool shows = test.waitFor([&] { return (video = watchedVideo(*room)) && video->hasVideoData(); }, 20);
    EXPECT_TRUE(shows) << "the watched microphone's picture did not come";
    test.pass(1);
    return shows ? room : nullptr;
}

bool leaveRoom(WindowAppTest& test, LMNewMediaViewController& room) {
    ui::View* menu = findByAccessibilityLabel(test.window(), "room menu");
    if (!menu || !isShown(*menu)) {
        // The bars hid over the video: a click on it brings them back.
        test.click(ui::Point{160, 130});
        test.pass(0.5);
        menu = findByAccessibilityLabel(test.window(), "room menu");
    }
    EXPECT_TRUE(menu && test.click(*menu)) << "no room menu";
    if (!menu) return false;
    test.pass(0.5);
    ui::View* leave = findByTitle(test.window(), "退出房间");
    EXPECT_TRUE(leave) << "no 退出房间 in the menu";
    if (!leave) return false;
    test.click(*leave);
    // Only addresses are compared, so this holds even if leaving has destroyed the room screen;
    // `room` must not be used afterwards.
    const bool left = test.waitFor([&] { return test.top() != &room; });
    test.pass(1);
    EXPECT_TRUE(left) << "still in the room";
    return left;
}

}  // namespace window_test
