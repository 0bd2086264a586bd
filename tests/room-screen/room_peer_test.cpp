// The room screen with the real account and room managers and kernels against the
// simulated service: logging in, entering the three-microphone room through the UI
// utility, its pages and pictures, swiping, the full screen, leaving with unread private
// messages, a failed room login and the saved-room answers. The media manager is heard and
// its frames given through the manager seam.
#include "RoomScreenTestSupport.h"

#include "LumoraModel/model/LMRoomItem.h"
#include "LumoraModel/model/LMUitily.h"
#include "LumoraModel/services/LMOMGWebClientManager.h"
#include "LumoraModel/services/LMRoomWebClientManager.h"
#include "omgSDK/OMGInterface.h"
#include "room/LMFullMediaViewController.h"
#include "room/TextFlowView.h"
#include "tests/app-widgets/WidgetTestSupport.h"
#include "tests/support/ServicesFixture.h"

namespace {

using namespace room_test;
using nlohmann::json;
using S = LMNewMediaViewController;

constexpr int64_t kRoomId = 10001;  // the directory's unlocked room
constexpr Rgb kRed{230, 30, 30}, kGreen{30, 210, 40}, kBlue{40, 60, 230};

class RoomPeerTest : public lumora::testing::ServicesTest {
protected:
    void SetUp() override {
        ServicesTest::SetUp();
        if (HasFatalFailure()) return;
        shell_test::CleanProcess::reset();
        ResetOMGFailoverState();
        previousSink_ = LMManagerSeam::setMediaCallSink([this](const std::string& call) {
            std::lock_guard<std::mutex> hold(callsLock_);
            calls_.push_back(call);
        });
        foundation::UserDefaults::standard().setInteger(S::kSwipeHintKey, S::kSwipeHintDone);
    }
    void TearDown() override {
        if (driver) driver->advance(6);
        // Leaving the room breaks the model's ties between the user and the room.
        LMRoomWebClientManager::defaultWebClient().LogOutRoom();
        LMRoomWebClientManager::defaultWebClient().closeConnectMPS();
        driver.reset();
        ui::Application::sharedApplication().setDelegate(nullptr);
        foundation::RunLoop::main().runUntilIdle();
        app.reset();
        LMManagerSeam::setMediaDelegate(nullptr);
        LMManagerSeam::setMediaCallSink(previousSink_);
        shell_test::CleanProcess::reset();
        ServicesTest::TearDown();
    }

    void launchAndLogIn() {
        app = std::make_unique<LMAppDelegate>();
        ui::Application::sharedApplication().reset();
        ui::Application::sharedApplication().setDelegate(app.get());
        ui::Application::sharedApplication().launch();
        driver = std::make_unique<ui::TestDriver>(app->window());
        driver->settle();
        driver->advance(4);
        // The hall asks a guest to log in once the splash ends: not now.
        EXPECT_TRUE(driver->tapAlertButton("稍等一下"));
        ASSERT_TRUE(LMViewUitily::defaultUitily().loginWithUserName("10086", "secret", true, 0));
        ASSERT_TRUE(waitUntil([] { return LMOMGWebClientManager::defaultWebClient().isLogin(); })) << "no login";
        settle(0.05);
    }
    LMNavigationController* stack() { return LMViewUitily::defaultUitily().currentNavigationController(); }
    ui::ViewController* top() { return driver->topViewController(); }

    // Enters the room from the hall through the UI utility; the room screen opens on the
    // room manager's answer and the room plays the three-microphone script.
    void enterRoom() {
        service().post("/chatroom/login", {{"room_state", 3}});
        auto* hall = dynamic_cast<LMBaseViewController*>(top());
        ASSERT_TRUE(hall);
        auto item = std::make_shared<LMRoomItem>(kRoomId, std::string("Music Hall"));
        LMViewUitily::defaultUitily().loginRoomWithRoomItem(item, hall, 1);
        ASSERT_TRUE(waitUntil([&] { return dynamic_cast<S*>(top()) != nullptr; })) << "no room screen";
        screen = dynamic_cast<S*>(top());
        driver->advance(0.5);
        ASSERT_TRUE(waitUntil([&] {
            for (const json& step : chatroom("key_exchange"))
                if (step.value("step", 0) == 2) return true;
            return false;
        })) << "no key agreed";
        auto reply = service().post("/chatroom/play", {{"room", "three_mics"}});
        ASSERT_TRUE(reply.ok) << reply.error;
        ASSERT_TRUE(waitUntil([&] { return videoPages() == 3; })) << "no microphone pages";
        driver->advance(1.1);
    }
    int videoPages() const {
        int n = 0;
        for (const auto& page : screen->scrollView()->subviews()) n += dynamic_cast<LMShowVideoView*>(page.get()) ? 1 : 0;
        return n;
    }
    json chatroom(const std::string& kind) {
        json kept = json::array();
        for (const json& record : service().received("chatroom"))
            if (record.value("kind", "") == kind) kept.push_back(record);
        return kept;
    }
    void sendFrame(int mic, Rgb colour) {
        const auto bytes = solidFrame(176, 144, colour);
        LMManagerSeam::playMicVideo(bytes.data(), 176, 144, mic);
    }
    uint32_t pagerCentre() { return driver->host().render()->pixel(160, 130); }
    bool heard(const std::string& call) {
        std::lock_guard<std::mutex> hold(callsLock_);
        return std::find(calls_.begin(), calls_.end(), call) != calls_.end();
    }
    void forgetCalls() {
        std::lock_guard<std::mutex> hold(callsLock_);
        calls_.clear();
    }

