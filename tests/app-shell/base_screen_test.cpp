// The screen base class: set-up flags and view loading, the overlays and their timings, the
// upgrade notices, the answers every screen gives to the managers, the fan-out choice, and
// a destroyed screen never being called.
#include "ShellTestSupport.h"

#include "LumoraModel/model/LMCurrentRoomItem.h"
#include "account/purse/LMRechargeViewController.h"
#include "screenbase/SpreadMenu.h"
#include "hall/LMMainViewController.h"
#include "hall/LMUserHomeViewController.h"
#include "platform/ui/ActivityIndicatorView.h"
#include "platform/ui/ImageView.h"
#include "platform/ui/Label.h"
#include "showwall/LMRankShowPhotoViewController.h"

#include <chrono>
#include <cmath>
#include <thread>

namespace {

using namespace shell_test;
using std::chrono::hours;
using std::chrono::system_clock;

// Fixture that launches the app, gets past the splash and pushes one CountingScreen. The tests
// call the screen's methods directly, let time pass with driver->advance(seconds), and then look
// for the result by view tag, alert tag, opened address or manager delegate. The tag numbers are
// therefore the link between a call and its check: a changed tag in the screen class must be
// changed here too.
class BaseScreenTest : public LaunchedShellTest {
protected:
    // The base set-up runs first, since the splash and the push need the launched app. The screen
    // is pushed over a root and is not the root itself, which is why it has a back button and why
    // pop() leaves one controller.
    void SetUp() override {
        LaunchedShellTest::SetUp();
        launchPastSplash();
        screen = pushScreen();
    }
    // Looks up an overlay below the screen's view. The search can also match the view it starts
    // from, so a hit on the screen's own view counts as no overlay.
    ui::View* overlay(int tag) {
        ui::View* found = screen->view().viewWithTag(tag);
        return found == &screen->view() ? nullptr : found;
    }
    // The full-screen loading hangs directly on the window, beside the screen's view, so overlay()
    // cannot find it.
    ui::View* onWindow(int tag) { return app.window()->viewWithTag(tag); }
    // The black box of an overlay (its first sub-view).
    static ui::View* box(ui::View* cover) {
        // Null comes back both for a missing cover and for a cover without sub-views, so check the
        // result before reading its frame. The pointer is borrowed and lasts as long as the cover
        // keeps the box.
        return cover && !cover->subviews().empty() ? cover->subviews()[0].get() : nullptr;
    }

    std::shared_ptr<CountingScreen> screen;
};

// Builds four screens, two creation ways for each of two system versions. The extended edges
// follow the version alone, full-screen layout follows the creation way alone, and the other flags
// are the same in all four.
TEST_F(BaseScreenTest, CreationFlags) {
    const struct {
        const char* version;
        unsigned edges;
    } cases[] = {{"7.0", ui::kRectEdgeNone}, {"6.1", ui::kRectEdgeAll}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.version);
        // The version has to be set before the screen is made, because the edges are checked
        // straight after construction.
        ui::Device::currentDevice().setSystemVersion(c.version);
        for (auto creation : {LMBaseViewController::Creation::Init, LMBaseViewController::Creation::InitWithNibName}) {
            LMBaseViewController made(creation);
            EXPECT_EQ(made.edgesForExtendedLayout(), c.edges);
            EXPECT_TRUE(made.hidesBottomBarWhenPushed());
            EXPECT_EQ(made.wantsFullScreenLayout(), creation == LMBaseViewController::Creation::Init);
            EXPECT_TRUE(made.shouldShowBackItem());
            EXPECT_FALSE(made.shouldShowCurveMenu());
            EXPECT_FALSE(made.shouldSpansRoot());
            EXPECT_TRUE(made.shouldShowBaseImageView());
            EXPECT_TRUE(made.shouldShowTabBar());
            EXPECT_TRUE(made.shouldShowNavLine());
            EXPECT_TRUE(made.isFirstLoad());
            EXPECT_TRUE(made.isPush());
            EXPECT_FALSE(made.shouldTipForcedUpgrade());
            EXPECT_TRUE(made.shouldAutorotateToInterfaceOrientation(ui::InterfaceOrientation::Portrait));
            EXPECT_FALSE(made.shouldAutorotateToInterfaceOrientation(ui::InterfaceOrientation::LandscapeLeft));
            EXPECT_FALSE(made.shouldAutorotate());
        }
    }
}

