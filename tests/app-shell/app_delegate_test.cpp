// The application delegate: what the launch builds, first and updated launches, the
// splash with its gate and start image, push tokens, opened URLs, WeChat's answers, the
// online configuration, the audio interruption flag, flowers, the life cycle, and the
// members nothing calls.
#include "ShellTestSupport.h"

#include "LumoraModel/model/LMUitily.h"
#include "LumoraModel/services/LMMediaWebclientManger.h"
#include "LumoraModel/services/LMOMGWebClientManager.h"
#include "account/login/LMLoginViewController.h"
#include "platform/foundation/Log.h"
#include "app/LMLeftViewController.h"
#include "widgets/LMProgressView.h"
#include "hall/LMMainViewController.h"
#include "platform/kits/AudioSession.h"
#include "platform/ui/ImageView.h"
#include "tests/services-media/LoopbackAudio.h"

#include <fcntl.h>
#include <unistd.h>
#include <cstdio>
#include <thread>

namespace {

using namespace shell_test;

// Drives a launched delegate through the simulated application and kits, then checks the views,
// the stored defaults, the alerts and the recorded event lines. Most tests start with launch() or
// launchPastSplash() and move the virtual clock by hand, so the seconds passed to advance() decide
// which stage of the splash or of an alert they see. Whatever the launch reads, such as an earlier
// version number or a configuration file, must be written before it.
foundation::UserDefaults& defaults() { return foundation::UserDefaults::standard(); }

class AppDelegateTest : public LaunchedShellTest {
protected:
    // Null before the launch has built the container and again once the splash has been removed,
    // so a test can use it to check both presence and absence.
    ui::View* splash() {
        return app.menuController() ? app.menuController()->view().viewWithTag(LMAppDelegate::kSplashTag) : nullptr;
    }
    // Null until the start image has finished its slide, because the bar is added to the
    // container's view only then.
    LMProgressView* bar() {
        return app.menuController() ? dynamic_cast<LMProgressView*>(
                                          app.menuController()->view().viewWithTag(LMAppDelegate::kProgressTag))
                                    : nullptr;
    }
    // Pretends an earlier launch of `version` happened in this home.
    void launchedBefore(const std::string& version) {
        LMUitily::defaultUitily().setAppIsFirstLanuch();
        defaults().setString("kVersionNumber", version);
        defaults().setString("DefalutImage", "DefalutImage.jpg");
        // Stored as on, so that a launch which turns the keyboard off leaves a visible difference.
        defaults().setBool("inputMethod", true);
        defaults().synchronize();
    }
};

TEST_F(AppDelegateTest, LaunchBuildsWindowContainerHomeAndMenu) {
    launch();
    ASSERT_TRUE(app.window());
    EXPECT_TRUE(app.window()->isKeyWindow());
    EXPECT_EQ(app.window()->backgroundColor(), ui::Color::whiteColor());
    EXPECT_EQ(app.window()->rootViewController(), app.menuController());
    EXPECT_TRUE(container().wantsFullScreenLayout());
    // The front of the stack is its root, which is the home screen after a launch.
    auto* home = dynamic_cast<LMMainViewController*>(stack()->viewControllers().front().get());
    ASSERT_TRUE(home);
    EXPECT_TRUE(home->shouldShowCurveMenu());
    EXPECT_FALSE(home->shouldShowBackItem());
    EXPECT_TRUE(home->shouldShowRightButton());
    EXPECT_TRUE(home->shouldSpansRoot());
    auto* menu = dynamic_cast<LMLeftViewController*>(container().leftViewController().get());
    ASSERT_TRUE(menu);
    EXPECT_TRUE(menu->shouldSpansRoot());
    EXPECT_FALSE(ui::Application::sharedApplication().isStatusBarHidden());
    EXPECT_EQ(ui::Application::sharedApplication().applicationIconBadgeNumber(), 0);
    // Without a stored token the push registration asks for badges and alerts.
    EXPECT_EQ(ui::Application::sharedApplication().remoteNotificationRegistrations(), 1);
    // The value is a bit set: badge (1) plus alert (4) makes 5, and the sound bit (2) is not set.
    EXPECT_EQ(ui::Application::sharedApplication().enabledRemoteNotificationTypes(), 5u);
    EXPECT_TRUE(kits::AudioSession::shared().isInitialized());
    EXPECT_EQ(kits::ShareKit::shared().appKey(), LMUitily::defaultUitily().shareAppKey());
    EXPECT_EQ(app.channelId(), "1000,1001");
    EXPECT_EQ(app.uMShareArray(),
              (std::vector<std::string>{"chirplet", "tencent", "qzone", "renren", "wxsession", "wxtimeline"}));
    EXPECT_TRUE(recorder.saw("launched"));
}

TEST_F(AppDelegateTest, LaunchInstallsThePresenterAndTheImageScaler) {
    launch();
    // Alerts the managers ask for come up as alert views with their tag and handler.
    int pressed = -1;
    // The handler receives the button's position in `buttonTitles`: the second title gives 1. It
    // writes to a local variable by reference, so the alert has to be answered before the test
    // returns.
    kits::ApplicationPresenter::current()->showAlert(
        {.title = "提示", .message = "余额", .buttonTitles = {"取消", "充值"}, .tag = 77, .onButton = [&](int i) {
             pressed = i;
         }});
    driver->advance(0.3);
    ASSERT_TRUE(driver->visibleAlert());
    EXPECT_EQ(driver->visibleAlert()->tag(), 77);
    driver->tapAlertButton("充值");
    EXPECT_EQ(pressed, 1);
    kits::ApplicationPresenter::current()->setPasteboardString("复制");
    EXPECT_EQ(kits::ApplicationPresenter::current()->pasteboardString(), "复制");
    kits::ApplicationPresenter::current()->setIdleTimerDisabled(true);
    EXPECT_TRUE(ui::Application::sharedApplication().isIdleTimerDisabled());

    auto scaler = kits::ImageScaler::current();
    ASSERT_TRUE(scaler);
    const auto png = ui::Image::named("Default.png")->pngData();
    // The view only points into `png`, which must therefore stay alive during the call.
    auto scaled = scaler->scaledPNG(std::string_view(reinterpret_cast<const char*>(png.data()), png.size()), 80, 80);
    ASSERT_TRUE(scaled);
    auto picture = ui::Image::fromData(scaled->data(), scaled->size());
    ASSERT_TRUE(picture);
    EXPECT_EQ(picture->size(), (ui::Size{80, 80}));
    // Bytes that are no picture give an empty result, not a picture of the asked size.
    EXPECT_FALSE(scaler->scaledPNG("no picture", 80, 80));
}

TEST_F(AppDelegateTest, FirstLaunchShowsTheBundleStartImage) {
    launch();
    EXPECT_TRUE(app.wasFirstLaunch());
    EXPECT_EQ(defaults().stringForKey("DefalutImage"), "DefalutImage.jpg");
    EXPECT_EQ(defaults().stringForKey("DefalutImageMD5"), "DefalutImage.jpg");
    EXPECT_EQ(defaults().stringForKey("kVersionNumber"), "3.0.814.0");
    // The first launch leaves the keyboard setting without a boolean value, unlike an update,
    // which stores false.
    EXPECT_FALSE(defaults().objectForKey("inputMethod").is_boolean());
    ASSERT_TRUE(splash());
    EXPECT_EQ(defaults().integerForKey("isloadshowFirstTipView"), 0);
    // The start image is found by its place among the splash's subviews, so adding or reordering
    // views there breaks this lookup.
    auto* start = dynamic_cast<ui::ImageView*>(splash()->subviews()[1].get());
    ASSERT_TRUE(start);
    EXPECT_EQ(start->image().get(), ui::Image::named("DefalutImage.jpg").get());
    EXPECT_EQ(start->frame(), Rect(0, 0, 320, 326));
    // The frame already holds the final place while the presentation layer is still at the start
    // of the slide. A layer's position is its centre: a picture 326 high that starts one full
    // height above its place has its centre at -326 + 163 = -163.
    EXPECT_EQ(start->layer().presentation().position.y, -326 + 163.0);
}

// The keyboard setting survives a launch of the same version and is switched off when the stored
// version differs. Both cases store it as true first, so the second one shows a real change from
// true to false, and both end with the current version stored.
TEST_F(AppDelegateTest, LaunchAfterAnUpdateTurnsTheInAppKeyboardOff) {
    const struct {
        const char* stored;
        bool keyboard;
    } cases[] = {{"3.0.814.0", true}, {"3.0.700.0", false}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.stored);
        launchedBefore(c.stored);
        launch();
        EXPECT_FALSE(app.wasFirstLaunch());
        EXPECT_EQ(defaults().boolForKey("inputMethod"), c.keyboard);
        EXPECT_EQ(defaults().stringForKey("kVersionNumber"), "3.0.814.0");
        // Lets the splash finish before the next case launches the same delegate object again; the
        // application is then detached from it and reset, so that the second launch starts afresh.
        driver->advance(5);
        ui::Application::sharedApplication().setDelegate(nullptr);
        ui::Application::sharedApplication().reset();
    }
}

