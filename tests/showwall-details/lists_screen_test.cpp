// The message board and the followed users against the simulated service: pages and the
// footer, refreshes (also of an empty list), writing, replying and deleting by id, the
// no-space tip and the space a followed user opens.
#include "tests/showwall-details/ShowwallDetailsFixture.h"

#include "showwall/LMRankShowCommentText.h"
#include "showwall/LMRankShowFollowerCell.h"
#include "showwall/LMRankShowFollowerViewController.h"
#include "showwall/LMRankShowPhotoInfoViewController.h"
#include "showwall/LMRankShowReviewViewController.h"

namespace {

using namespace showwall_details_test;

class BoardTest : public DetailsTest {
protected:
    std::shared_ptr<LMRankShowReviewViewController> open(const std::string& owner) {
        auto board = std::make_shared<LMRankShowReviewViewController>();
        board->spaceId = owner;
        return push(board);
    }
    // Waits until a page answer has been handled (its refresh or load-more then ends).
    bool settled(LMRankShowReviewViewController& board) {
        return waitUntil([&] {
            driver->advance(1.1);
            return !board.reloading() && !board.reloading1();
        });
    }
    void send(LMRankShowReviewViewController& board, const std::string& text) {
        ASSERT_TRUE(typeInto(*board.inputBar().inputTextField(), text));
        driver->tap(*board.inputBar().sendButton());
    }
};

TEST_F(BoardTest, EmptyBoardTipAndEmptyRefreshAsksAPage) {
    launchAsMember();
    auto board = open(kMe);
    ASSERT_TRUE(waitUntil([&] { return driver->textInViewWithTag(LMBaseViewController::kTipTag) == "还没有人给主播留言"; }));
    EXPECT_TRUE(board->refreshFootView()->isHidden());
    board->reloadTableViewDataSource();
    ASSERT_TRUE(settled(*board));
    const auto pages = space("space/messages.php");
    ASSERT_EQ(pages.size(), 2u);
    EXPECT_EQ(arg(pages[1], "idx"), "0");
    EXPECT_EQ(arg(pages[1], "num"), "10");
    EXPECT_EQ(arg(pages[1], "uid"), kMe);
}

// A refresh started within the second after a page answer waits for its own answer: the
// end still pending from the earlier answer does not end it.
TEST_F(BoardTest, RefreshRightAfterAnAnswerWaitsForItsOwn) {
    launchAsMember();
    auto board = open(kOwner);
    ASSERT_TRUE(waitUntil([&] { return board->reviewArray().size() == 10; }));
    const auto first = board->reviewArray()[0];
    webCommand("script", {{"route", "space/m/Controller/space/messages.php"}, {"delay", 60}});
    board->reloadTableViewDataSource();
    driver->advance(1.1);
    EXPECT_TRUE(board->reloading());
    // Released only once the service holds the refresh: a release before it arrives ends nothing.
    ASSERT_TRUE(waitUntil([&] { return space("space/messages.php").size() == 2; }));
    webCommand("release");
    // The refreshed page replaces the rows.
    ASSERT_TRUE(waitUntil([&] {
        driver->advance(0.1);
        return !board->reviewArray().empty() && board->reviewArray()[0] != first;
    }));
    ASSERT_TRUE(settled(*board));
    EXPECT_EQ(space("space/messages.php").size(), 2u);
}

TEST_F(BoardTest, WriteReplyAndDeleteById) {
    launchAsMember();
    auto board = open(kOwner);
    ASSERT_TRUE(waitUntil([&] { return board->reviewArray().size() == 10; }));
    EXPECT_FALSE(board->refreshFootView()->isHidden());
    expectSnapshot("showwall_board", {"空间留言"});

    // hideInputView ends editing.
    board->newMessageAction();
    driver->advance(0.5);
    EXPECT_TRUE(board->inputBar().inputTextField()->isFirstResponder());
    board->hideInputView();
    driver->advance(0.5);
    EXPECT_FALSE(board->inputBar().inputTextField()->isFirstResponder());

    board->newMessageAction();
    send(*board, "留个言");
    ASSERT_TRUE(waitUntil([&] { return !board->reviewArray().empty() && board->reviewArray()[0]->message == "留个言"; }));
    ASSERT_EQ(space("space/leavemsg.php").size(), 1u);
    EXPECT_EQ(arg(space("space/leavemsg.php")[0], "sid"), kOwner);

    // A reply to someone else's message.
    int other = -1;
    for (size_t i = 0; i < board->reviewArray().size() && other < 0; ++i)
        if (LMRankShowAuthorId(*board->reviewArray()[i]) != 900002) other = static_cast<int>(i);
    ASSERT_GE(other, 0);
    board->inputBar().inputTextField()->setText("");  // the typed text stays after a send
    const std::string repliedId = board->reviewArray()[other]->message_id;
    board->rowTapped(other);
    driver->advance(0.5);
    ASSERT_TRUE(driver->tapActionSheetButton("回复"));
    send(*board, "回复你");
    ASSERT_TRUE(waitUntil([&] { return space("space/replymsg.php").size() == 1 && board->reviewArray()[0]->message == "回复你"; }));

    EXPECT_EQ(arg(space("space/replymsg.php")[0], "mid"), repliedId);
    EXPECT_TRUE(board->reviewArray()[0]->reply_uid == kMe);

    // A delete whose list was reloaded before its answer removes the message by its id.
    int own = -1;
    for (size_t i = 0; i < board->reviewArray().size() && own < 0; ++i)
        if (LMRankShowAuthorId(*board->reviewArray()[i]) == 900002) own = static_cast<int>(i);
    ASSERT_GE(own, 0);
    const std::string doomed = board->reviewArray()[own]->message_id;
    board->rowTapped(own);
    driver->advance(0.5);
    webCommand("script", {{"route", "space/m/Controller/space/delmsg.php"}, {"delay", 0.5}});
    ASSERT_TRUE(driver->tapActionSheetButton("删除"));
    board->reloadTableViewDataSource();
    ASSERT_TRUE(waitUntil([&] { return space("space/delmsg.php").size() == 1; }));
    ASSERT_TRUE(waitUntil([&] {
        for (const auto& message : board->reviewArray())
            if (message->message_id == doomed) return false;
        return true;
    }));
    EXPECT_EQ(arg(space("space/delmsg.php")[0], "mid"), doomed);
}

class FollowerTest : public DetailsTest {
protected:
    std::shared_ptr<LMRankShowFollowerViewController> open(const std::string& owner) {
        auto list = std::make_shared<LMRankShowFollowerViewController>();
        list->spaceId = owner;
        return push(list);
    }
    bool settled(LMRankShowFollowerViewController& list) {
        return waitUntil([&] {
            driver->advance(1.1);
            return !list.reloading() && !list.reloading1();
        });
    }
};

TEST_F(FollowerTest, PagesRefreshesAndSpaces) {
    launchAsMember();
    auto list = open(kOwner);
    ASSERT_TRUE(waitUntil([&] { return list->followerArray().size() == 20; }));
    EXPECT_FALSE(list->refreshFootView()->isHidden());
    list->reloadTableViewDataSource1();
    ASSERT_TRUE(waitUntil([&] { return list->followerArray().size() == 40; }));
    ASSERT_TRUE(settled(*list));
    // A refresh asks for as many as the list holds, from the start.
    list->reloadTableViewDataSource();
    ASSERT_TRUE(waitUntil([&] { return space("user/follows.php").size() == 3; }));
    ASSERT_TRUE(settled(*list));
    EXPECT_EQ(list->followerArray().size(), 40u);
    list->reloadTableViewDataSource1();
    ASSERT_TRUE(waitUntil([&] { return list->followerArray().size() == 45; }));
    ASSERT_TRUE(settled(*list));
    EXPECT_TRUE(list->refreshFootView()->isHidden());
    const auto pages = space("user/follows.php");
    ASSERT_EQ(pages.size(), 4u);
    EXPECT_EQ(arg(pages[1], "idx"), "20");
    EXPECT_EQ(arg(pages[2], "idx"), "0");
    EXPECT_EQ(arg(pages[2], "num"), "40");
    EXPECT_EQ(arg(pages[3], "idx"), "40");
    EXPECT_EQ(arg(pages[3], "num"), "20");

    list->reloadTableViewDataSource();
    ASSERT_TRUE(settled(*list));
    EXPECT_EQ(arg(space("user/follows.php").back(), "num"), "45");
    EXPECT_EQ(list->followerArray().size(), 45u);

    // A row without a room id shows an empty room line, also in a reused cell.
    auto cell = list->tableViewCellForRowAtIndexPath(*list->tableView(), ui::IndexPath::forRow(4, 0));
    EXPECT_EQ(std::dynamic_pointer_cast<LMRankShowFollowerCell>(cell)->roomLabel()->text(), "");
    expectSnapshot("showwall_followers", {"关注的人", "关注0"});

    // No space: a tip, and the list stays.
    list->rowTapped(3);
    EXPECT_EQ(driver->textInViewWithTag(LMBaseViewController::kTipTag), "个人空间未开通");
    EXPECT_EQ(top(), list.get());

    // A space opens on a copy: the list's item is unchanged after the visit.
    const auto visited = list->followerArray()[0];
    const std::string nick = visited->space_nick;
    list->rowTapped(0);
    driver->advance(1);
    auto* space = dynamic_cast<LMRankShowPhotoInfoViewController*>(top());
    ASSERT_NE(space, nullptr);
    EXPECT_EQ(space->photoUserItem()->space_uid, visited->space_uid);
    driver->advance(2);
    stack()->popViewControllerAnimated(false);
    driver->advance(1);
    EXPECT_EQ(list->followerArray()[0], visited);
    EXPECT_EQ(visited->space_nick, nick);
}

TEST_F(FollowerTest, LoadMoreRightAfterAnAnswerWaitsForItsOwn) {
    launchAsMember();
    auto list = open(kOwner);
    ASSERT_TRUE(waitUntil([&] { return list->followerArray().size() == 20; }));
    list->reloadTableViewDataSource1();
    ASSERT_TRUE(waitUntil([&] { return list->followerArray().size() == 40; }));
    // At once the next load-more, held back by the service.
    webCommand("script", {{"route", "space/m/Controller/user/follows.php"}, {"delay", 60}});
    list->reloadTableViewDataSource1();
    driver->advance(1.1);
    EXPECT_TRUE(list->reloading1()) << "the last page's end does not end the next load-more";
    ASSERT_TRUE(waitUntil([&] { return space("user/follows.php").size() == 3; })) << "the held load-more";
    webCommand("release");
}

TEST_F(FollowerTest, EmptyListRefreshAsksAPage) {
    launchAsMember();
    // The first page fails: its tip shows that the answer was handled.
    webCommand("script", {{"route", "space/m/Controller/user/follows.php"}, {"fault", "500"}});
    auto list = open("900002");
    ASSERT_TRUE(waitUntil([&] { return !driver->textInViewWithTag(LMBaseViewController::kTipTag).empty(); }));
    ASSERT_EQ(space("user/follows.php").size(), 1u);
    EXPECT_TRUE(list->followerArray().empty());
    list->reloadTableViewDataSource();
    ASSERT_TRUE(waitUntil([&] { return space("user/follows.php").size() == 2; }));
    EXPECT_EQ(arg(space("user/follows.php")[1], "num"), "20");
    ASSERT_TRUE(settled(*list));
}

}  // namespace
