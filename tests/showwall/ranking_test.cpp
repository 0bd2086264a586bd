// The show wall's ranking in the launched application against the simulated service: the
// sections and photo sizes of rankings of 1 to 100 users, the footer of place 100, the
// first-use cover, spaces without a personal space, anchors, guests, refreshing, a dropped
// request, and sharing.
#include "ShowWallServiceTest.h"

#include "account/login/LMLoginViewController.h"
#include "account/tools/LMShareViewController.h"
#include "platform/ui/BarItem.h"
#include "screenbase/LMNavigationController.h"
#include "screenbase/SpreadMenu.h"
#include "widgets/XXYCoverView.h"
#include "platform/kits/ShareKit.h"
#include "showwall/LMRankShowBiddingViewController.h"

namespace {

using namespace showwall_test;

// Adds the usual way into a ranking, with the cover out of the way, and a tap on the login item to
// the service fixture.
class RankingTest : public ShowWallServiceTest {
protected:
    // The launched application's ranking of `users`, its first-use cover already seen.
    std::shared_ptr<LMRankShowPhotoViewController> openSeenRanking(size_t users) {
        // The size is set before the screen opens, because the screen asks for the ranking as it
        // opens, and openRanking waits for exactly that many users.
        launchToHome();
        foundation::UserDefaults::standard().setBool("customView2", true);
        ranking(static_cast<int>(users));
        return openRanking(users);
    }
    void tapLoginItem(LMRankShowPhotoViewController& screen) {
        auto right = screen.navigationItem().rightBarButtonItem();
        // A failed assertion leaves only this helper; the calling test goes on.
        ASSERT_TRUE(right && right->customView());
        driver->tap(*right->customView());
    }
};

TEST_F(RankingTest, SectionsAndPhotoSizesOfRankingsOfOneToAHundred) {
    launchToHome();
    foundation::UserDefaults::standard().setBool("customView2", true);
    struct Case {
        int users;
        std::vector<int> rows;  // per section
    };
    // Section 0 has place 1 in its first row and places 2 and 3 in the second; after that a row
    // holds three. With 100 users, places 4 to 15 take 4 rows, 16 to 39 and 40 to 63 take 8 each,
    // and the last 37 take 13. With 16 users the third section holds place 16 alone.
    const Case cases[] = {{1, {1}}, {2, {2}}, {3, {2}}, {4, {2, 1}}, {16, {2, 4, 1}}, {100, {2, 4, 8, 8, 13}}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.users);
        ranking(c.users);
        auto screen = openRanking(static_cast<size_t>(c.users));
        ui::TableView& table = *screen->tableView();
        ASSERT_EQ(table.numberOfSections(), static_cast<int>(c.rows.size()));
        for (size_t s = 0; s < c.rows.size(); ++s) EXPECT_EQ(table.numberOfRowsInSection(static_cast<int>(s)), c.rows[s]);
        EXPECT_EQ(screen->titleInfoString(), "第 27 期");
        EXPECT_TRUE(driver->findByText("第 27 期"));
        EXPECT_TRUE(driver->findByText("秀星1"));
        // The big photos in their large size, the rows of three in the small one.
        ASSERT_TRUE(waitUntil([&] { return fetchedCount("950001_240x180.png") > 0; }));
        if (c.users >= 3) {
            EXPECT_TRUE(waitUntil([&] { return fetchedCount("950003_240x180.png") > 0; }));
        } else {
            EXPECT_FALSE(driver->findByText("秀星3")) << "place 3 stays empty";
        }
        if (c.users >= 4) {
            EXPECT_TRUE(waitUntil([&] { return fetchedCount("950004_120x90.png") > 0; }));
            EXPECT_TRUE(driver->findByText("前15名"));
        }
        // From place 4 on, the large size must not be requested.
        EXPECT_EQ(fetchedCount("950004_240x180.png"), 0u);
        const bool footer = !screen->refreshFootView()->isHidden();
        EXPECT_EQ(footer, c.users == 100);
        if (c.users == 100) {
            EXPECT_EQ(screen->refreshFlootViewLabel()->text(), "第100名用户使用玫瑰数量:9010");
            // The strip starts exactly where the content ends.
            EXPECT_DOUBLE_EQ(screen->refreshFootView()->frame().y(), table.contentSize().height);
            snapshotWithTexts("showwall-ranking", {"第 27 期", "秀星1", "秀星2"});
            // The strip lies under the content: seen when the table is pulled up past its end.
            table.setContentOffset(ui::Point{0, table.maximumContentOffset().y + 120});
            snapshotWithTexts("showwall-ranking-footer", {"第100名用户使用玫瑰数量:9010"});
        }
        // The screen is removed before the next round, so that texts found there cannot come from
        // this one.
        stack()->popViewControllerAnimated(false);
        driver->advance(0.5);
    }
}