TEST_F(BaseScreenTest, LoadingTheViewBuildsBarBackgroundAndMenu) {
    // A pushed screen: back button, picture behind everything, white.
    auto* back = screen->navigationItem().leftBarButtonItem().get();
    ASSERT_TRUE(back);
    // The first sub-view is the one drawn furthest back, so finding the picture there proves that
    // nothing lies behind it.
    auto* picture = dynamic_cast<ui::ImageView*>(screen->view().subviews().front().get());
    ASSERT_TRUE(picture);
    // The picture's width follows the view, but its height is a fixed 480, whatever height the
    // bars leave to the view.
    EXPECT_EQ(picture->frame(), Rect(0, 0, screen->view().bounds().width(), 480));
    EXPECT_EQ(screen->view().backgroundColor(), ui::Color::whiteColor());
    EXPECT_FALSE(overlay(LMBaseViewController::kCurveMenuTag));

    auto plain = std::make_shared<CountingScreen>("plain");
    // The flags take effect while the view loads, so they are set before the push. Setting them
    // afterwards would leave the back button and picture in place and the menu missing.
    plain->setShouldShowBackItem(false);
    plain->setShouldShowBaseImageView(false);
    plain->setShouldShowCurveMenu(true);
    stack()->pushViewController(plain, false);
    driver->advance(0.5);
    EXPECT_FALSE(plain->navigationItem().leftBarButtonItem());
    EXPECT_FALSE(dynamic_cast<ui::ImageView*>(plain->view().subviews().front().get()));
    auto* menu = dynamic_cast<SpreadMenu*>(plain->view().viewWithTag(LMBaseViewController::kCurveMenuTag));
    ASSERT_TRUE(menu);
    // As large as the view was when it loaded.
    EXPECT_EQ(menu->frame().origin, (Point{0, 0}));
    EXPECT_EQ(menu->frame().width(), 320);
    EXPECT_EQ(menu->menusArray().size(), 4u);
    EXPECT_EQ(menu->type(), 0);
    // The start point is 25 from the left and 480 - 89 = 391 from the top, measured on the full
    // 480 height.
    EXPECT_EQ(menu->startPoint(), (Point{25, 480 - 89}));
    EXPECT_EQ(menu->delegate(), plain.get());
}

TEST_F(BaseScreenTest, AppearingMakesTheScreenTheManagersDelegateAndSetsDragging) {
    // The screen implements several delegate interfaces, and each base part may have its own
    // address. The cast picks the part that the manager holds, so that like is compared with like.
    EXPECT_EQ(LMWebClientManager::defaultWebClient().delegate(), static_cast<LMWebClientDelegate*>(screen.get()));
    EXPECT_EQ(LMManagerSeam::roomDelegate(), static_cast<LMRoomWebClientDelegate*>(screen.get()));
    EXPECT_EQ(LMManagerSeam::accountDelegate(), static_cast<LMOMGWebClientDelegate*>(screen.get()));
    EXPECT_FALSE(container().isSpans());
    auto spanning = std::make_shared<CountingScreen>("spanning");
    spanning->setShouldSpansRoot(true);
    stack()->pushViewController(spanning, false);
    driver->advance(0.5);
    EXPECT_TRUE(container().isSpans());
    // Disappearing keeps it the delegate.
    stack()->popViewControllerAnimated(false);
    driver->advance(0.5);
    // The first screen does not span the root. Its coming back sets dragging again from its own
    // flag, so the value left by the spanning screen does not stick.
    EXPECT_FALSE(container().isSpans());
}

