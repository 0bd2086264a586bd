// Pictures of the shell drawn headless, each checked for content (not blank, its texts
// there): the splash, the home screen with its menu button and "+", the visitor menu, the
// fan-out menu open, every overlay, the shared alerts and the no-network picture; and
// leaving a room from a hall screen with and without unread messages.
#include "ShellTestSupport.h"

#include "LumoraModel/model/LMCurrentRoomItem.h"
#include "LumoraModel/model/LMHotUserThemeItem.h"
#include "LumoraModel/model/LMMessageItem.h"
#include "LumoraModel/model/LMUitily.h"
#include "screenbase/SpreadMenu.h"
#include "hall/LMMainViewController.h"

namespace {

using namespace shell_test;
using widget_test::expectSnapshotWithContent;

// Runs the app shell without a display and drives it through a scripted sequence: launch, advance
// the driver's clock, trigger one state, then take a snapshot and look up its texts. The tests act
// on whichever controller is on top of the navigation stack at that moment, so the splash must be
// over before a screen is used. Time moves in explicit steps, and each snapshot depends on the
// advance before it. The last test also counts notifications and recorded events, to tell a room
// that was left from one that was kept.
class ShellGalleryTest : public LaunchedShellTest {
protected:
    // Looks the top controller up afresh on each call, so a push or pop between two calls is
    // followed. The top controller must be an LMBaseViewController, because the cast result is
    // dereferenced unchecked.
    LMBaseViewController& screen() { return *dynamic_cast<LMBaseViewController*>(stack()->topViewController()); }
    // A string counts as present if it matches either a text or a title, so labels and buttons can
    // share one list. A miss is reported with the string and the remaining ones are still checked.
    void expectTexts(std::initializer_list<const char*> texts) {
        for (const char* text : texts) EXPECT_TRUE(driver->findByText(text) || driver->findByTitle(text)) << text;
    }
};

TEST_F(ShellGalleryTest, SplashHomeMenuAndFanOut) {
    // Themes known from an earlier run: the home screen is titled by the first of them.
    auto theme = std::make_shared<LMHotUserThemeItem>();
    theme->hotUserThemeId = "10";
    theme->hotUserThemeName = "唱歌";
    theme->dispOrder = 1;
    // Has to come before launch, since the home screen's title is expected from this list. The map
    // key repeats the item's own id, "10".
    LMWebClientManager::defaultWebClient().setHotUserDicTheme({{"10", theme}});
    launch(568);
    // One second in, the splash is still up; three more, four in all, bring the home screen.
    driver->advance(1);
    expectSnapshotWithContent(*driver, "shell-splash");
    driver->advance(3);
    expectSnapshotWithContent(*driver, "shell-home");
    EXPECT_TRUE(dynamic_cast<LMMainViewController*>(stack()->topViewController()));
    expectTexts({"唱歌"});
    EXPECT_TRUE(driver->findByAccessibilityLabel("menu"));

    container().showLeftController(true);
    driver->advance(0.5);
    expectSnapshotWithContent(*driver, "shell-menu-visitor");
    expectTexts({"登录/注册", "主播", "其他", "排行榜", "应用推荐", "意见反馈", "我的设置", "扫描二维码"});
    // Back to the root first, as the fan-out button tapped below belongs to the home screen, not
    // to the side menu.
    container().showRootController(true);
    driver->advance(0.5);

    auto* menu = dynamic_cast<SpreadMenu*>(screen().view().viewWithTag(LMBaseViewController::kCurveMenuTag));
    ASSERT_TRUE(menu);
    driver->tap(menu->addButton());
    driver->advance(1);
    EXPECT_TRUE(menu->isExpanding());
    expectSnapshotWithContent(*driver, "shell-fan-out");
}

TEST_F(ShellGalleryTest, EveryOverlay) {
    launchPastSplash();
    const struct {
        const char* name;
        std::function<void(LMBaseViewController&)> show;
        const char* text;
    } overlays[] = {
        {"shell-overlay-tip", [](LMBaseViewController& s) { s.addTipView("收藏成功"); }, "收藏成功"},
        {"shell-overlay-strip", [](LMBaseViewController& s) { s.addTipViewEXT("小明送了一朵花"); }, "小明送了一朵花"},
        {"shell-overlay-image-tip", [](LMBaseViewController&) { LMViewUitily::defaultUitily().noNetWorkTip(); },
         "无法连接网络，请配置您的网络重新尝试！"},
        {"shell-overlay-loading", [](LMBaseViewController& s) { s.addLoadView("加载中"); }, "加载中"},
        {"shell-overlay-rotating", [](LMBaseViewController& s) { s.addLoadViewEXT("请稍候"); }, "请稍候"},
        {"shell-overlay-full", [](LMBaseViewController& s) { s.addFullLoadView("加载中....", 0.7); }, "加载中...."},
        {"shell-overlay-cover", [](LMBaseViewController& s) { s.addLoadView(); }, nullptr},
    };
    for (const auto& c : overlays) {
        SCOPED_TRACE(c.name);
        c.show(screen());
        driver->advance(0.1);
        expectSnapshotWithContent(*driver, c.name);
        // The cover has no text, so its row holds a null pointer and only the snapshot is checked.
        if (c.text) expectTexts({c.text});
        // All seven removers run after every overlay, so the table need not pair each overlay with
        // its own. They are therefore also called when nothing of their kind is showing.
        screen().removeTipViewWithTitle();
        screen().removeTipViewWithTitleEXT();
        screen().removeTipView();
        screen().removeLoadViewWithTitle();
        screen().removeLoadViewWithTitleEXT();
        screen().removeFullLoadView();
        screen().removeLoadView();
    }
}

TEST_F(ShellGalleryTest, SharedAlerts) {
    launchPastSplash();
    // The id matches the 42 passed to OnUserBeOperatedNotify in the 8005 row, so that notice
    // concerns the logged-in user.
    logInUser(42, "小明");
    auto& utility = LMViewUitily::defaultUitily();
    const struct {
        const char* name;
        std::function<void()> show;
        int tag;
        std::vector<const char*> texts;
    } alerts[] = {
        {"shell-alert-1001",
         [&] { utility.balanceNoEnoughAlert(); },
         1001,
         {"您的余额不足,请您充值后再操作！", "去充值"}},
        {"shell-alert-1005", [&] { utility.tipUserLoginAlert(); }, 1005, {"登录后体验更多精彩,还等什么?", "马上登录"}},
        {"shell-alert-2001", [&] { screen().OnNeedInputRoomPassword(); }, 2001, {"请输入密码", "确定"}},
        {"shell-alert-8002",
         [&] { screen().showUpgradeAlertView("发现新版本 3.1"); },
         8002,
         {"升级", "现在升级", "稍后升级"}},
        {"shell-alert-8003", [&] { screen().showForcedUpgradeAlert("请升级到 3.1"); }, 8003, {"退出程序", "马上升级"}},
        {"shell-alert-8005",
         [&] { screen().OnUserBeOperatedNotify(1, 42, 14, "您被管理员请出了房间"); },
         8005,
         {"您被管理员请出了房间", "确定"}},
    };
    for (const auto& c : alerts) {
        SCOPED_TRACE(c.name);
        c.show();
        driver->advance(0.3);
        // Fatal on purpose: the lines below dereference the alert.
        ASSERT_TRUE(driver->visibleAlert());
        EXPECT_EQ(driver->visibleAlert()->tag(), c.tag);
        expectSnapshotWithContent(*driver, c.name);
        for (const char* text : c.texts) expectTexts({text});
        // Closes this alert before the next row, where visibleAlert() must return the new one.
        driver->visibleAlert()->dismissWithClickedButtonIndex(0, false);
        driver->advance(0.3);
    }
}

TEST_F(ShellGalleryTest, NoNetworkPicture) {
    launchPastSplash();
    // A reference cast, so a top screen of another type throws here instead of yielding null.
    auto& hall = dynamic_cast<LMHallBaseViewController&>(screen());
    EXPECT_TRUE(hall.showNoNetworkView());
    driver->advance(0.1);
    expectSnapshotWithContent(*driver, "shell-no-network");
    expectTexts({"网页加载失败，请您稍后重新尝试！"});
    // The picture is centred on x = 160: 95 + 130 / 2.
    EXPECT_EQ(driver->findByTag(5001)->frame(), Rect(95, 100, 130, 140));
    hall.removeNoNetworkView();
    EXPECT_FALSE(driver->findByTag(5001));
    // With a network there is nothing to show.
    foundation::Reachability::shared().setOverride(foundation::NetworkStatus::ReachableViaWiFi);
    EXPECT_FALSE(hall.showNoNetworkView());
    EXPECT_FALSE(driver->findByTag(5003));
}

TEST_F(ShellGalleryTest, LeavingTheRoomWithAndWithoutUnreadMessages) {
    launchPastSplash();
    auto user = logInUser(42, "小明");
    auto room = std::make_shared<LMCurrentRoomItem>(1001);
    user->setCurrentRoomItem(room);
    auto& hall = dynamic_cast<LMHallBaseViewController&>(screen());
    // Runs through the whole test without a reset, so the later expectations are totals: 1 after
    // the first leaving, 2 after the second, still 2 after the cancel.
    int titleRefreshes = 0;
    auto observation = foundation::NotificationCenter::defaultCenter().observe(
        "updateNavTitleView", nullptr, [&](const foundation::Notification&) { ++titleRefreshes; });

    // Without unread messages the room is left at once and the right button goes.
    hall.addRightVidioButton();
    // Shows the button was there, so its absence after leaving means something.
    ASSERT_TRUE(hall.navigationItem().rightBarButtonItem());
    hall.tipLogOutAlertView();
    // Checked before settle(): the button goes within the call itself, while the title refresh is
    // only counted afterwards.
    EXPECT_FALSE(hall.navigationItem().rightBarButtonItem());
    driver->settle();
    EXPECT_EQ(titleRefreshes, 1);
    EXPECT_TRUE(recorder.saw("room left"));

    // With one, and the warning switched on, the alert asks first; its OK leaves once.
    user->setCurrentRoomItem(room);  // leaving dropped it
    LMUitily::defaultUitily().setUserTipUnReadSetting(true);
    auto message = std::make_shared<LMMessageItem>();
    // Sent by 77 to the logged-in user 42, which makes it an incoming message that can be unread.
    message->setFromID(77);
    message->setToID(42);
    room->addPrivateMessageItem(message);
    ASSERT_TRUE(room->isExistUnreadMessage());
    hall.addRightVidioButton();
    hall.tipLogOutAlertView();
    driver->advance(0.3);
    ASSERT_EQ(alertsWithTag(2002), 1);
    expectSnapshotWithContent(*driver, "shell-alert-2002");
    expectTexts({"您还有未读消息，退出房间消息将被清除，确定退出？"});
    // While the question is open nothing has been left yet, so the button must still be there.
    EXPECT_TRUE(hall.navigationItem().rightBarButtonItem());
    driver->tapAlertButton("确定");
    driver->settle();
    EXPECT_FALSE(hall.navigationItem().rightBarButtonItem());
    EXPECT_EQ(titleRefreshes, 2);
    EXPECT_EQ(recorder.count("room left"), 2);

    // Its cancel leaves nothing.
    user->setCurrentRoomItem(room);
    hall.addRightVidioButton();
    hall.tipLogOutAlertView();
    driver->advance(0.3);
    driver->tapAlertButton("取消");
    driver->settle();
    // Both the button and the unchanged count are needed: leaving would have removed the one and
    // raised the other to 3.
    EXPECT_TRUE(hall.navigationItem().rightBarButtonItem());
    EXPECT_EQ(titleRefreshes, 2);
}

}  // namespace