// The flag "customView2" is left unset here, so the cover appears. It goes away only through a tap
// on place 1, which also stores the flag.
TEST_F(RankingTest, TheCoverLetsOnlyFirstPlaceThroughAndNeverReturns) {
    launchToHome();
    ranking(16);
    auto screen = openRanking(16);
    auto* cover = dynamic_cast<XXYCoverView*>(driver->findByTag(LMRankShowPhotoViewController::kCoverTag));
    ASSERT_TRUE(cover);
    // While the cover lies over it the table must not scroll, or place 1 would move away from
    // where the cover lets taps through.
    EXPECT_FALSE(screen->tableView()->isScrollEnabled());
    snapshotWithTexts("showwall-ranking-cover", {"第 27 期"});

    // Place 2 lies under the cover: nothing happens.
    auto* cell = dynamic_cast<LMRankShowPhotoCell*>(
        screen->tableView()->cellForRowAtIndexPath(ui::IndexPath::forRow(1, 0)).get());
    ASSERT_TRUE(cell && cell->photoView21());
    driver->tap(driver->centerInWindow(*cell->photoView21()));
    driver->settle();
    EXPECT_TRUE(driver->findByTag(LMRankShowPhotoViewController::kCoverTag));
    // User 950002 has no space, so a tap that got through would bring up this tip, as it does
    // later in the test.
    EXPECT_FALSE(tipShows("个人空间未开通"));
    // A tap that the cover stops does not count as having seen it.
    EXPECT_FALSE(foundation::UserDefaults::standard().boolForKey("customView2"));

    // Place 1 goes through and opens the space.
    auto* first = dynamic_cast<LMRankShowPhotoCell*>(
        screen->tableView()->cellForRowAtIndexPath(ui::IndexPath::forRow(0, 0)).get());
    ASSERT_TRUE(first && first->photoView1());
    driver->tap(driver->centerInWindow(*first->photoView1()));
    driver->advance(0.5);
    auto* space = top<LMRankShowPhotoInfoViewController>();
    ASSERT_TRUE(space);
    EXPECT_EQ(space->photoUserItem()->space_uid, kAnchor);
    EXPECT_TRUE(foundation::UserDefaults::standard().boolForKey("customView2"));
    stack()->popViewControllerAnimated(false);
    driver->advance(0.5);
    EXPECT_FALSE(driver->findByTag(LMRankShowPhotoViewController::kCoverTag));
    EXPECT_TRUE(screen->tableView()->isScrollEnabled());

    // A refresh rebuilds the sections: the cover stays away. Place 2 has no space.
    screen->refreshTableHeaderDidTriggerRefresh(*screen->refreshHeaderView());
    // One request from opening the screen and one from this refresh.
    ASSERT_TRUE(waitUntil([&] { return requests("portal", "html/rankingNewMessage.json").size() == 2 && !overlayShown(); }));
    driver->settle();
    EXPECT_FALSE(driver->findByTag(LMRankShowPhotoViewController::kCoverTag));
    // The refresh rebuilt the sections, so the cell is looked up again instead of using the
    // earlier pointer.
    cell = dynamic_cast<LMRankShowPhotoCell*>(screen->tableView()->cellForRowAtIndexPath(ui::IndexPath::forRow(1, 0)).get());
    ASSERT_TRUE(cell);
    driver->tap(driver->centerInWindow(*cell->photoView21()));
    driver->settle();
    EXPECT_TRUE(tipShows("个人空间未开通"));
    EXPECT_EQ(stack()->topViewController(), screen.get());

    // Leaving while a ranking is on its way and the refresh's end is pending: nothing
    // reaches the released screen.
    script({{"route", "portal/html/rankingNewMessage.json"}, {"fault", "stall"}, {"count", 1}});
    screen->refreshTableHeaderDidTriggerRefresh(*screen->refreshHeaderView());
    ASSERT_TRUE(waitUntil([&] { return requests("portal", "html/rankingNewMessage.json").size() == 3; }));
    // Kept only to compare addresses. The screen may be gone by the time it is used, so it must
    // never be dereferenced.
    const LMOtherWebClientDelegate* released = screen.get();
    stack()->popViewControllerAnimated(false);
    driver->advance(0.5);
    // Gives up the test's own hold on the screen. The shared web client outlives it and must no
    // longer name it as its delegate.
    screen.reset();
    EXPECT_NE(LMOtherWebClientManager::defaultWebClient().delegate(), released);
    webCommand("release");
    // The late answer arrives now, and the two seconds also cover the delayed end of the refresh.
    // Reaching the end of the test without a crash is the check.
    settle(0.5);
    driver->advance(2);
}