// Puts every kind of overlay up at once. That works because each kind has its own tag and adding
// one does not remove the others.
TEST_F(BaseScreenTest, OverlayGeometry) {
    const double h = screen->view().bounds().height();
    const double w = screen->view().bounds().width();
    screen->addTipView("提示文字");
    screen->addTipViewEXT("横条");
    screen->addTipView("图片", "Icon_not_work");
    screen->addLoadView("加载");
    screen->addLoadViewEXT("转动");
    screen->addLoadView();
    screen->addFullLoadView("全屏", 0.5);
    // Boxes are centred in their cover: a 150 wide box in a width of 320 starts at (320 - 150) / 2
    // = 85, and on the 480 high window it starts at 165 from the top. Rows with w or h follow the
    // measured view, while 320 and 480 are fixed sizes.
    const struct {
        const char* what;
        int tag;
        bool window;
        Rect cover, box;
        double boxAlpha;
        double coverAlpha;
    } cases[] = {
        {"centred tip", 3005, false, Rect(0, 0, w, h), Rect((w - 150) / 2, (h - 100) / 2, 150, 100), 0.7, 0.8},
        {"strip tip", 3006, false, Rect(0, 0, w, 60), Rect(0, 0, 320, 60), 0.7, 0.8},
        {"image tip", 3002, false, Rect(0, 0, w, h), Rect((w - 150) / 2, (h - 150) / 2, 150, 150), 0.7, 0.8},
        {"loading", 7004, false, Rect(0, 0, 320, h), Rect(85, (h - 150) / 2, 150, 150), 0.7, 0.8},
        {"rotating loading", 7006, false, Rect(0, 0, 320, h), Rect(85, (h - 150) / 2, 150, 150), 0.7, 0.8},
        {"full-screen loading", 70001, true, Rect(0, 0, 320, 480), Rect(85, (480 - 150) / 2, 150, 150), 0.5, 0.8},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        ui::View* cover = c.window ? onWindow(c.tag) : overlay(c.tag);
        ASSERT_TRUE(cover);
        EXPECT_EQ(cover->frame(), c.cover);
        EXPECT_DOUBLE_EQ(cover->alpha(), c.coverAlpha);
        EXPECT_EQ(cover->backgroundColor(), ui::Color::clearColor());
        ASSERT_TRUE(box(cover));
        EXPECT_EQ(box(cover)->frame(), c.box);
        // The number passed to addFullLoadView ends up as the alpha of the box, 0.5 here. The
        // cover keeps 0.8 like the other rows.
        EXPECT_DOUBLE_EQ(box(cover)->alpha(), c.boxAlpha);
    }
    EXPECT_EQ(driver->textInViewWithTag(3005), "提示文字");
    EXPECT_EQ(driver->textInViewWithTag(3006), "横条");
    EXPECT_EQ(driver->textInViewWithTag(3002), "图片");
    EXPECT_EQ(driver->textInViewWithTag(7004), "加载");
    EXPECT_EQ(driver->textInViewWithTag(7006), "转动");
    EXPECT_EQ(driver->textInViewWithTag(70001), "全屏");
    // The loading view without text is built differently: the cover itself is the dimming, black
    // at 0.3, and the part in the middle is a separate view with tag 7005.
    ui::View* plain = overlay(3000);
    ASSERT_TRUE(plain);
    EXPECT_DOUBLE_EQ(plain->alpha(), 0.3);
    EXPECT_EQ(plain->backgroundColor(), ui::Color::blackColor());
    ASSERT_TRUE(overlay(7005));
    // 70 wide in 320 gives x = 125. Vertically it sits 20 above the centre, so a view 400 high
    // would give 165 - 20 = 145.
    EXPECT_EQ(overlay(7005)->frame(), Rect(125, (h - 70) / 2 - 20, 70, 70));

    // A second full-screen loading replaces the first.
    screen->addFullLoadView("再来", 0.7);
    // Counts the window's sub-views by hand, because a lookup by tag returns a single view and
    // would hide a second one.
    int full = 0;
    for (const auto& sub : app.window()->subviews()) full += sub->tag() == 70001 ? 1 : 0;
    EXPECT_EQ(full, 1);

    // Loading views stay until removed; removing what is not there does nothing.
    driver->advance(5);
    for (int tag : {7004, 7006, 3000}) EXPECT_TRUE(overlay(tag)) << tag;
    // Each loading kind has its own removal call, and no call here stands in for another.
    screen->removeLoadViewWithTitle();
    screen->removeLoadViewWithTitleEXT();
    screen->removeLoadView();
    screen->removeFullLoadView();
    for (int tag : {7004, 7006, 3000}) EXPECT_FALSE(overlay(tag)) << tag;
    EXPECT_EQ(onWindow(70001), nullptr);
    screen->removeLoadView();
    screen->removeFullLoadView();
    // The tips ran out during the five seconds above, the longest of them after 4 s, so this call
    // has nothing left to remove either.
    screen->removeTipView();
}

