// The room screen's user list (tab 102) with its search and user card, and the private
// chats (tab 101) with the unread badge and the conversation, in the launched application
// on the virtual clock. The room's users and messages are put into the model here.
#include "tests/room-screen/RoomScreenTestSupport.h"

#include "LumoraModel/model/LMMessageItem.h"
#include "LumoraModel/services/LMOMGWebClientManager.h"
#include "widgets/LMImageView.h"
#include "widgets/UIBadgeView.h"
#include "platform/ui/Button.h"
#include "platform/ui/ImageView.h"
#include "platform/ui/Label.h"
#include "platform/ui/SearchBar.h"
#include "room/LMChatListCell.h"
#include "room/LMPrivateChatCell.h"
#include "room/LMReportUserViewController.h"
#include "room/LMSearchListCell.h"
#include "room/LMUserListCell.h"
#include "tests/app-widgets/WidgetTestSupport.h"

#include <chrono>
#include <ctime>

namespace {

using namespace room_test;
using S = LMNewMediaViewController;
using Date = std::chrono::system_clock::time_point;

constexpr int64_t kMe = 10086;
constexpr int64_t kAlice = 30001, kBob = 30002, kCarl = 30003, kDora = 40004;

class RoomUsers : public RoomScreenTest {
protected:
    void SetUp() override {
        RoomScreenTest::SetUp();
        LMOMGWebClientManager::defaultWebClient().setIsGuest(false);
    }
    void TearDown() override {
        LMOMGWebClientManager::defaultWebClient().setIsGuest(false);
        if (LMOMGWebClientManager::defaultWebClient().delegate() == screen)
            LMOMGWebClientManager::defaultWebClient().setDelegate(nullptr);
        RoomScreenTest::TearDown();
    }

    std::shared_ptr<LMUserItem> addUser(int64_t id, const std::string& name, int power = 0) {
        auto user = std::make_shared<LMUserItem>();
        user->setID(id);
        user->setName(name);
        user->setPower(power);
        room->addUserItem(user);
        return user;
    }
    // The room with four listeners (Bob a manager, Carl in the queue) and the screen open.
    void openWithUsers() {
        ASSERT_TRUE(openRoom(4));
        alice = addUser(kAlice, "Alice");
        bob = addUser(kBob, "bob", 2);
        carl = addUser(kCarl, "Carl");
        dora = addUser(kDora, "Dora");
        room->setMicOrderList({carl});
    }
    void showTab(int tag) {
        screen->updatLeftButtonImageWithTag(tag);
        screen->creatLeftButtonView(tag);
        driver->advance(0.6);
    }
    ui::Button* button(int tag) const { return dynamic_cast<ui::Button*>(screen->userListView()->viewWithTag(tag)); }
    std::vector<std::string> userRows(ui::TableView& table) {
        std::vector<std::string> names;
        const int rows = table.numberOfRowsInSection(0);
        for (int row = 0; row < rows; ++row) {
            auto user = screen->currentUserItem(ui::IndexPath::forRow(row, 0));
            names.push_back(user ? user->name().value_or("") : "<none>");
        }
        return names;
    }
    std::shared_ptr<LMMessageItem> whisper(int64_t from, int64_t to, const std::string& text, Date when = Date()) {
        auto message = std::make_shared<LMMessageItem>();
        message->setFromID(from);
        message->setToID(to);
        message->setIsMine(from == kMe);
        message->setChatType(2);
        message->setIsPublic(false);
        message->setContent(text);
        if (when != Date()) message->setCreateDate(when);
        if (from == kMe) message->setIsRead(true);  // one's own lines are made read
        return message;
    }
    // A private line filed by the room manager: stored, then the screen told.
    void receive(const std::shared_ptr<LMMessageItem>& message) {
        room->addPrivateMessageItem(message);
        foundation::RunLoop::main().runUntilIdle();
        screen->OnPrivateChatNotify(message);
        driver->advance(0.1);
    }
    std::string partnerRowName(ui::TableView& list, int row) {
        auto cell = screen->tableViewCellForRowAtIndexPath(list, ui::IndexPath::forRow(row, 0));
        auto* partner = dynamic_cast<LMChatListCell*>(cell.get());
        return partner ? partner->nameLabel()->text() : "<no cell>";
    }
    bool badgeShown() const { return !screen->chatMegTagImageView()->isHidden(); }
    std::string tipText() {
        return driver->findByTag(LMBaseViewController::kTipTag) ? driver->textInViewWithTag(LMBaseViewController::kTipTag)
                                                                 : std::string();
    }
    bool cardOpen() const { return screen->userInfoView() && screen->userInfoView()->superview(); }
    // The first user's card from the list of everybody.
    void openFirstUsersCard() {
        openWithUsers();
        showTab(S::kUserListTab);
        driver->tap(*button(S::kManagerButtonTag));
        driver->advance(0.1);
        screen->tableViewDidSelectRowAtIndexPath(*screen->userListTableView(), ui::IndexPath::forRow(0, 0));
        driver->advance(0.5);
        ASSERT_TRUE(cardOpen());
    }
    // That card's message button.
    void openConversationWithFirstUser() {
        openFirstUsersCard();
        if (::testing::Test::HasFatalFailure()) return;
        driver->tap(*screen->showMessageButton());
        driver->advance(0.6);
    }
    // Sixteen whispers with Bob, then one's own to him sent from the public tab with the bar
    // up: his conversation opens with the bar up and more lines than its pane holds.
    ui::TableView& openBobsConversationWithTheBarUp() {
        openWithUsers();
        for (int i = 0; i < 16; ++i)
            receive(i % 2 ? whisper(kMe, kBob, "me " + std::to_string(i)) : whisper(kBob, kMe, "bob " + std::to_string(i)));
        EXPECT_EQ(screen->currentLeftButtonTag(), S::kPublicTab);
        screen->showInputView();
        driver->advance(0.8);
        EXPECT_TRUE(screen->isShowInputView());
        screen->addRecentOBJ(kBob);
        receive(whisper(kMe, kBob, "the newest"));
        driver->advance(1);
        EXPECT_TRUE(screen->isChatView());
        EXPECT_TRUE(screen->isShowInputView());
        ui::TableView& chat = *screen->chatTableView();
        EXPECT_GT(chat.contentSize().height, screen->chatView()->bounds().height()) << "the lines fill the pane";
        return chat;
    }
    // The bottom of the newest line and of the table, on the screen.
    std::pair<double, double> newestLineAndTableBottoms(ui::TableView& chat) {
        const int rows = chat.numberOfRowsInSection(0);
        const ui::Rect newest = chat.convertRect(chat.rectForRowAtIndexPath(ui::IndexPath::forRow(rows - 1, 0)), nullptr);
        return {newest.maxY(), chat.convertRect(chat.bounds(), nullptr).maxY()};
    }
    bool cardButtonsShown() const {
        return !screen->registerButton()->isHidden() && !screen->showMessageButton()->isHidden() &&
               !screen->reportButton()->isHidden();
    }