// Follows the splash by time: at 1.95 s the image is still sliding and there is no bar, at 2.05 s
// the bar is there, and at 3.05 s the splash is gone. The small steps around 2 s matter, since a
// later look would find the bar further on.
TEST_F(AppDelegateTest, SplashSlidesThenTheBarClimbsAndItEnds) {
    int alerts = 0;
    auto observation = foundation::NotificationCenter::defaultCenter().observe(
        "alertLogin", nullptr, [&](const foundation::Notification&) { ++alerts; });
    launch();
    driver->advance(1.95);
    EXPECT_FALSE(bar());
    driver->advance(0.1);  // the slide ended at 2 s; the first tick comes at 2.1 s
    ASSERT_TRUE(bar());
    EXPECT_EQ(bar()->frame(), Rect(32, 480 - 80, 256 - 8, 6));
    // The target is set in one step while the shown value climbs by ticks, so just after the bar
    // appears the two differ.
    EXPECT_DOUBLE_EQ(bar()->targetProgress(), 0.4);
    EXPECT_LT(bar()->progress(), 0.4);
    // Under a second after the bar came, the splash is gone and the home screen says so.
    driver->advance(1.0);
    EXPECT_FALSE(splash());
    EXPECT_EQ(alerts, 1);
    EXPECT_EQ(defaults().integerForKey("isloadshowFirstTipView"), 1);
    EXPECT_EQ(app.timer(), 0u);
    EXPECT_TRUE(recorder.saw("splash ended"));
}

