// Entering rooms from the hall with the real managers against the simulated service: a
// room entered, the same room again, offline, locked (cancel and OK), a refused login, an
// entry given up (time-out or no network) whose last attempt is answered late;
// the floating banner after leaving the room screen, its picture of the room, and leaving
// the room from it, also while the room reconnects during an outage of the chat-room server,
// logs in again behind the hall or is refused.
#include "ServiceShellSupport.h"

#include "LumoraModel/model/LMCurrentRoomItem.h"
#include "LumoraModel/model/LMDownImageOperation.h"
#include "LumoraModel/model/LMMessageItem.h"
#include "LumoraModel/model/LMRoomItem.h"
#include "LumoraModel/model/LMUitily.h"
#include "LumoraModel/services/LMMediaWebclientManger.h"
#include "RoomKernel/Kernel.h"
#include "platform/ui/ImageView.h"
#include "room/LMNewMediaViewController.h"
#include "tests/support/FifoReaderWatch.h"

#include <filesystem>
#include <optional>

#include <sys/stat.h>

namespace {

using namespace shell_test;

constexpr int64_t kRoom = 10001;
constexpr int64_t kLockedRoom = 10002;  // the directory says it is locked

class RoomEntryTest : public ServiceShellTest {
protected:
    void SetUp() override {
        ServiceShellTest::SetUp();
        if (HasFatalFailure()) return;
        launch();
        driver->advance(4);
        // The hall asks a guest to log in once the splash ends: not now.
        EXPECT_TRUE(driver->tapAlertButton("稍等一下"));
        logIn();
    }
    LMHallBaseViewController& home() {
        return *dynamic_cast<LMHallBaseViewController*>(stack()->viewControllers().front().get());
    }
    std::shared_ptr<LMRoomItem> roomItem(bool locked = false) {
        auto item = std::make_shared<LMRoomItem>(locked ? kLockedRoom : kRoom, std::string("星光大厅"));
        item->setIsLock(locked);
        item->setPicURL(std::nullopt);
        return item;
    }
    bool inRoomScreen() { return dynamic_cast<LMNewMediaViewController*>(stack()->topViewController()) != nullptr; }
    std::string fullLoading() { return driver->textInViewWithTag(LMBaseViewController::kFullLoadingTag); }
    // Enters the room from the home screen and waits for the room screen.
    void enter(int mic = 1) {
        LMViewUitily::defaultUitily().loginRoomWithRoomItem(roomItem(), &home(), mic);
        ASSERT_TRUE(waitUntil([&] { return inRoomScreen(); })) << "the room screen did not open";
        driver->advance(1);
    }
    void backToHall() {
        auto* screen = dynamic_cast<LMNewMediaViewController*>(stack()->topViewController());
        ASSERT_TRUE(screen);
        screen->dismissView();
        driver->advance(1);
    }
    ui::View* playingButton() { return driver->findByAccessibilityLabel("room playing"); }
    // The banner shown by the playing button, faded in.
    ui::View* showBanner() {
        ui::View* playing = playingButton();
        if (!playing) return nullptr;
        driver->tap(*playing);
        driver->advance(0.6);
        ui::View* banner = LMHallBaseViewController::roomBanner();
        return banner && !banner->isHidden() && banner->alpha() == 1.0 ? banner : nullptr;
    }
    // The client's own count of its connects to the chat-room server. The server's count
    // lags: a connect made just before a leave may be accepted there after it.
    uint64_t connects() {
        auto* kernel = dynamic_cast<CKernel*>(LMRoomWebClientManager::roomKernel());
        return kernel ? kernel->RoomConnectAttempts() : 0;
    }
    // A quarter second on the clock; a room login it starts ends first (reset or answered).
    void tick() {
        driver->advance(0.25);
        ASSERT_TRUE(waitUntil([&] { return !room().loginUnderWay(); })) << "an attempt never ended";
    }
};

TEST_F(RoomEntryTest, EnteringShowsLoadingThenTheRoomScreen) {
    LMViewUitily::defaultUitily().loginRoomWithRoomItem(roomItem(), &home(), 2);
    EXPECT_EQ(fullLoading(), "加载中....");
    EXPECT_EQ(room().delegate(), static_cast<LMRoomWebClientDelegate*>(&home()));
    ASSERT_TRUE(waitUntil([&] { return inRoomScreen(); }));
    driver->advance(1);
    EXPECT_EQ(fullLoading(), "");
    EXPECT_TRUE(room().isSuc());
    auto current = LMWebClientManager::defaultWebClient().currentUserItem()->currentRoomItem();
    ASSERT_TRUE(current);
    EXPECT_EQ(current->ID(), kRoom);
    EXPECT_EQ(current->currentMicIndex(), 2u);
    EXPECT_EQ(roomLogins(), 1u);
    EXPECT_TRUE(recorder.saw("room entered"));
}

TEST_F(RoomEntryTest, TheSameRoomAgainOpensAtOnceWithoutAskingTheServer) {
    enter(1);
    backToHall();
    ASSERT_FALSE(inRoomScreen());
    LMViewUitily::defaultUitily().loginRoomWithRoomItem(roomItem(), &home(), 3);
    driver->advance(1);
    EXPECT_TRUE(inRoomScreen());
    EXPECT_EQ(fullLoading(), "");
    EXPECT_EQ(LMWebClientManager::defaultWebClient().currentUserItem()->currentRoomItem()->currentMicIndex(), 3u);
    settle(0.2);
    EXPECT_EQ(roomLogins(), 1u);
}

TEST_F(RoomEntryTest, OfflineShowsTheNoNetworkTipAndNoLoading) {
    foundation::Reachability::shared().setOverride(foundation::NetworkStatus::NotReachable);
    LMViewUitily::defaultUitily().loginRoomWithRoomItem(roomItem(), &home(), 1);
    driver->settle();
    EXPECT_EQ(driver->textInViewWithTag(LMBaseViewController::kImageTipTag), "无法连接网络，请配置您的网络重新尝试！");
    EXPECT_EQ(fullLoading(), "");
    EXPECT_FALSE(inRoomScreen());
}

TEST_F(RoomEntryTest, ALockedRoomAsksForItsPassword) {
    // Cancel: the loading goes, nothing more.
    LMViewUitily::defaultUitily().loginRoomWithRoomItem(roomItem(true), &home(), 1);
    ASSERT_TRUE(waitUntil([&] { return alertsWithTag(LMBaseViewController::kRoomPasswordAlertTag) == 1; }));
    driver->advance(0.3);
    driver->tapAlertButton("取消");
    EXPECT_EQ(fullLoading(), "");
    EXPECT_FALSE(inRoomScreen());

    // OK with the password: the room opens.
    LMViewUitily::defaultUitily().loginRoomWithRoomItem(roomItem(true), &home(), 1);
    ASSERT_TRUE(waitUntil([&] { return alertsWithTag(LMBaseViewController::kRoomPasswordAlertTag) == 1; }));
    driver->advance(0.3);
    ASSERT_TRUE(driver->typeText("123"));
    driver->tapAlertButton("确定");
    ASSERT_TRUE(waitUntil([&] { return inRoomScreen(); }));
    // The room's password travels with the room login.
    std::string sent;
    for (const auto& record : service().received("chatroom"))
        if (record.value("kind", "") == "message" && record.value("type", 0) == 5372)
            sent = record["fields"]["room_password"];
    EXPECT_EQ(sent, "123");
}

TEST_F(RoomEntryTest, ARefusedLoginShowsWhyAndStaysInTheHall) {
    chatroom("login", {{"result", 3}, {"reason", "房间已满"}});
    LMViewUitily::defaultUitily().loginRoomWithRoomItem(roomItem(), &home(), 1);
    ASSERT_TRUE(waitUntil([&] { return recorder.saw("room entry failed 3") || recorder.saw("room entry failed 4"); }));
    driver->settle();
    EXPECT_EQ(fullLoading(), "");
    EXPECT_FALSE(inRoomScreen());
    EXPECT_NE(driver->textInViewWithTag(LMBaseViewController::kTipTag), "");
}

// The chat-room server holds every login; the entry gives up after four attempts or when the
// network is gone at a time-out. A login success released on the last attempt's connection
// afterwards must not bring the room back behind the tip; a new tap enters the room.
TEST_F(RoomEntryTest, AnEntryGivenUpTakesNoLateAnswerAndCanBeMadeAgain) {
    struct Case {
        const char* name;
        size_t attempts;    // logins sent before the entry gives up
        bool networkLost;   // at the last attempt's time-out
        int tipTag;
        const char* tip;
    };
    const Case cases[] = {
        {"four silent attempts", 4, false, LMBaseViewController::kTipTag, "连接服务器超时，请您稍后重新尝试！"},
        {"no network at a time-out", 1, true, LMBaseViewController::kImageTipTag, "无法连接网络，请配置您的网络重新尝试！"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const size_t loginsBefore = roomLogins();
        chatroom("faults", {{"silent", true}});
        LMViewUitily::defaultUitily().loginRoomWithRoomItem(roomItem(), &home(), 1);
        for (size_t attempt = 1; attempt <= c.attempts; ++attempt) {
            ASSERT_TRUE(waitUntil([&] { return roomLogins() == loginsBefore + attempt; })) << "attempt " << attempt;
            if (attempt == c.attempts && c.networkLost)
                foundation::Reachability::shared().setOverride(foundation::NetworkStatus::NotReachable);
            driver->advance(LMRoomWebClientManager::kLoginTimeOutSeconds);
            if (attempt < c.attempts) driver->advance(LMRoomWebClientManager::kLoginRetrySeconds);
        }
        foundation::Reachability::shared().setOverride(foundation::NetworkStatus::ReachableViaWiFi);
        EXPECT_EQ(driver->textInViewWithTag(c.tipTag), c.tip);
        EXPECT_EQ(fullLoading(), "");
        EXPECT_EQ(roomLogins(), loginsBefore + c.attempts);

        // The server answers the last attempt late, as a congested link does.
        int64_t lastConnection = 0;
        for (const auto& record : service().received("chatroom"))
            if (record.value("kind", "") == "message" && record.value("type", 0) == 5372)
                lastConnection = record.value("conn", int64_t{0});
        const size_t mediaBefore = service().received("media").size();
        ASSERT_TRUE(service().post("/chatroom/release", {{"conn", lastConnection}}).ok);
        const auto closedByClient = [&] {
            for (const auto& record : service().received("chatroom"))
                if (record.value("kind", "") == "session_end" && record.value("conn", int64_t{0}) == lastConnection)
                    return record.value("by", "") == "client";
            return false;
        };
        ASSERT_TRUE(waitUntil([&] { return room().isSuc() || closedByClient(); }));
        driver->advance(1);
        EXPECT_TRUE(closedByClient()) << "the last attempt's connection stayed open";
        EXPECT_FALSE(room().isSuc());
        EXPECT_FALSE(LMWebClientManager::defaultWebClient().currentUserItem()->currentRoomItem());
        EXPECT_FALSE(playingButton());
        EXPECT_EQ(LMHallBaseViewController::roomBanner(), nullptr);
        EXPECT_FALSE(inRoomScreen());
        EXPECT_FALSE(LMMediaWebclientManger::defaultWebClient().isEnterRoom());
        EXPECT_TRUE(LMMediaWebclientManger::defaultWebClient().avsInfoList().empty());
        EXPECT_EQ(service().received("media").size(), mediaBefore) << "the media server was reached";

        // A new tap enters the room; it is left for the next case.
        chatroom("faults", nlohmann::json::object());
        LMViewUitily::defaultUitily().loginRoomWithRoomItem(roomItem(), &home(), 1);
        ASSERT_TRUE(waitUntil([&] { return inRoomScreen(); })) << "the room did not open again";
        EXPECT_TRUE(room().isSuc());
        driver->advance(1);
        ASSERT_NO_FATAL_FAILURE(backToHall());
        home().logOutRoom();
        driver->advance(1);
    }
}

TEST_F(RoomEntryTest, TheBannerLeadsBackIntoTheRoomAndOutOfIt) {
    enter();
    backToHall();
    // The playing indicator shows; the banner waits hidden on the window.
    ui::View* playing = driver->findByAccessibilityLabel("room playing");
    ASSERT_TRUE(playing);
    ui::View* banner = LMHallBaseViewController::roomBanner();
    ASSERT_TRUE(banner);
    EXPECT_TRUE(banner->isHidden());
    driver->tap(*playing);
    driver->advance(0.6);
    EXPECT_FALSE(banner->isHidden());
    EXPECT_DOUBLE_EQ(banner->alpha(), 1.0);
    auto current = LMWebClientManager::defaultWebClient().currentUserItem()->currentRoomItem();
    EXPECT_EQ(driver->textInViewWithTag(LMHallBaseViewController::kBannerNameTag), current->name().value_or(""));
    EXPECT_EQ(driver->textInViewWithTag(LMHallBaseViewController::kBannerIdTag), std::to_string(kRoom));
    widget_test::expectSnapshotWithContent(*driver, "shell-banner");
    // A tap anywhere else fades it out.
    driver->tap(Point{160, 400});
    driver->advance(0.6);
    EXPECT_TRUE(banner->isHidden());

    // The banner's button opens the room again.
    driver->tap(*playing);
    driver->advance(0.6);
    ui::View* name = driver->findByTag(LMHallBaseViewController::kBannerNameTag);
    ASSERT_TRUE(name);
    driver->tap(*name->superview());
    driver->advance(1);
    EXPECT_TRUE(inRoomScreen());
    EXPECT_EQ(LMHallBaseViewController::roomBanner(), nullptr);
    backToHall();

    // Its close button without unread messages leaves the room at once.
    driver->tap(*driver->findByAccessibilityLabel("room playing"));
    driver->advance(0.6);
    ui::View* close = driver->findByAccessibilityLabel("close room");
    ASSERT_TRUE(close);
    driver->tap(*close);
    driver->advance(0.5);
    EXPECT_FALSE(room().isSuc());
    EXPECT_EQ(LMHallBaseViewController::roomBanner(), nullptr);
    EXPECT_FALSE(driver->findByAccessibilityLabel("room playing"));
    EXPECT_TRUE(recorder.saw("room left"));

    // Tapping the banner after the session ended elsewhere says the room was left.
    enter();
    backToHall();
    room().LogOutRoom();
    home().enterRoomHomeView();
    EXPECT_EQ(driver->textInViewWithTag(LMBaseViewController::kTipTag), "房间已退出，请重新登录！");
}

TEST_F(RoomEntryTest, LeavingWithUnreadMessagesAsksFirst) {
    LMUitily::defaultUitily().setUserTipUnReadSetting(true);
    enter();
    auto current = LMWebClientManager::defaultWebClient().currentUserItem()->currentRoomItem();
    auto whisper = std::make_shared<LMMessageItem>();
    whisper->setFromID(10002);
    whisper->setToID(10086);
    current->addPrivateMessageItem(whisper);
    backToHall();
    driver->tap(*driver->findByAccessibilityLabel("room playing"));
    driver->advance(0.6);
    driver->tap(*driver->findByAccessibilityLabel("close room"));
    driver->advance(0.3);
    ASSERT_EQ(alertsWithTag(LMBaseViewController::kLeaveRoomAlertTag), 1);
    EXPECT_TRUE(room().isSuc());
    driver->tapAlertButton("确定");
    driver->settle();
    EXPECT_FALSE(room().isSuc());
    EXPECT_EQ(recorder.count("room left"), 1);
    EXPECT_FALSE(driver->findByAccessibilityLabel("room playing"));
    EXPECT_EQ(LMHallBaseViewController::roomBanner(), nullptr);
}

TEST_F(RoomEntryTest, TheBannerShowsTheServicesPictureOfTheRoom) {
    // The room has no picture address of its own: the banner asks the picture service.
    enter();
    const std::string file = std::to_string(kRoom) + ".jpg";
    const std::string url = LMServiceConfig::imagesRoot() + "upload/activities/" + file;
    const auto asked = [&] { return webRequests("images", "upload/activities/" + file).size(); };
    const struct {
        const char* mode;
        bool shown;
    } cases[] = {{"missing", false}, {"notPicture", false}, {"picture", true}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.mode);
        if (auto cached = LMDownImageOperation::localPathForUrl(url, LMDownImageOperation::kSaveAtTemporaryRoomPic))
            std::filesystem::remove(*cached);
        webCommand("imagesAnswer", {{"mode", c.mode}});
        const size_t before = asked();
        backToHall();
        ASSERT_TRUE(waitUntil([&] { return asked() == before + 1; }));
        ui::View* banner = LMHallBaseViewController::roomBanner();
        ASSERT_TRUE(banner);
        auto* picture = dynamic_cast<ui::ImageView*>(banner->viewWithTag(LMHallBaseViewController::kBannerPictureTag));
        ASSERT_TRUE(picture);
        if (c.shown)
            EXPECT_TRUE(waitUntil([&] { return picture->image() != nullptr; }));
        else {
            settle(0.3);
            EXPECT_FALSE(picture->image());
        }
        LMViewUitily::defaultUitily().loginRoomWithRoomItem(roomItem(), &home(), 1);
        driver->advance(1);
        ASSERT_TRUE(inRoomScreen());
    }
    // A picture kept from the last download is read from its file without asking again.
    const size_t before = asked();
    backToHall();
    settle(0.3);
    EXPECT_EQ(asked(), before);
    auto* picture = dynamic_cast<ui::ImageView*>(
        LMHallBaseViewController::roomBanner()->viewWithTag(LMHallBaseViewController::kBannerPictureTag));
    ASSERT_TRUE(picture);
    EXPECT_TRUE(picture->image());

    // A kept picture that cannot be shown is asked for again and written over: one that no
    // longer decodes, and a FIFO in its place, which is never opened.
    for (const bool fifo : {false, true}) {
        SCOPED_TRACE(fifo ? "a FIFO" : "bytes that no longer decode");
        const auto kept = LMDownImageOperation::localPathForUrl(url, LMDownImageOperation::kSaveAtTemporaryRoomPic);
        ASSERT_TRUE(kept);
        LMViewUitily::defaultUitily().loginRoomWithRoomItem(roomItem(), &home(), 1);
        driver->advance(1);
        ASSERT_TRUE(inRoomScreen());
        std::filesystem::remove(*kept);
        std::optional<lumora::testing::FifoReaderWatch> readers;
        if (fifo) {
            ASSERT_EQ(::mkfifo(kept->c_str(), 0600), 0);
            readers.emplace(*kept);
        } else {
            lumora::testing::writeFile(*kept, "not a picture");
        }
        const size_t asking = asked();
        backToHall();
        ASSERT_TRUE(waitUntil([&] { return asked() == asking + 1; })) << "not asked again";
        auto* shown = dynamic_cast<ui::ImageView*>(
            LMHallBaseViewController::roomBanner()->viewWithTag(LMHallBaseViewController::kBannerPictureTag));
        ASSERT_TRUE(shown);
        EXPECT_TRUE(waitUntil([&] { return shown->image() != nullptr; }));
        EXPECT_TRUE(waitUntil([&] { return std::filesystem::is_regular_file(*kept); })) << "not written over";
        if (readers) {
            EXPECT_EQ(readers->readersSeen(), 0) << "the FIFO was opened";
        }
    }
}

TEST_F(RoomEntryTest, ARoomThatReconnectsBehindTheHallCanBeReopenedAndLeftFromTheBanner) {
    enter();
    const auto entered = LMWebClientManager::defaultWebClient().currentUserItem()->currentRoomItem();
    chatroom("outage", {{"mode", "reset"}});
    ASSERT_TRUE(waitUntil([&] { return room().isReconnecting(); })) << "the loss is not noticed";
    backToHall();
    // The playing button throughout the outage, over several reconnection steps.
    for (int i = 0; i < 48; ++i) {
        ASSERT_NO_FATAL_FAILURE(tick());
        ASSERT_TRUE(playingButton()) << "no playing button " << i * 0.25 << " s into the outage";
    }
    ASSERT_TRUE(room().isReconnecting());
    // Its banner opens the room screen again, which says the room is reconnecting.
    ui::View* banner = showBanner();
    ASSERT_TRUE(banner) << "the playing button shows no banner";
    ui::View* name = driver->findByTag(LMHallBaseViewController::kBannerNameTag);
    ASSERT_TRUE(name);
    driver->tap(*name->superview());
    driver->advance(0.5);
    EXPECT_TRUE(inRoomScreen()) << "the banner's button did not open the room";
    EXPECT_EQ(driver->textInViewWithTag(LMBaseViewController::kTipTag), "与房间失去连接，稍后重连！");
    ASSERT_NO_FATAL_FAILURE(backToHall());
    ASSERT_TRUE(playingButton());
    // The same room chosen in the hall opens the kept room too, no fresh entry.
    LMViewUitily::defaultUitily().loginRoomWithRoomItem(roomItem(), &home(), 1);
    driver->advance(0.5);
    EXPECT_TRUE(inRoomScreen());
    EXPECT_TRUE(room().isReconnecting());
    EXPECT_EQ(LMWebClientManager::defaultWebClient().currentUserItem()->currentRoomItem(), entered);
    ASSERT_NO_FATAL_FAILURE(backToHall());
    ASSERT_TRUE(playingButton());

    // The server is back: the room logs in behind the hall, its button still there.
    chatroom("restore");
    for (int i = 0; i < 80 && !room().isSuc(); ++i) ASSERT_NO_FATAL_FAILURE(tick());
    ASSERT_TRUE(room().isSuc()) << "the room is not back";
    EXPECT_EQ(LMWebClientManager::defaultWebClient().currentUserItem()->currentRoomItem(), entered);
    driver->advance(0.5);
    EXPECT_TRUE(playingButton());
    EXPECT_TRUE(LMHallBaseViewController::roomBanner());

    // Down again: the banner's close leaves the room, and nothing connects after it.
    chatroom("outage", {{"mode", "reset"}});
    ASSERT_TRUE(waitUntil([&] { return room().isReconnecting(); }));
    for (int i = 0; i < 26; ++i) ASSERT_NO_FATAL_FAILURE(tick());  // into a round of logins
    ASSERT_TRUE(showBanner());
    ui::View* close = driver->findByAccessibilityLabel("close room");
    ASSERT_TRUE(close);
    driver->tap(*close);
    driver->advance(0.5);
    EXPECT_FALSE(room().isReconnecting());
    EXPECT_FALSE(LMWebClientManager::defaultWebClient().currentUserItem()->currentRoomItem());
    EXPECT_FALSE(playingButton());
    EXPECT_EQ(LMHallBaseViewController::roomBanner(), nullptr);
    EXPECT_TRUE(recorder.saw("room left"));
    const uint64_t left = connects();
    ASSERT_GT(left, 0u);
    for (int i = 0; i < 100; ++i) ASSERT_NO_FATAL_FAILURE(tick());
    EXPECT_EQ(connects(), left) << "connects after the room was left";
    chatroom("restore");
}

TEST_F(RoomEntryTest, ARoomThatLogsInAgainBehindTheHallBringsItsButton) {
    enter();
    backToHall();
    ASSERT_TRUE(playingButton());
    // An account login in a room takes it out and back in a second later; a screen shown in
    // that second finds no session and shows no button.
    room().reConnectionRoomPart1(1.0);
    ASSERT_FALSE(room().isSuc());
    auto other = std::make_shared<LMHallBaseViewController>();
    stack()->pushViewController(other, false);
    driver->advance(0.3);
    stack()->popViewControllerAnimated(false);
    driver->advance(0.3);
    ASSERT_EQ(stack()->topViewController(), &home());
    ASSERT_FALSE(playingButton());
    driver->advance(1);
    // Its login's answer reaches the hall after isSuc is set.
    EXPECT_TRUE(waitUntil([&] { return playingButton() != nullptr; })) << "the room plays again behind the hall with no button";
    EXPECT_TRUE(room().isSuc());
    ASSERT_TRUE(showBanner());
    driver->tap(*driver->findByAccessibilityLabel("close room"));
    driver->advance(0.5);
    EXPECT_FALSE(room().isSuc());
    EXPECT_FALSE(playingButton());
}

TEST_F(RoomEntryTest, ARoomTheServerRefusesToTakeBackLosesItsButton) {
    enter();
    backToHall();
    chatroom("outage", {{"mode", "reset"}});
    ASSERT_TRUE(waitUntil([&] { return room().isReconnecting(); })) << "the loss is not noticed";
    ASSERT_TRUE(playingButton());
    chatroom("login", {{"result", 2}, {"reason", "房间已关闭"}});
    chatroom("restore");
    for (int i = 0; i < 80 && room().isReconnecting(); ++i) ASSERT_NO_FATAL_FAILURE(tick());
    ASSERT_FALSE(room().isReconnecting()) << "the refusal never came";
    EXPECT_TRUE(waitUntil([&] { return playingButton() == nullptr; })) << "the refused room keeps its button";
    EXPECT_EQ(LMHallBaseViewController::roomBanner(), nullptr);
    EXPECT_FALSE(room().isSuc());
}

}  // namespace