    std::shared_ptr<LMUserItem> alice, bob, carl, dora;
};

TEST_F(RoomUsers, ListButtonsShowTheirListsAndSizes) {
    openWithUsers();
    showTab(S::kUserListTab);
    EXPECT_EQ(button(S::kMicOrderButtonTag)->titleForState(ui::kControlStateNormal), "麦序(1)");
    EXPECT_EQ(button(S::kManagerButtonTag)->titleForState(ui::kControlStateNormal), "管理(1)");
    const std::string everybody = "全部(" + std::to_string(room->userList().size()) + ")";
    EXPECT_EQ(button(S::kEverybodyButtonTag)->titleForState(ui::kControlStateNormal), everybody);
    auto& table = *screen->userListTableView();
    struct Case {
        int tag;
        std::vector<std::string> rows;
    };
    const Case cases[] = {
        {S::kManagerButtonTag, {"bob"}},
        {S::kMicOrderButtonTag, {"Carl"}},
    };
    for (const Case& c : cases) {
        driver->tap(*button(c.tag));
        driver->advance(0.1);
        EXPECT_EQ(userRows(table), c.rows) << c.tag;
        EXPECT_TRUE(button(c.tag)->isSelected());
        EXPECT_EQ(button(c.tag)->titleColorForState(ui::kControlStateNormal), ui::Color::whiteColor());
    }
    driver->tap(*button(S::kEverybodyButtonTag));
    driver->advance(0.1);
    EXPECT_EQ(table.numberOfRowsInSection(0), static_cast<int>(room->userList().size()));
    EXPECT_FALSE(button(S::kMicOrderButtonTag)->isSelected());
    EXPECT_EQ(table.rectForRowAtIndexPath(ui::IndexPath::forRow(0, 0)).height(), 40);

    // A user leaving: the counts and rows follow the room manager's refresh.
    const int before = table.numberOfRowsInSection(0);
    room->removeUserItem(dora);
    screen->OnUserListRefresh();
    screen->OnUserLeave(kDora);
    driver->advance(0.1);
    EXPECT_EQ(table.numberOfRowsInSection(0), before - 1);
    EXPECT_EQ(button(S::kEverybodyButtonTag)->titleForState(ui::kControlStateNormal), "全部(" + std::to_string(before - 1) + ")");
    widget_test::expectSnapshotWithContent(*driver, "room_users_list");
}

TEST_F(RoomUsers, RowsComeFromTheSnapshotOfTheLastReload) {
    openWithUsers();
    showTab(S::kUserListTab);
    driver->tap(*button(S::kEverybodyButtonTag));
    driver->advance(0.1);
    auto& table = *screen->userListTableView();
    const int rows = table.numberOfRowsInSection(0);
    ASSERT_GT(rows, 2);
    const auto last = screen->currentUserItem(ui::IndexPath::forRow(rows - 1, 0));
    ASSERT_TRUE(last);
    // The room loses users without telling the screen: the rows still name the same users.
    for (const auto& gone : room->userList()) room->removeUserItem(gone);
    EXPECT_EQ(screen->currentUserItem(ui::IndexPath::forRow(rows - 1, 0)), last);
    auto cell = screen->tableViewCellForRowAtIndexPath(table, ui::IndexPath::forRow(rows - 1, 0));
    auto* row = dynamic_cast<LMUserListCell*>(cell.get());
    ASSERT_TRUE(row);
    EXPECT_EQ(row->nameLabel()->text(), last->name().value_or(""));
    EXPECT_FALSE(screen->currentUserItem(ui::IndexPath::forRow(rows, 0)));
    // A row past the snapshot draws empty.
    cell = screen->tableViewCellForRowAtIndexPath(table, ui::IndexPath::forRow(rows + 3, 0));
    ASSERT_TRUE(dynamic_cast<LMUserListCell*>(cell.get()));
    EXPECT_EQ(dynamic_cast<LMUserListCell*>(cell.get())->nameLabel()->text(), "");
}

TEST_F(RoomUsers, NoRowsBeforeTheScreenAppearedOrWithNoButtonSelected) {
    launchPastSplash();
    enterRoom(4);
    addUser(kAlice, "Alice");
    auto screenBefore = std::make_shared<LMNewMediaViewController>();
    screenBefore->view();
    screenBefore->creatLeftButtonView(S::kUserListTab);
    ASSERT_TRUE(screenBefore->userListTableView());
    EXPECT_EQ(screenBefore->tableViewNumberOfRowsInSection(*screenBefore->userListTableView(), 0), 0);

    screen = openScreen();
    ASSERT_TRUE(screen);
    showTab(S::kUserListTab);
    for (int tag = S::kMicOrderButtonTag; tag <= S::kEverybodyButtonTag; ++tag) button(tag)->setSelected(false);
    screen->userListTableView()->reloadData();
    EXPECT_EQ(screen->userListTableView()->numberOfRowsInSection(0), 0);
}

TEST_F(RoomUsers, SearchFindsPartsOfNamesAndIdsAndTellsAMiss) {
    openWithUsers();
    showTab(S::kUserListTab);
    driver->tap(*screen->userListView()->viewWithTag(S::kSearchButtonTag));
    driver->advance(0.5);
    ASSERT_TRUE(screen->isSearchState());
    ui::TableView& results = screen->searchDC()->searchResultsTableView();
    EXPECT_EQ(results.tag(), S::kUserListTableTag);
    struct Case {
        const char* text;
        std::vector<std::string> names;
    };
    const Case cases[] = {
        {"ALI", {"Alice"}},
        {"0004", {"Dora"}},
        {"3000", {"Alice", "Carl", "bob"}},
    };
    for (const Case& c : cases) {
        screen->searchBar()->setText(c.text);
        driver->advance(0.1);
        auto names = userRows(results);
        std::sort(names.begin(), names.end());
        EXPECT_EQ(names, c.names) << c.text;
        auto cell = screen->tableViewCellForRowAtIndexPath(results, ui::IndexPath::forRow(0, 0));
        EXPECT_TRUE(dynamic_cast<LMSearchListCell*>(cell.get())) << c.text;
    }
    // A search with an emptied text leaves the last result.
    screen->searchBar()->setText("");
    EXPECT_TRUE(screen->searchDisplayControllerShouldReloadTableForSearchString(*screen->searchDC(), ""));
    driver->advance(0.1);
    std::vector<std::string> kept;
    for (const auto& user : screen->searchList()) kept.push_back(user->name().value_or(""));
    std::sort(kept.begin(), kept.end());
    EXPECT_EQ(kept, (std::vector<std::string>{"Alice", "Carl", "bob"}));
    screen->searchBar()->setText("zzz");
    driver->advance(0.1);
    EXPECT_EQ(results.numberOfRowsInSection(0), 0);
    EXPECT_TRUE(driver->findByText("对不起,没有符合您的搜索结果"));
    EXPECT_FALSE(driver->findByText(ui::SearchDisplayController::kNoResultsText));
    widget_test::expectSnapshotWithContent(*driver, "room_users_search_miss", 4);
}

TEST_F(RoomUsers, ChoosingAResultEndsTheSearchAndOpensTheCard) {
    openWithUsers();
    showTab(S::kUserListTab);
    driver->tap(*screen->userListView()->viewWithTag(S::kSearchButtonTag));
    driver->advance(0.5);
    screen->searchBar()->setText("carl");
    driver->advance(0.1);
    ui::TableView& results = screen->searchDC()->searchResultsTableView();
    ASSERT_EQ(results.numberOfRowsInSection(0), 1);
    screen->tableViewDidSelectRowAtIndexPath(results, ui::IndexPath::forRow(0, 0));
    driver->advance(0.5);
    EXPECT_FALSE(screen->isSearchState());
    EXPECT_FALSE(screen->searchDC()->isActive());
    ASSERT_TRUE(cardOpen());
    EXPECT_EQ(screen->userItem(), carl);
    EXPECT_EQ(screen->nameLabel()->text(), "Carl");
    EXPECT_EQ(screen->idLabel()->text(), "ID30003");
    EXPECT_TRUE(cardButtonsShown());
    EXPECT_EQ(LMOMGWebClientManager::defaultWebClient().delegate(), screen);
}

TEST_F(RoomUsers, CardShowsTheDetailsOfItsOwnUserOnly) {
    openWithUsers();
    showTab(S::kUserListTab);
    driver->tap(*button(S::kEverybodyButtonTag));
    driver->advance(0.1);
    alice->setVipLevel(5);
    alice->setPower(3);
    alice->setHasCamera(true);
    alice->setSexType(1);
    const auto shown = room->userList();
    const int aliceRow = static_cast<int>(std::find(shown.begin(), shown.end(), alice) - shown.begin());
    screen->tableViewDidSelectRowAtIndexPath(*screen->userListTableView(), ui::IndexPath::forRow(aliceRow, 0));
    driver->advance(0.5);
    ASSERT_TRUE(cardOpen());
    EXPECT_TRUE(screen->isUserInfo());
    // Level, power and camera icons follow the sex icon 25 apart.
    const double sexX = screen->sexImageView()->frame().x();
    EXPECT_EQ(screen->idLabel()->frame().maxX() + 2, sexX);
    EXPECT_EQ(screen->levelImageView()->frame().x(), sexX + 25);
    EXPECT_EQ(screen->powerImageView()->frame().x(), sexX + 50);
    EXPECT_EQ(screen->cameraImageView()->frame().x(), sexX + 75);
    EXPECT_TRUE(screen->cameraImageView()->image());

    // The account manager's details for another user leave the card; for Alice they show.
    alice->setMoodContent("sing all day");
    bob->setMoodContent("other");
    screen->OnUserInfo(kBob);
    EXPECT_EQ(screen->moodContentLabel()->text(), "");
    screen->OnUserInfo(kAlice);
    EXPECT_EQ(screen->moodContentLabel()->text(), "sing all day");
    widget_test::expectSnapshotWithContent(*driver, "room_users_card_other");

    // Without a level the power icon sits right after the sex icon.
    alice->setVipLevel(0);
    screen->updateInfoView();
    EXPECT_EQ(screen->powerImageView()->frame().x(), sexX + 25);
    EXPECT_FALSE(screen->levelImageView()->image());

    screen->closeButtonClick();
    EXPECT_FALSE(cardOpen());
    EXPECT_FALSE(screen->isUserInfo());
}

TEST_F(RoomUsers, OwnCardHasNoButtonsAndCannotChatWithItself) {
    openWithUsers();
    auto self = addUser(kMe, "tester");
    showTab(S::kUserListTab);
    driver->tap(*button(S::kEverybodyButtonTag));
    driver->advance(0.1);
    const auto rows = room->userList();
    const int row = static_cast<int>(std::find(rows.begin(), rows.end(), self) - rows.begin());
    screen->tableViewDidSelectRowAtIndexPath(*screen->userListTableView(), ui::IndexPath::forRow(row, 0));
    driver->advance(0.5);
    ASSERT_TRUE(cardOpen());
    EXPECT_TRUE(screen->registerButton()->isHidden());
    EXPECT_TRUE(screen->showMessageButton()->isHidden());
    EXPECT_TRUE(screen->reportButton()->isHidden());
    widget_test::expectSnapshotWithContent(*driver, "room_users_card_own");
    screen->showMessageViewAction();
    driver->advance(0.1);
    EXPECT_EQ(tipText(), "您不能和自己聊天！");
    EXPECT_EQ(screen->currentLeftButtonTag(), S::kUserListTab);
    driver->advance(3);
    screen->showChatViewAction();
    driver->advance(0.1);
    EXPECT_EQ(tipText(), "您不能和自己聊天！");
}

TEST_F(RoomUsers, MessageButtonOpensTheConversationOnThePrivateTab) {
    ASSERT_NO_FATAL_FAILURE(openConversationWithFirstUser());
    EXPECT_EQ(screen->currentLeftButtonTag(), S::kPrivateTab);
    EXPECT_TRUE(screen->isChatView());
    EXPECT_EQ(screen->chatUserItem(), bob);
    EXPECT_FALSE(screen->isPublic());
    ASSERT_FALSE(screen->recentArray().empty());
    EXPECT_EQ(screen->recentArray()[static_cast<size_t>(screen->currentRecentTag())], bob);
}

TEST_F(RoomUsers, GuestsAndSystemSendersGetNoCard) {
    openWithUsers();
    showTab(S::kUserListTab);
    driver->tap(*button(S::kEverybodyButtonTag));
    driver->advance(0.1);
    auto system = addUser(8001, "system");
    screen->userListTableView()->reloadData();
    const auto rows = room->userList();
    const int systemRow = static_cast<int>(std::find(rows.begin(), rows.end(), system) - rows.begin());
    screen->tableViewDidSelectRowAtIndexPath(*screen->userListTableView(), ui::IndexPath::forRow(systemRow, 0));
    driver->advance(0.1);
    EXPECT_FALSE(cardOpen());
    EXPECT_EQ(tipText(), "不是有效的用户，请重新选择聊天对象!");

    LMOMGWebClientManager::defaultWebClient().setIsGuest(true);
    screen->tableViewDidSelectRowAtIndexPath(*screen->userListTableView(), ui::IndexPath::forRow(0, 0));
    driver->advance(0.1);
    EXPECT_FALSE(cardOpen());
    EXPECT_TRUE(driver->visibleAlert());
}

TEST_F(RoomUsers, ReportButtonPushesTheReportOfTheCardsUser) {
    ASSERT_NO_FATAL_FAILURE(openFirstUsersCard());
    driver->tap(*screen->reportButton());
    driver->advance(1);
    auto* report = dynamic_cast<LMReportUserViewController*>(top());
    ASSERT_TRUE(report);
    EXPECT_EQ(report->reportUserId(), "30002");
}

TEST_F(RoomUsers, BadgeCountsUnreadPrivateLines) {
    openWithUsers();
    EXPECT_FALSE(badgeShown());
    receive(whisper(kAlice, kMe, "hello"));
    receive(whisper(kAlice, kMe, "are you there"));
    EXPECT_EQ(screen->unreadNum(), 2);
    EXPECT_TRUE(badgeShown());
    // Lines of one's own never count.
    receive(whisper(kMe, kAlice, "yes"));
    EXPECT_EQ(screen->unreadNum(), 2);

    showTab(S::kPrivateTab);
    ASSERT_EQ(screen->chatListTableView()->numberOfRowsInSection(0), 1);
    auto cell = screen->tableViewCellForRowAtIndexPath(*screen->chatListTableView(), ui::IndexPath::forRow(0, 0));
    auto* row = dynamic_cast<LMChatListCell*>(cell.get());
    ASSERT_TRUE(row);
    EXPECT_EQ(row->badgeView()->badgeString(), "2");
    EXPECT_EQ(screen->chatListTableView()->rectForRowAtIndexPath(ui::IndexPath::forRow(0, 0)).height(), 67);
    widget_test::expectSnapshotWithContent(*driver, "room_users_private_list");

    // Opening the conversation reads it.
    screen->tableViewDidSelectRowAtIndexPath(*screen->chatListTableView(), ui::IndexPath::forRow(0, 0));
    driver->advance(0.5);
    EXPECT_TRUE(screen->isChatView());
    EXPECT_EQ(screen->chatUserItem(), alice);
    EXPECT_EQ(screen->unreadNum(), 0);
    EXPECT_FALSE(badgeShown());

    // A line from Bob while Alice's conversation is open stays unread and leaves it alone.
    receive(whisper(kBob, kMe, "psst"));
    EXPECT_EQ(screen->unreadNum(), 1);
    EXPECT_EQ(screen->chatUserItem(), alice);
    // Showing Alice's read lines again never lowers the count.
    for (int i = 0; i < 3; ++i) {
        screen->chatTableView()->reloadData();
        screen->createChatView();
        driver->advance(0.1);
    }
    EXPECT_EQ(screen->unreadNum(), 1);
    EXPECT_TRUE(badgeShown());
}

TEST_F(RoomUsers, DeletingAnEntryDropsItsUnreadLines) {
    openWithUsers();
    for (int i = 0; i < 3; ++i) receive(whisper(kAlice, kMe, "a" + std::to_string(i)));
    receive(whisper(kBob, kMe, "b"));
    EXPECT_EQ(screen->unreadNum(), 4);
    showTab(S::kPrivateTab);
    auto& list = *screen->chatListTableView();
    ASSERT_EQ(list.numberOfRowsInSection(0), 2);
    EXPECT_TRUE(screen->tableViewCanEditRowAtIndexPath(list, ui::IndexPath::forRow(0, 0)));
    ui::TableView other;
    other.setTag(S::kUserListTableTag);
    EXPECT_FALSE(screen->tableViewCanEditRowAtIndexPath(other, ui::IndexPath::forRow(0, 0)));
    // Bob wrote last, so Alice is row 1.
    EXPECT_EQ(partnerRowName(list, 1), "Alice");
    screen->tableViewCommitEditingStyle(list, ui::TableViewCellEditingStyle::Delete, ui::IndexPath::forRow(1, 0));
    driver->advance(0.1);
    EXPECT_EQ(screen->unreadNum(), 1);
    EXPECT_TRUE(badgeShown());
    ASSERT_EQ(list.numberOfRowsInSection(0), 1);
    EXPECT_EQ(room->privateMessageList().size(), 1u);
    screen->tableViewCommitEditingStyle(list, ui::TableViewCellEditingStyle::Delete, ui::IndexPath::forRow(0, 0));
    driver->advance(0.1);
    EXPECT_EQ(screen->unreadNum(), 0);
    EXPECT_FALSE(badgeShown());
    EXPECT_EQ(list.numberOfRowsInSection(0), 0);
}

TEST_F(RoomUsers, RowReloadForAUserUsesTheListAsShown) {
    openWithUsers();
    receive(whisper(kAlice, kMe, "a"));
    receive(whisper(kBob, kMe, "b"));
    showTab(S::kPrivateTab);
    auto& list = *screen->chatListTableView();
    ASSERT_EQ(list.numberOfRowsInSection(0), 2);
    // Carl writes (moving to the front of the room's list) before the list reloads.
    room->addPrivateMessageItem(whisper(kCarl, kMe, "c"));
    foundation::RunLoop::main().runUntilIdle();
    screen->refreshWithUserID(kAlice);
    EXPECT_EQ(list.numberOfRowsInSection(0), 2);
    EXPECT_EQ(partnerRowName(list, 1), "Alice");
    screen->refreshWithUserID(kCarl);  // not shown yet: nothing
    EXPECT_EQ(list.numberOfRowsInSection(0), 2);
    list.reloadData();
    EXPECT_EQ(list.numberOfRowsInSection(0), 3);
}

Date at(int year, int month, int day, int hour, int minute, int second) {
    std::tm local{};
    local.tm_year = year - 1900;
    local.tm_mon = month - 1;
    local.tm_mday = day;
    local.tm_hour = hour;
    local.tm_min = minute;
    local.tm_sec = second;
    local.tm_isdst = -1;
    return std::chrono::system_clock::from_time_t(std::mktime(&local));
}

TEST(RoomConversationTime, ShownForTheFirstLineAfterFiveMinutesAndOnANewDay) {
    struct Case {
        const char* name;
        Date before, now;
        bool shown;
    };
    const Case cases[] = {
        {"300 s later", at(2026, 3, 4, 10, 0, 0), at(2026, 3, 4, 10, 5, 0), false},
        {"301 s later", at(2026, 3, 4, 10, 0, 0), at(2026, 3, 4, 10, 5, 1), true},
        {"next day, 2 minutes later", at(2026, 3, 4, 23, 59, 0), at(2026, 3, 5, 0, 1, 0), true},
        {"same second", at(2026, 3, 4, 12, 0, 0), at(2026, 3, 4, 12, 0, 0), false},
    };
    for (const Case& c : cases) {
        auto first = std::make_shared<LMMessageItem>();
        first->setCreateDate(c.before);
        auto second = std::make_shared<LMMessageItem>();
        second->setCreateDate(c.now);
        const std::vector<std::shared_ptr<LMBaseMessageItem>> lines = {first, second};
        EXPECT_TRUE(S::showsTime(lines, 0)) << c.name;
        EXPECT_EQ(S::showsTime(lines, 1), c.shown) << c.name;
    }
}

// A tap on the conversation slides the chat bar in, the next one out.
TEST_F(RoomUsers, ATapOnTheConversationTogglesTheInputBar) {
    ASSERT_NO_FATAL_FAILURE(openConversationWithFirstUser());
    ASSERT_TRUE(screen->isChatView());
    // The conversation opens with the keyboard up, over the table.
    screen->chatTextField()->resignFirstResponder();
    driver->advance(0.5);
    ui::TableView& chat = *screen->chatTableView();
    const ui::Point centre = driver->centerInWindow(chat);
    const ui::Point at{centre.x - chat.bounds().width() / 2 + 30, centre.y - chat.bounds().height() / 2 + 30};
    const bool shown = screen->isShowInputView();
    for (const bool expected : {!shown, shown}) {
        ASSERT_TRUE(driver->waitUntilTouchReaches(at, chat));
        driver->tap(at);
        driver->advance(0.8);
        EXPECT_EQ(screen->isShowInputView(), expected);
    }
}

// Closed with its ✕ while the bar shows, then opened again from the list: once the bar has
// slid out, the conversation covers its whole pane, so a tap where the bar comes brings it.
TEST_F(RoomUsers, AConversationOpenedAgainAnswersATapWhereItsBarComes) {
    openWithUsers();
    receive(whisper(kAlice, kMe, "one"));
    showTab(S::kPrivateTab);
    auto openFromTheList = [&] {
        ASSERT_TRUE(driver->tapRow(*screen->chatListTableView(), ui::IndexPath::forRow(0, 0)));
        driver->advance(0.8);
        ASSERT_TRUE(screen->isChatView());
    };
    ASSERT_NO_FATAL_FAILURE(openFromTheList());
    ui::TableView& chat = *screen->chatTableView();
    if (!screen->isShowInputView()) {
        ASSERT_TRUE(driver->tap(chat));
        driver->advance(0.8);
    }
    ASSERT_TRUE(screen->isShowInputView());
    ui::View* close = driver->findByAccessibilityLabel("close conversation");
    ASSERT_TRUE(close);
    ASSERT_TRUE(driver->tap(*close));
    driver->advance(0.8);
    ASSERT_FALSE(screen->isChatView());
    ASSERT_FALSE(screen->isShowInputView());

    ASSERT_NO_FATAL_FAILURE(openFromTheList());
    ASSERT_FALSE(screen->isShowInputView());
    const ui::View& pane = *screen->chatView();
    const ui::Point centre = driver->centerInWindow(pane);
    const ui::Point whereTheBarComes{centre.x, centre.y + pane.bounds().height() / 2 - S::kInputBarHeight / 2};
    EXPECT_TRUE(driver->waitUntilTouchReaches(whereTheBarComes, chat));
    driver->tap(whereTheBarComes);
    driver->advance(0.8);
    EXPECT_TRUE(screen->isShowInputView());
}

TEST_F(RoomUsers, ConversationShowsTimeStripsAndPullsOpenTheBareCard) {
    openWithUsers();
    // Yesterday 10:00 local time: the three lines share a day whenever the test runs.
    std::time_t today = std::time(nullptr);
    std::tm local{};
    localtime_r(&today, &local);
    local.tm_mday -= 1;
    local.tm_hour = 10;
    local.tm_min = local.tm_sec = 0;
    local.tm_isdst = -1;
    const Date start = std::chrono::system_clock::from_time_t(std::mktime(&local));
    receive(whisper(kAlice, kMe, "first", start));
    receive(whisper(kMe, kAlice, "second", start + std::chrono::seconds(300)));
    receive(whisper(kAlice, kMe, "third", start + std::chrono::seconds(601)));
    showTab(S::kPrivateTab);
    screen->tableViewDidSelectRowAtIndexPath(*screen->chatListTableView(), ui::IndexPath::forRow(0, 0));
    driver->advance(0.5);
    auto& chat = *screen->chatTableView();
    ASSERT_EQ(chat.tag(), S::kChatTableTag);
    ASSERT_EQ(chat.numberOfRowsInSection(0), 3);
    std::vector<bool> strips;
    for (int row = 0; row < 3; ++row) {
        auto cell = screen->tableViewCellForRowAtIndexPath(chat, ui::IndexPath::forRow(row, 0));
        strips.push_back(cell->contentView().viewWithTag(LMPrivateText::kTimeStripTag) != nullptr);
        const double height = screen->tableViewHeightForRowAtIndexPath(chat, ui::IndexPath::forRow(row, 0));
        auto* line = dynamic_cast<LMPrivateChatCell*>(cell.get());
        ASSERT_TRUE(line);
        EXPECT_DOUBLE_EQ(height, line->bubbleImageView()->frame().height() + 5 + (strips.back() ? 26 : 0)) << row;
    }
    EXPECT_EQ(strips, (std::vector<bool>{true, false, true}));
    EXPECT_EQ(screen->tableViewHeightForRowAtIndexPath(chat, ui::IndexPath::forRow(3, 0)), 440);
    widget_test::expectSnapshotWithContent(*driver, "room_users_conversation");

    // Pulled 60 points down and let go: the card of the partner without its buttons.
    screen->scrollViewWillBeginDragging(chat);
    chat.setContentOffset(ui::Point{0, -60});
    screen->scrollViewDidScroll(chat);
    screen->scrollViewDidEndDragging(chat, false);
    driver->advance(0.5);
    ASSERT_TRUE(cardOpen());
    EXPECT_EQ(screen->userItem(), alice);
    EXPECT_TRUE(screen->registerButton()->isHidden());
    EXPECT_TRUE(screen->showMessageButton()->isHidden());
    EXPECT_TRUE(screen->reportButton()->isHidden());
    EXPECT_FALSE(screen->isUserInfo()) << "opened on tab 101";

    screen->chatViewcloseButtonClick();
    EXPECT_FALSE(screen->isChatView());
    EXPECT_TRUE(screen->isPublic());
}

TEST_F(RoomUsers, AWhisperToTheTargetOpensItsConversation) {
    openWithUsers();
    ASSERT_EQ(screen->currentLeftButtonTag(), S::kPublicTab);
    screen->addRecentOBJ(kBob);
    struct Case {
        const char* name;
        int64_t to;
        bool isPublic;
        bool opens;
    };
    const Case cases[] = {
        {"public line to the target", kBob, true, false},
        {"whisper to someone else", kCarl, false, false},
        {"whisper to the target", kBob, false, true},
    };
    for (const Case& c : cases) {
        auto line = whisper(kMe, c.to, "hi");
        line->setIsPublic(c.isPublic);
        receive(line);
        EXPECT_EQ(screen->currentLeftButtonTag() == S::kPrivateTab, c.opens) << c.name;
        EXPECT_EQ(screen->isChatView(), c.opens) << c.name;
    }
    EXPECT_EQ(screen->chatUserItem(), bob);
}

// One's own whisper from the public tab with the bar up opens its conversation with the
// newest line above the bar, however many lines came before it.
TEST_F(RoomUsers, AWhisperSentFromThePublicTabShowsItsLineAboveTheBar) {
    ui::TableView& chat = openBobsConversationWithTheBarUp();
    ASSERT_FALSE(HasFailure());
    const int rows = chat.numberOfRowsInSection(0);
    ASSERT_EQ(rows, 17);
    const ui::Rect newest = chat.convertRect(chat.rectForRowAtIndexPath(ui::IndexPath::forRow(rows - 1, 0)), nullptr);
    const ui::Rect bar = screen->inputView()->convertRect(screen->inputView()->bounds(), nullptr);
    EXPECT_LE(newest.maxY(), bar.minY());
    // And it is in view, not above the table's top.
    EXPECT_GE(newest.minY(), chat.convertRect(chat.bounds(), nullptr).minY());
}

// A line that comes while the bar slides away: the scroll to it and the slide both over, the
// newest line stands at the pane's foot, not above an empty band.
TEST_F(RoomUsers, ALineThatComesAsTheBarSlidesAwayEndsAtThePanesFoot) {
    ui::TableView& chat = openBobsConversationWithTheBarUp();
    ASSERT_FALSE(HasFailure());
    screen->hideInputView();
    driver->advance(0.5);
    receive(whisper(kBob, kMe, "as the bar goes"));
    driver->advance(1.5);
    ASSERT_FALSE(screen->isShowInputView());
    ASSERT_EQ(chat.numberOfRowsInSection(0), 18);
    const auto [newest, table] = newestLineAndTableBottoms(chat);
    EXPECT_NEAR(newest, table, 0.5);
}

// A tap that stops the conversation as it glides past its top pulls open no card.
TEST_F(RoomUsers, ATapThatStopsTheConversationPastItsTopOpensNoCard) {
    ui::TableView& chat = openBobsConversationWithTheBarUp();
    ASSERT_FALSE(HasFailure());
    screen->hideInputView();
    driver->advance(1);
    const ui::Rect shown = chat.convertRect(chat.bounds(), nullptr);
    const ui::Point from{shown.midX(), shown.minY() + 60};
    driver->drag(from, ui::Point{from.x, from.y + 120}, 0.1, 5);
    for (int i = 0; i < 120 && chat.contentOffset().y > -55; ++i) driver->advance(1.0 / 60);
    ASSERT_LT(chat.contentOffset().y, -55) << "past the card's pull";
    driver->host().touchDown(from);
    driver->advance(0.05);
    driver->host().touchUp(from);
    driver->settle();
    driver->advance(1);
    EXPECT_FALSE(cardOpen());
    EXPECT_FALSE(screen->isShowInputView());
    EXPECT_EQ(chat.contentOffset().y, 0) << "back at its top";
}

TEST_F(RoomUsers, AMessageDuringADragWaitsForTheNextReload) {
    openWithUsers();
    receive(whisper(kAlice, kMe, "one"));
    showTab(S::kPrivateTab);
    screen->tableViewDidSelectRowAtIndexPath(*screen->chatListTableView(), ui::IndexPath::forRow(0, 0));
    driver->advance(0.5);
    auto& chat = *screen->chatTableView();
    screen->scrollViewWillBeginDragging(chat);
    auto next = whisper(kAlice, kMe, "two");
    receive(next);
    EXPECT_EQ(chat.numberOfRowsInSection(0), 1);
    EXPECT_FALSE(next->isRead());
    screen->scrollViewDidEndDragging(chat, false);
    screen->refresh();
    EXPECT_EQ(chat.numberOfRowsInSection(0), 2);
}

}  // namespace