// A login asked for under the splash is held back and opened when the splash ends. Two requests
// are made, and the login screen then takes the place of the "alertLogin" notification, which is
// why the count stays 0.
TEST_F(AppDelegateTest, ALoginAskedForDuringTheSplashOpensWhenItEnds) {
    int alerts = 0;
    auto observation = foundation::NotificationCenter::defaultCenter().observe(
        "alertLogin", nullptr, [&](const foundation::Notification&) { ++alerts; });
    launch();
    LMViewUitily::defaultUitily().enterLoginViewWithType(0);
    driver->advance(1);
    LMViewUitily::defaultUitily().enterLoginViewWithType(0);
    driver->advance(1);
    // Two seconds in, the slide is over but the splash is still up, so nothing may be presented
    // yet.
    EXPECT_EQ(stack()->presentedViewController(), nullptr);
    driver->advance(3);
    auto* presented = dynamic_cast<ui::NavigationController*>(stack()->presentedViewController());
    ASSERT_TRUE(presented);
    EXPECT_TRUE(dynamic_cast<LMLoginViewController*>(presented->topViewController()));
    EXPECT_EQ(alerts, 0);
    EXPECT_EQ(defaults().integerForKey("isloadshowFirstTipView"), 1);
}

TEST_F(AppDelegateTest, AMissingStartImageMeansNoSplash) {
    launchedBefore("3.0.814.0");
    // Must follow launchedBefore(), which stores the bundle image's name under the same key.
    // Without the earlier launch this would count as a first one, which shows the bundle image.
    defaults().setString("DefalutImage", (home.root() / "gone.jpg").string());
    launch();
    EXPECT_FALSE(splash());
    // The flag that otherwise turns 1 at the splash's end is set by the launch itself here, so the
    // login request below opens at once and is not held back.
    EXPECT_EQ(defaults().integerForKey("isloadshowFirstTipView"), 1);
    LMViewUitily::defaultUitily().enterLoginViewWithType(0);
    driver->advance(1);
    EXPECT_TRUE(stack()->presentedViewController());
}

