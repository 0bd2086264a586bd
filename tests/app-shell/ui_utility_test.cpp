// The UI utility: icon names, the markup split, the stacks, screens and login screen it
// opens, tips on the visible screen from any thread, the shared alerts with their
// follow-ups, the three broadcast notifications, the chat-face panel and the animations.
#include "ShellTestSupport.h"

#include "LumoraModel/model/LMCurrentRoomItem.h"
#include "LumoraModel/model/LMUitily.h"
#include "LumoraModel/model/LMUserItem.h"
#include "account/profile/LMChangeInfoViewController.h"
#include "account/login/LMLoginViewController.h"
#include "account/purse/LMRechargeViewController.h"
#include "account/login/LMRegisterViewController.h"
#include "account/purse/MYWebViewController.h"
#include "screenbase/LMRoomBaseViewController.h"
#include "widgets/MYShowBoxScrollView.h"
#include "room/LMNewMediaViewController.h"

#include <thread>

namespace {

using namespace shell_test;
using Markup = LMViewUitily::Markup;

// Tests read back what an earlier call left behind, such as mainAlert(), so repeated calls must
// reach the same object.
LMViewUitily& utility() { return LMViewUitily::defaultUitily(); }

TEST(UiUtilityIcons, NamesByLevel) {
    // A positive peer level wins over the vip level. Otherwise vip 1 to 127 keeps its own number
    // and 128 to 136 turns into a star numbered vip - 127, so 130 gives star3; 137, zero and
    // negative levels give no name.
    const struct {
        int peer, vip;
        std::optional<std::string> name;
    } levels[] = {
        {0, 130, "Purple_show_star3"}, {0, 137, std::nullopt},        {2, 0, "Icon_peer2"},
        {2, 130, "Icon_peer2"},        {0, 1, "Icon_vip1"},           {0, 127, "Icon_vip127"},
        {0, 128, "Purple_show_star1"}, {0, 136, "Purple_show_star9"}, {0, 0, std::nullopt},
        {-1, -3, std::nullopt},
    };
    for (const auto& c : levels) {
        SCOPED_TRACE(std::to_string(c.peer) + "/" + std::to_string(c.vip));
        EXPECT_EQ(LMViewUitily::userLevelImageName(c.peer, c.vip), c.name);
        // The full name is the plain one plus .png, and it has to be absent in the same cases.
        EXPECT_EQ(LMViewUitily::userLevelFullImageName(c.peer, c.vip),
                  c.name ? std::optional(*c.name + ".png") : std::nullopt);
    }
    EXPECT_EQ(LMViewUitily::userPowerImageName(3), "Icon_user_power3");
    EXPECT_EQ(LMViewUitily::userPowerFullImageName(3), "Icon_user_power3.png");
    EXPECT_EQ(LMViewUitily::userPowerImageName(0), std::nullopt);
    EXPECT_EQ(LMViewUitily::userSellerImageName(true), "Icon_user_seller");
    EXPECT_EQ(LMViewUitily::userSellerFullImageName(true), "Icon_user_seller.png");
    EXPECT_EQ(LMViewUitily::userSellerImageName(false), std::nullopt);
}

TEST(UiUtilityMarkup, SplitsTextAndImages) {
    const struct {
        const char* what;
        std::string markup;
        // An image source leaves one \x02 character in the text. The first row splits its literal
        // because b is a hex digit and would otherwise be read as part of the escape.
        std::string text;
        // File name and the place of its \x02, counted in UTF-16 units: the emoji takes two, so
        // its image sits at 2. In the broken UTF-8 row the bytes on both sides of the tag give one
        // U+FFFD each, placing the image at 2; joined across the removed tag they would give just
        // one.
        std::vector<std::pair<std::string, int>> images;
    } cases[] = {
        {"one image",
         "a<img src=\"x.png\">b",
         "a\x02"
         "b",
         {{"x.png", 1}}},
        {"no tags", "纯文字", "纯文字", {}},
        {"two images", "<img src=\"1.gif\">中<img src=\"2.gif\">", "\x02中\x02", {{"1.gif", 0}, {"2.gif", 2}}},
        {"two sources in one tag", "x<img src=\"a\" src=\"b\">", "x\x02\x02", {{"a", 1}, {"b", 2}}},
        {"other tags vanish", "<b>粗</b><br/>行", "粗行", {}},
        {"a < without > stays text", "1<2", "1<2", {}},
        {"< ... > is a tag", "1<2 and 3>2", "12", {}},
        {"an empty tag is text", "a<>b<img src=\"x\">", "a<>b\x02", {{"x", 4}}},
        {"text after an unclosed tag", "a<img src=\"x", "a<img src=\"x", {}},
        {"a source without its closing quote", "a<img src=\"x>b", "ab", {}},
        {"locations count UTF-16 units", "😀<img src=\"f\">", "😀\x02", {{"f", 2}}},
        {"image tags are lower case", "<IMG src=\"u\">x", "x", {}},
        {"broken UTF-8 reads as U+FFFD", "\xf3\x87<b>\x87<img src=\"i\">", "\xef\xbf\xbd\xef\xbf\xbd\x02", {{"i", 2}}},
        {"line breaks in text and tags", "一\n<img\nsrc=\"n\">二", "一\n\x02二", {{"n", 2}}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const Markup split = LMViewUitily::attrStringFromMarkup(c.markup);
        EXPECT_EQ(split.stirng, c.text);
        // Must hold before the loop, which indexes both lists by the expected count.
        ASSERT_EQ(split.imageArray.size(), c.images.size());
        for (size_t i = 0; i < c.images.size(); ++i) {
            EXPECT_EQ(split.imageArray[i].fileName, c.images[i].first);
            EXPECT_EQ(split.imageArray[i].location, c.images[i].second);
        }
    }
}

TEST(UiUtilityMarkup, AMegabyteOfMarkup) {
    // Read in one pass, without recursion: a megabyte of text and tags.
    const std::string unit = "字<img src=\"a.png\">";
    // A unit is 20 bytes, 3 for the character and 17 for the tag. The loop stops at the first size
    // of at least 1,048,576, which is 52,429 units or 1,048,580 bytes.
    std::string markup;
    while (markup.size() < (1u << 20)) markup += unit;
    markup += "<";  // an unclosed tag at the very end stays text
    const Markup split = LMViewUitily::attrStringFromMarkup(markup);
    // The integer division drops the one byte of the trailing <.
    const size_t count = markup.size() / unit.size();
    ASSERT_EQ(split.imageArray.size(), count);
    // A unit becomes two UTF-16 units, the character at 2i and its placeholder at 2i + 1. ASSERT
    // stops at the first mismatch instead of reporting tens of thousands.
    for (size_t i = 0; i < count; ++i) ASSERT_EQ(split.imageArray[i].location, static_cast<int>(2 * i + 1)) << i;
    EXPECT_EQ(split.stirng.back(), '<');
}

// Runs its tests on a launched shell whose splash is over, because a login request during the
// splash is merely noted. The helpers look at, and take away, what is presented over the main
// stack.
class UiUtilityTest : public LaunchedShellTest {
protected:
    void SetUp() override {
        LaunchedShellTest::SetUp();
        launchPastSplash();
    }
    // Screens may be presented bare or inside a navigation controller; this looks through the
    // latter to its top screen. With nothing presented the cast yields null and null is returned.
    ui::ViewController* presentedTop() {
        ui::ViewController* presented = stack()->presentedViewController();
        if (auto* nav = dynamic_cast<ui::NavigationController*>(presented)) return nav->topViewController();
        return presented;
    }
    // Does nothing but let a second pass when no screen is presented, so it can close a step
    // whether or not one was.
    void dismissPresented() {
        if (ui::ViewController* presented = stack()->presentedViewController())
            presented->dismissViewControllerAnimated(false);
        driver->advance(1);
    }
};

TEST_F(UiUtilityTest, WindowStacksAndContainer) {
    EXPECT_EQ(utility().currentWindow(), app.window().get());
    EXPECT_EQ(utility().menuController(), app.menuController().get());
    EXPECT_EQ(utility().currentNavigationController(), app.menuController()->rootViewController().get());
    // Set to false and then to true, so both directions are seen whatever the starting value was,
    // and the container is left spanning.
    utility().currentViewControlerSpan(false);
    EXPECT_FALSE(container().isSpans());
    utility().currentViewControlerSpan(true);
    EXPECT_TRUE(container().isSpans());
}

TEST_F(UiUtilityTest, PopToTheHallStopsBeforeTheFirstRoomScreen) {
    // Replaces the whole stack, bottom screen first: the word room makes a room screen, other
    // words a counting screen. The returned pointers let a case compare the top screen by
    // identity.
    auto build = [&](std::vector<std::string> kinds) {
        std::vector<std::shared_ptr<ui::ViewController>> screens;
        for (const auto& kind : kinds) {
            if (kind == "room")
                screens.push_back(std::make_shared<LMNewMediaViewController>());
            else
                screens.push_back(std::make_shared<CountingScreen>(kind));
        }
        stack()->setViewControllers(screens, false);
        driver->advance(0.5);
        return screens;
    };
    auto screens = build({"home", "list", "room", "page"});
    utility().popToHallViewController(false);
    driver->advance(0.5);
    // The room stands at index 2, so the room and the page above it go and the list at index 1
    // shows.
    EXPECT_EQ(stack()->topViewController(), screens[1].get());

    screens = build({"home", "list"});
    utility().popToHallViewController(false);
    driver->advance(0.5);
    // Without a room in the stack there is nothing to stop before, and the stack stays as it was.
    EXPECT_EQ(stack()->viewControllers().size(), 2u);

    screens = build({"room", "page"});
    utility().popToHallViewController(false);
    driver->advance(0.5);
    // A room at the bottom has no screen before it to return to, so nothing is popped here either.
    EXPECT_EQ(stack()->viewControllers().size(), 2u);
}

TEST_F(UiUtilityTest, LoginScreenOnceAndNotDuringTheSplash) {
    utility().enterLoginViewWithType(1);
    driver->advance(1);
    auto* login = dynamic_cast<LMLoginViewController*>(presentedTop());
    ASSERT_TRUE(login);
    EXPECT_EQ(login->type(), 1);
    EXPECT_TRUE(dynamic_cast<LMNavigationController*>(stack()->presentedViewController()));
    EXPECT_EQ(ui::Application::sharedApplication().statusBarStyle(), ui::StatusBarStyle::BlackOpaque);
    EXPECT_FALSE(ui::Application::sharedApplication().isStatusBarHidden());
    // Asked again while it shows: still the one.
    utility().enterLoginViewWithType(0);
    driver->advance(1);
    // Compared by pointer: the second request, though it asks for another type, must neither
    // replace the screen nor stack a new one on it.
    EXPECT_EQ(presentedTop(), login);
    dismissPresented();

    // During the splash the request is only remembered.
    auto& defaults = foundation::UserDefaults::standard();
    // Zero puts the shell back into the state of a running splash. A login request then changes
    // the value to 2 and presents nothing; a repeated request leaves it at 2.
    defaults.setInteger("isloadshowFirstTipView", 0);
    utility().enterLoginViewWithType(0);
    utility().enterLoginViewWithType(0);
    driver->advance(1);
    EXPECT_EQ(stack()->presentedViewController(), nullptr);
    EXPECT_EQ(defaults.integerForKey("isloadshowFirstTipView"), 2);
}

TEST_F(UiUtilityTest, TipsGoToTheVisibleScreenFromAnyThread) {
    auto* home = dynamic_cast<LMBaseViewController*>(stack()->topViewController());
    ASSERT_TRUE(home);
    // The main thread is blocked in join() while the worker asks for the tip, so titleAlert must
    // hand the work over and return. If it waited for the main thread, this would hang. The tip
    // appears once settle() turns the loop.
    std::thread([] { utility().titleAlert("来自别的线程"); }).join();
    driver->settle();
    EXPECT_EQ(driver->textInViewWithTag(3005), "来自别的线程");
    // The tag must belong to a view inside the screen, not to its root view.
    EXPECT_TRUE(home->view().viewWithTag(3005) != &home->view());

    // A presented login screen is what shows: the tip goes there.
    utility().enterLoginViewWithType(0);
    driver->advance(1);
    auto* login = dynamic_cast<LMBaseViewController*>(presentedTop());
    ASSERT_TRUE(login);
    // Three kinds of tip with their own tags, 3006, 3005 and 3002. They are asked for back to back
    // and all have to be found afterwards, so one kind must not remove another.
    utility().titleAlertEXT("横条");
    utility().titleAlert("距离", 30.0);
    utility().noNetWorkTip();
    ui::View* strip = login->view().viewWithTag(3006);
    ASSERT_TRUE(strip && strip != &login->view());
    ui::View* tip = login->view().viewWithTag(3005);
    ASSERT_TRUE(tip && tip != &login->view());
    // The distance passed to titleAlert places the tip's first subview, not the tip view itself.
    EXPECT_EQ(tip->subviews()[0]->frame().y(), 30);
    EXPECT_EQ(driver->textInViewWithTag(3002), "无法连接网络，请配置您的网络重新尝试！");
    // A second picture tip joins the first instead of replacing it, unlike the text tips. It comes
    // later among the subviews, which is why the loop checks the distance of 12 on the second
    // match.
    utility().noNetWorkTipWithDis(12);
    int imageTips = 0;
    for (const auto& sub : login->view().subviews())
        if (sub->tag() == 3002) {
            ++imageTips;
            if (imageTips == 2) {
                EXPECT_EQ(sub->subviews()[0]->frame().y(), 12);
            }
        }
    EXPECT_EQ(imageTips, 2);
}

TEST_F(UiUtilityTest, ScreensItOpens) {
    utility().enterRegisterViewPush(true);
    driver->advance(1);
    EXPECT_TRUE(dynamic_cast<LMRegisterViewController*>(stack()->topViewController()));
    // False presents the screen instead of pushing it. It then has no stack to go back through, so
    // it is marked as one to finish and gets a left bar button.
    utility().enterRegisterViewPush(false);
    driver->advance(1);
    auto* presented = dynamic_cast<LMRegisterViewController*>(presentedTop());
    ASSERT_TRUE(presented);
    EXPECT_TRUE(presented->isFinish());
    ASSERT_TRUE(presented->navigationItem().leftBarButtonItem());
    dismissPresented();

    // The recharge screen needs a real account. The same call made further down as a guest raises
    // the login alert instead of opening the screen.
    logInUser(42, "我");
    utility().enterRechargeViewPush(true);
    driver->advance(1);
    EXPECT_TRUE(dynamic_cast<LMRechargeViewController*>(stack()->topViewController()));
    utility().enterRechargeViewPush(false);
    driver->advance(1);
    ASSERT_TRUE(dynamic_cast<LMRechargeViewController*>(presentedTop()));
    EXPECT_TRUE(dynamic_cast<LMRechargeViewController*>(presentedTop())->isFinish());
    dismissPresented();
    logInUser(-3, "游客", true);
    utility().enterRechargeViewPush(true);
    driver->advance(0.3);
    EXPECT_EQ(alertsWithTag(LMViewUitily::kLoginAlertTag), 1);
    // Puts the alert away so that it does not stay up over the steps that follow.
    driver->tapAlertButton("稍等一下");

    utility().enterChangeUserInfoView(0);
    driver->advance(1);
    auto* info = dynamic_cast<LMChangeInfoViewController*>(stack()->topViewController());
    ASSERT_TRUE(info);
    EXPECT_TRUE(info->isPush());

    const struct {
        const char* version;
        // Whether the page hides the bottom bar depends on the system version: 6.1 does, 7.0 does
        // not.
        bool hides;
    } versions[] = {{"7.0", false}, {"6.1", true}};
    for (const auto& v : versions) {
        SCOPED_TRACE(v.version);
        ui::Device::currentDevice().setSystemVersion(v.version);
        utility().enterWebViewWithTitle("活动", "http://example/a", Rect(0, 0, 320, 400));
        driver->advance(1);
        // Looked up again in each turn, because each call puts another web page on top of the
        // stack.
        auto* page = dynamic_cast<MYWebViewController*>(stack()->topViewController());
        ASSERT_TRUE(page);
        EXPECT_EQ(page->urlString(), "http://example/a");
        EXPECT_EQ(page->title(), "活动");
        EXPECT_FALSE(page->shouldShowTabBar());
        EXPECT_EQ(page->hidesBottomBarWhenPushed(), v.hides);
    }
    auto guest = std::make_shared<LMUserItem>();
    // This overload also carries a page type and a list of users. The same user given twice counts
    // as two: the list is passed on without merging duplicates.
    utility().enterWebViewWithTitle("页", "http://example/b", Rect(), 3, {guest, guest});
    driver->advance(1);
    auto* page = dynamic_cast<MYWebViewController*>(stack()->topViewController());
    ASSERT_TRUE(page);
    EXPECT_EQ(page->webViewType(), 3);
    EXPECT_EQ(page->packageUserArray().size(), 2u);

    // The loop above ended on 6.1 and the device object is shared, so the version is set back
    // before the room opens.
    ui::Device::currentDevice().setSystemVersion("7.0");
    utility().enterRoomHomeView();
    driver->advance(1);
    auto* room = dynamic_cast<LMNewMediaViewController*>(stack()->topViewController());
    ASSERT_TRUE(room);
    // The room's bars show the status bar when it appears and hide both 5 s later.
    driver->advance(5.5);
    EXPECT_TRUE(ui::Application::sharedApplication().isStatusBarHidden());
    EXPECT_TRUE(room->wantsFullScreenLayout());
    EXPECT_FALSE(room->shouldShowBaseImageView());
    EXPECT_FALSE(room->shouldShowTabBar());
    EXPECT_FALSE(room->hidesBottomBarWhenPushed());
    EXPECT_TRUE(stack()->isNavigationBarHidden());
    EXPECT_TRUE(recorder.saw("room screen opened"));
}

TEST_F(UiUtilityTest, PrivateChatPartnerChecks) {
    auto partner = [](int64_t id) {
        auto user = std::make_shared<LMUserItem>();
        user->setID(id);
        return user;
    };
    logInUser(42, "我");
    // One row per way a partner is refused: missing, id 0, the user's own id, a system id. An
    // empty tip in the last row means that none is shown for an acceptable partner.
    const struct {
        const char* what;
        std::shared_ptr<LMUserItem> user;
        const char* tip;
    } cases[] = {
        {"nobody", nullptr, "用户已经离开了房间！"},
        {"id 0", partner(0), "不是有效的用户！"},
        {"oneself", partner(42), "您不能和自己聊天"},
        {"a system id", partner(8002), "不是有效的用户！"},
        {"a real user", partner(77), ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        utility().enterChatView(c.user);
        driver->settle();
        EXPECT_EQ(driver->textInViewWithTag(3005), c.tip);
        // The tip would otherwise stay on the screen, and the last case would read the text of the
        // one before.
        dynamic_cast<LMBaseViewController*>(stack()->topViewController())->removeTipViewWithTitle();
    }
    // For a guest the partner's validity does not matter: id 77, accepted above, now brings the
    // login alert.
    logInUser(-3, "游客", true);
    utility().enterChatView(partner(77));
    driver->advance(0.3);
    EXPECT_EQ(alertsWithTag(LMViewUitily::kLoginAlertTag), 1);
}

TEST_F(UiUtilityTest, SharedAlertsAndTheirFollowUps) {
    utility().tipUserLoginAlert();
    driver->advance(0.3);
    ui::AlertView* alert = driver->visibleAlert();
    ASSERT_TRUE(alert);
    // The number is written out, as are the tags in the checks below, so a change to the tag shows
    // up here.
    EXPECT_EQ(alert->tag(), 1005);
    EXPECT_EQ(alert->title(), "提示");
    EXPECT_EQ(alert->message(), "登录后体验更多精彩,还等什么?");
    driver->tapAlertButton("马上登录");
    driver->advance(1);
    EXPECT_TRUE(dynamic_cast<LMLoginViewController*>(presentedTop()));
    dismissPresented();

    logInUser(42, "我");
    utility().balanceNoEnoughAlert();
    driver->advance(0.3);
    ASSERT_EQ(alertsWithTag(1001), 1);
    EXPECT_EQ(driver->visibleAlert()->message(), "您的余额不足,请您充值后再操作！");
    driver->tapAlertButton("取消");
    // Cancelling must have no follow-up. The alert is gone after that, so it has to be raised
    // again to try the other button.
    EXPECT_EQ(stack()->presentedViewController(), nullptr);
    utility().balanceNoEnoughAlert();
    driver->advance(0.3);
    driver->tapAlertButton("去充值");
    driver->advance(1);
    EXPECT_TRUE(dynamic_cast<LMRechargeViewController*>(presentedTop()));
    dismissPresented();

    // A caller's own delegate, to show that clicks on a general alert reach the caller.
    struct Clicks : ui::AlertViewDelegate {
        void alertViewClickedButtonAtIndex(ui::AlertView&, int index) override { pressed.push_back(index); }
        std::vector<int> pressed;
    } clicks;
    utility().showAlerTitle("标题", &clicks, "内容", "取消", {"一", "二"});
    driver->advance(0.3);
    ASSERT_TRUE(utility().mainAlert());
    // General alerts carry tag 0, which keeps them apart from the numbered alerts that have
    // follow-ups of their own.
    EXPECT_EQ(utility().mainAlert()->tag(), 0);
    EXPECT_EQ(utility().mainAlert()->numberOfButtons(), 3);
    EXPECT_EQ(utility().mainAlert()->buttonTitleAtIndex(2), "二");
    driver->tapAlertButton("二");
    // Indices count from the cancel button: cancel is 0 and the two others are 1 and 2, three
    // buttons in all.
    EXPECT_EQ(clicks.pressed, std::vector<int>{2});
    // The utility still holds the alert, while clicks is a local that ends with this test; the
    // pointer must not outlive it.
    utility().mainAlert()->setDelegate(nullptr);
}

TEST_F(UiUtilityTest, AlertsNothingCalls) {
    utility().isNotWifiAlert();
    // Asked twice before the first has appeared, yet one alert results.
    utility().isNotWifiAlert();
    driver->advance(0.3);
    EXPECT_EQ(alertsWithTag(1002), 1);
    ASSERT_TRUE(utility().noWifiAlert());
    driver->tapAlertButton("确定");
    // Dismissing by button must also clear the stored alert, so that the request further down can
    // raise a new one.
    EXPECT_FALSE(utility().noWifiAlert());

    utility().noNetWorkAlert();
    driver->advance(0.3);
    EXPECT_EQ(alertsWithTag(1003), 1);
    utility().cancelNetWorkAlert();
    driver->advance(0.3);
    EXPECT_EQ(alertsWithTag(1003), 0);
    EXPECT_FALSE(utility().noNetWorkAlert1());
    utility().isNotWifiAlert();
    // Cancelled before time moves on, so the alert is withdrawn in the middle of being shown and
    // must not turn up later.
    utility().cancelNoWifiAlert();
    driver->advance(0.3);
    EXPECT_EQ(alertsWithTag(1002), 0);

    utility().notExistAlert();
    utility().loginFailedAlert("登录失败");
    // These two do not replace each other; they stand together in the order they were asked for,
    // and it takes two taps to clear them.
    driver->advance(0.3);
    ASSERT_EQ(visibleAlerts().size(), 2u);
    EXPECT_EQ(visibleAlerts()[0]->message(), "用户已经离开了房间！");
    EXPECT_EQ(visibleAlerts()[1]->message(), "登录失败");
    driver->tapAlertButton("确定");
    driver->tapAlertButton("确定");

    utility().guestLoginOutTimeAlertView();
    driver->advance(0.3);
    ASSERT_EQ(alertsWithTag(1004), 1);
    EXPECT_EQ(driver->visibleAlert()->message(), "游客登录超时");
    driver->tapAlertButton("退出");
    // The exit is recorded with its code instead of ending the test process.
    EXPECT_EQ(recorder.exits, std::vector<int>{0});
    // Retry logs in with the saved account: after an explicit logout, the login screen.
    foundation::UserDefaults::standard().setBool("isLogOut", true);
    utility().guestLoginOutTimeAlertView();
    driver->advance(0.3);
    driver->tapAlertButton("重试");
    driver->advance(1);
    EXPECT_TRUE(dynamic_cast<LMLoginViewController*>(presentedTop()));
    dismissPresented();

    // The cast picks the overload that takes a delegate. It raises an alert, whereas the text and
    // distance forms lay a tip on the screen. A null delegate is accepted.
    utility().titleAlert("带委托", static_cast<ui::AlertViewDelegate*>(nullptr));
    driver->advance(0.3);
    EXPECT_EQ(driver->visibleAlert()->message(), "带委托");
}

TEST_F(UiUtilityTest, BackgroundLogoutOnlyInTheBackground) {
    logInUser(42, "我");
    auto& center = foundation::NotificationCenter::defaultCenter();
    // Posted in the foreground first: the user stays logged in and no login screen comes up. The
    // same notification is repeated below with the application in the background.
    center.post("backgroundNoAudioLogOutTime");
    driver->advance(1);
    EXPECT_TRUE(LMWebClientManager::defaultWebClient().currentUserItem());
    EXPECT_EQ(stack()->presentedViewController(), nullptr);

    auto room = std::make_shared<LMNewMediaViewController>();
    stack()->pushViewController(room, false);
    driver->advance(0.5);
    ui::Application::sharedApplication().enterBackground();
    center.post("backgroundNoAudioLogOutTime");
    driver->advance(1);
    EXPECT_FALSE(LMWebClientManager::defaultWebClient().currentUserItem());
    // The logout also clears the pushed room from the stack, so the login screen does not lie over
    // a room that was left.
    EXPECT_EQ(stack()->viewControllers().size(), 1u);
    EXPECT_TRUE(dynamic_cast<LMLoginViewController*>(presentedTop()));
}

TEST_F(UiUtilityTest, SqueezedOutAndLostRoom) {
    stack()->pushViewController(std::make_shared<CountingScreen>("list"), false);
    stack()->pushViewController(std::make_shared<LMNewMediaViewController>(), false);
    driver->advance(0.5);
    foundation::NotificationCenter::defaultCenter().post("OnUserSequeezeLogOut");
    driver->advance(1);
    EXPECT_EQ(driver->navigationTitles().size(), 1u);  // the login screen's stack
    auto* login = dynamic_cast<LMBaseViewController*>(presentedTop());
    ASSERT_TRUE(login);
    // The root and the list remain: the room is popped, but the screens before it stay.
    EXPECT_EQ(stack()->viewControllers().size(), 2u);
    // The tip shows on the login screen, over everything.
    ui::View* tip = login->view().viewWithTag(3005);
    ASSERT_TRUE(tip && tip != &login->view());
    EXPECT_EQ(driver->textInViewWithTag(3005), "您的帐号在另一个地点登录，您被迫下线!");
    dismissPresented();

    // As with the tips, the poster is joined while the main loop stands still, so the handler may
    // not wait for the main thread. The tip is there after settle().
    std::thread([] { foundation::NotificationCenter::defaultCenter().post("RoomLostReConnection"); }).join();
    driver->settle();
    EXPECT_EQ(driver->textInViewWithTag(3005), "与房间失去连接，稍后重连！");
}

TEST_F(UiUtilityTest, ChatFacePanelAndCachedPictures) {
    const auto names = utility().chatFaceList();
    ASSERT_EQ(names.size(), 40u);
    EXPECT_EQ(names.front(), "face01");
    struct Faces : MYShowBoxScrollViewDelegate {
        std::shared_ptr<ui::View> styleBoxViewCellWithIndex(int) override { return std::make_shared<ui::View>(); }
    } faces;
    auto grid = utility().createChatFaceView(&faces);
    EXPECT_EQ(grid->frame(), Rect(0, 200, 320, 230));
    EXPECT_EQ(grid->totalCount(), 40);
    // Five times seven is 35 cells, fewer than the 40 faces, so one such block does not hold them
    // all. At 45 points a cell the block measures 315 by 225, within the frame of 320 by 230.
    EXPECT_EQ(grid->verticalCount(), 5);
    EXPECT_EQ(grid->levelCount(), 7);
    EXPECT_EQ(grid->cellSize(), (ui::Size{45, 45}));
    EXPECT_FALSE(grid->shouldAddTapButton());
    EXPECT_EQ(grid->delegate(), &faces);
    ASSERT_TRUE(grid->backgroundImageView());
    EXPECT_TRUE(grid->backgroundImageView()->image());
    // The delegate is a local of this test, so the grid gives up its pointer before that goes
    // away.
    grid->setDelegate(nullptr);

    // A path is returned for a file that exists, not for a name alone. The file is then written
    // through another class, so both must agree on the RoomPic folder.
    EXPECT_EQ(utility().PathAtTemporary("room.jpg"), std::nullopt);
    LMUitily::defaultUitily().saveFileAtTemporary("jpeg", "room.jpg");
    auto path = utility().PathAtTemporary("room.jpg");
    ASSERT_TRUE(path);
    EXPECT_EQ(path->filename(), "room.jpg");
    EXPECT_EQ(path->parent_path().filename(), "RoomPic");
}

TEST_F(UiUtilityTest, AnimationsByName) {
    auto view = std::make_shared<ui::View>(Rect(0, 0, 10, 10));
    app.window()->addSubview(view);
    std::string stopped;
    // Opens an animation block that stays open until commitAnimations(). The stop handler and the
    // changes to frame and alpha must come in between to belong to it.
    utility().moveViewAnimations(0.5f, true);
    ui::View::setAnimationDidStop([&](const std::string& id, bool, void*) { stopped = id; });
    view->setFrame(Rect(100, 0, 10, 10));
    view->setAlpha(0.5);
    utility().commitAnimations();
    auto keys = view->layer().animationKeys();
    EXPECT_FALSE(keys.empty());
    const auto* move = dynamic_cast<const ui::BasicAnimation*>(view->layer().animationForKey("position"));
    ASSERT_TRUE(move);
    // Half a second and autoreverse come from the two arguments of moveViewAnimations.
    EXPECT_DOUBLE_EQ(move->duration, 0.5);
    EXPECT_TRUE(move->autoreverses);
    EXPECT_EQ(move->timingFunction, ui::TimingFunction::easeInEaseOut());
    // The view's block animations go; the model values stay.
    utility().removeAnimationsWithView(view.get());
    EXPECT_FALSE(view->layer().hasAnimations());
    EXPECT_EQ(view->frame(), Rect(100, 0, 10, 10));
    driver->settle();
    // Cutting the animations short still runs the stop handler, once the loop turns, with the name
    // that moveViewAnimations gave the block.
    EXPECT_EQ(stopped, "animationID");
    utility().removeAnimationsWithView(nullptr);

    // Indexed by direction: 0 top, 1 left, 2 bottom, 3 right.
    const ui::TransitionSubtype sides[] = {ui::TransitionSubtype::FromTop, ui::TransitionSubtype::FromLeft,
                                           ui::TransitionSubtype::FromBottom, ui::TransitionSubtype::FromRight};
    for (int direction = 0; direction < 4; ++direction) {
        SCOPED_TRACE(direction);
        utility().pushAnimationWithView(view.get(), direction, 0.3);
        // The key is the same for the four directions, so a new push takes the place of the
        // previous one and the lookup finds the latest.
        const auto* push = dynamic_cast<const ui::Transition*>(view->layer().animationForKey("pushAnimation"));
        ASSERT_TRUE(push);
        EXPECT_EQ(push->type, ui::TransitionType::Push);
        EXPECT_EQ(push->subtype, sides[direction]);
        EXPECT_DOUBLE_EQ(push->duration, 0.3);
    }
    utility().removePushAnimationsWithView(view.get());
    EXPECT_FALSE(view->layer().animationForKey("pushAnimation"));

    int told = 0;
    ui::View::beginAnimations("later");
    // Attaches to the block that is open at the moment, hence the place between begin and commit.
    utility().addSelectorWhenAnimationsStop([&] { ++told; });
    ui::View::setAnimationDuration(0.2);
    // A real change, from the 0.5 set earlier, so the block has something to animate for its 0.2
    // s.
    view->setAlpha(1);
    ui::View::commitAnimations();
    driver->advance(0.3);
    // Told once, after the end: 0.3 s have passed by then.
    EXPECT_EQ(told, 1);
}

}  // namespace
