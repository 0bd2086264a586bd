// The room screen with the real account and room managers and kernels against the
// simulated service: logging in, entering the three-microphone room through the UI
// utility, its pages and pictures, swiping, the full screen, leaving with unread private
// messages, a failed room login, a locked room chosen on the recommended page and its
// password not given, and the saved-room answers. The media manager is heard
// through the manager seam; in the live tests the real engine logs in to the simulated media
// server and the singers' colour streams reach the pages through it, the engine on a stepped
// clock and the player on an OpenAL loopback device.
#include "RoomPeerFixture.h"
#include "RoomScreenTestSupport.h"

#include "LumoraModel/model/LMRoomItem.h"
#include "LumoraModel/model/LMUitily.h"
#include "LumoraModel/services/LMOMGWebClientManager.h"
#include "LumoraModel/services/LMRoomWebClientManager.h"
#include "omgSDK/OMGInterface.h"
#include "room/LMFullMediaViewController.h"
#include "room/TextFlowView.h"
#include "avengine/client/AvsClient.h"
#include "tests/avengine/support/ManualClock.h"
#include "tests/services-media/LoopbackAudio.h"
#include "tests/app-widgets/WidgetTestSupport.h"
#include "tests/support/ServicesFixture.h"

namespace {

using namespace room_test;
using nlohmann::json;
using S = LMNewMediaViewController;

constexpr int64_t kRoomId = 10001;  // the directory's unlocked room

class RoomPeerTest : public RoomPeerFixture {
protected:
    void SetUp() override {
        RoomPeerFixture::SetUp();
        if (HasFatalFailure()) return;
        previousSink_ = LMManagerSeam::setMediaCallSink([this](const std::string& call) {
            std::lock_guard<std::mutex> hold(callsLock_);
            calls_.push_back(call);
        });
    }
    void TearDown() override {
        RoomPeerFixture::TearDown();
        LMManagerSeam::setMediaCallSink(previousSink_);
    }

    LMNavigationController* stack() { return LMViewUitily::defaultUitily().currentNavigationController(); }

    // Enters the room from the hall through the UI utility; the room screen opens on the
    // room manager's answer and the room plays the three-microphone script.
    void enterRoom(int micIndex = 1) {
        openRoomWithAgreedKey(kRoomId, micIndex);
        if (HasFatalFailure()) return;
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

private:
    std::mutex callsLock_;
    std::vector<std::string> calls_;
    LMManagerSeam::MediaCallSink previousSink_;
};

// The room with its media: the room's media server sent by the chat-room server, the engine
// logged in to it, the singers' colour streams (and one microphone's tones) sent in bursts
// and played out on the engine's stepped clock. The screens' timers run on the main loop's
// virtual clock, which stands still while the engine plays.
class RoomLivePeerTest : public RoomPeerTest {
protected:
    static constexpr const char* kPresets[] = {"mic1-red", "mic2-green", "mic3-blue"};
    // ffmpeg's plain colours after the H.264 round trip.
    static constexpr Rgb kRed{255, 0, 0}, kLime{0, 255, 0}, kBlue{0, 0, 255};
    static constexpr int kTolerance = 40;

    void TearDown() override {
        RoomPeerTest::TearDown();
        LMMediaWebclientManger::defaultWebClient().setPlayerMaker(nullptr);
    }
    static LMMediaWebclientManger& media() { return LMMediaWebclientManger::defaultWebClient(); }
    static uint32_t audioChannel(int mic) { return 100u + 2u * uint32_t(mic); }
    static uint32_t videoChannel(int mic) { return 101u + 2u * uint32_t(mic); }