TEST_F(AppDelegateTest, ADownloadedStartImageIsShownFromItsFile) {
    launchedBefore("3.0.814.0");
    const auto file = home.root() / "start.png";
    auto picture = ui::Image::named("Default.png");
    const auto png = picture->pngData();
    lumora::testing::writeFile(file, std::string(png.begin(), png.end()));
    // The stored value is a full path here and not the name of a bundle image, so the launch has
    // to read the picture from disk.
    defaults().setString("DefalutImage", file.string());
    launch();
    ASSERT_TRUE(splash());
    auto* start = dynamic_cast<ui::ImageView*>(splash()->subviews()[1].get());
    ASSERT_TRUE(start && start->image());
    EXPECT_EQ(start->image()->pixelWidth(), 320);
}

// The bar keeps a target and a shown value, and each tick of 0.008 s moves the shown one by 0.01.
// Without a fixture, the test has to put the main loop on the virtual clock itself.
TEST(SplashProgress, ShownValueClimbsToTheSetOne) {
    uitest::virtualMainLoop();
    ui::Window window(Rect(0, 0, 320, 480));
    LMProgressView bar(Rect(0, 0, 100, 6));
    EXPECT_DOUBLE_EQ(bar.progress(), 0);
    bar.setProgress(0.4);
    EXPECT_DOUBLE_EQ(bar.progress(), 0);
    // Ten ticks give 10 * 0.01 = 0.1; the extra 0.001 s makes sure that the tenth tick falls
    // inside the step.
    foundation::RunLoop::main().advance(0.008 * 10 + 0.001);
    EXPECT_NEAR(bar.progress(), 0.1, 1e-9);
    foundation::RunLoop::main().advance(1);
    EXPECT_NEAR(bar.progress(), 0.4, 1e-9);
    bar.setProgress(1.7);
    // Targets above 1 are cut to 1. From 0.4 the remaining 0.6 takes 60 ticks, hence the factor
    // below.
    EXPECT_DOUBLE_EQ(bar.targetProgress(), 1.0);
    foundation::RunLoop::main().advance(0.008 * 60 + 0.001);
    EXPECT_NEAR(bar.progress(), 1.0, 1e-9);
    // The base class's own value must arrive too, not only the one the subclass reports.
    EXPECT_NEAR(bar.ui::ProgressView::progress(), 1.0, 1e-9);
}

TEST_F(AppDelegateTest, DeviceTokenAndPushMessages) {
    launchPastSplash();
    // The token is a diagnostic line: told at the debug level.
    foundation::setDebugLogging(true);
    // Only the delivery of the token is captured, and debug logging is turned off again right
    // after it, so that other tests keep their usual output.
    testing::internal::CaptureStderr();
    ui::Application::sharedApplication().receiveDeviceToken({0x0a, 0x1b, 0x2c, 0x3d});
    const std::string log = testing::internal::GetCapturedStderr();
    foundation::setDebugLogging(false);
    EXPECT_NE(log.find("device token received"), std::string::npos) << log;
    EXPECT_EQ(log.find("0a1b2c3d"), std::string::npos) << "the token is not logged: " << log;
    EXPECT_EQ(LMWebClientManager::defaultWebClient().getDeviceToken(), (std::vector<uint8_t>{0x0a, 0x1b, 0x2c, 0x3d}));
    ui::Application::sharedApplication().failRemoteNotificationRegistration("no");
}