// With two users the second row still has a view for place 3 but no user behind it. Tapping it
// must neither push a screen nor show the tip for a user without a space.
TEST_F(RankingTest, AnEmptyThirdPlaceOpensNothing) {
    auto screen = openSeenRanking(2);
    auto* cell = dynamic_cast<LMRankShowPhotoCell*>(
        screen->tableView()->cellForRowAtIndexPath(ui::IndexPath::forRow(1, 0)).get());
    ASSERT_TRUE(cell && cell->photoView22());
    ASSERT_FALSE(driver->findByText("秀星3"));
    driver->tap(driver->centerInWindow(*cell->photoView22()));
    driver->advance(0.5);
    EXPECT_EQ(stack()->topViewController(), screen.get());
    EXPECT_FALSE(tipShows("个人空间未开通"));
}

TEST_F(RankingTest, TheFanOutMenuLiesAboveTheRanking) {
    launchToHome();
    foundation::UserDefaults::standard().setBool("customView2", true);
    ranking(16);
    // Built by hand, because openRanking pushes the screen itself and the menu has to be switched
    // on before that.
    auto screen = std::make_shared<LMRankShowPhotoViewController>();
    screen->setShouldShowCurveMenu(true);
    push(screen);
    ASSERT_TRUE(waitUntil([&] { return screen->arrayList().size() == 16 && !overlayShown(); }));
    driver->settle();
    // The menu is looked up inside the screen's own view, so one belonging to another screen
    // cannot match.
    auto* menu = dynamic_cast<SpreadMenu*>(screen->view().viewWithTag(LMBaseViewController::kCurveMenuTag));
    ASSERT_TRUE(menu);

    // A tap on the "+" where it is drawn opens the menu; its home item makes a new home screen the root.
    driver->tap(driver->centerInWindow(menu->addButton()));
    driver->advance(1);
    EXPECT_TRUE(menu->isExpanding());
    ASSERT_EQ(menu->menusArray().size(), 4u);
    driver->tap(driver->centerInWindow(*menu->menusArray()[0]));
    driver->advance(1);
    EXPECT_TRUE(top<LMMainViewController>());
    // One screen left on the stack shows that home replaced the root and was not pushed on top of
    // the ranking.
    EXPECT_EQ(stack()->viewControllers().size(), 1u);
}