TEST_F(BaseScreenTest, TipTimings) {
    // An empty text puts up no tip at all, not an empty box.
    screen->addTipView("");
    EXPECT_FALSE(overlay(3005));
    // A second centred tip replaces the first; the first one's removal takes it early.
    screen->addTipView("一");
    driver->advance(1.5);
    screen->addTipView("二");
    EXPECT_EQ(driver->textInViewWithTag(3005), "二");
    int tips = 0;
    for (const auto& sub : screen->view().subviews()) tips += sub->tag() == 3005 ? 1 : 0;
    EXPECT_EQ(tips, 1);
    // This is 2.1 s after the first tip but 0.6 s after the second. The removal due at 2 s has
    // taken the second tip, which shows that a replacement does not restart the time.
    driver->advance(0.6);
    EXPECT_FALSE(overlay(3005));

    // Image tips pile up, each gone 2 s after it came.
    screen->addTipView("甲", "Icon_not_work");
    driver->advance(1);
    screen->addTipView("乙", "Icon_not_work");
    int images = 0;
    for (const auto& sub : screen->view().subviews()) images += sub->tag() == 3002 ? 1 : 0;
    EXPECT_EQ(images, 2);
    // Now 2.1 s after the first image tip and 1.1 s after the second, so one of the two is left.
    // The next step reaches 2.1 s for the second.
    driver->advance(1.1);
    images = 0;
    for (const auto& sub : screen->view().subviews()) images += sub->tag() == 3002 ? 1 : 0;
    EXPECT_EQ(images, 1);
    driver->advance(1);
    EXPECT_FALSE(overlay(3002));

    // The strip stays 4 s.
    screen->addTipViewEXT("横条");
    // 3.9 s and then 4.1 s bracket the 4 s limit, leaving 0.1 s of room on either side.
    driver->advance(3.9);
    EXPECT_TRUE(overlay(3006));
    driver->advance(0.2);
    EXPECT_FALSE(overlay(3006));
}

TEST_F(BaseScreenTest, TipDistances) {
    const double h = screen->view().bounds().height();
    // A distance of -1 asks for centring, and 0 or more is used as the top of the box. Centring
    // here reckons with a height of 150 even for the 100 high text box: in a view 400 high its top
    // is 125, where the call without a distance gives 150.
    const struct {
        double y;
        double boxY;
    } cases[] = {{-1, (h - 150) / 2}, {0, 0}, {40, 40}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.y);
        screen->addTipView("文字", c.y);
        EXPECT_EQ(box(overlay(3005))->frame(), Rect((320 - 150) / 2, c.boxY, 150, 100));
        screen->addTipView("图", "Icon_not_work", c.y);
        EXPECT_EQ(box(overlay(3002))->frame().y(), c.boxY);
        // Image tips pile up, so without this the lookup in the next round could return the box of
        // the round before. The text tip needs no such care, as a new one replaces it.
        screen->removeTipView();
    }
}

TEST_F(BaseScreenTest, RotatingPictureTurnsTenDegreesAStep) {
    screen->addLoadViewEXT("转动");
    EXPECT_TRUE(screen->isloading());
    // Five steps of 0.03 s, and a little more so that the fifth is surely due. At ten degrees a
    // step this is 50, and the range 40 to 60 allows one step either way.
    driver->advance(0.03 * 5 + 0.001);
    const int turned = screen->angle();
    EXPECT_GE(turned, 40);
    EXPECT_LE(turned, 60);
    screen->removeLoadViewWithTitleEXT();
    EXPECT_FALSE(screen->isloading());
    driver->advance(1);
    const int stopped = screen->angle();
    // One step already under way may still land after the removal, hence up to ten degrees. A
    // timer left running would have added some 330 in that second.
    EXPECT_LE(stopped - turned, 10);
    // The next one goes on from there.
    screen->addLoadViewEXT("再转");
    driver->advance(0.1);
    // The angle is kept between two loadings and not set back to 0. In 0.1 s about three more
    // steps are added to it.
    EXPECT_GT(screen->angle(), stopped);
    screen->removeLoadViewWithTitleEXT();
}

