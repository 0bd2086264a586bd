// The home and theme screens in the launched application against the simulated service:
// the start-up requests, paging, refresh, a stalled page, entering rooms from the tiles, the
// activity banner, and a refused saved login told on the screen once the side menu closed.
#include "HallServiceTest.h"

#include "hall/LMMainDetailViewController.h"
#include "hall/LMMainViewController.h"
#include "hall/XXYBannerView.h"
#include "widgets/LMImageView.h"
#include "hall/LMSquareHotUsersViewCell.h"
#include "account/purse/MYWebViewController.h"
#include "room/LMNewMediaViewController.h"
#include "LumoraModel/model/LMDownImageOperation.h"
#include "LumoraModel/model/LMServices.h"
#include "platform/foundation/Paths.h"
#include "screenbase/SlideFrameController.h"

#include <functional>
#include <map>

namespace {

using namespace hall_test;
using AnchorList = std::vector<std::shared_ptr<LMHotUserItem>>;

class HomeScreenTest : public HallServiceTest {
protected:
    ui::TableView& table() { return *mainScreen()->tableView(); }
    // Shows the table's last row, so a load-more row there starts the next page.
    void scrollToEnd() {
        const int rows = table().numberOfRowsInSection(1);
        table().scrollToRowAtIndexPath(ui::IndexPath::forRow(rows - 1, 1), ui::TableViewScrollPosition::Bottom, false);
        driver->settle();
    }
    LMMainMoreViewCell* moreRow() {
        for (const auto& cell : table().visibleCells())
            if (auto* more = dynamic_cast<LMMainMoreViewCell*>(cell.get())) return more;
        return nullptr;
    }
    // The photo button of an anchor of the list.
    ui::View* tile(int index) {
        table().scrollToRowAtIndexPath(ui::IndexPath::forRow(index / 2, 1), ui::TableViewScrollPosition::Middle, false);
        driver->settle();
        auto cell = table().cellForRowAtIndexPath(ui::IndexPath::forRow(index / 2, 1));
        return cell ? cell->viewWithTag(LMSquareHotUsersViewCell::kButtonTag + index % 2) : nullptr;
    }
    static std::vector<foundation::Json> recentAnchors() {
        auto user = LMWebClientManager::defaultWebClient().currentUserItem();
        return user ? user->recentEnterAnchorsList() : std::vector<foundation::Json>{};
    }
    XXYBannerView& banner() { return *mainScreen()->xxyBannerView(); }
    int bannerPage() {
        return static_cast<int>(banner().scrollView()->contentOffset().x / banner().bounds().size.width);
    }
    void pullDown() {
        const ui::Point at = driver->centerInWindow(table());
        driver->drag(at, ui::Point{at.x, at.y + 150}, 0.3, 10);
        driver->settle();
    }
};

// The version check, the word list and the themes go out together on parallel connections,
// so their arrival order is not theirs; the first page follows the themes' answer.
TEST_F(HomeScreenTest, FirstStartAsksLoginVersionWordsThemesThenTheFirstThemesFirstPage) {
    launchToHome();
    EXPECT_EQ(gatewayCount("login"), 1u) << "the automatic login";
    EXPECT_TRUE(loginPromptShown) << "a guest is invited to log in when the splash ends";
    std::map<std::string, std::vector<int>> seen;
    for (const json& r : webRequests()) seen[r.value("role", "") + "/" + r.value("path", "")].push_back(r.value("seq", 0));
    for (const char* once : {"update/cgi-bin/get_update_info.fcgi", "wordFile/kq_interface/down_policy/Word_410.kqw",
                             "anchor/fcgi_bin/get_anchor_class.fcgi", "anchor/fcgi_bin/get_anchors_info.fcgi"})
        EXPECT_EQ(seen[once].size(), 1u) << once;
    ASSERT_FALSE(seen["anchor/fcgi_bin/get_anchors_info.fcgi"].empty());
    EXPECT_GT(seen["anchor/fcgi_bin/get_anchors_info.fcgi"][0], seen["anchor/fcgi_bin/get_anchor_class.fcgi"][0]);
    EXPECT_EQ(pagesAsked(), std::vector<std::string>{std::string(kFirstThemeId) + " 0 10"})
        << "the theme with the lowest display order, listed second";
    EXPECT_EQ(mainScreen()->curHotThemeId().value_or(""), kFirstThemeId);
    EXPECT_EQ(mainScreen()->listData().front()->name, "小雪");
    EXPECT_TRUE(driver->findByText(kFirstTheme)) << "the title names the first theme";
    ASSERT_TRUE(waitUntil([&] { return mainScreen()->xxyBannerView()->slideImages().size() == 3; }));
    snapshotWithTexts("hall-home", {kFirstTheme, "小雪", "阿杰", "250人"});
}

// Offline the web manager sends nothing at all; what shows the screen's own steps is that
// no login went out while the bundled word list was still copied into Documents.
TEST_F(HomeScreenTest, OfflineTheFirstStartSkipsOnlyTheLogin) {
    foundation::Reachability::shared().setOverride(foundation::NetworkStatus::NotReachable);
    launch();
    settle(0.3);
    EXPECT_EQ(gatewayCount("login"), 0u);
    EXPECT_FALSE(LMOMGWebClientManager::defaultWebClient().isLogin());
    EXPECT_TRUE(std::filesystem::exists(foundation::paths::documents() / "Word_410.kqw"));
    ASSERT_TRUE(mainScreen());
    EXPECT_TRUE(mainScreen()->listData().empty());

    // The network back, a pull asks the themes again and their first theme's page follows.
    foundation::Reachability::shared().setOverride(foundation::NetworkStatus::ReachableViaWiFi);
    mainScreen()->dropViewDidBeginRefreshing();
    ASSERT_TRUE(waitUntil([&] { return mainScreen()->listData().size() == 10; }));
    EXPECT_EQ(requests("anchor", "fcgi_bin/get_anchor_class.fcgi").size(), 1u);
}

TEST_F(HomeScreenTest, LoadMoreUntilAShortPageRefreshReplacesListAndCache) {
    launchToHome();
    EXPECT_TRUE(mainScreen()->isMoreData());
    scrollToEnd();
    ASSERT_TRUE(moreRow());
    EXPECT_TRUE(mainScreen()->isMoreLoding());
    snapshotWithTexts("hall-home-load-more", {"正在加载..."});
    EXPECT_EQ(pagesAsked().size(), 1u) << "the next page waits half a second";
    driver->advance(0.5);
    ASSERT_TRUE(waitUntil([&] { return mainScreen()->listData().size() == 20; }));
    scrollToEnd();
    driver->advance(0.5);
    ASSERT_TRUE(waitUntil([&] { return mainScreen()->listData().size() == 25; }));
    EXPECT_FALSE(mainScreen()->isMoreData()) << "a short page ends the paging";
    const std::vector<std::string> pages = {"32 0 10", "32 10 10", "32 20 10"};
    EXPECT_EQ(pagesAsked(), pages);
    scrollToEnd();
    driver->advance(1);
    EXPECT_FALSE(moreRow()) << "an odd list has no load-more row";
    EXPECT_EQ(pagesAsked().size(), 3u);

    // The cache keeps the first page, not the appended ones.
    auto theme = LMWebClientManager::defaultWebClient().hotUserDicTheme().at(kFirstThemeId);
    EXPECT_EQ(theme->hotUserList().value_or(AnchorList{}).size(), 10u);

    table().setContentOffset(ui::Point{0, 0});
    driver->settle();
    pullDown();
    ASSERT_TRUE(mainScreen()->refreshControl()->isRefreshing());
    ASSERT_TRUE(waitUntil([&] { return pagesAsked().size() == 4; }));
    EXPECT_EQ(pagesAsked().back(), "32 0 25") << "as many as are listed";
    ASSERT_TRUE(waitUntil([&] { return theme->hotUserList().value_or(AnchorList{}).size() == 25; })) << "the refreshed list is cached";
    EXPECT_EQ(mainScreen()->listData().size(), 25u);
    driver->advance(0.9);
    EXPECT_TRUE(mainScreen()->refreshControl()->isRefreshing());
    driver->advance(0.2);
    EXPECT_FALSE(mainScreen()->refreshControl()->isRefreshing()) << "ends a second after the answer";
}

TEST_F(HomeScreenTest, AStalledPageGivesUpAfterTwentySeconds) {
    launchToHome();
    script({{"route", "anchor/fcgi_bin/get_anchors_info.fcgi"}, {"fault", "stall"}});
    scrollToEnd();
    driver->advance(0.5);
    ASSERT_TRUE(waitUntil([&] { return pagesAsked().size() == 2; }));
    ASSERT_TRUE(moreRow());
    EXPECT_EQ(moreRow()->label().text(), "正在加载...");
    driver->advance(19.5);
    EXPECT_TRUE(mainScreen()->isMoreLoding());
    driver->advance(0.6);
    EXPECT_FALSE(mainScreen()->isMoreLoding());
    EXPECT_EQ(moreRow()->label().text(), "加载更多");
    EXPECT_FALSE(moreRow()->activityView().isAnimating());
    webCommand("release");
}

TEST_F(HomeScreenTest, ALiveAnchorsTileEntersItsRoomOneNotLiveSendsNothing) {
    launchToHome();
    const size_t lookups = requests("roomList", "fcgi-bin/get_listinfo.fcgi").size();
    // Luna (index 2) is not live.
    ui::View* offline = tile(2);
    ASSERT_TRUE(offline);
    ASSERT_TRUE(driver->tap(*offline));
    EXPECT_EQ(driver->textInViewWithTag(LMBaseViewController::kTipTag), "当前主播不在线");
    settle(0.3);
    EXPECT_EQ(requests("roomList", "fcgi-bin/get_listinfo.fcgi").size(), lookups);
    EXPECT_FALSE(LMRoomWebClientManager::defaultWebClient().currentHotUserItem());
    driver->advance(3);

    // 小雪 (index 0): the open room 10001 at microphone 1.
    ui::View* live = tile(0);
    ASSERT_TRUE(live);
    ASSERT_TRUE(driver->tap(*live));
    auto current = LMRoomWebClientManager::defaultWebClient().currentHotUserItem();
    ASSERT_TRUE(current);
    EXPECT_EQ(current->ID, 800001);
    EXPECT_FALSE(LMRoomWebClientManager::defaultWebClient().isLoginRoom()) << "recorded as an anchor visit";
    ASSERT_TRUE(waitUntil([&] { return recorder.saw("room screen opened"); }, 20)) << "no room entered: " << ::testing::PrintToString(recorder.events) << driver->textInViewWithTag(LMBaseViewController::kTipTag);
    EXPECT_TRUE(recorder.saw("room entered"));
    EXPECT_TRUE(dynamic_cast<LMNewMediaViewController*>(stack()->topViewController()));
    EXPECT_TRUE(LMRoomWebClientManager::defaultWebClient().isSuc());
    const auto recent = recentAnchors();
    ASSERT_FALSE(recent.empty());
    EXPECT_EQ(foundation::json::longLongValue(recent.front(), "anchorsID"), 800001);
    LMRoomWebClientManager::defaultWebClient().LogOutRoom();
    driver->advance(1);
}

// A tap on the list while it glides after a flick stops it and opens nothing.
TEST_F(HomeScreenTest, ATapThatStopsTheGlidingListOpensNoTile) {
    launchToHome();
    const size_t lookups = requests("roomList", "fcgi-bin/get_listinfo.fcgi").size();
    table().setContentOffset(ui::Point{0, 0}, false);
    const ui::Rect shown = table().convertRect(table().bounds(), nullptr);
    driver->drag(ui::Point{shown.midX(), shown.maxY() - 20}, ui::Point{shown.midX(), shown.maxY() - 180}, 0.1, 4);
    driver->advance(0.05);
    ASSERT_TRUE(table().isDecelerating());
    // A tile wholly in view.
    ui::View* under = nullptr;
    for (const auto& cell : table().visibleCells())
        for (int slot = 0; slot < 2 && !under; ++slot) {
            ui::View* button = cell->viewWithTag(LMSquareHotUsersViewCell::kButtonTag + slot);
            if (!button || button == cell.get() || !ui::TestDriver::isVisible(*button)) continue;
            if (shown.contains(button->convertRect(button->bounds(), nullptr))) under = button;
        }
    ASSERT_TRUE(under);
    const ui::Point at = driver->centerInWindow(*under);
    driver->tap(at);
    settle(0.3);
    EXPECT_FALSE(driver->findByTag(LMBaseViewController::kTipTag));
    EXPECT_FALSE(LMRoomWebClientManager::defaultWebClient().currentHotUserItem());
    EXPECT_EQ(requests("roomList", "fcgi-bin/get_listinfo.fcgi").size(), lookups);
    ASSERT_TRUE(mainScreen()) << "another screen opened";
    EXPECT_FALSE(table().isDecelerating());
    // At rest, the same place reaches a tile again.
    ui::View* hit = driver->window().hitTest(at, nullptr);
    ASSERT_TRUE(hit);
    EXPECT_TRUE(dynamic_cast<ui::Button*>(hit) || (hit->superview() && dynamic_cast<ui::Button*>(hit->superview())));
}

TEST_F(HomeScreenTest, BannerStepsWrapsAndOpensActivities) {
    launchToHome();
    ASSERT_TRUE(waitUntil([&] { return banner().slideImages().size() == 3; })) << "the activity without a picture is left out";
    driver->settle();
    // Pages: copy of the last, 周年庆 (own site), 外部活动 (elsewhere), 新人礼包 (no address), copy of the first.
    EXPECT_EQ(banner().scrollView()->contentSize().width, 5 * 310);
    EXPECT_EQ(bannerPage(), 1);
    EXPECT_EQ(banner().pageControl()->numberOfPages(), 3);
    struct Step {
        double after;
        int page, dot;
    };
    const Step steps[] = {{5, 2, 1}, {5, 3, 2}, {5, 1, 0}, {5, 2, 1}};
    for (const Step& step : steps) {
        driver->advance(step.after);
        SCOPED_TRACE(step.page);
        EXPECT_EQ(bannerPage(), step.page);
        EXPECT_EQ(banner().pageControl()->currentPage(), step.dot);
    }

    // 外部活动 is shown: it opens outside.
    ASSERT_TRUE(driver->tap(banner()));
    const auto opened = openedURLs();
    ASSERT_EQ(opened.size(), 1u);
    EXPECT_EQ(opened[0], "http://events.elsewhere.example/spring.html");
    EXPECT_EQ(stack()->viewControllers().size(), 1u);

    // Back to 周年庆: the in-app page with its name as title.
    driver->advance(10);
    ASSERT_EQ(bannerPage(), 1);
    ASSERT_TRUE(driver->tap(banner()));
    driver->advance(0.5);
    auto* page = dynamic_cast<MYWebViewController*>(stack()->topViewController());
    ASSERT_TRUE(page);
    // A service page is opened in the language of the device.
    EXPECT_EQ(page->urlString(), root("main") + "page.html?title=anniversary&LANG=zh_cn");
    EXPECT_EQ(page->title(), "周年庆");
    EXPECT_EQ(openedURLs().size(), 1u);
}

// A start after a run that ended with a banner picture missing from the home (the run ended
// before it came, or it was lost): within the activity list's hour the banner is built from the
// kept list while the window is made, before the launch duties, and nothing was installed
// beforehand, as when the program starts. The picture is asked of the service then, and drawn.
TEST_F(HomeScreenTest, ABannerPictureMissingAtStartIsAskedForAndDrawn) {
    constexpr int kBannerCacheType = 1;
    launchToHome();
    ASSERT_TRUE(waitUntil([&] { return banner().slideImages().size() == 3; }));
    const std::string url = foundation::json::stringValue(banner().slideImages()[0], "pic");
    ASSERT_FALSE(url.empty());
    ASSERT_TRUE(waitUntil([&] { return LMDownImageOperation::localPathForUrl(url, kBannerCacheType).has_value(); }))
        << "the picture was not kept";
    auto timesAsked = [&] {
        size_t n = 0;
        for (const json& r : webRequests()) {
            const std::string path = r.value("rawPath", "");
            n += !path.empty() && url.size() >= path.size() && url.compare(url.size() - path.size(), path.size(), path) == 0;
        }
        return n;
    };

    // The run ends; the kept picture goes; the next process starts with no services installed
    // (CleanProcess leaves none).
    driver.reset();
    ui::Application::sharedApplication().setDelegate(nullptr);
    foundation::RunLoop::main().runUntilIdle();
    WebImageLoader::shared().waitUntilIdle();
    // Once, or twice when the banner was built again before the first answer came (a loaded
    // machine).
    const size_t askedInTheFirstRun = timesAsked();
    ASSERT_GE(askedInTheFirstRun, 1u);
    app.reset();
    CleanProcess::reset();
    ASSERT_FALSE(LMServicesImpl::installed());
    std::filesystem::remove(*LMDownImageOperation::localPathForUrl(url, kBannerCacheType));

    launch();
    ASSERT_EQ(banner().slideImages().size(), 3u) << "the banner is built from the kept list";
    EXPECT_TRUE(waitUntil([&] { return timesAsked() > askedInTheFirstRun; })) << "the missing picture was not asked for";
    auto* first = dynamic_cast<LMImageView*>(banner().scrollView()->subviews().at(1).get());
    ASSERT_TRUE(first);
    EXPECT_TRUE(waitUntil([&] { return first->image() && first->image() != ui::Image::named(XXYBannerView::kPlaceholder); }))
        << "the banner keeps its placeholder";
}

TEST_F(HomeScreenTest, ThemeScreenAsksItsOwnThemeAndDropsPagesOfOthers) {
    launchToHome();
    auto& themes = LMWebClientManager::defaultWebClient().hotUserDicTheme();
    ASSERT_TRUE(themes.count("33"));
    auto screen = std::make_shared<LMMainDetailViewController>();
    screen->setHotUserThemeItem(themes.at("33"));
    push(screen);
    ASSERT_TRUE(waitUntil([&] { return screen->listData().size() == 1; }));
    EXPECT_EQ(pagesAsked().back(), "33 0 10");
    EXPECT_FALSE(screen->isMoreData());
    EXPECT_EQ(screen->tableView()->numberOfRowsInSection(0), 1) << "one tile, no load-more row";
    snapshotWithTexts("hall-theme", {"才艺", "琴师", "9人"});

    // A page of the home screen's theme still on its way changes nothing here.
    const size_t before = screen->listData().size();
    const AnchorList otherPage = themes.at(kFirstThemeId)->hotUserList().value_or(AnchorList{});
    ASSERT_EQ(otherPage.size(), 10u);
    screen->OnAnchorsList(otherPage, kFirstThemeId);
    EXPECT_EQ(screen->listData().size(), before);
    EXPECT_FALSE(screen->isMoreData());

    // Its cached first page is shown at once by a new screen, with no request.
    const size_t asked = pagesAsked().size();
    auto again = std::make_shared<LMMainDetailViewController>();
    again->setHotUserThemeItem(themes.at("33"));
    push(again);
    EXPECT_EQ(again->listData().size(), 1u);
    EXPECT_TRUE(again->isMoreData());
    settle(0.2);
    EXPECT_EQ(pagesAsked().size(), asked);
}

TEST_F(HomeScreenTest, UserInfoFailuresRetryThreeTimesAfterTwoFourAndEightSeconds) {
    launchToHome();
    // Answers are held back, so only the failures below ask again.
    ASSERT_TRUE(service().post("/gateway/answer", {{"type", 605}, {"mode", "none"}}).ok);
    driver->advance(1);
    settle(0.3);
    const int64_t id = LMWebClientManager::defaultWebClient().currentUserItem()->ID();
    const size_t before = gatewayCount("get_user_info");
    for (double delay : {2.0, 4.0, 8.0}) {
        SCOPED_TRACE(delay);
        const size_t asked = gatewayCount("get_user_info");
        mainScreen()->OnUserInfoFail(id);
        driver->advance(delay - 0.1);
        settle(0.2);
        EXPECT_EQ(gatewayCount("get_user_info"), asked);
        driver->advance(0.2);
        EXPECT_TRUE(waitUntil([&] { return gatewayCount("get_user_info") == asked + 1; }));
    }
    mainScreen()->OnUserInfoFail(id);
    driver->advance(30);
    settle(0.3);
    EXPECT_EQ(gatewayCount("get_user_info"), before + 3) << "not at once, not forever";

    // An answer starts the count again.
    mainScreen()->OnUserInfo(id);
    mainScreen()->OnUserInfoFail(id);
    driver->advance(2.1);
    EXPECT_TRUE(waitUntil([&] { return gatewayCount("get_user_info") == before + 4; }));

    // An answer that comes while a retry waits ends the wait: nothing more is asked.
    mainScreen()->OnUserInfoFail(id);
    mainScreen()->OnUserInfo(id);
    driver->advance(4.1);  // the retry was due after 4 seconds
    settle(0.3);
    EXPECT_EQ(gatewayCount("get_user_info"), before + 4);
}

TEST_F(HomeScreenTest, AutomaticLoginAnswers) {
    launchToHome();
    struct Case {
        int code;
        const char* reason;
        const char* tip;  // "" for none
        bool loginScreen;
    };
    const Case cases[] = {
        {1, "", "", false},
        {2, "", "您的用户名或密码输入错误，请重试！", true},
        {5, "帐号已冻结", "帐号已冻结", true},
        {107, "", "用户登录失败，请您重新尝试！", true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.code);
        mainScreen()->OnLoginWithType(c.code, 0, std::string(c.reason));
        driver->settle();
        EXPECT_EQ(driver->textInViewWithTag(LMBaseViewController::kTipTag), c.tip);
        EXPECT_EQ(stack()->presentedViewController() != nullptr, c.loginScreen);
        if (stack()->presentedViewController()) stack()->dismissViewControllerAnimated(false);
        driver->advance(3);
    }
    // A guest's time-out logs in again without a word.
    ASSERT_TRUE(LMOMGWebClientManager::defaultWebClient().isGuest());
    const size_t logins = gatewayCount("login");
    mainScreen()->OnLoginWithType(1000, 0, std::nullopt);
    driver->settle();
    EXPECT_EQ(driver->textInViewWithTag(LMBaseViewController::kTipTag), "");
    EXPECT_FALSE(stack()->presentedViewController());
    EXPECT_TRUE(waitUntil([&] { return gatewayCount("login") == logins + 1; }));
}

TEST_F(HomeScreenTest, AClosedScreenIsNeverCalledAgain) {
    launchToHome();
    auto& themes = LMWebClientManager::defaultWebClient().hotUserDicTheme();
    auto screen = std::make_shared<LMMainDetailViewController>();
    screen->setHotUserThemeItem(themes.at(kFirstThemeId));
    push(screen);
    ASSERT_EQ(screen->listData().size(), 10u) << "the cached first page";
    // The load-more row starts its half-second wait; the page it asks for will come late.
    script({{"route", "anchor/fcgi_bin/get_anchors_info.fcgi"}, {"delay", 30}});
    const int rows = screen->tableView()->numberOfRowsInSection(0);
    screen->tableView()->scrollToRowAtIndexPath(ui::IndexPath::forRow(rows - 1, 0), ui::TableViewScrollPosition::Bottom,
                                                false);
    driver->settle();
    ASSERT_TRUE(screen->isMoreLoding());
    driver->advance(0.5);
    ASSERT_TRUE(waitUntil([&] { return pagesAsked().size() == 2; }));
    std::weak_ptr<LMMainDetailViewController> gone = screen;
    stack()->popViewControllerAnimated(false);
    screen.reset();
    driver->advance(1);
    EXPECT_TRUE(gone.expired());
    // The late page, the give-up watch and the refresh end all pass without it.
    webCommand("release");
    settle(0.3);
    driver->advance(25);
    EXPECT_TRUE(mainScreen());
}

}  // namespace
namespace {

// While the list is pulled down the spinner shows above it; let go short of the trigger,
// the list springs back and the spinner goes, nothing asked.
TEST_F(HomeScreenTest, ThePullShowsTheSpinnerBeforeItRefreshes) {
    launchToHome();
    auto& refresh = *mainScreen()->refreshControl();
    EXPECT_FALSE(ui::TestDriver::isVisible(refresh.spinner()));
    const size_t asked = pagesAsked().size();
    const ui::Point at = driver->centerInWindow(table());
    auto& host = driver->host();
    host.touchDown(at);
    for (int step = 1; step <= 10; ++step) {
        host.touchMove(ui::Point{at.x, at.y + 4.0 * step});
        driver->advance(0.02);
    }
    ASSERT_LT(table().contentOffset().y, 0);
    ASSERT_GT(table().contentOffset().y, -PullRefreshControl::kTriggerOffset);
    EXPECT_TRUE(ui::TestDriver::isVisible(refresh.spinner())) << "shown while pulled";
    EXPECT_FALSE(refresh.isRefreshing());
    host.touchUp();
    driver->advance(0.5);
    EXPECT_FALSE(ui::TestDriver::isVisible(refresh.spinner()));
    EXPECT_FALSE(refresh.isRefreshing());
    EXPECT_EQ(pagesAsked().size(), asked);
}

// The side menu takes the account manager's answers while it shows. Once it closed over the
// home screen or a theme's list (the roots it gives), a login of the saved account that the
// network's return starts, and the gateway refuses, is told on the screen: the tip and the
// login screen.
TEST_F(HomeScreenTest, ASavedLoginRefusedAfterTheSideMenuClosedIsToldOnTheScreen) {
    auto& defaults = foundation::UserDefaults::standard();
    defaults.setString("UDID", "10086");
    defaults.setString("Password", "pw");
    ASSERT_TRUE(service().post("/gateway/login", {{"result", 2}, {"always", true}}).ok);
    const std::string refused = "您的用户名或密码输入错误，请重试！";
    const auto tip = [&] { return driver->textInViewWithTag(LMBaseViewController::kTipTag); };
    // Without a network at launch nobody logs in; back, a pull brings the themes.
    foundation::Reachability::shared().setOverride(foundation::NetworkStatus::NotReachable);
    launch();
    foundation::Reachability::shared().setOverride(foundation::NetworkStatus::ReachableViaWiFi);
    shell_test::putAwayLaunchLoginPrompt(*driver);
    ASSERT_TRUE(mainScreen());
    mainScreen()->dropViewDidBeginRefreshing();
    ASSERT_TRUE(waitUntil([&] { return mainScreen()->listData().size() == 10; })) << "no first page";
    driver->settle();

    const auto openMenu = [&] { shell_test::openSideMenuByButton(*driver, container()); };
    const ui::IndexPath themeRow = ui::IndexPath::forRow(1, 0);
    const struct {
        const char* screen;
        bool chosen;  // the theme's row chosen first (the launch's home screen otherwise)
        std::function<void()> close;
    } cases[] = {
        {"home, the menu closed by a tap on the strip", false, [&] { driver->tap(ui::Point{300, 300}); }},
        {"theme list, the menu closed by its row again", true, [&] { driver->tapRow(*menu().tableView(), themeRow); }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.screen);
        if (c.chosen) {
            ASSERT_NO_FATAL_FAILURE(openMenu());
            ASSERT_TRUE(driver->tapRow(*menu().tableView(), themeRow));
            driver->advance(1);
            ASSERT_TRUE(top<LMMainDetailViewController>());
        }
        ui::ViewController* screen = stack()->topViewController();
        ASSERT_EQ(stack()->viewControllers().size(), 1u);
        ASSERT_NO_FATAL_FAILURE(openMenu());
        c.close();
        driver->advance(1);
        ASSERT_FALSE(container().menuFlags().showingLeftView);
        ASSERT_EQ(stack()->topViewController(), screen);
        ASSERT_FALSE(LMOMGWebClientManager::defaultWebClient().isLogin());

        // What the reachability handler tells the visible screen when the network returns.
        LMServices::current()->webDelegateOnNetWorkStatus(1);
        EXPECT_TRUE(waitUntil([&] { return tip() == refused; }, 10)) << "the tip reads " << tip();
        driver->advance(1);
        EXPECT_TRUE(stack()->presentedViewController()) << "no login screen";
        if (stack()->presentedViewController()) stack()->dismissViewControllerAnimated(false);
        driver->advance(3);
    }
}

}  // namespace