TEST_F(RankingTest, AnAnchorGetsTheBiddingButtonAGuestTheLoginItem) {
    launchToHome();
    foundation::UserDefaults::standard().setBool("customView2", true);
    ranking(4);
    // A guest: "游客", the login item, no anchor check.
    auto screen = openRanking(4);
    EXPECT_TRUE(driver->findByText("游客"));
    EXPECT_TRUE(driver->findByTitle("登录"));
    // Nothing signals a request that is not made, so a stray one is given time to arrive before
    // the log is checked.
    settle(0.3);
    EXPECT_TRUE(requests("space", "interface/getUser.php").empty());
    EXPECT_FALSE(screen->biddingButton());
    // The login item opens the login screen.
    tapLoginItem(*screen);
    driver->advance(1);
    // The login screen comes inside a navigation controller of its own, so it is found as that
    // controller's first screen.
    auto* login = dynamic_cast<ui::NavigationController*>(stack()->presentedViewController());
    ASSERT_TRUE(login);
    EXPECT_TRUE(dynamic_cast<LMLoginViewController*>(login->viewControllers().front().get()));
    if (stack()->presentedViewController()) stack()->dismissViewControllerAnimated(false);
    driver->advance(0.5);
    stack()->popViewControllerAnimated(false);
    driver->advance(0.5);

    struct Case {
        int64_t id;
        const char* name;
        bool anchor;
    };
    // Both are members, but only 950001 is an anchor. Each causes one check with the service, and
    // the answer decides whether the button appears.
    const Case cases[] = {{950050, "小明", false}, {950001, "秀星1", true}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        logInMember(c.id, c.name);
        // The log also holds the checks of earlier rounds, so the test waits for exactly one more
        // than before the screen opened.
        const size_t asked = requests("space", "interface/getUser.php").size();
        screen = openRanking(4);
        ASSERT_TRUE(waitUntil([&] { return requests("space", "interface/getUser.php").size() == asked + 1; }));
        EXPECT_EQ(arg(requests("space", "interface/getUser.php").back(), "uid"), std::to_string(c.id));
        // The wait above ends when the request is logged. The answer still has to reach the
        // screen, and for a member who is no anchor it leaves nothing visible to wait for.
        settle(0.3);
        EXPECT_EQ(screen->biddingButton() != nullptr, c.anchor);
        EXPECT_TRUE(driver->findByText(c.name)) << "the second title line";
        EXPECT_FALSE(driver->findByTitle("登录"));
        if (c.anchor) {
            // A square of 60 points in the bottom right corner: 260 + 60 reaches the right edge of
            // a 320-point screen.
            EXPECT_EQ(screen->biddingButton()->frame(), ui::Rect(260, screen->view().bounds().height() - 60, 60, 60));
            driver->tap(*screen->biddingButton());
            driver->advance(0.5);
            EXPECT_NE(dynamic_cast<LMRankShowBiddingViewController*>(stack()->topViewController()), nullptr);
            stack()->popViewControllerAnimated(false);
            driver->advance(0.5);
        }
        stack()->popViewControllerAnimated(false);
        driver->advance(0.5);
    }
}

TEST_F(RankingTest, APullRefreshesWithAnEmptyImageCacheADroppedRequestEndsWithTheTip) {
    auto screen = openSeenRanking(4);
    ASSERT_TRUE(waitUntil([&] { return fetchedCount("950001_240x180.png") == 1; }));
    // No picture may still be loading here, so that a second fetch can only come from the refresh.
    WebImageLoader::shared().waitUntilIdle();
    driver->settle();

    // A different size tells the new ranking from the old one, so the wait for seven users cannot
    // be met by the four already shown.
    ranking(7);
    pull(*screen->tableView(), 220);
    EXPECT_TRUE(screen->reloading());
    ASSERT_TRUE(waitUntil([&] { return screen->arrayList().size() == 7; }));
    // The picture is fetched again: the caches were emptied.
    EXPECT_TRUE(waitUntil([&] { return fetchedCount("950001_240x180.png") == 2; }));
    // The new ranking is shown at once, but the refresh ends about a second later; until then the
    // header stays open.
    driver->advance(1.1);
    EXPECT_FALSE(screen->reloading());
    EXPECT_EQ(screen->refreshHeaderView()->state(), LMRefreshTableHeaderView::State::Normal);

    script({{"route", "portal/html/rankingNewMessage.json"}, {"fault", "drop"}});
    pull(*screen->tableView(), 220);
    // Both are needed: the loading overlay has to go and the tip has to come, even though no
    // answer arrived.
    ASSERT_TRUE(waitUntil([&] { return !overlayShown() && driver->findByTag(LMBaseViewController::kTipTag); }));
    EXPECT_TRUE(tipShows("无法连接网络，请配置您的网络重新尝试！"));
    EXPECT_EQ(screen->arrayList().size(), 7u) << "the ranking stays";
    // A failed request ends the refresh with the same delay as a good one, so the header closes
    // and the next pull can start.
    driver->advance(1.1);
    EXPECT_FALSE(screen->reloading()) << "the refresh ends";
    EXPECT_EQ(screen->refreshHeaderView()->state(), LMRefreshTableHeaderView::State::Normal);
}

TEST_F(RankingTest, ARefreshRightAfterAnAnswerWaitsForItsOwn) {
    auto screen = openSeenRanking(4);
    // The delegate method is called directly, so the second refresh can begin while the end of the
    // first is still pending.
    screen->refreshTableHeaderDidTriggerRefresh(*screen->refreshHeaderView());
    ASSERT_TRUE(waitUntil([&] { return requests("portal", "html/rankingNewMessage.json").size() == 2 && !overlayShown(); }));
    // At once the next refresh, held back by the service.
    script({{"route", "portal/html/rankingNewMessage.json"}, {"fault", "stall"}, {"count", 1}});
    screen->refreshTableHeaderDidTriggerRefresh(*screen->refreshHeaderView());
    // The first refresh's delayed end falls within this time. If it were not cancelled or told
    // apart, it would clear the flag while the stalled request is still open.
    driver->advance(1.1);
    EXPECT_TRUE(screen->reloading()) << "the last answer's end does not end the next refresh";
    ASSERT_TRUE(waitUntil([&] { return requests("portal", "html/rankingNewMessage.json").size() == 3; }));
    webCommand("release");
    ASSERT_TRUE(waitUntil([&] { return !overlayShown(); }));
    driver->advance(1.1);
    EXPECT_FALSE(screen->reloading());
}