// Follows the optional notice, type 3, whose last showing is remembered in the user defaults. Type
// 4 is the forced one and has its own test below.
TEST_F(BaseScreenTest, OptionalUpgradeNoticesAtMostEveryThreeHours) {
    auto& defaults = foundation::UserDefaults::standard();
    // Moves a stored date back instead of letting hours pass. The date must exist already, because
    // the result of dateForKey is dereferenced unchecked, so a notice has to have been shown
    // first.
    auto age = [&](const char* key, hours by) { defaults.setDate(key, *defaults.dateForKey(key) - by); };
    screen->OnVersionUpdate("有新版本", 3);
    driver->advance(0.3);
    EXPECT_EQ(alertsWithTag(8002), 1);
    driver->tapAlertButton("稍后升级");
    EXPECT_TRUE(openedURLs().empty());

    // An hour later: nothing.
    age("showUpgradeAlert", hours(1));
    age("showUpgradeAlertTime", hours(1));
    screen->OnVersionUpdate("有新版本", 3);
    driver->advance(0.3);
    EXPECT_EQ(alertsWithTag(8002), 0);

    // Three hours after that: the second alert; its other button opens the store.
    age("showUpgradeAlert", hours(3));
    age("showUpgradeAlertTime", hours(3));
    screen->OnVersionUpdate("有新版本", 3);
    driver->advance(0.3);
    ASSERT_EQ(alertsWithTag(8002), 1);
    EXPECT_EQ(driver->visibleAlert()->message(), "有新版本");
    driver->tapAlertButton("现在升级");
    ASSERT_EQ(openedURLs().size(), 1u);
    // rfind with position 0 can match at the very start and nowhere else, so this checks the
    // prefix. The rest of the address is left open.
    EXPECT_EQ(openedURLs()[0].rfind("itms-apps://", 0), 0u);
    // The store page has no handler on this desktop: one console line says so.
    EXPECT_EQ(recorder.count("not opened here: " + openedURLs()[0]), 1);
    EXPECT_TRUE(ui::Application::sharedApplication().urlOpenerCommands().empty());

    // An empty text shows nothing; other types do nothing.
    defaults.removeObjectForKey("showUpgradeAlert");
    defaults.removeObjectForKey("showUpgradeAlertTime");
    screen->OnVersionUpdate("", 3);
    screen->OnVersionUpdate("x", 5);
    driver->advance(0.3);
    EXPECT_TRUE(visibleAlerts().empty());
    // Asked not to check the date, it shows at once.
    screen->showUpgradeAlert("立即", false);
    driver->advance(0.3);
    EXPECT_EQ(alertsWithTag(8002), 1);
}

// A forced upgrade, type 4, is kept as a flag on the screen. The flag lets the alert return on a
// later appearance or foreground call until the user acts on it.
TEST_F(BaseScreenTest, ForcedUpgradeComesBackAndShowsOnceAtATime) {
    auto& web = LMWebClientManager::defaultWebClient();
    web.setUpdateContent(std::string("必须升级"));
    // The call has no text of its own, so nothing shows yet, but the flag is set. The text stored
    // in the web client is used when the alert comes later.
    screen->OnVersionUpdate("", 4);
    driver->advance(0.3);
    EXPECT_TRUE(screen->shouldTipForcedUpgrade());
    EXPECT_TRUE(visibleAlerts().empty());

    // The next appearance brings it with the stored text.
    auto next = pushScreen("next");
    stack()->popViewControllerAnimated(false);
    driver->advance(0.5);
    ASSERT_EQ(alertsWithTag(8003), 1);
    EXPECT_EQ(driver->visibleAlert()->message(), "必须升级");

    // Returning from the background sends two foreground calls: still one alert.
    auto& application = ui::Application::sharedApplication();
    application.enterBackground();
    application.enterForeground();
    driver->advance(0.3);
    EXPECT_EQ(alertsWithTag(8003), 1);

    // Its cancel button ends the process with status 0.
    driver->tapAlertButton("退出程序");
    // The recorder notes the exit status, so the test itself runs on and can try the other button.
    EXPECT_EQ(recorder.exits, std::vector<int>{0});
    // The flag outlives the first button, so a foreground call by itself shows the alert again.
    screen->OnApplicationWillEnterForeground();
    driver->advance(0.3);
    driver->tapAlertButton("马上升级");
    EXPECT_EQ(openedURLs().size(), 1u);
}