TEST_F(AppDelegateTest, OpenedUrlsByPrefix) {
    const auto config = home.root() / "wechat.json";
    lumora::testing::writeFile(config, R"({"values": {"wechatAppId": "wx0123456789abcdef", "qqAppId": "100462178"},
                                           "keys": {"chirpletAppKey": "2750183346"}, "hosts": {"webDomain": "lumora.test"}})");
    LMServiceConfig::useFile(config);
    // Has to come after useFile() and before the launch: with the order changed, the kits would
    // hold ids from the earlier configuration.
    LMManagerReset::resetAll();  // the managers' kits take the configured ids
    launchPastSplash();
    auto& application = ui::Application::sharedApplication();
    const std::string id = kits::WeChat::shared().appId();
    EXPECT_EQ(id, "wx0123456789abcdef");
    EXPECT_EQ(kits::WeChat::shared().pageUrl(), "http://lumora.test/phonedownload.html");
    // WeChat answers only through the full callback.
    EXPECT_TRUE(application.receiveOpenURL(kits::WeChat::shareResponseURL(id, 0), "com.tencent.xin"));
    driver->advance(0.3);
    ASSERT_TRUE(driver->visibleAlert());
    EXPECT_EQ(driver->visibleAlert()->message(), "分享成功");
    driver->tapAlertButton("确定");
    // The same answer through the short callback is refused and brings up no alert, which is why
    // the first alert is put away before this call.
    EXPECT_FALSE(app.applicationHandleOpenURL(application, kits::WeChat::shareResponseURL(id, 0)));
    driver->advance(0.3);
    EXPECT_FALSE(driver->visibleAlert());
    // A "wx" URL of another id is no answer.
    EXPECT_FALSE(application.receiveOpenURL("wx0000000000000000://sendresp?errCode=0", "x"));

    // The outside-login kits each take their own; anything else goes to the microblog client.
    auto& account = LMOMGWebClientManager::defaultWebClient();
    const std::string qq = "tencent" + LMServiceConfig::qqAppId() + "://qzapp/mqzone/0";
    const std::string chirplet = "chirplet" + LMServiceConfig::chirpletAppKey() + "://response";
    const struct {
        std::string url;
        bool full, shortForm;
    } cases[] = {
        {qq, true, true},
        {"fb4242://authorize", true, false},
        {chirplet, true, true},
        {"https://example/other", false, false},
    };
    // Each URL is offered twice, once through the full callback and once through the short one.
    // The "fb" URL is taken only by the full form, so the kits end with 2, 1 and 2 opened URLs;
    // the refused address adds to none of them.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.url);
        EXPECT_EQ(application.receiveOpenURL(c.url, "source"), c.full);
        EXPECT_EQ(app.applicationHandleOpenURL(application, c.url), c.shortForm);
    }
    EXPECT_EQ(account.tencentOAuth().openedURLs().size(), 2u);
    EXPECT_EQ(account.facebook().openedURLs().size(), 1u);
    EXPECT_EQ(account.nimbrachirplet().openedURLs().size(), 2u);
    // Activation reaches the Facebook login; termination closes it.
    const int before = account.facebook().activations();
    application.resignActive();
    application.becomeActive();
    EXPECT_EQ(account.facebook().activations(), before + 1);
}

// Zero is success and -2 to -5 share one failure text; other codes, -1 among them, are shown as
// the number itself. Each alert is answered before the next response, so that every case reads its
// own.
TEST_F(AppDelegateTest, WeChatShareAnswers) {
    launchPastSplash();
    const struct {
        int code;
        const char* text;
    } cases[] = {{0, "分享成功"},  {-2, "分享失败"}, {-3, "分享失败"}, {-4, "分享失败"},
                 {-5, "分享失败"}, {-1, "-1"},       {7, "7"}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.code);
        kits::WXBaseResp response;
        response.kind = kits::WXBaseResp::Kind::SendMessage;
        response.errCode = c.code;
        app.onResp(response);
        driver->advance(0.3);
        ASSERT_TRUE(driver->visibleAlert());
        EXPECT_EQ(driver->visibleAlert()->title(), "提示");
        EXPECT_EQ(driver->visibleAlert()->message(), c.text);
        EXPECT_EQ(driver->visibleAlert()->numberOfButtons(), 1);
        driver->tapAlertButton("确定");
    }
    // A response not marked as a sent message brings up no alert, and neither does a request.
    kits::WXBaseResp other;
    app.onResp(other);
    app.onReq(kits::WXBaseReq{});
    driver->advance(0.3);
    EXPECT_FALSE(driver->visibleAlert());
}

