// Photo and diary details against the simulated service (also opened through the space
// screen's photos tab and an upload's tile): comments paged in, writing,
// replying, deleting by id, praising, counts handed back through the feed entry, guests and
// one's own space refused, the delayed album request, and the diary's line breaks.
#include "tests/showwall-details/ShowwallDetailsFixture.h"

#include "platform/ui/TableView.h"
#include "showwall/LMRankShowCommentText.h"
#include "showwall/LMRankShowCommentsViewController.h"
#include "showwall/LMRankShowPhotoInfoViewController.h"
#include "showwall/LMRankShowScrollPhotoViewController.h"

namespace {

using namespace showwall_details_test;

// Runs the comment screen for photos and diaries against the simulated service and checks both
// what it shows and what it sends. A test logs in or stays a guest, opens the screen directly or
// through the space screen, acts by taps, and then polls until the answer has been taken in.
// Requests are read back from the service's log, which grows over the whole test. The feed entry
// is the shared state: the detail writes its counts into the object that the space's row is drawn
// from. Time is virtual, so delayed effects happen only when the clock is advanced.
class PhotoDetailTest : public DetailsTest {
protected:
    // The fields are filled in before the push, because showing the screen starts its requests
    // from them. Without an entry the screen has no feed row to write its counts to.
    std::shared_ptr<LMRankShowCommentsViewController> open(const std::string& album, const std::string& owner,
                                                           std::shared_ptr<LMPhtotDynamicsItem> entry = nullptr) {
        auto screen = std::make_shared<LMRankShowCommentsViewController>();
        screen->currentType = LMRankShowCommentsViewController::kPhoto;
        screen->photoAlbumID = album;
        screen->photoID = "p5-2";
        screen->photoPath = "";
        screen->messageTime = "1400000000";
        screen->spaceUserID = owner;
        screen->photoUserItem = std::make_shared<LMPhotoUserItem>(owner, "小雪", "", true);
        screen->dynamicsItem = std::move(entry);
        return push(screen);
    }
    // The number counts comment requests since the test began, not those of this screen, so a
    // second screen in the same test waits for 2. A request only shows that the question went out;
    // the overlay's going shows that the answer was handled.
    bool waitComments(LMRankShowCommentsViewController& screen, size_t pages) {
        return waitUntil([&] { return space("photo/comments.php").size() >= pages && !overlayShown(screen); });
    }
    // The input bar has to be open already, through the comment button or a reply. A failed
    // assertion here leaves only this helper, and the calling test goes on.
    void send(LMRankShowCommentsViewController& screen, const std::string& text) {
        ASSERT_TRUE(typeInto(*screen.inputBar().inputTextField(), text));
        driver->tap(*screen.inputBar().sendButton());
    }
};

TEST_F(PhotoDetailTest, CommentsPageInAndWritesFollowTheReplies) {
    launchAsMember();
    auto entry = std::make_shared<LMPhtotDynamicsItem>();
    // A stale count, so that the 23 expected below can only have come from the answer.
    entry->dinamic_cnum = "99";
    auto screen = open("723", kOwner, entry);
    ASSERT_TRUE(waitUntil([&] { return screen->commentsArray().size() == 10; }));
    EXPECT_EQ(screen->commentCount(), 23);
    EXPECT_EQ(entry->dinamic_cnum, "23");
    EXPECT_EQ(screen->commentsButton()->displayedTitle(), "(23)");
    EXPECT_FALSE(screen->bgInfoButton()->currentBackgroundImage()) << "no empty-thread prompt over comments";
    EXPECT_FALSE(screen->refreshFootView()->isHidden());
    EXPECT_EQ(arg(space("photo/comments.php").at(0), "num"), "10");

    screen->reloadTableViewDataSource1();
    ASSERT_TRUE(waitUntil([&] { return screen->commentsArray().size() == 20; }));
    // The index is the number of comments already held, not a page number: 10 for the second page.
    // The pages bring 10, 10 and 3.
    EXPECT_EQ(arg(space("photo/comments.php").back(), "idx"), "10");
    screen->reloadTableViewDataSource1();
    ASSERT_TRUE(waitUntil([&] { return screen->commentsArray().size() == 23; }));
    EXPECT_TRUE(screen->refreshFootView()->isHidden());
    // The footer goes as soon as all 23 are there, but the loading state lasts about a second
    // longer and blocks the check until the clock moves.
    EXPECT_TRUE(screen->reloading1());
    driver->advance(1.1);
    EXPECT_FALSE(screen->reloading1());

    // A new comment: the thread is fetched again and its count written into the entry.
    driver->tap(*screen->commentsButton());
    send(*screen, "第一");
    ASSERT_TRUE(waitUntil([&] { return screen->commentCount() == 24; }));
    EXPECT_EQ(entry->dinamic_cnum, "24");
    ASSERT_EQ(space("photo/leavecmt.php").size(), 1u);
    EXPECT_EQ(arg(space("photo/leavecmt.php")[0], "uid"), kMe);
    // Fetching again starts from the first page, so the 23 loaded rows shrink to 10, with the
    // newest comment on top.
    ASSERT_EQ(screen->commentsArray().size(), 10u);
    EXPECT_EQ(screen->commentsArray()[0]->message, "第一");

    // A reply to another writer's comment.
    size_t other = 0;
    // Row 0 is the member's own comment from just now, and an own row offers deletion instead of a
    // reply, so the first row by someone else is looked for.
    while (other < screen->commentsArray().size() && LMRankShowAuthorId(*screen->commentsArray()[other]) == 900002)
        ++other;
    ASSERT_LT(other, screen->commentsArray().size());
    screen->rowTapped(static_cast<int>(other));
    driver->advance(0.5);
    ASSERT_TRUE(driver->visibleActionSheet());
    // Copied now, because the thread is fetched again after the reply and this index then means
    // another comment.
    const std::string repliedId = screen->commentsArray()[other]->message_id;
    ASSERT_TRUE(driver->tapActionSheetButton("回复"));
    EXPECT_EQ(screen->inputBar().inputTextField()->placeholder(), "回复:" + screen->commentsArray()[other]->user_nick);
    send(*screen, "回你");
    ASSERT_TRUE(waitUntil([&] { return screen->commentCount() == 25; }));
    ASSERT_EQ(space("photo/replycmt.php").size(), 1u);
    EXPECT_EQ(arg(space("photo/replycmt.php")[0], "cid"), repliedId);

    // Deleting twice in a row, each by its own id: the count falls once per accepted delete.
    std::vector<std::string> deleted;
    for (int round = 0; round < 2; ++round) {
        int own = -1;
        // Searched anew in each round, since a delete moves the rows. The two own comments are the
        // reply and the first comment, and the count goes from 25 to 24 to 23.
        for (size_t i = 0; i < screen->commentsArray().size() && own < 0; ++i)
            if (LMRankShowAuthorId(*screen->commentsArray()[i]) == 900002) own = static_cast<int>(i);
        ASSERT_GE(own, 0);
        // Kept as a copy, for the comment leaves the array once the delete is accepted.
        deleted.push_back(screen->commentsArray()[own]->message_id);
        screen->rowTapped(own);
        driver->advance(0.5);
        // Read before the tap: the delete's answer can be taken in while the sheet closes.
        const int before = screen->commentCount();
        ASSERT_TRUE(driver->tapActionSheetButton("删除"));
        ASSERT_TRUE(waitUntil([&] { return screen->commentCount() == before - 1; }))
            << "count " << screen->commentCount() << ", " << before << " before the delete";
        EXPECT_EQ(entry->dinamic_cnum, std::to_string(before - 1));
        EXPECT_EQ(screen->commentsButton()->displayedTitle(), "(" + std::to_string(before - 1) + ")");
        for (const auto& comment : screen->commentsArray()) EXPECT_NE(comment->message_id, deleted.back());
    }
    ASSERT_EQ(space("photo/delcmt.php").size(), 2u);
    EXPECT_EQ(arg(space("photo/delcmt.php")[0], "cid"), deleted[0]);
    EXPECT_EQ(arg(space("photo/delcmt.php")[1], "cid"), deleted[1]);

    // Praise: the reply's total is shown and written.
    driver->tap(*screen->likeButton());
    ASSERT_TRUE(waitUntil([&] { return entry->ispraised; }));
    EXPECT_EQ(entry->dinamic_pnum, "1");
    EXPECT_EQ(screen->likeButton()->displayedTitle(), "(1)");
    driver->tap(*screen->commentsButton());
    driver->advance(0.5);
    EXPECT_EQ(screen->inputBar().inputView()->alpha(), 1);
    EXPECT_TRUE(screen->inputBar().sendButton()->currentBackgroundImage());
    // Scrolls by the photo's height, so that the picture shows the comments and not just the
    // photo.
    screen->tableView()->setContentOffset(ui::Point{0, screen->photoView()->frame().height()});
    driver->advance(0.1);
    expectSnapshot("showwall_photo_detail", {"照片详情", "发送"});
}

TEST_F(PhotoDetailTest, EmptyThreadPromptAndRefreshAsksAPage) {
    launchAsMember();
    auto screen = open("701", kOwner);
    ASSERT_TRUE(waitComments(*screen, 1));
    EXPECT_TRUE(screen->commentsArray().empty());
    EXPECT_TRUE(screen->bgInfoButton()->currentBackgroundImage()) << "the empty thread's prompt";
    EXPECT_TRUE(screen->refreshFootView()->isHidden());
    // Started within a second of the first answer and held back by the service, the refresh
    // is not ended by that answer's pending end.
    webCommand("script", {{"route", "space/m/Controller/photo/comments.php"}, {"delay", 60}});
    // This answer is held, so the state checked next can only be ended by the timer left from the
    // first answer; 1.1 seconds takes the clock past it.
    screen->reloadTableViewDataSource();
    driver->advance(1.1);
    EXPECT_TRUE(screen->reloading());
    // The held request must have reached the service before it is released, otherwise there would
    // be nothing to let go.
    ASSERT_TRUE(waitUntil([&] { return space("photo/comments.php").size() == 2; })) << "the held refresh";
    webCommand("release");
    ASSERT_TRUE(waitComments(*screen, 2));
    // Its answer handled, the refresh ends a second later.
    ASSERT_TRUE(waitUntil([&] {
        // Advanced inside the poll because the end is scheduled only once the answer is in, and
        // when that happens is not known beforehand.
        driver->advance(1.1);
        return !screen->reloading();
    }));
    // A refresh asks from the start of the thread, where loading more would ask from the number of
    // comments held.
    EXPECT_EQ(arg(space("photo/comments.php").back(), "idx"), "0");
    EXPECT_EQ(arg(space("photo/comments.php").back(), "num"), "10");
    // A failed refresh ends the refresh and shows the failure.
    webCommand("script", {{"route", "space/m/Controller/photo/comments.php"}, {"fault", "500"}});
    screen->reloadTableViewDataSource();
    // Set by the call itself, before any answer, so the wait below cannot pass on a refresh that
    // never began.
    EXPECT_TRUE(screen->reloading());
    ASSERT_TRUE(waitUntil([&] { return !screen->reloading(); }));
    EXPECT_FALSE(driver->textInViewWithTag(LMBaseViewController::kTipTag).empty());
}

TEST_F(PhotoDetailTest, OwnSpaceAndGuestsSendNothing) {
    launchAsMember();
    auto own = open("710", kMe);
    ASSERT_TRUE(waitComments(*own, 1));
    driver->tap(*own->commentsButton());
    EXPECT_EQ(driver->textInViewWithTag(LMBaseViewController::kTipTag), "自己不能给自己留言");
    // The input bar stays invisible: the refusal comes at the tap, before anything can be typed.
    EXPECT_EQ(own->inputBar().inputView()->alpha(), 0);
    EXPECT_TRUE(space("photo/leavecmt.php").empty());
}

TEST_F(PhotoDetailTest, GuestsGetTheLoginPrompt) {
    launch();
    auto guest = open("710", kOwner);
    // Reading needs no login; a guest's thread loads like a member's, and only writing and
    // praising are stopped.
    ASSERT_TRUE(waitComments(*guest, 1));
    driver->tap(*guest->commentsButton());
    ASSERT_TRUE(driver->visibleAlert());
    EXPECT_EQ(driver->visibleAlert()->tag(), LMViewUitily::kLoginAlertTag);
    // Closes the first alert, so that the one seen after the praise tap must have been raised by
    // that tap.
    driver->tapAlertButton(0);
    driver->tap(*guest->likeButton());
    EXPECT_TRUE(driver->visibleAlert());
    EXPECT_TRUE(space("photo/praise.php").empty());
    EXPECT_TRUE(space("photo/leavecmt.php").empty());
}

TEST_F(PhotoDetailTest, AlbumAskedAfterFiveSecondsUnlessLeftSooner) {
    launchAsMember();
    auto screen = open("a5", kOwner);
    ASSERT_TRUE(waitComments(*screen, 1));
    // Together with the half second of the push this makes 4.5 seconds, still short of five; the
    // next second goes past it.
    driver->advance(4.0);
    EXPECT_TRUE(space("photo/photosofalbum.php").empty());
    driver->advance(1.0);
    ASSERT_TRUE(waitUntil([&] { return screen->scorllArray().size() == 5; }));
    EXPECT_EQ(arg(space("photo/photosofalbum.php").at(0), "num"), "100");

    auto left = open("a12", kOwner);
    // Two requests, because the first screen's one is already in the log.
    ASSERT_TRUE(waitComments(*left, 2));
    driver->advance(2);
    stack()->popViewControllerAnimated(false);
    // Drops the test's own reference too, which would otherwise keep the popped screen alive. The
    // ten seconds then run well past the delay, and the only album request is still the first
    // screen's.
    left.reset();
    driver->advance(10);
    EXPECT_EQ(space("photo/photosofalbum.php").size(), 1u);
}

// The detail opened through the space screen's own buttons: a photo of the photos tab and a
// tile of an upload in the dynamics tab; what the detail's replies say comes back to the row.
class SpaceDetailTest : public DetailsTest {
protected:
    // Uses EXPECT because a fatal assertion cannot be used in a function that returns a value; a
    // failed wait is recorded and the screen is returned all the same.
    std::shared_ptr<LMRankShowPhotoInfoViewController> openSpace() {
        auto screen = std::make_shared<LMRankShowPhotoInfoViewController>();
        auto item = std::make_shared<LMPhotoUserItem>();
        item->space_uid = kOwner;
        screen->setPhotoUserItem(item);
        push(screen);
        EXPECT_TRUE(waitUntil([&] { return screen->photoArray().size() == 5 && !overlayShown(*screen); }));
        driver->advance(1.1);
        return screen;
    }
    // The shown row of the feed section, scrolled into view.
    template <class Cell>
    std::shared_ptr<Cell> feedRow(LMRankShowPhotoInfoViewController& space, int row) {
        // The table gives a cell only for a row on display, so the row is scrolled in and the
        // layout settled before asking. The result is null when the row has another cell type, and
        // callers check for that.
        ui::TableView& table = *space.tableView();
        table.scrollToRowAtIndexPath(ui::IndexPath::forRow(row, 2), ui::TableViewScrollPosition::Middle, false);
        driver->settle();
        return std::dynamic_pointer_cast<Cell>(table.cellForRowAtIndexPath(ui::IndexPath::forRow(row, 2)));
    }
    // The screen on top of the stack, once the push has settled.
    LMRankShowCommentsViewController* openedDetail() {
        driver->advance(0.5);
        // Null when another screen is on top. The plain pointer owns nothing and is good only as
        // long as the stack holds the screen.
        return dynamic_cast<LMRankShowCommentsViewController*>(stack()->topViewController());
    }
    void back() {
        stack()->popViewControllerAnimated(false);
        driver->advance(0.5);
    }
};

TEST_F(SpaceDetailTest, PhotoOfThePhotosTabOpensItsThread) {
    launchAsMember();
    auto wall = openSpace();
    auto row = feedRow<LMRankShowPhotoInfo1Cell>(*wall, 0);
    ASSERT_TRUE(row);
    ASSERT_TRUE(driver->tap(row->photoButton(1)));
    auto detail = openedDetail();
    ASSERT_TRUE(detail);
    EXPECT_EQ(detail->currentType, LMRankShowCommentsViewController::kPhoto);
    EXPECT_EQ(detail->photoID, "602");
    // A photo from this tab belongs to no feed entry, so there is none for the counts to go to.
    EXPECT_EQ(detail->dynamicsItem, nullptr);
    ASSERT_TRUE(waitUntil([&] { return !space("photo/comments.php").empty() && !overlayShown(*detail); }));
    const json asked = space("photo/comments.php").back();
    EXPECT_EQ(arg(asked, "aid"), "501") << "the space's one album";
    EXPECT_EQ(arg(asked, "idx"), "0");
    EXPECT_EQ(arg(asked, "num"), "10");
    EXPECT_TRUE(detail->commentsArray().empty());
    EXPECT_EQ(detail->commentCount(), 0);
    back();
    EXPECT_EQ(stack()->topViewController(), wall.get());
}

TEST_F(SpaceDetailTest, UploadTileDetailHandsItsCountsToTheDynamicsRow) {
    launchAsMember();
    auto wall = openSpace();
    // Switches to the dynamics tab, whose entries are then loaded into the personal array.
    ASSERT_TRUE(driver->tap(*wall->segmentedView()->viewWithTag(101)));
    ASSERT_TRUE(waitUntil([&] { return wall->personalArray().size() == 3 && !overlayShown(*wall); }));
    driver->advance(1.1);
    // A shared pointer to the very object in the list. The detail is checked below to hold the
    // same one, which is why its writes reach the row without being passed back.
    const auto entry = wall->personalArray()[1];
    ASSERT_EQ(entry->dinamic_id, "d2");

    auto row = feedRow<LMRankShowPhotoInfo2Cell>(*wall, 1);
    ASSERT_TRUE(row);
    ASSERT_GE(row->tiles().size(), 2u);
    ASSERT_TRUE(driver->tap(*row->tiles()[1]));
    auto detail = openedDetail();
    ASSERT_TRUE(detail);
    EXPECT_EQ(detail->dynamicsItem, entry);
    EXPECT_EQ(detail->photoID, "602");
    ASSERT_TRUE(waitUntil([&] { return space("photo/comments.php").size() == 1 && !overlayShown(*detail); }));
    // From the feed, the album argument carries the entry's id, where the photos tab sends the
    // album's own id, 501.
    EXPECT_EQ(arg(space("photo/comments.php")[0], "aid"), "d2");
    EXPECT_TRUE(detail->bgInfoButton()->currentBackgroundImage()) << "an empty thread";

    // A comment: the thread's count after it, in the detail and in the entry.
    driver->tap(*detail->commentsButton());
    ASSERT_TRUE(typeInto(*detail->inputBar().inputTextField(), "好看"));
    driver->tap(*detail->inputBar().sendButton());
    // Waits for the count, which comes with the thread fetched after the write, so the entry and
    // the array below are already up to date.
    ASSERT_TRUE(waitUntil([&] { return detail->commentCount() == 1; }));
    EXPECT_EQ(entry->dinamic_cnum, "1");
    ASSERT_EQ(detail->commentsArray().size(), 1u);
    EXPECT_EQ(detail->commentsArray()[0]->message, "好看");
    EXPECT_FALSE(detail->bgInfoButton()->currentBackgroundImage()) << "the prompt goes with the first comment";
    // Two praises by the same user: each shows the service's total and writes it into the
    // entry, and the service counts the user once.
    EXPECT_EQ(detail->likeCount(), 0);
    for (int praise : {1, 2}) {
        entry->dinamic_pnum.clear();  // until the answer writes it
        driver->tap(*detail->likeButton());
        ASSERT_TRUE(waitUntil([&] { return !entry->dinamic_pnum.empty(); })) << praise;
        EXPECT_EQ(entry->dinamic_pnum, "1") << praise;
        EXPECT_EQ(detail->likeCount(), 1) << praise;
        driver->advance(0.5);
        EXPECT_EQ(detail->likeButton()->displayedTitle(), "(1)") << praise;
    }
    EXPECT_EQ(arg(space("photo/praise.php").back(), "aid"), "d2");

    // Back in the space, the dynamics row shows the reply's counts.
    back();
    // The pop may have destroyed the screen, so the pointer is cleared before it is set again.
    detail = nullptr;
    // Fetched again after the return, since the cell held from before need not be the one now
    // showing the entry.
    row = feedRow<LMRankShowPhotoInfo2Cell>(*wall, 1);
    ASSERT_TRUE(row && row->cnumButton() && row->pnumButton());
    EXPECT_EQ(row->cnumButton()->currentTitle(), "(1)");
    EXPECT_EQ(row->pnumButton()->currentTitle(), "(1)");
    EXPECT_TRUE(wall->personalArray()[1]->ispraised);

    // Its comment button opens the same entry's first photo; the thread holds the comment.
    ASSERT_TRUE(driver->tap(*row->cnumButton()));
    detail = openedDetail();
    ASSERT_TRUE(detail);
    // The tile tapped earlier was the second photo, 602. The comment is found here as well because
    // the thread is asked for by the entry and not by the photo alone.
    EXPECT_EQ(detail->photoID, "601");
    ASSERT_TRUE(waitUntil([&] { return detail->commentsArray().size() == 1; }));
    EXPECT_EQ(entry->dinamic_cnum, "1");
}

class DiaryDetailTest : public DetailsTest {};

TEST_F(DiaryDetailTest, LineBreaksAndCountsFromTheEntry) {
    launchAsMember();
    // The same screen class serves diaries: the type selects the mode, and the album field carries
    // the diary's id.
    auto screen = std::make_shared<LMRankShowCommentsViewController>();
    screen->currentType = LMRankShowCommentsViewController::kDiary;
    screen->photoAlbumID = "d9";
    screen->spaceUserID = kOwner;
    push(screen);
    // The text view may not exist before the answer, so its presence is tested before its text.
    ASSERT_TRUE(waitUntil([&] { return screen->contentTextView() && !screen->contentTextView()->text().empty(); }));
    // Four lines with exactly one newline between them: no break is lost, doubled or left as
    // markup.
    EXPECT_EQ(screen->contentTextView()->text(), "第一行\n第二行\n第三行\n第四行");
    EXPECT_EQ(screen->likeCount(), 2);
    EXPECT_EQ(screen->likeButton()->displayedTitle(), "(2)");
    ASSERT_EQ(space("blog/detail.php").size(), 1u);
    // The user sent is the visiting member, not the owner of the space.
    EXPECT_EQ(arg(space("blog/detail.php")[0], "uid"), kMe);
    expectSnapshot("showwall_diary_detail", {"日志详情"});
}

TEST_F(DiaryDetailTest, RefusedEntryClosesTheOverlayWithItsText) {
    launchAsMember();
    // Scripted before the push, which sends the request. The refusal arrives as GB18030 bytes, so
    // the tip matches only if the reply was decoded by its declared charset.
    webCommand("script", {{"route", "space/m/Controller/blog/detail.php"},
                          {"body", R"({"code":"A00004","msg":"日志不存在"})"}, {"charset", "gb18030"}, {"type", "json"}});
    auto screen = std::make_shared<LMRankShowCommentsViewController>();
    screen->currentType = LMRankShowCommentsViewController::kDiary;
    screen->photoAlbumID = "d9";
    screen->spaceUserID = kOwner;
    push(screen);
    ASSERT_TRUE(waitUntil([&] { return driver->textInViewWithTag(LMBaseViewController::kTipTag) == "日志不存在"; }));
    // A refusal must also take the loading overlay away, or it would keep covering the screen.
    EXPECT_FALSE(overlayShown(*screen));
}

}  // namespace