TEST_F(BaseScreenTest, BeingActedOnInTheRoom) {
    logInUser(42, "我");
    // User 42 is the one logged in. Types 14, 15, 16, 29, 30, 31 and 100 give an alert and type 3
    // gives a tip. A notice about another user, such as 7, or one with an empty text gives
    // neither.
    const struct {
        int64_t user;
        int type;
        const char* text;
        bool alert, tip;
    } cases[] = {
        {42, 14, "被管理踢出", true, false},  {42, 15, "x", true, false},     {42, 16, "x", true, false},
        {42, 29, "x", true, false},           {42, 30, "x", true, false},     {42, 31, "x", true, false},
        {42, 100, "被贵宾挤出", true, false}, {42, 3, "被禁言", false, true}, {7, 14, "别人", false, false},
        {42, 14, "", false, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::to_string(c.user) + "/" + std::to_string(c.type));
        screen->OnUserBeOperatedNotify(1, c.user, c.type, c.text);
        driver->advance(0.3);
        EXPECT_EQ(alertsWithTag(8005), c.alert ? 1 : 0);
        EXPECT_EQ(overlay(3005) != nullptr, c.tip);
        if (c.alert) {
            EXPECT_EQ(driver->visibleAlert()->message(), c.text);
            EXPECT_EQ(driver->visibleAlert()->numberOfButtons(), 1);
            driver->tapAlertButton("确定");
        }
        // The tip would outlast the 0.3 s of this round and be counted in the next one, where none
        // may be expected. The alert was already closed by its button.
        screen->removeTipViewWithTitle();
    }
}

TEST_F(BaseScreenTest, RoomPasswordAlert) {
    auto user = logInUser(42, "我");
    auto room = std::make_shared<LMCurrentRoomItem>();
    user->setCurrentRoomItem(room);
    // A loading view is put up first so that the test can see it gone once the prompt has been
    // cancelled.
    screen->addFullLoadView("加载中....", 0.7);
    screen->OnNeedInputRoomPassword();
    driver->advance(0.3);
    ui::AlertView* alert = driver->visibleAlert();
    ASSERT_TRUE(alert);
    EXPECT_EQ(alert->tag(), 2001);
    EXPECT_EQ(alert->title(), "请输入密码");
    EXPECT_EQ(alert->message(), std::string(10, ' '));
    EXPECT_EQ(alert->alertViewStyle(), ui::AlertViewStyle::SecureTextInput);
    ui::TextField* field = alert->textFieldAtIndex(0);
    ASSERT_TRUE(field);
    EXPECT_EQ(field->keyboardType(), ui::KeyboardType::EmailAddress);
    EXPECT_TRUE(field->isFirstResponder());
    driver->tapAlertButton("取消");
    EXPECT_EQ(onWindow(70001), nullptr);

    // OK with an empty field gives the room the empty password.
    room->setPassword(std::string("old"));
    screen->OnNeedInputRoomPassword();
    driver->advance(0.3);
    driver->tapAlertButton("确定");
    EXPECT_EQ(room->password(), std::optional<std::string>(""));
    // That entry found no network and was given up, the room with it: the next prompt is for
    // a room entered again.
    driver->advance(0.3);
    user->setCurrentRoomItem(room);
    screen->OnNeedInputRoomPassword();
    driver->advance(0.3);
    ASSERT_TRUE(driver->visibleAlert());
    // The typing relies on the password field having the focus, as checked for the first prompt.
    driver->typeText("secret");
    driver->tapAlertButton("确定");
    EXPECT_EQ(room->password(), std::optional<std::string>("secret"));
}