    // The launched application's player made again on a loopback device.
    void useLoopbackPlayer() {
        media().setPlayerMaker([this](int sources) {
            device = media_test::openLoopbackDevice();
            return ALPlayerCreateWithDevice(device, media_test::loopbackAttributes(), sources);
        });
        media().openPlayerPart();
        ASSERT_TRUE(media().playerExists());
        ASSERT_TRUE(device);
    }
    // The chat-room server names the media server; the engine logs in and the singers'
    // microphones are switched on.
    void connectMedia() {
        const json servers = {{{"name", "电信"}, {"address", 0x7F000001}, {"port", service().endpoint("media").port}}};
        const auto reply = service().post(
            "/chatroom/send", {{"messages", {{{"type", 5541}, {"fields", {{"change_type", 0}, {"servers", servers}}}}}}});
        ASSERT_TRUE(reply.ok) << reply.error;
        ASSERT_TRUE(waitUntil([] { return media().isQueryAvsSuc(); })) << "no media login";
        ASSERT_TRUE(waitUntil([&] { return switched(2, 1, 1) && switched(2, 2, 1) && switched(2, 3, 1); }))
            << service().received("media").dump();
    }
    // The switch requests the media server received: stream kind (1 audio, 2 video),
    // microphone, on; counted from the last forgetSwitches.
    bool switched(int kind, int mic, int on) {
        const json all = service().received("media");
        for (size_t i = switchesSeen_; i < all.size(); ++i) {
            const json& record = all[i];
            if (record.value("kind", "") == "switch" && record.value("stream_kind", 0) == kind &&
                record.value("mic", -1) == mic && record.value("on", -1) == on)
                return true;
        }
        return false;
    }
    void forgetSwitches() { switchesSeen_ = service().received("media").size(); }

    // Sends `seconds` of the three singers' pictures (and the tones of microphone `audioMic`)
    // at once, each stream going on where the last burst ended, waits until the engine has
    // every packet and plays them out on the engine clock.
    void play(double seconds, int audioMic = 0) {
        json streams = json::array();
        auto add = [&](uint32_t ssrc, const char* medium) {
            json stream = {{"ssrc", ssrc}, {"media", medium}};
            if (nextSeq_.count(ssrc)) stream["start_seq"] = nextSeq_[ssrc];
            streams.push_back(stream);
        };
        for (int mic = 1; mic <= 3; ++mic) add(videoChannel(mic), kPresets[mic - 1]);
        if (audioMic) add(audioChannel(audioMic), "aac-lc");
        json job = {{"streams", streams}, {"seconds", seconds}, {"pace", "burst"}, {"wait", true}};
        if (nextTs_) job["start_ts"] = nextTs_;
        const int64_t before = packetsIn();
        const auto reply = service().post("/media/stream", job);
        ASSERT_TRUE(reply.ok) << reply.error;
        int64_t sent = 0;
        for (const json& stream : reply.body["status"]["streams"]) sent += stream.value("packets_sent", int64_t(0));
        for (const json& stream : reply.body["streams"]) {
            nextSeq_[stream["ssrc"].get<uint32_t>()] = stream["next_seq"].get<int>() & 0xffff;
            nextTs_ = std::max(nextTs_, stream["next_ts"].get<int64_t>());
        }
        ASSERT_GT(sent, 0);
        ASSERT_TRUE(waitUntil([&] { return packetsIn() >= before + sent; })) << "the engine took every packet";
        for (int ms = 0; ms < int(seconds * 1000) + 600; ms += 20) engineClock.clock.Advance(20);
        settle(0.05);
    }
    static int64_t packetsIn() {
        CEndPoint* endPoint = CAvsClient::Instance().EndPoint();
        return endPoint ? endPoint->ReceivedPacketCount() : 0;
    }
    // Frames of the loopback device's output louder than a dither.
    int loudFrames(int frames = 44100) { return media_test::loudFrames(media_test::renderSamples(device, frames)); }
    bool pageShows(Rgb colour) { return near(pagerCentre(), colour, kTolerance); }
    void showPage(int page) {
        auto* pager = screen->scrollView();
        pager->setContentOffset(ui::Point{page * pager->bounds().width(), 0});
        screen->scrollViewDidEndDecelerating(*pager);
        settle(0.05);
    }
    std::string tipText() {
        return driver->findByTag(LMBaseViewController::kTipTag) ? driver->textInViewWithTag(LMBaseViewController::kTipTag)
                                                                 : std::string();
    }