TEST_F(RankingTest, ShareSheetTextSnapshotAndTheOwnFacebookTarget) {
    auto screen = openSeenRanking(2);
    driver->tap(*screen->shareButton());
    driver->advance(0.5);
    auto& kit = kits::ShareKit::shared();
    ASSERT_TRUE(kit.sheet());
    // Copied, because the tap on an entry empties the kit's sheet and the text is compared again
    // after that.
    const auto sheet = *kit.sheet();
    EXPECT_EQ(sheet.record.text, "Vellico（原Lumora）秀舞台找到属于你心中的美女");
    EXPECT_EQ(sheet.record.wxMessageType, 2);
    // The order is that of the buttons: the kit's own services first, the two targets added by the
    // application last.
    EXPECT_EQ(sheet.entries, (std::vector<std::string>{"qzone", "chirplet", "tencent", "renren", "wxsession",
                                                       "wxtimeline", "faceb", "twitte"}));
    // The record carries the picture as encoded bytes, so it has to decode before its size can be
    // compared with the window's.
    auto picture = ui::Image::fromData(sheet.record.picture.data(), sheet.record.picture.size());
    ASSERT_TRUE(picture) << "a snapshot of the key window";
    EXPECT_EQ(picture->size(), app->window()->bounds().size);
    ASSERT_TRUE(kit.target("faceb"));
    EXPECT_EQ(kit.target("faceb")->displayName, "facebook");
    EXPECT_EQ(kit.target("twitte")->displayName, "twitter");

    // The sheet on the screen: a button per entry, the own targets by their names.
    ASSERT_TRUE(driver->visibleActionSheet());
    EXPECT_TRUE(driver->findByTitle("twitter"));
    ASSERT_TRUE(driver->tapActionSheetButton("facebook"));
    driver->advance(0.5);
    EXPECT_FALSE(driver->visibleActionSheet());
    EXPECT_FALSE(kit.sheet()) << "the kit's sheet is used up by the tap";
    // An own target does not go through the kit's share service. It presents the application's
    // share screen, which takes over the text and the picture.
    auto* presented = dynamic_cast<LMNavigationController*>(screen->presentedViewController());
    ASSERT_TRUE(presented);
    EXPECT_EQ(presented->modalPresentationStyle(), ui::ModalPresentationStyle::FormSheet);
    auto* share = dynamic_cast<LMShareViewController*>(presented->viewControllers().front().get());
    ASSERT_TRUE(share);
    EXPECT_EQ(share->shareType(), 1);
    EXPECT_EQ(share->shareText(), sheet.record.text);
    ASSERT_TRUE(share->shareImage());
    screen->dismissViewControllerAnimated(false);
    driver->advance(0.5);
}

// A kit target shares the sheet's record with the share service; its answer shows as the
// share screen's result tip.
TEST_F(RankingTest, AKitTargetsShareShowsItsResult) {
    auto screen = openSeenRanking(2);
    // Each row names the button to tap, the reply to script and the tip expected. The first is
    // left to the simulated service and succeeds; the second gets code 500 and must show the
    // failure text.
    const struct {
        const char* target;
        const char* answer;  // the service's own when empty
        const char* tip;
    } cases[] = {
        {"QQ空间", "", "分享成功"},
        {"微信好友", R"({"code": 500, "reason": "busy"})", "分享失败，请稍后在试"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.target);
        if (*c.answer)
            script({{"route", "share/share"}, {"type", "json"}, {"charset", "utf-8"}, {"body", c.answer}});
        // Gives the tip of the previous round time to go before the share button is tapped again.
        driver->advance(3);
        driver->tap(*screen->shareButton());
        driver->advance(0.5);
        ASSERT_TRUE(driver->tapActionSheetButton(c.target));
        ASSERT_TRUE(waitUntil([&] { return tipShows(c.tip); }));
    }
}

}  // namespace