TEST_F(BaseScreenTest, NetworkAndSavedItemAnswers) {
    // An empty expected text means that no tip comes up. Codes 11 and 12 stand for saved and taken
    // back, other codes stay silent, and a failed anchor call shows the text it was given.
    const struct {
        const char* what;
        std::function<void(LMBaseViewController&)> call;
        const char* tip;
    } cases[] = {
        {"cellular", [](LMBaseViewController& s) { s.OnNetWorkStatus(2); },
         "您正在使用非wifi上网，本产品可能会消耗较多流量并产生额外费用，建议您将上网方式改为wifi。"},
        {"Wi-Fi", [](LMBaseViewController& s) { s.OnNetWorkStatus(1); }, ""},
        {"none", [](LMBaseViewController& s) { s.OnNetWorkStatus(0); }, ""},
        {"room saved", [](LMBaseViewController& s) { s.OnStoreRoom(5, 11, true); }, "收藏成功"},
        {"room unsaved", [](LMBaseViewController& s) { s.OnStoreRoom(5, 12, true); }, "取消成功"},
        {"room other", [](LMBaseViewController& s) { s.OnStoreRoom(5, 13, false); }, ""},
        {"anchor saved", [](LMBaseViewController& s) { s.OnStoreAnchorsType(11, true, "x"); }, "收藏成功"},
        {"anchor unsaved", [](LMBaseViewController& s) { s.OnStoreAnchorsType(12, true, "x"); }, "取消成功"},
        {"anchor other", [](LMBaseViewController& s) { s.OnStoreAnchorsType(13, true, "x"); }, ""},
        {"anchor failed", [](LMBaseViewController& s) { s.OnStoreAnchorsType(11, false, "已满"); }, "已满"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        c.call(*screen);
        EXPECT_EQ(driver->textInViewWithTag(3005), c.tip);
        // Taken away at once, or a silent case would read the tip of the case before it.
        screen->removeTipViewWithTitle();
    }
}

TEST_F(BaseScreenTest, FanOutChoiceMakesANewRoot) {
    // Each call starts from a new root, because a choice may replace the root. The local pointer
    // keeps the chooser alive while its own callback takes it off the stack.
    auto chooseFrom = [&](int index) {
        auto chooser = std::make_shared<CountingScreen>("chooser");
        chooser->setShouldShowCurveMenu(true);
        container().setRootController(std::make_shared<LMNavigationController>(chooser), false);
        driver->advance(1);
        auto* menu = dynamic_cast<SpreadMenu*>(chooser->view().viewWithTag(LMBaseViewController::kCurveMenuTag));
        EXPECT_TRUE(menu);
        // EXPECT_TRUE does not stop the run, so this return guards the uses of the menu below. It
        // leaves the lambda alone, and the test goes on with its own checks.
        if (!menu) return;
        // The menu is opened first, otherwise finding it closed after the choice would prove
        // nothing.
        menu->setExpanding(true);
        driver->advance(1);
        chooser->spreadMenuDidSelectIndex(*menu, index);
        EXPECT_FALSE(menu->isExpanding());
        driver->advance(1);
    };
    int cleared = 0;
    auto observation = foundation::NotificationCenter::defaultCenter().observe(
        "updateCellSelectState", nullptr, [&](const foundation::Notification&) { ++cleared; });

    chooseFrom(0);
    auto* home = dynamic_cast<LMMainViewController*>(stack()->viewControllers().front().get());
    ASSERT_TRUE(home);
    EXPECT_TRUE(home->shouldShowCurveMenu());
    EXPECT_FALSE(home->shouldShowBackItem());
    EXPECT_TRUE(home->shouldShowRightButton());
    EXPECT_TRUE(home->shouldSpansRoot());
    EXPECT_EQ(cleared, 1);

    chooseFrom(1);
    EXPECT_TRUE(dynamic_cast<LMRankShowPhotoViewController*>(stack()->viewControllers().front().get()));

    // My home needs a logged-in account: a visitor gets the login screen.
    chooseFrom(2);
    // The chooser is still the root: the login screen is presented over it and does not replace
    // it. It is dismissed below so that the next choice starts with nothing presented.
    EXPECT_TRUE(dynamic_cast<CountingScreen*>(stack()->viewControllers().front().get()));
    ASSERT_TRUE(stack()->presentedViewController());
    stack()->dismissViewControllerAnimated(false);
    driver->advance(1);

    // Recharge: a guest gets the login prompt; a user the recharge centre without menu.
    logInUser(-5, "游客", true);
    // A guest does have an account object, with the negative id -5, but is treated as not logged
    // in for recharging.
    chooseFrom(3);
    EXPECT_EQ(alertsWithTag(LMViewUitily::kLoginAlertTag), 1);
    driver->tapAlertButton("稍等一下");
    logInUser(42, "我");
    chooseFrom(3);
    auto* recharge = dynamic_cast<LMRechargeViewController*>(stack()->viewControllers().front().get());
    ASSERT_TRUE(recharge);
    EXPECT_FALSE(recharge->shouldShowCurveMenu());
    EXPECT_TRUE(recharge->shouldSpansRoot());

    // The menu has four entries, 0 to 3, so index 4 matches none and the chooser stays the root.
    chooseFrom(4);
    EXPECT_TRUE(dynamic_cast<CountingScreen*>(stack()->viewControllers().front().get()));
}

// Two calls reach a screen near the end of its life: a forced upgrade that is handled while it
// still exists, and a password alert that outlives it.
TEST_F(BaseScreenTest, ADestroyedScreenIsNeverCalled) {
    {
        auto gone = std::make_shared<CountingScreen>("gone");
        container().setRootController(std::make_shared<LMNavigationController>(gone), false);
        driver->advance(1);
        ASSERT_EQ(LMWebClientManager::defaultWebClient().delegate(), static_cast<LMWebClientDelegate*>(gone.get()));
        // A forced upgrade handed over from another thread is still on its way.
        std::thread([&] { gone->OnVersionUpdate("必须", 4); }).join();
        container().setRootController(std::make_shared<LMNavigationController>(std::make_shared<CountingScreen>()),
                                      false);
        driver->advance(1);
        // Called as the last step of the block, so the alert is asked for with this screen as its
        // delegate and the screen is destroyed right after.
        gone->OnNeedInputRoomPassword();
    }
    // The replaced root is gone now (the manager slot points at the new one).
    driver->advance(0.3);
    EXPECT_NE(LMWebClientManager::defaultWebClient().delegate(), nullptr);
    // The upgrade alert belongs here, as the waiting call ran while the screen still existed.
    EXPECT_EQ(alertsWithTag(8003), 1);
    // Two alerts are up at the same time, so the password one is picked by its tag and not taken
    // as the visible one.
    ui::AlertView* password = nullptr;
    for (auto* alert : visibleAlerts())
        if (alert->tag() == 2001) password = alert;
    ASSERT_TRUE(password);
    // The alert stays on show, but its delegate has become null with the screen, so its buttons
    // have no destroyed object to call.
    EXPECT_EQ(password->delegate(), nullptr);
}

// The counterpart of the test above: here the screen goes before the waiting call gets its turn,
// so the call must find that out and show nothing.
TEST_F(BaseScreenTest, ForcedUpgradeFromAnotherThreadAfterTheScreenWent) {
    auto gone = std::make_shared<CountingScreen>("gone");
    std::thread([&] { gone->OnVersionUpdate("必须", 4); }).join();
    // The reset must come after the join, since the thread uses the pointer by reference, and
    // before the advance that lets the waiting call run.
    gone.reset();
    driver->advance(0.3);
    EXPECT_EQ(alertsWithTag(8003), 0);
}

TEST_F(BaseScreenTest, MembersNothingCalls) {
    screen->tipFromTopView("正在使用蜂窝网络");
    ui::View* strip = overlay(7002);
    ASSERT_TRUE(strip);
    EXPECT_EQ(strip->frame(), Rect(0, 0, 320, 35));
    // The frame already holds the final place, while the presentation layer shows where the slide
    // begins. Its position is the centre: -35 + 35 / 2 = -17.5, so the strip starts just above the
    // top edge.
    EXPECT_EQ(strip->layer().presentation().position.y, -35 + 17.5);
    driver->advance(0.5);
    // The animated removal needs time before the strip is gone. The plain removal below is checked
    // without any advance.
    screen->removeTipFromTopViewAnimated();
    driver->advance(0.5);
    EXPECT_FALSE(overlay(7002));
    screen->tipFromTopView("again");
    screen->removeTipFromTopView();
    EXPECT_FALSE(overlay(7002));

    screen->addCoverView(screen->view(), Rect(0, 0, 100, 100));
    ui::View* cover = overlay(8001);
    ASSERT_TRUE(cover);
    EXPECT_DOUBLE_EQ(cover->alpha(), 0.4);
    screen->removeCoverView();

    // The fixture still holds the screen after the pop, so the calls below reach a live object
    // that is no longer on the stack.
    screen->pop();
    driver->advance(1);
    EXPECT_EQ(stack()->viewControllers().size(), 1u);

    // An upgrade push message: nothing without a user; the store when not active; the
    // alert otherwise.
    auto& application = ui::Application::sharedApplication();
    screen->OnUpgradeAPNS({{"aps", {{"alert", "新版本"}}}});
    driver->advance(0.3);
    EXPECT_TRUE(visibleAlerts().empty());
    logInUser(42, "我");
    application.resignActive();
    screen->OnUpgradeAPNS({{"aps", {{"alert", "新版本"}}}});
    // No advance is needed: while the application is not active, the store is opened within the
    // call itself and no alert is involved.
    EXPECT_EQ(openedURLs().size(), 1u);
    application.becomeActive();
    screen->OnUpgradeAPNS({{"aps", {{"alert", "新版本"}}}});
    driver->advance(0.3);
    EXPECT_EQ(alertsWithTag(8002), 1);
}

}  // namespace
