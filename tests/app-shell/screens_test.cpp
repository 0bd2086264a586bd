// The room screens' base class, the room screen as the shell opens it, the hall screens'
// answers to a room entry, the home screen's login prompt and title, and room entries the
// room manager refuses.
#include "ShellTestSupport.h"

#include "LumoraModel/model/LMCurrentRoomItem.h"
#include "LumoraModel/model/LMHotUserThemeItem.h"
#include "LumoraModel/model/LMRoomItem.h"
#include "screenbase/LMRoomBaseViewController.h"
#include "hall/LMHallRoomEntry.h"
#include "hall/LMMainDetailViewController.h"
#include "hall/LMMainViewController.h"
#include "platform/ui/Label.h"
#include "room/LMNewMediaViewController.h"
#include "room/TextFlowView.h"

namespace {

using namespace shell_test;
using widget_test::expectSnapshotWithContent;

// Tests start with the app launched and the splash over, so the stack's first screen is the home
// screen.
class ScreensTest : public LaunchedShellTest {
protected:
    void SetUp() override {
        LaunchedShellTest::SetUp();
        launchPastSplash();
    }
    // The cast is not checked, so the top screen must be an LMBaseViewController. The reference
    // stays with the screen that was on top at the call; after a push or pop, call it again.
    LMBaseViewController& top() { return *dynamic_cast<LMBaseViewController*>(stack()->topViewController()); }
};

TEST_F(ScreensTest, RoomBaseClass) {
    // Both ways of creating the screen must give the same answers about the tab bar and rotation.
    for (auto creation : {LMBaseViewController::Creation::Init, LMBaseViewController::Creation::InitWithNibName}) {
        LMRoomBaseViewController made(creation);
        EXPECT_FALSE(made.shouldShowTabBar());
        EXPECT_TRUE(made.shouldAutorotateToInterfaceOrientation(ui::InterfaceOrientation::Portrait));
        EXPECT_FALSE(made.shouldAutorotateToInterfaceOrientation(ui::InterfaceOrientation::PortraitUpsideDown));
    }
    // The stack becomes home, list, room, page. Popping the page makes the room screen appear
    // again, which is the moment checked below. The list lies between home and room so that
    // leaving the room can be told from a return to the bottom of the stack.
    auto list = pushScreen("list");
    auto room = std::make_shared<LMNewMediaViewController>();
    stack()->pushViewController(room, false);
    auto page = pushScreen("page");
    stack()->popViewControllerAnimated(false);
    driver->advance(0.5);
    // Appearing, the room screen takes the room and account managers.
    EXPECT_EQ(LMManagerSeam::roomDelegate(), static_cast<LMRoomWebClientDelegate*>(room.get()));
    // The room screen serves two managers through two base classes; the cast picks the one this
    // manager holds.
    EXPECT_EQ(LMManagerSeam::accountDelegate(), static_cast<LMOMGWebClientDelegate*>(room.get()));
    room->logOutRoom();
    driver->advance(1);
    EXPECT_EQ(stack()->topViewController(), list.get());
}

// No room login runs here: the current room is set on the user by hand, and the shell opens the
// screen from it. The title joins name and ID, so room 1001 reads "星光大厅 (1001)".
TEST_F(ScreensTest, RoomScreenAsTheShellOpensIt) {
    auto user = logInUser(42, "我");
    auto room = std::make_shared<LMCurrentRoomItem>(1001);
    room->setName(std::string("星光大厅"));
    user->setCurrentRoomItem(room);
    LMViewUitily::defaultUitily().enterRoomHomeView();
    driver->advance(1);
    auto* screen = dynamic_cast<LMNewMediaViewController*>(stack()->topViewController());
    ASSERT_TRUE(screen);
    ASSERT_TRUE(screen->textPaoma());
    EXPECT_EQ(screen->textPaoma()->textCon(), "星光大厅 (1001)");
    expectSnapshotWithContent(*driver, "shell-room-screen");

    // Back: the room screen goes, the bar comes back.
    ui::View* back = driver->findByAccessibilityLabel("back");
    ASSERT_TRUE(back);
    driver->tap(*back);
    driver->advance(1);
    EXPECT_FALSE(dynamic_cast<LMNewMediaViewController*>(stack()->topViewController()));
    EXPECT_FALSE(stack()->isNavigationBarHidden());
    EXPECT_FALSE(ui::Application::sharedApplication().isStatusBarHidden());

    // A failed login of another room from inside: the reason, out of the room, to the hall.
    LMViewUitily::defaultUitily().enterRoomHomeView();
    driver->advance(1);
    // Looked up afresh, since the earlier pointer belongs to the screen that Back took off the
    // stack.
    screen = dynamic_cast<LMNewMediaViewController*>(stack()->topViewController());
    ASSERT_TRUE(screen);
    // The loading is put up by hand so that the failure has something to remove. No reason is
    // passed with code 3, so the general text is expected.
    screen->addFullLoadView("加载中....", 0.7);
    screen->OnLoginRoomFailed(3, std::nullopt);
    // Passes when the lookup gives null or the window itself; another view with this tag means the
    // loading is still up.
    EXPECT_FALSE(app.window()->viewWithTag(70001) != app.window().get() && app.window()->viewWithTag(70001));
    driver->advance(1);
    EXPECT_EQ(stack()->viewControllers().size(), 1u);
    // The tip is sought in the screen now on top, not in the room screen that failed: the reason
    // must outlive that screen.
    ui::View* tip = top().view().viewWithTag(3005);
    ASSERT_TRUE(tip && tip != &top().view());
    // Relies on the tip's layout: its second subview must be the label.
    EXPECT_EQ(dynamic_cast<ui::Label*>(tip->subviews()[1].get())->text(), "未知错误，请您重新尝试连接！");
}

TEST_F(ScreensTest, HallAnswersToTheRoomEntry) {
    auto& home = top();
    // Code 1001 gives the no-network text under a tag of its own. Otherwise a reason is shown as
    // it came, and an empty one counts as none: code 2 with "" and code 4 with no reason both give
    // the general text.
    const struct {
        int code;
        std::optional<std::string> error;
        int tag;
        const char* text;
    } failures[] = {
        {1001, std::nullopt, 3002, "无法连接网络，请配置您的网络重新尝试！"},
        {2, std::string("房间已满"), 3005, "房间已满"},
        {2, std::string(""), 3005, "未知错误，请您重新尝试连接！"},
        {4, std::nullopt, 3005, "未知错误，请您重新尝试连接！"},
    };
    for (const auto& c : failures) {
        SCOPED_TRACE(c.code);
        home.addFullLoadView("加载中....", 0.7);
        home.OnLoginRoomFailed(c.code, c.error);
        EXPECT_EQ(driver->textInViewWithTag(c.tag), c.text);
        EXPECT_EQ(driver->textInViewWithTag(70001), "");
        // The last two cases expect the same text under the same tag, so a tip left standing from
        // one would satisfy the next.
        driver->advance(2.5);
    }
    // The answer to an entry the screen started opens the room screen.
    home.addFullLoadView("加载中....", 0.7);
    // The entry has to be marked as begun by this screen before the success arrives; the handler
    // is then called directly, with no manager taking part.
    LMViewUitily::defaultUitily().beginRoomEntry(home);
    home.OnLoginRoomSucc();
    driver->advance(1);
    EXPECT_EQ(driver->textInViewWithTag(70001), "");
    EXPECT_TRUE(dynamic_cast<LMNewMediaViewController*>(stack()->topViewController()));
    EXPECT_TRUE(recorder.saw("room entered"));
}

TEST_F(ScreensTest, RoomEntriesThatDoNotStart) {
    auto& home = top();
    // A null room is answered with a tip of its own, before any question of network.
    LMViewUitily::defaultUitily().loginRoomWithRoomItem(nullptr, &home, 1);
    driver->settle();
    EXPECT_EQ(driver->textInViewWithTag(3005), "进入房间失败，请您重新尝试！");
    home.removeTipViewWithTitle();
    // Refused by the room manager: the no-network tip, no loading.
    LMViewUitily::defaultUitily().loginRoomWithRoomItem(std::make_shared<LMRoomItem>(1001, std::string("房间")), &home,
                                                        2);
    driver->settle();
    EXPECT_EQ(driver->textInViewWithTag(3002), "无法连接网络，请配置您的网络重新尝试！");
    EXPECT_EQ(driver->textInViewWithTag(70001), "");
}

TEST_F(ScreensTest, HomeScreenPromptsAGuestAndRefreshesItsTitle) {
    auto* home = dynamic_cast<LMMainViewController*>(stack()->viewControllers().front().get());
    ASSERT_TRUE(home);
    auto& center = foundation::NotificationCenter::defaultCenter();
    // Only a guest without a saved login is prompted; a saved login or a real user each suffices
    // to keep the alert away.
    const struct {
        bool guest;
        bool savedLogin;
        bool prompt;
    } cases[] = {{true, false, true}, {true, true, false}, {false, false, false}};
    for (const auto& c : cases) {
        SCOPED_TRACE(std::to_string(c.guest) + "/" + std::to_string(c.savedLogin));
        logInUser(c.guest ? -9 : 42, "x", c.guest);
        // Written in each round, as the setting would otherwise carry over from the round before.
        foundation::UserDefaults::standard().setBool("isLogin", c.savedLogin);
        center.post("alertLogin");
        driver->advance(0.3);
        EXPECT_EQ(alertsWithTag(LMViewUitily::kLoginAlertTag), c.prompt ? 1 : 0);
        // The alert is dismissed because the next round counts alerts with the same tag and
        // expects 0.
        if (c.prompt) driver->tapAlertButton("稍等一下");
    }
    // The home screen is titled by the first theme in display order.
    auto themeNamed = [](const std::string& id, const std::string& name, int order) {
        auto item = std::make_shared<LMHotUserThemeItem>();
        item->hotUserThemeId = id;
        item->hotUserThemeName = name;
        item->dispOrder = order;
        return item;
    };
    // The theme with order 3 is listed first, yet the one with order 1 must give the title.
    LMWebClientManager::defaultWebClient().setHotUserDicTheme(
        {{"30", themeNamed("30", "舞蹈", 3)}, {"10", themeNamed("10", "唱歌", 1)}});
    // A different title first, so that the check proves the notification changed it.
    home->setTitle("别的");
    center.post("updateNavTitleView");
    EXPECT_EQ(home->title(), "唱歌");
    // With the themes emptied, the list screen below can take its title only from the theme item
    // it is given.
    LMWebClientManager::defaultWebClient().setHotUserDicTheme({});

    auto list = std::make_shared<LMMainDetailViewController>();
    auto theme = std::make_shared<LMHotUserThemeItem>();
    theme->hotUserThemeName = std::string("舞蹈");
    list->setHotUserThemeItem(theme);
    stack()->pushViewController(list, false);
    driver->advance(0.5);
    EXPECT_EQ(list->title(), "舞蹈");
    EXPECT_TRUE(list->shouldShowRoomBanner());
    // The name changes on the object the list already holds. The new title after the notification
    // shows that the screen shares the item and reads its name again.
    theme->hotUserThemeName = std::string("唱歌");
    center.post("updateNavTitleView");
    EXPECT_EQ(list->title(), "唱歌");
}

TEST_F(ScreensTest, ClosingTheRoomTakesTheBannerAway) {
    // A reference cast throws when the top screen is of another class, so no null check is needed.
    auto& hall = dynamic_cast<LMHallBaseViewController&>(top());
    auto banner = std::make_shared<ui::View>(Rect(0, 0, 320, 480));
    banner->setTag(LMHallBaseViewController::kBannerTag);
    app.window()->addSubview(banner);
    // A plain view with the banner's tag on the window passes for the banner. Without this check
    // the null expected after closeRoom would prove nothing.
    ASSERT_EQ(LMHallBaseViewController::roomBanner(), banner.get());
    hall.closeRoom();
    EXPECT_EQ(LMHallBaseViewController::roomBanner(), nullptr);
    // A screen that wants no banner takes away one another screen left.
    app.window()->addSubview(banner);
    // The test's own shared pointer kept the view alive after its removal, so it could be added
    // again. The flag is set before showRoomBannerView, which then removes the banner instead of
    // showing one.
    hall.setShouldShowRoomBanner(false);
    hall.showRoomBannerView();
    EXPECT_EQ(LMHallBaseViewController::roomBanner(), nullptr);
}

}  // namespace