// The pay number is compared with the program's major version, 3: the flag is true for 3 and 4 and
// false for 2 or when the number is missing. The cases share one set of defaults, so their order
// counts: the first turns every flag on, and the second shows that a value missing from a later
// answer goes back to false.
TEST_F(AppDelegateTest, OnlineConfigurationIntoTheDefaults) {
    launchPastSplash();
    const struct {
        const char* what;
        foundation::Json values;
        bool showEnterRoom, payGift, payNumber;
    } cases[] = {
        {"number equal to the version",
         {{"SHOWENTERROOM", "1"}, {"CURRENT_PAY_GIFT", "YES"}, {"CURRENT_PAY_NUMBER", "3"}},
         true,
         true,
         true},
        {"number above", {{"CURRENT_PAY_NUMBER", "4"}}, false, false, true},
        {"number below", {{"CURRENT_PAY_NUMBER", "2"}, {"SHOWENTERROOM", "0"}}, false, false, false},
        {"nothing", foundation::Json::object(), false, false, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        auto values = std::make_shared<const foundation::Json>(c.values);
        foundation::NotificationCenter::defaultCenter().post(kits::kAnalyticsOnlineConfigNotification, nullptr, values);
        EXPECT_EQ(defaults().boolForKey("SHOWENTERROOM"), c.showEnterRoom);
        EXPECT_EQ(defaults().boolForKey("CURRENT_PAY_GIFT"), c.payGift);
        EXPECT_EQ(defaults().boolForKey("CURRENT_PAY_NUMBER"), c.payNumber);
        // These two are stored as booleans after each answer, though none of the cases supplies
        // them.
        EXPECT_TRUE(defaults().objectForKey("KUAIYONG_IS_OK").is_boolean());
        EXPECT_TRUE(defaults().objectForKey("KUAIYONG_IS_PAY").is_boolean());
    }
}

// The seam's gain reaches the media manager's player (on a loopback device here).
TEST_F(AppDelegateTest, TheSeamsGainReachesTheMediaManagersPlayer) {
    launchPastSplash();
    LMMediaWebclientManger& media = LMMediaWebclientManger::defaultWebClient();
    ALCdevice* device = nullptr;
    // `device` is filled in when openPlayerPart() runs this maker, so play() can be used only
    // after that call.
    media.setPlayerMaker([&device](int sources) {
        device = media_test::openLoopbackDevice();
        return ALPlayerCreateWithDevice(device, media_test::loopbackAttributes(), sources);
    });
    media.openPlayerPart();
    ASSERT_TRUE(media.playerExists());
    // Feeds four blocks numbered from `first` and counts the loud frames in the output. The second
    // call starts at 5 so that no block number is repeated, and rendering 24 blocks' worth of
    // frames leaves ample room for the four to come out.
    const auto play = [&](int first) {
        for (int id = first; id < first + 4; ++id) {
            const std::vector<uint8_t> block = media_test::idBlock(id);
            OnAvsAudioFrame("1", block.data(), static_cast<int32_t>(block.size()));
        }
        return media_test::loudFrames(media_test::renderSamples(device, media_test::kBlockFrames * 24));
    };
    LMManagerSeam::setGain(0.0f);
    EXPECT_EQ(play(1), 0) << "muted through the seam";
    LMManagerSeam::setGain(1.0f);
    // At full gain all four blocks should be heard; 16 frames of difference are allowed.
    EXPECT_NEAR(play(5), 4 * media_test::kBlockFrames, 16);
    media.closePlayerPart();
    // The manager outlives this test and the maker refers to a local variable, so it must not stay
    // installed.
    media.setPlayerMaker(nullptr);
}

// The close queued for the main loop may never run once the application ends: the player
// is gone when termination returns.
TEST_F(AppDelegateTest, TerminationClosesTheAudioPlayerAtOnce) {
    launchPastSplash();
    LMMediaWebclientManger& media = LMMediaWebclientManger::defaultWebClient();
    media.setPlayerMaker([](int sources) {
        return ALPlayerCreateWithDevice(media_test::openLoopbackDevice(), media_test::loopbackAttributes(), sources);
    });
    media.openPlayerPart();
    ASSERT_TRUE(media.playerExists());
    ui::Application::sharedApplication().terminate();
    // The clock is not moved between the two calls, so a close that was merely queued would still
    // leave the player in place here.
    EXPECT_FALSE(media.playerExists());
    media.setPlayerMaker(nullptr);
}

TEST_F(AppDelegateTest, AudioInterruptionsAreNotedOnAnyThread) {
    launchPastSplash();
    EXPECT_FALSE(LMAppDelegate::audioInterrupted());
    kits::AudioSession::shared().reportInterruption(kits::AudioSession::kBeginInterruption);
    // The report is delivered asynchronously, so the flag can be read only after this wait.
    kits::AudioSession::shared().waitUntilDelivered();
    EXPECT_TRUE(LMAppDelegate::audioInterrupted());
    std::thread([] { AudioSessionInterruptionListener(nullptr, kits::AudioSession::kEndInterruption); }).join();
    // The end of an interruption does not clear the flag; that happens when the application
    // becomes active again.
    EXPECT_TRUE(LMAppDelegate::audioInterrupted());
    auto& application = ui::Application::sharedApplication();
    application.resignActive();
    application.becomeActive();
    EXPECT_FALSE(LMAppDelegate::audioInterrupted());
    driver->advance(0.6);
}

TEST_F(AppDelegateTest, FlowerTipShowsAtOnceOnTheVisibleScreen) {
    launchPastSplash();
    foundation::NotificationCenter::defaultCenter().post("FlowerNotifcation", nullptr, std::string("小明送了一朵花"));
    // Read without moving the clock: a tip posted on the main thread is up when post() returns,
    // and it is gone 4.1 s later.
    EXPECT_EQ(driver->textInViewWithTag(3006), "小明送了一朵花");
    driver->advance(4.1);
    EXPECT_EQ(driver->textInViewWithTag(3006), "");
    // Posted elsewhere, it is handed to the main thread without waiting there.
    std::thread([] {
        foundation::NotificationCenter::defaultCenter().post("FlowerNotifcation", nullptr,
                                                             std::make_shared<const std::string>("又一朵"));
    }).join();
    // The join only ensures that the post was made; the main loop must still run for the tip to
    // appear. This post also carries its text as a shared pointer, where the first one passed a
    // plain string.
    driver->settle();
    EXPECT_EQ(driver->textInViewWithTag(3006), "又一朵");
}

TEST_F(AppDelegateTest, LifeCycleReachesTheVisibleScreenAndTheWebManager) {
    launchPastSplash();
    auto screen = pushScreen();
    // Records the calls in order, to show that going to the background resigns first. It is pushed
    // over another screen so that it is the visible one, which is where the delegate sends these
    // calls.
    struct Heard : CountingScreen {
        void OnApplicationDidEnterBackground() override { calls.push_back("background"); }
        void OnApplicationWillEnterForeground() override { calls.push_back("foreground"); }
        void OnApplicationWillResignActive() override { calls.push_back("resign"); }
        std::vector<std::string> calls;
    };
    auto heard = std::make_shared<Heard>();
    stack()->pushViewController(heard, false);
    driver->advance(0.5);
    auto& application = ui::Application::sharedApplication();
    auto& web = LMWebClientManager::defaultWebClient();
    application.setApplicationIconBadgeNumber(3);
    application.enterBackground();
    EXPECT_TRUE(web.isEnterBackground());
    application.enterForeground();
    EXPECT_FALSE(web.isEnterBackground());
    // Foreground and activation both say so.
    EXPECT_EQ(heard->calls, (std::vector<std::string>{"resign", "background", "foreground", "foreground"}));
    EXPECT_EQ(application.applicationIconBadgeNumber(), 0);
    EXPECT_TRUE(recorder.saw("entered background"));
    // Set again because the return to the foreground has cleared it; otherwise the check after
    // termination would prove nothing.
    application.setApplicationIconBadgeNumber(3);
    application.terminate();
    EXPECT_EQ(application.applicationIconBadgeNumber(), 0);
    EXPECT_TRUE(recorder.saw("terminating"));
}

TEST_F(AppDelegateTest, MembersNothingCalls) {
    launchPastSplash();
    app.update();
    ASSERT_EQ(app.scheduledLocalNotifications().size(), 1u);
    EXPECT_EQ(app.scheduledLocalNotifications()[0].badgeNumber, 1);
    EXPECT_EQ(app.scheduledLocalNotifications()[0].soundName, "default");
    const auto ahead = app.scheduledLocalNotifications()[0].fireDate - std::chrono::system_clock::now();
    // The fire date comes from the system clock, which keeps running during the test, so the check
    // allows five seconds less than the full minute.
    EXPECT_GT(ahead, std::chrono::seconds(55));
    driver->advance(60.1);
    // The update repeats by itself: after a minute of virtual time a second notification has been
    // scheduled without another call.
    EXPECT_EQ(app.scheduledLocalNotifications().size(), 2u);

    // The redirection replaces the process's standard error, so a copy of the descriptor is kept
    // to put it back for the tests that follow.
    const int saved = dup(STDERR_FILENO);
    ASSERT_TRUE(app.redirectNSLogToDocumentFolder());
    std::fputs("to the log file\n", stderr);
    // Flushed before the descriptor is restored, so that the line ends up in the log file and not
    // on the old standard error.
    std::fflush(stderr);
    dup2(saved, STDERR_FILENO);
    close(saved);
    bool found = false;
    for (const auto& entry : std::filesystem::directory_iterator(foundation::paths::documents()))
        if (entry.path().extension() == ".log")
            found = lumora::testing::readFile(entry.path()).find("to the log file") != std::string::npos;
    EXPECT_TRUE(found);
}

}  // namespace
