// The feeds of a personal space against the simulated service: pages of 24 photos, 5
// dynamics and 30 visitors with the load-more footer, details opened from each feed, and
// praising a dynamic (the reply's number, matched by the entry's id).
#include "ShowWallServiceTest.h"

namespace {

using namespace showwall_test;

// Stands in for the space screen with one change: the factory for the comments screen records the
// request it is given and returns null. The tests can therefore read exactly what each tap asked
// to open without building a detail screen.
class FeedSpace : public LMRankShowPhotoInfoViewController {
public:
    // Requests in the order they were made; a tap that opens nothing adds no entry, so the size
    // also shows which taps were ignored.
    std::vector<LMRankShowCommentsRequest> details;

protected:
    std::shared_ptr<LMBaseViewController> makeCommentsViewController(const LMRankShowCommentsRequest& request) override {
        details.push_back(request);
        return nullptr;
    }
};

class FeedsTest : public ShowWallServiceTest {
protected:
    // Pushes the space of the given user and waits for both the visitors and the first photos. The
    // 1.1 seconds after that let the delayed end of the first load pass, so a test starts with no
    // load pending.
    std::shared_ptr<FeedSpace> openSpace(const std::string& uid) {
        auto screen = std::make_shared<FeedSpace>();
        auto item = std::make_shared<LMPhotoUserItem>();
        item->space_uid = uid;
        screen->setPhotoUserItem(item);
        push(screen);
        EXPECT_TRUE(waitUntil([&] { return !screen->photoUserItem()->space_fans.empty() && !screen->photoArray().empty(); }));
        driver->advance(1.1);
        return screen;
    }
    // Gives each request as "sid idx num" in the order sent: the space's owner, the index of the
    // first entry wanted and the page size. "950001 24 24" thus asks for the second page of
    // photos.
    std::vector<std::string> pagesAsked(const std::string& path) {
        std::vector<std::string> out;
        for (const json& r : spaceRequests(path)) out.push_back(arg(r, "sid") + " " + arg(r, "idx") + " " + arg(r, "num"));
        return out;
    }
    // Pulls the table up past the end of its content.
    void pullUp(FeedSpace& screen) {
        // The table is put at its end first, so that the 250-point upward drag goes past the
        // content instead of only scrolling through it.
        ui::TableView& table = *screen.tableView();
        table.setContentOffset(table.maximumContentOffset());
        driver->settle();
        const ui::Point c = driver->centerInWindow(table);
        driver->drag(ui::Point{c.x, c.y + 100}, ui::Point{c.x, c.y - 150}, 0.3, 10);
    }
    void selectTab(FeedSpace& screen, int tab) {
        // Calls the screen's handler directly. The tabs used here are 0 for photos, 1 for dynamics
        // and 2 for visitors.
        screen.selectedSegmentIndex(tab);
        driver->settle();
    }
};

TEST_F(FeedsTest, PhotoPagesOfTwentyFourAndTheFooter) {
    launchToHome();
    logInMember();
    auto screen = openSpace(kAnchor);
    EXPECT_EQ(screen->photoArray().size(), 24u);
    EXPECT_FALSE(screen->refreshFootView()->isHidden()) << "a full page: more may follow";
    EXPECT_DOUBLE_EQ(screen->refreshFootView()->frame().y(), screen->tableView()->contentSize().height);
    // Three photos share a row: 24 photos fill 8 rows, and the 25th further down needs a ninth.
    EXPECT_EQ(screen->tableView()->numberOfRowsInSection(2), 8);

    pullUp(*screen);
    EXPECT_TRUE(screen->reloading1());
    ASSERT_TRUE(waitUntil([&] { return screen->photoArray().size() == 25; }));
    // The second request starts at the number of photos already held, not at a page number.
    EXPECT_EQ(pagesAsked("photo/photos.php"), (std::vector<std::string>{"950001 0 24", "950001 24 24"}));
    EXPECT_TRUE(screen->refreshFootView()->isHidden()) << "one photo is no full page";
    driver->advance(1.1);
    EXPECT_FALSE(screen->reloading1());
    EXPECT_EQ(screen->tableView()->numberOfRowsInSection(2), 9);

    // A photo of the tab opens its detail; an index outside the list nothing.
    screen->photoInfo1CellbuttonSelect(24);
    // With 25 photos the last valid index is 24, so this call must leave the list of requests at
    // one entry.
    screen->photoInfo1CellbuttonSelect(25);
    ASSERT_EQ(screen->details.size(), 1u);
    const auto& detail = screen->details[0];
    EXPECT_EQ(detail.currentType, 2);
    EXPECT_EQ(detail.photoID, "950001-p24");
    EXPECT_EQ(detail.photoAlbumID, "950001-a");
    EXPECT_FALSE(screen->photoArray()[24]->photo_time.empty());
    EXPECT_EQ(detail.messageTime, screen->photoArray()[24]->photo_time) << "the photo's own time";
    EXPECT_EQ(detail.spaceUserID, kAnchor);

    stack()->popViewControllerAnimated(false);
    driver->advance(0.5);
    auto fewer = openSpace(kVisitor);
    EXPECT_EQ(fewer->photoArray().size(), 23u);
    EXPECT_TRUE(fewer->refreshFootView()->isHidden());
}

// The end of a load comes with a delay after its answer. If a new load starts within that delay,
// the old end must not clear the new load's flag.
TEST_F(FeedsTest, LoadMoreRightAfterAPageWaitsForItsOwn) {
    launchToHome();
    logInMember();
    auto screen = openSpace(kAnchor);
    // The footer's delegate method is called directly, without a drag, so that the second call can
    // follow the first page's answer with no simulated time between them.
    screen->loadMoreTableFooterDidTriggerLoad(*screen->refreshFootView());
    ASSERT_TRUE(waitUntil([&] { return screen->photoArray().size() == 25; }));
    // At once the next load-more, held back by the service.
    script({{"route", "space/m/Controller/photo/photos.php"}, {"fault", "stall"}, {"count", 1}});
    screen->loadMoreTableFooterDidTriggerLoad(*screen->refreshFootView());
    // Long enough for the pending end of the previous page to fire, while the stalled request
    // still has no answer.
    driver->advance(1.1);
    EXPECT_TRUE(screen->reloading1()) << "the last page's end does not end the next load-more";
    ASSERT_TRUE(waitUntil([&] { return spaceRequests("photo/photos.php").size() == 3; }));
    webCommand("release");
    // The flag falls only some time after the answer, so the wait itself has to move the driver's
    // clock forward.
    ASSERT_TRUE(waitUntil([&] {
        driver->advance(0.1);
        return !screen->reloading1();
    }));
    EXPECT_EQ(pagesAsked("photo/photos.php").back(), "950001 25 24");
}

TEST_F(FeedsTest, DynamicsPagesTheirDetailsAndPraise) {
    launchToHome();
    logInMember();
    auto screen = openSpace(kAnchor);
    selectTab(*screen, 1);
    ASSERT_TRUE(waitUntil([&] { return screen->personalArray().size() == 5; }));
    driver->advance(1.1);
    EXPECT_EQ(pagesAsked("space/dynamics.php"), (std::vector<std::string>{"950001 0 5"}));
    // The uid sent is the logged-in member's, while sid names the owner of the space being viewed.
    EXPECT_EQ(arg(spaceRequests("space/dynamics.php").back(), "uid"), "950050");
    EXPECT_FALSE(screen->refreshFootView()->isHidden());
    // The strings table mends the tab's default text ("人个动态").
    snapshotWithTexts("showwall-space-dynamics", {"个人动态", "发表日志", "(12)"});

    // The second page brings one entry, making six. That is less than a full page of five, so the
    // footer hides.
    screen->loadMoreTableFooterDidTriggerLoad(*screen->refreshFootView());
    ASSERT_TRUE(waitUntil([&] { return screen->personalArray().size() == 6; }));
    EXPECT_EQ(pagesAsked("space/dynamics.php").back(), "950001 5 5");
    EXPECT_TRUE(screen->refreshFootView()->isHidden());
    driver->advance(1.1);
    // Back to the tab: 6 is no multiple of 5, so no footer; the list is kept.
    selectTab(*screen, 0);
    EXPECT_FALSE(screen->refreshFootView()->isHidden()) << "24 photos";
    selectTab(*screen, 1);
    EXPECT_TRUE(screen->refreshFootView()->isHidden());
    EXPECT_EQ(screen->personalArray().size(), 6u);
    // Still the two page requests from before: returning to the tab shows the kept list and does
    // not fetch again.
    EXPECT_EQ(spaceRequests("space/dynamics.php").size(), 2u);

    // Row heights of the entries: short diary, long diary, uploads of 1, 2, 4 and 12.
    ui::TableView& table = *screen->tableView();
    // The short diary's height is taken from the cell class itself; the other five are fixed
    // numbers, in the order of the entries.
    const std::vector<double> heights = {LMRankShowPhotoInfo2Cell::rowHeight(*screen->personalArray()[0]), 145, 220,
                                         140, 230, 315};
    for (int row = 0; row < 6; ++row) EXPECT_DOUBLE_EQ(table.rectForRowAtIndexPath(ui::IndexPath::forRow(row, 2)).height(), heights[static_cast<size_t>(row)]) << row;

    // Details: the diary's row and comment button, a tile of an upload, its comment button.
    screen->tableViewDidSelectRowAtIndexPath(table, ui::IndexPath::forRow(0, 2));
    screen->commentButtonClick(3);
    screen->photoInfo2CellbuttonSelect(1, ui::IndexPath::forRow(3, 2));
    // Index 7 lies past the six entries and opens nothing, so four calls give three requests.
    screen->commentButtonClick(7);
    ASSERT_EQ(screen->details.size(), 3u);
    struct Case {
        int type;
        const char* album;
        const char* photo;
    };
    // The comment button of upload 3 opens its first photo, "950001-u2-0"; tapping tile 1 opens
    // "950001-u2-1". A diary has type 1 and carries no photo id.
    const Case cases[] = {{1, "950001-d1", ""}, {2, "950001-u2", "950001-u2-0"}, {2, "950001-u2", "950001-u2-1"}};
    for (size_t i = 0; i < 3; ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(screen->details[i].currentType, cases[i].type);
        EXPECT_EQ(screen->details[i].photoAlbumID, cases[i].album);
        EXPECT_EQ(screen->details[i].photoID, cases[i].photo);
        EXPECT_EQ(screen->details[i].dynamicsItem, screen->personalArray()[i == 0 ? 0 : 3]);
    }
    EXPECT_FALSE(screen->tableViewWillSelectRowAtIndexPath(table, ui::IndexPath::forRow(3, 2))) << "only diaries select";

    // Praise: the reply's number, not one more than shown.
    auto cell = std::dynamic_pointer_cast<LMRankShowPhotoInfo2Cell>(table.cellForRowAtIndexPath(ui::IndexPath::forRow(0, 2)));
    ASSERT_TRUE(cell && cell->pnumButton());
    EXPECT_EQ(cell->pnumButton()->currentTitle(), "(7)");
    script({{"route", "space/m/Controller/blog/praise.php"},
            {"body", R"({"code": "A00006", "msg": {"num": "8"}})"}, {"type", "json"}});
    tapOn(*cell->pnumButton());
    // The entry is marked as praised only once the reply has arrived, so the flag tells when the
    // new number can be read.
    ASSERT_TRUE(waitUntil([&] { return screen->personalArray()[0]->ispraised; }));
    driver->settle();
    EXPECT_EQ(screen->personalArray()[0]->dinamic_pnum, "8");
    EXPECT_EQ(arg(spaceRequests("blog/praise.php").back(), "bid"), "950001-d1");
    // The cell is fetched again because the table may hand out a different one after the update.
    cell = std::dynamic_pointer_cast<LMRankShowPhotoInfo2Cell>(table.cellForRowAtIndexPath(ui::IndexPath::forRow(0, 2)));
    EXPECT_EQ(cell->pnumButton()->currentTitle(), "(8)");
    // An upload praised already: the tip, nothing sent.
    screen->praiseButtonClick(2);
    driver->settle();
    EXPECT_TRUE(tipShows("已赞过"));
    EXPECT_TRUE(spaceRequests("photo/praise.php").empty());
    // Lets the first tip go away. Otherwise the wait below, which looks only for a tip's tag,
    // could end on the old one.
    driver->advance(2.1);
    // A refusal: the service's text.
    script({{"route", "space/m/Controller/photo/praise.php"},
            {"body", R"({"code": "A00009", "msg": "赞失败"})"}, {"type", "json"}});
    screen->praiseButtonClick(3);
    ASSERT_TRUE(waitUntil([&] { return driver->findByTag(LMBaseViewController::kTipTag) != nullptr; }));
    EXPECT_TRUE(tipShows("赞失败"));
    EXPECT_FALSE(screen->personalArray()[3]->ispraised);
}

// A praise and a page of dynamics are both held back, the screen switches to a visitor's space,
// and then both answers are released. Neither may touch what the screen holds by then.
TEST_F(FeedsTest, APraiseAnsweredAfterAVisitorSwitchChangesNothing) {
    launchToHome();
    logInMember();
    auto screen = openSpace(kAnchor);
    selectTab(*screen, 1);
    ASSERT_TRUE(waitUntil([&] { return screen->personalArray().size() == 5; }));
    // Keeps the entry itself, because the switch of space empties the list it came from.
    const auto praised = screen->personalArray()[3];
    script({{"route", "space/m/Controller/photo/praise.php"}, {"fault", "stall"}, {"count", 1}});
    screen->praiseButtonClick(3);
    // The request must have reached the service before the switch, or it would not be the stalled
    // one.
    ASSERT_TRUE(waitUntil([&] { return spaceRequests("photo/praise.php").size() == 1; }));
    // The dynamics of the old space are held back too.
    script({{"route", "space/m/Controller/space/dynamics.php"}, {"fault", "stall"}, {"count", 1}});
    screen->loadMoreTableFooterDidTriggerLoad(*screen->refreshFootView());
    ASSERT_TRUE(waitUntil([&] { return spaceRequests("space/dynamics.php").size() == 2; }));

    selectTab(*screen, 2);
    ASSERT_TRUE(waitUntil([&] { return screen->lastUserArray().size() == 30; }));
    // The same screen changes over to the space of the first visitor; no new screen is pushed.
    screen->photoInfo3CellbuttonSelect(0);
    ASSERT_TRUE(waitUntil([&] { return screen->photoUserItem()->space_nick == "秀星3"; }));
    selectTab(*screen, 1);
    // The third request belongs to the new space. The stall covered one request only, so this one
    // is answered at once.
    ASSERT_TRUE(waitUntil([&] { return spaceRequests("space/dynamics.php").size() == 3; }));
    driver->advance(1.1);
    webCommand("release");
    settle(0.5);
    driver->settle();
    // The visitor's space has no dynamics of its own, so any entry found here would come from the
    // late page.
    EXPECT_TRUE(screen->personalArray().empty()) << "the old space's page is dropped";
    EXPECT_FALSE(praised->ispraised) << "the old entry is no longer shown";
    EXPECT_EQ(praised->dinamic_pnum, "7");
}

}  // namespace