    std::unique_ptr<LMAppDelegate> app;
    std::unique_ptr<ui::TestDriver> driver;
    S* screen = nullptr;

private:
    std::mutex callsLock_;
    std::vector<std::string> calls_;
    LMManagerSeam::MediaCallSink previousSink_;
};

TEST_F(RoomPeerTest, EnterWatchSwipeAndTurnTheThreeMicrophoneRoom) {
    launchAndLogIn();
    enterRoom();
    auto entered = LMWebClientManager::defaultWebClient().currentUserItem()->currentRoomItem();
    ASSERT_TRUE(entered);
    EXPECT_EQ(screen->textPaoma()->textCon(), entered->name().value_or("") + " (10001)");
    ASSERT_EQ(screen->scrollView()->subviews().size(), 4u);
    EXPECT_EQ(screen->scrollView()->contentSize().width, 1280);
    EXPECT_TRUE(heard("openVideo 1"));
    EXPECT_TRUE(heard("closeVideo 2"));

    sendFrame(1, kRed);
    driver->advance(0.05);
    EXPECT_TRUE(near(pagerCentre(), kRed));
    EXPECT_EQ(screen->currentSpickerLabel()->textCon(), "1麦 Red Singer");
    widget_test::expectSnapshotWithContent(*driver, "room-peer-live-video", 2);

    forgetCalls();
    driver->swipe(*screen->scrollView(), ui::kSwipeLeft, 200);
    driver->advance(1);
    EXPECT_TRUE(heard("openVideo 2"));
    EXPECT_TRUE(heard("closeVideo 1"));
    EXPECT_EQ(screen->currentSpickerLabel()->textCon(), "2麦 Green Singer");
    sendFrame(2, kGreen);
    driver->advance(0.05);
    EXPECT_TRUE(near(pagerCentre(), kGreen));

    // The last page: "猜你喜欢", microphone 2 stays open.
    forgetCalls();
    auto* pager = screen->scrollView();
    pager->setContentOffset(ui::Point{3 * pager->bounds().width(), 0});
    screen->scrollViewDidEndDecelerating(*pager);
    EXPECT_EQ(screen->currentSpickerLabel()->textCon(), "猜你喜欢");
    EXPECT_FALSE(heard("closeVideo 2"));

    // Landscape: the full screen with microphone 2; portrait: back.
    pager->setContentOffset(ui::Point{pager->bounds().width(), 0});
    screen->scrollViewDidEndDecelerating(*pager);
    LMUitily::defaultUitily().setUserSwitchViedoIndex(true);
    ui::Device::currentDevice().setOrientation(ui::DeviceOrientation::LandscapeLeft);
    driver->advance(1.1);
    auto* full = dynamic_cast<LMFullMediaViewController*>(top());
    ASSERT_TRUE(full);
    sendFrame(2, kBlue);
    EXPECT_TRUE(full->videoView()->hasVideoData());
    ui::Device::currentDevice().setOrientation(ui::DeviceOrientation::Portrait);
    driver->advance(0.5);
    EXPECT_EQ(top(), screen);

    // The room closes microphone 3 (its state control): not-open on that page.
    auto reply = service().post(
        "/chatroom/send", {{"type", 5420}, {"fields", {{"user_id", 10013}, {"mic_index", 3}, {"control_type", 1}, {"state", 0}}}});
    ASSERT_TRUE(reply.ok) << reply.error;
    auto room = LMWebClientManager::defaultWebClient().currentUserItem()->currentRoomItem();
    ASSERT_TRUE(waitUntil([&] { return room && !room->micList()[3]->getMicStateOpenState(); }));
    pager->setContentOffset(ui::Point{2 * pager->bounds().width(), 0});
    screen->scrollViewDidEndDecelerating(*pager);
    for (int i = 0; i < 3; ++i) {
        sendFrame(3, kBlue);
        driver->advance(0.1);
    }
    EXPECT_EQ(screen->videoViewForMic(3)->showVideoType(), LMShowVideoView::kNotOpen);
    EXPECT_FALSE(near(pagerCentre(), kBlue));
}

TEST_F(RoomPeerTest, LeavingWithUnreadMessagesConfirmsAndLeavesAtTheServer) {
    launchAndLogIn();
    enterRoom();
    auto room = LMWebClientManager::defaultWebClient().currentUserItem()->currentRoomItem();
    const int64_t own = LMWebClientManager::defaultWebClient().currentUserItem()->ID();
    json whisper = {{"room_id", kRoomId}, {"mood", ""}, {"control", ""}, {"target_id", own},
                    {"content", "are you there"}, {"inner_sender_id", 10012}, {"inner_target_id", own},
                    {"chat_kind", 1}, {"last_sender_id", 10012}};
    ASSERT_TRUE(service().post("/chatroom/send", {{"type", 5383}, {"fields", whisper}, {"encrypt", "agreed"}}).ok);
    ASSERT_TRUE(waitUntil([&] { return room->isExistUnreadMessage(); })) << "no private message";
    LMUitily::defaultUitily().setUserTipUnReadSetting(true);
    const size_t ends = chatroom("session_end").size();

    ASSERT_TRUE(driver->tap(*driver->findByAccessibilityLabel("room menu")));
    driver->advance(0.5);
    ASSERT_TRUE(driver->tapActionSheetButton("退出房间"));
    driver->advance(0.5);
    auto* alert = driver->visibleAlert();
    ASSERT_TRUE(alert);
    EXPECT_EQ(alert->tag(), 2002);
    ASSERT_TRUE(driver->tapAlertButton("确定"));
    driver->advance(1);
    EXPECT_EQ(stack()->viewControllers().size(), 1u);
    EXPECT_FALSE(LMRoomWebClientManager::defaultWebClient().isSuc());
    ASSERT_TRUE(waitUntil([&] { return chatroom("session_end").size() > ends; })) << "still connected";
}

TEST_F(RoomPeerTest, AFailedLoginToAnotherRoomTipsAndReturnsToTheHall) {
    launchAndLogIn();
    enterRoom();
    ASSERT_TRUE(service().post("/chatroom/login", {{"result", 5}, {"reason", "房间已满"}}).ok);
    // As the recommended-rooms page does: a login from inside, the screen the delegate.
    ASSERT_TRUE(LMManagerSeam::loginRoom(std::make_shared<LMRoomItem>(kRoomId, std::string("Music Hall"))));
    LMManagerSeam::setRoomDelegate(screen);
    ASSERT_TRUE(waitUntil([&] {
        driver->advance(0.05);
        return stack()->viewControllers().size() == 1u;
    })) << "still in the room";
    EXPECT_NE(dynamic_cast<S*>(top()), screen);
}

TEST_F(RoomPeerTest, SavingTheSpeakerOnlyWhenSomebodyIsOnTheMicrophone) {
    launchAndLogIn();
    enterRoom();
    auto bookmarks = [&] {
        size_t n = 0;
        for (const json& request : webRequests())
            n += request.value("path", "").find("op_anchor_bookmarker.fcgi") != std::string::npos ? 1 : 0;
        return n;
    };
    screen->saveAnchors();  // Red Singer on microphone 1
    ASSERT_TRUE(waitUntil([&] { return bookmarks() == 1; })) << webRequests().dump();
    auto room = LMWebClientManager::defaultWebClient().currentUserItem()->currentRoomItem();
    room->setCurrentMicIndex(0);  // nobody on microphone 0
    screen->saveAnchors();
    settle(0.3);
    EXPECT_EQ(bookmarks(), 1u);
}

TEST_F(RoomPeerTest, SavingTheRoomAnsweredStoredOrRefused) {
    launchAndLogIn();
    enterRoom();
    auto user = LMWebClientManager::defaultWebClient().currentUserItem();
    // Stored: the gateway's answer (kind 11) files the room and the screen says so.
    ASSERT_TRUE(service().post("/gateway/store", {{"kinds", {{"1", 11}, {"2", 12}}}}).ok);
    screen->saveRoom();
    ASSERT_TRUE(waitUntil([&] { return user->isSaveRoomWithRoomID(kRoomId); })) << "not stored";
    EXPECT_TRUE(driver->findByText("收藏成功"));
    driver->advance(3);
    // Refused: another answer kind changes nothing and tells nothing.
    ASSERT_TRUE(service().post("/gateway/store", {{"kinds", {{"1", 11}, {"2", 13}}}}).ok);
    screen->saveRoom();
    settle(0.5);
    EXPECT_TRUE(user->isSaveRoomWithRoomID(kRoomId));
    EXPECT_FALSE(driver->findByText("取消成功"));
}

}  // namespace