    avstest::ScopedEngineClock engineClock{500000};
    ALCdevice* device = nullptr;

private:
    std::map<uint32_t, int> nextSeq_;
    int64_t nextTs_ = 0;
    size_t switchesSeen_ = 0;
};

TEST_F(RoomLivePeerTest, WatchSwipeTurnAndPauseTheThreeMicrophoneRoom) {
    using V = LMShowVideoView;
    launchAndLogIn();
    ASSERT_NO_FATAL_FAILURE(useLoopbackPlayer());
    LMUitily::defaultUitily().setUserSwitchViedoIndex(true);
    enterRoom();
    auto entered = LMWebClientManager::defaultWebClient().currentUserItem()->currentRoomItem();
    ASSERT_TRUE(entered);
    EXPECT_EQ(screen->textPaoma()->textCon(), entered->name().value_or("") + " (10001)");
    ASSERT_EQ(screen->scrollView()->subviews().size(), 4u);
    EXPECT_EQ(screen->scrollView()->contentSize().width, 1280);
    ASSERT_NO_FATAL_FAILURE(connectMedia());

    // Page 1: microphone 1's red.
    ASSERT_NO_FATAL_FAILURE(play(1.5));
    EXPECT_TRUE(pageShows(kRed)) << std::hex << pagerCentre();
    EXPECT_EQ(screen->videoViewForMic(1)->showVideoType(), V::kVideo);
    EXPECT_EQ(screen->currentSpickerLabel()->textCon(), "1麦 Red Singer");
    widget_test::expectSnapshotWithContent(*driver, "room-peer-live-video", 2);

    // A swipe: the media manager switches microphone 2's pictures on and 1's off.
    forgetSwitches();
    driver->swipe(*screen->scrollView(), ui::kSwipeLeft, 200);
    driver->advance(1);
    EXPECT_TRUE(waitUntil([&] { return switched(2, 2, 1); }));
    EXPECT_TRUE(waitUntil([&] { return switched(2, 1, 0); }));
    EXPECT_EQ(screen->currentSpickerLabel()->textCon(), "2麦 Green Singer");
    ASSERT_NO_FATAL_FAILURE(play(1.5));
    EXPECT_TRUE(pageShows(kLime)) << std::hex << pagerCentre();

    // The last page: "猜你喜欢", microphone 2 stays on.
    forgetSwitches();
    showPage(3);
    EXPECT_EQ(screen->currentSpickerLabel()->textCon(), "猜你喜欢");
    EXPECT_FALSE(switched(2, 2, 0));
    showPage(1);
    ASSERT_NO_FATAL_FAILURE(play(1.5));
    EXPECT_TRUE(pageShows(kLime));

    // Landscape: the full screen with microphone 2, its frames counted 1.0 s after it
    // appeared; portrait: back.
    ui::Device::currentDevice().setOrientation(ui::DeviceOrientation::LandscapeLeft);
    driver->advance(0.1);
    auto* full = dynamic_cast<LMFullMediaViewController*>(top());
    ASSERT_TRUE(full);
    ASSERT_TRUE(full->videoView());
    EXPECT_EQ(full->videoView()->micInfoItem(), entered->micList()[2]);
    driver->advance(0.8);
    ASSERT_NO_FATAL_FAILURE(play(1));
    EXPECT_FALSE(full->videoView()->hasVideoData());
    driver->advance(0.2);
    ASSERT_NO_FATAL_FAILURE(play(1));
    ASSERT_TRUE(full->videoView()->hasVideoData());
    const uint8_t* first = full->videoView()->imageBuffer();  // the engine clock stands: no frame is written
    EXPECT_TRUE(near(0xff000000u | uint32_t(first[0]) << 16 | uint32_t(first[1]) << 8 | first[2], kLime, kTolerance));
    ui::Device::currentDevice().setOrientation(ui::DeviceOrientation::Portrait);
    driver->advance(0.5);
    EXPECT_EQ(top(), screen);
    driver->advance(1);

    // Background switches the watched pictures off, foreground on again.
    forgetSwitches();
    ui::Application::sharedApplication().enterBackground();
    settle(0.05);
    EXPECT_TRUE(waitUntil([&] { return switched(2, 2, 0); }));
    forgetSwitches();
    ui::Application::sharedApplication().enterForeground();
    driver->advance(1.1);
    EXPECT_TRUE(waitUntil([&] { return switched(2, 2, 1); }));
    ASSERT_NO_FATAL_FAILURE(play(1.5));
    EXPECT_TRUE(pageShows(kLime));

    // The stream stops: the loading picture 2.0 s after its last frame, not at 1.9 s.
    driver->advance(1.9);
    EXPECT_EQ(screen->videoViewForMic(2)->showVideoType(), V::kVideo);
    driver->advance(0.1);
    EXPECT_EQ(screen->videoViewForMic(2)->showVideoType(), V::kLoading);
    widget_test::expectSnapshotWithContent(*driver, "room-peer-loading", 2);

    // The play button: the audio-only picture and microphone 2's sound no longer reaches
    // the player; a second tap brings both back.
    ASSERT_NO_FATAL_FAILURE(play(1.5, 2));
    EXPECT_GT(loudFrames(), 0) << "microphone 2 is heard";
    forgetSwitches();
    ASSERT_TRUE(driver->tap(*screen->playButton()));
    settle(0.05);
    EXPECT_EQ(screen->videoViewForMic(2)->showVideoType(), V::kAudioOnly);
    EXPECT_TRUE(waitUntil([&] { return switched(1, 2, 0); }));
    EXPECT_TRUE(waitUntil([&] { return switched(2, 2, 0); }));
    loudFrames(4 * 44100);  // what was queued before plays out
    ASSERT_NO_FATAL_FAILURE(play(1.5, 2));
    EXPECT_EQ(loudFrames(), 0) << "microphone 2's sound is off";
    EXPECT_FALSE(pageShows(kLime));
    widget_test::expectSnapshotWithContent(*driver, "room-peer-audio-only", 2);
    ASSERT_TRUE(driver->tap(*screen->playButton()));
    settle(0.05);
    EXPECT_TRUE(waitUntil([&] { return switched(1, 2, 1); }));
    EXPECT_TRUE(waitUntil([&] { return switched(2, 2, 1); }));
    ASSERT_NO_FATAL_FAILURE(play(1.5, 2));
    EXPECT_GT(loudFrames(), 0) << "microphone 2 is heard again";
    EXPECT_TRUE(pageShows(kLime));

    // Landscape with the pictures switched off only tips.
    ASSERT_TRUE(driver->tap(*screen->playButton()));
    settle(0.05);
    ui::Device::currentDevice().setOrientation(ui::DeviceOrientation::LandscapeLeft);
    driver->advance(1.1);
    EXPECT_EQ(top(), screen);
    EXPECT_EQ(tipText(), "当前麦没有视频，请稍后尝试！");
    ui::Device::currentDevice().setOrientation(ui::DeviceOrientation::Portrait);
    driver->advance(3);

    // The room closes microphone 3 (its state control): the not-open picture on its page
    // while its frames still reach the engine.
    auto reply = service().post(
        "/chatroom/send", {{"type", 5420}, {"fields", {{"user_id", 10013}, {"mic_index", 3}, {"control_type", 1}, {"state", 0}}}});
    ASSERT_TRUE(reply.ok) << reply.error;
    ASSERT_TRUE(waitUntil([&] { return !entered->micList()[3]->getMicStateOpenState(); }));
    showPage(2);
    const int64_t before = packetsIn();
    ASSERT_NO_FATAL_FAILURE(play(1.5));
    driver->advance(0.1);
    EXPECT_GT(packetsIn(), before);
    EXPECT_EQ(screen->videoViewForMic(3)->showVideoType(), V::kNotOpen);
    EXPECT_FALSE(pageShows(kBlue));
    widget_test::expectSnapshotWithContent(*driver, "room-peer-not-open", 2);
}

// An offline anchor's tile names microphone 0, which has no page and no picture: the room is
// watched at microphone 1 from the entry on, on a fresh entry and when the kept room is opened
// again the same way. The caption names the microphone whose picture shows.
TEST_F(RoomLivePeerTest, ARoomEnteredAtMicrophoneZeroWatchesMicrophoneOne) {
    launchAndLogIn();
    ASSERT_NO_FATAL_FAILURE(useLoopbackPlayer());
    LMUitily::defaultUitily().setUserSwitchViedoIndex(true);
    enterRoom(0);
    ASSERT_NO_FATAL_FAILURE(connectMedia());
    ASSERT_NO_FATAL_FAILURE(play(1.5));
    EXPECT_EQ(screen->currentSpickerLabel()->textCon(), "1麦 Red Singer");
    EXPECT_TRUE(pageShows(kRed)) << std::hex << pagerCentre();

    // Back in the hall with the room kept; its tile again.
    screen->dismissView();
    driver->advance(1);
    auto* hall = dynamic_cast<LMBaseViewController*>(top());
    ASSERT_TRUE(hall);
    ASSERT_FALSE(dynamic_cast<S*>(top()));
    forgetSwitches();
    LMViewUitily::defaultUitily().loginRoomWithRoomItem(std::make_shared<LMRoomItem>(kRoomId, std::string("Music Hall")),
                                                        hall, 0);
    driver->advance(1.1);
    screen = dynamic_cast<S*>(top());
    ASSERT_TRUE(screen) << "the kept room's screen did not open";
    EXPECT_TRUE(waitUntil([&] { return switched(2, 1, 1); })) << "microphone 1's pictures were not opened";
    ASSERT_NO_FATAL_FAILURE(play(1.5));
    EXPECT_EQ(screen->currentSpickerLabel()->textCon(), "1麦 Red Singer");
    EXPECT_TRUE(pageShows(kRed)) << std::hex << pagerCentre();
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

TEST_F(RoomPeerTest, ALockedRoomChosenOnTheRecommendedPageAndCancelledLeavesForTheHall) {
    launchAndLogIn();
    enterRoom();
    for (int page = 1; page <= 3; ++page) {
        driver->swipe(*screen->scrollView(), ui::kSwipeLeft, 200);
        driver->advance(1);
    }
    ASSERT_EQ(screen->currentSpickerLabel()->textCon(), "猜你喜欢");
    // The directory's rooms come on the page; 夜色 & 星光 is locked.
    ui::View* choice = nullptr;
    ASSERT_TRUE(waitUntil([&] { return (choice = driver->findByAccessibilityLabel("夜色 & 星光")) != nullptr; }))
        << "the recommended rooms never came";
    ASSERT_TRUE(driver->tap(*choice));
    driver->advance(0.5);  // the pager's double tap lets the lift-off through once it failed
    ASSERT_TRUE(waitUntil([] { return shell_test::alertsWithTag(LMBaseViewController::kRoomPasswordAlertTag) == 1; }))
        << "no password prompt";
    driver->advance(0.3);
    ASSERT_TRUE(driver->tapAlertButton("取消"));
    driver->advance(1);

    EXPECT_EQ(stack()->viewControllers().size(), 1u);
    for (const auto& shown : stack()->viewControllers()) EXPECT_FALSE(dynamic_cast<S*>(shown.get())) << "a room screen";
    EXPECT_FALSE(room()) << "a room item";
    EXPECT_FALSE(LMRoomWebClientManager::defaultWebClient().isSuc());
    EXPECT_FALSE(driver->findByAccessibilityLabel("room playing"));
    EXPECT_EQ(driver->textInViewWithTag(LMBaseViewController::kFullLoadingTag), "");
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
