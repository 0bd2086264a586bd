// My home in the launched application against the simulated service: the recent and saved
// segments, the anchors' online answer, folding, the long press's edit mode and the four
// removals (a saved room stays when the removal could not be sent).
#include "HallServiceTest.h"

#include "LumoraModel/model/LMCurrentUserItem.h"
#include "LumoraModel/services/LMWebClientManager.h"
#include "hall/LMHomeGridCells.h"
#include "hall/LMUserHomeViewController.h"

namespace {

using namespace hall_test;

// Room 0 stands for an anchor who is not live. The recent anchors are made this way, so any other
// room seen later must have come from the service's answer.
std::shared_ptr<LMHotUserItem> anchor(int64_t id, const std::string& name, int64_t room, int mic) {
    auto made = std::make_shared<LMHotUserItem>();
    made->ID = id;
    made->name = name;
    made->hallid = room;
    made->curmic = mic;
    return made;
}

// Fills the user's recent and saved lists first and only then creates the screen, so the screen
// finds them when it loads. In the table, section 2 holds the rooms and section 3 the anchors,
// three to a row.
class MyHomeTest : public HallServiceTest {
protected:
    void SetUp() override {
        HallServiceTest::SetUp();
        // A fatal failure in the base's SetUp ends only that function. Without this check, and the
        // one after the launch, the set-up would carry on with no running application.
        if (HasFatalFailure()) return;
        launchToHome();
        if (HasFatalFailure()) return;
        user = LMWebClientManager::defaultWebClient().currentUserItem();
        ASSERT_TRUE(user);
        // As room logins leave them: the newest first.
        user->addRecentRoom(10003, "Music Lounge");
        user->addRecentRoom(10001, "欢乐大厅");
        // Each call puts its anchor in front, so the last one added, "阿杰", comes first: the screen
        // shows "阿杰", "Luna", "小雪".
        for (auto a : {anchor(800001, "小雪", 0, 0), anchor(800003, "Luna", 0, 0), anchor(800002, "阿杰", 0, 0)})
            user->addRecentAnchors(*a);
        user->addStoreRoom(10004, "知音小屋");
        user->addStoreRoom(10001, "欢乐大厅");
        user->addStoreAnchors(anchor(800004, "小雨", 10004, 1));
        user->addStoreAnchors(anchor(800007, "晨晨", 10004, 2));
        screen = std::make_shared<LMUserHomeViewController>();
        push(screen);
    }
    ui::TableView& table() { return *screen->tableView(); }
    // Scrolls the row into view before asking for its cell, because a table keeps cells only for
    // rows on show. The result can be null, which slotView() and badgesShown() allow for.
    std::shared_ptr<ui::TableViewCell> gridRow(int section, int row) {
        table().scrollToRowAtIndexPath(ui::IndexPath::forRow(row, section), ui::TableViewScrollPosition::Middle, false);
        driver->settle();
        return table().cellForRowAtIndexPath(ui::IndexPath::forRow(row, section));
    }
    // Turns a position in the list into a row and a slot. Index 1 is row 0 with tag + 1; index 4
    // would be row 1, again with tag + 1. The tags repeat from row to row, so the search starts
    // from the row's own cell.
    ui::View* slotView(int section, int index, int tag) {
        auto cell = gridRow(section, index / 3);
        return cell ? cell->viewWithTag(tag + index % 3) : nullptr;
    }
    // The fold button of a section (tagged with the section).
    ui::Button* foldButton(int section) {
        // Other buttons in the window may carry the same small tag, so only those inside the table
        // are considered.
        for (ui::Button* button : driver->findAll<ui::Button>())
            if (button->tag() == section && button->isDescendantOf(&table())) return button;
        return nullptr;
    }
    std::vector<std::string> names(const std::vector<std::shared_ptr<LMHotUserItem>>& anchors) {
        std::vector<std::string> out;
        for (const auto& a : anchors) out.push_back(a->name.value_or(""));
        return out;
    }
    std::vector<int64_t> ids(const std::vector<std::shared_ptr<LMRoomItem>>& rooms) {
        std::vector<int64_t> out;
        for (const auto& r : rooms) out.push_back(r->ID());
        return out;
    }
    // Reads the user's stored list, not the screen's. Each entry is an object with the room's id
    // as its key, so the key is converted to a number for comparison.
    std::vector<int64_t> savedRoomIds() {
        std::vector<int64_t> out;
        for (const auto& entry : user->saveRoomList())
            for (auto it = entry.begin(); it != entry.end(); ++it) out.push_back(std::stoll(it.key()));
        return out;
    }
    bool badgesShown(int section) {
        auto cell = gridRow(section, 0);
        return cell && ui::TestDriver::isVisible(*cell->viewWithTag(LMAnchorsHomeViewCell::kDeleteTag));
    }
    std::shared_ptr<LMCurrentUserItem> user;
    std::shared_ptr<LMUserHomeViewController> screen;
};

TEST_F(MyHomeTest, RecentSegmentOnlineAnswerFoldAndEditMode) {
    EXPECT_EQ(ids(screen->recentRoomList()), (std::vector<int64_t>{10001, 10003}));
    EXPECT_EQ(names(screen->recetAnchorsList()), (std::vector<std::string>{"阿杰", "Luna", "小雪"}));
    // The online state of the recent anchors is asked once the view has loaded.
    ASSERT_TRUE(waitUntil([&] { return !webRequests("anchor", "fcgi_bin/check_anchor_state.fcgi").empty(); }));
    const json asked = webRequests("anchor", "fcgi_bin/check_anchor_state.fcgi")[0];
    // The ids go out in the order shown: "阿杰", "Luna", "小雪".
    EXPECT_EQ(arg(asked, "id_list"), "[800002,800003,800001]");
    // The set-up gave this anchor room 0, so another value can only come from the answer.
    ASSERT_TRUE(waitUntil([&] { return screen->recetAnchorsList()[0]->hallid != 0; }));
    driver->settle();
    EXPECT_EQ(screen->recetAnchorsList()[0]->hallid, 10002);
    EXPECT_EQ(screen->recetAnchorsList()[1]->hallid, 0) << "Luna is not live";
    auto* online = dynamic_cast<ui::ImageView*>(slotView(3, 0, LMAnchorsHomeViewCell::kOnlineTag));
    auto* offline = dynamic_cast<ui::ImageView*>(slotView(3, 1, LMAnchorsHomeViewCell::kOnlineTag));
    ASSERT_TRUE(online && offline);
    EXPECT_EQ(online->image(), ui::Image::named("user_online.png"));
    EXPECT_EQ(offline->image(), ui::Image::named("user_unonline.png"));

    // Rooms start folded.
    EXPECT_EQ(table().numberOfRowsInSection(2), 0);
    // The three recent anchors just fill one row. A folded section stays in the table but has no
    // rows, as the rooms above.
    EXPECT_EQ(table().numberOfRowsInSection(3), 1);
    ASSERT_TRUE(foldButton(2));
    driver->tap(*foldButton(2));
    driver->settle();
    EXPECT_TRUE(screen->showRoomList());
    EXPECT_EQ(table().numberOfRowsInSection(2), 1);
    snapshotWithTexts("hall-my-home-recent", {"我的主页", "最近访问", "我的收藏", "欢乐大厅", "阿杰"});

    // A held press shows the delete badges of every row shown.
    EXPECT_FALSE(badgesShown(2));
    ui::View* slot = slotView(2, 0, LMRoomHomeViewCell::kSlotTag);
    ASSERT_TRUE(slot);
    driver->longPress(*slot, 1.1);
    driver->settle();
    EXPECT_TRUE(badgesShown(2));
    // The press was on a room, yet the anchors' badges show too: edit mode belongs to the screen
    // and not to one section.
    EXPECT_TRUE(badgesShown(3));
    snapshotWithTexts("hall-my-home-edit", {"欢乐大厅", "Music Lounge"});

    // Removing a recent room and a recent anchor rewrites the device's lists.
    ui::View* badge = slotView(2, 0, LMRoomHomeViewCell::kDeleteTag);
    ASSERT_TRUE(badge);
    driver->tap(*badge);
    driver->settle();
    // Both the screen's list and the user's own are checked, since a removal has to change the two
    // together.
    EXPECT_EQ(ids(screen->recentRoomList()), std::vector<int64_t>{10003});
    ASSERT_EQ(user->recentEnterRoomList().size(), 1u);
    EXPECT_TRUE(user->recentEnterRoomList()[0].contains("10003"));
    // Position 1 is "Luna", 800003, so "阿杰" and "小雪" remain on either side of the gap.
    badge = slotView(3, 1, LMAnchorsHomeViewCell::kDeleteTag);
    ASSERT_TRUE(badge && ui::TestDriver::isVisible(*badge)) << "the badges stay while the table is not dragged";
    driver->tap(*badge);
    driver->settle();
    EXPECT_EQ(names(screen->recetAnchorsList()), (std::vector<std::string>{"阿杰", "小雪"}));
    EXPECT_EQ(user->recentEnterAnchorsList().size(), 2u);
    EXPECT_FALSE(user->recentRoomItemWithAnchorsID(800003));
}

TEST_F(MyHomeTest, SavedSegmentRemovals) {
    ui::View* saved = driver->findByTitle("我的收藏");
    ASSERT_TRUE(saved);
    driver->tap(driver->centerInWindow(*saved));
    driver->advance(0.5);
    ASSERT_EQ(screen->currentSegmentIndex(), 1);
    EXPECT_FALSE(screen->showRoomList()) << "a segment change folds the rooms";
    EXPECT_EQ(ids(screen->saveRoomList()), (std::vector<int64_t>{10001, 10004}));
    EXPECT_EQ(names(screen->saveAnchorsList()), (std::vector<std::string>{"晨晨", "小雨"}));
    // The first request was for the recent anchors, when the screen loaded; changing the segment
    // sends a second one for the saved anchors.
    ASSERT_TRUE(waitUntil([&] { return webRequests("anchor", "fcgi_bin/check_anchor_state.fcgi").size() == 2; }));
    settle(0.5);  // its answer reloads the table
    ASSERT_TRUE(foldButton(2));
    EXPECT_TRUE(driver->tap(*foldButton(2)));
    driver->settle();
    snapshotWithTexts("hall-my-home-saved", {"我的收藏", "欢乐大厅", "知音小屋", "小雨"});

    ui::View* slot = slotView(3, 0, LMAnchorsHomeViewCell::kSlotTag);
    ASSERT_TRUE(slot);
    driver->longPress(*slot, 1.1);
    driver->settle();

    // A saved anchor leaves when the service confirms.
    driver->tap(*slotView(3, 0, LMAnchorsHomeViewCell::kDeleteTag));
    // Waits instead of checking at once, because the anchor stays in the list until the answer has
    // come.
    ASSERT_TRUE(waitUntil([&] { return screen->saveAnchorsList().size() == 1; }));
    EXPECT_EQ(names(screen->saveAnchorsList()), std::vector<std::string>{"小雨"});
    // Takes the newest bookmark request, so that any sent earlier do not matter. Position 0 was
    // "晨晨", hence the id 800007 below.
    const json removal = webRequests("anchor", "fcgi_bin/op_anchor_bookmarker.fcgi").back();
    EXPECT_EQ(arg(removal, "optype"), "del");
    EXPECT_EQ(arg(removal, "aid"), "800007");

    // Offline a saved room removal is not sent: it stays, with the no-network tip.
    foundation::Reachability::shared().setOverride(foundation::NetworkStatus::NotReachable);
    // Position 1 is the room 10004, "知音小屋".
    ui::View* badge = slotView(2, 1, LMRoomHomeViewCell::kDeleteTag);
    ASSERT_TRUE(badge && ui::TestDriver::isVisible(*badge));
    driver->tap(*badge);
    driver->settle();
    EXPECT_EQ(ids(screen->saveRoomList()), (std::vector<int64_t>{10001, 10004}));
    // The stored list must be untouched as well; otherwise the room would be gone the next time
    // the lists are read.
    EXPECT_EQ(savedRoomIds(), (std::vector<int64_t>{10001, 10004}));
    EXPECT_EQ(driver->textInViewWithTag(LMBaseViewController::kImageTipTag), "无法连接网络，请配置您的网络重新尝试！");
    // Time for the tip to go before the next attempt.
    driver->advance(2.5);

    // Sent: the room leaves both lists, by its id.
    foundation::Reachability::shared().setOverride(foundation::NetworkStatus::ReachableViaWiFi);
    // The badge is tapped again without a new long press: the attempt that failed did not end edit
    // mode.
    driver->tap(*slotView(2, 1, LMRoomHomeViewCell::kDeleteTag));
    driver->settle();
    // Checked right after the tap settles, without waiting for a confirmation as for the anchor
    // above.
    EXPECT_EQ(ids(screen->saveRoomList()), std::vector<int64_t>{10001});
    EXPECT_EQ(savedRoomIds(), std::vector<int64_t>{10001});
}

}  // namespace
