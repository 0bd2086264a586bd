// The room's user list and private chats against the simulated service: users entering
// and leaving at the chat-room server, the search over them, the card filled with the
// gateway's details, whispers raising and clearing the badge, the pulled conversation and
// a whisper to the chat target opening its conversation.
#include "RoomUsersPeerSupport.h"

#include "platform/ui/Button.h"
#include "platform/ui/Label.h"
#include "platform/ui/SearchBar.h"
#include "tests/app-widgets/WidgetTestSupport.h"

namespace {

using namespace room_users_test;

constexpr int64_t kAlice = 30001, kBob = 30002;

class RoomUsersScenario : public RoomUsersPeerTest {
protected:
    std::string everybodyTitle() {
        auto* all = dynamic_cast<ui::Button*>(screen->userListView()->viewWithTag(S::kEverybodyButtonTag));
        return all ? all->titleForState(ui::kControlStateNormal) : "";
    }
};

TEST_F(RoomUsersScenario, UsersComeAndGoAndAreFoundAndShown) {
    enterRoom();
    userEnters(kAlice, "Alice Wu");
    userEnters(kBob, "Bob");
    ASSERT_TRUE(turnUntil([&] { return room()->isExistUser(kBob); })) << "nobody entered";
    showTab(S::kUserListTab);
    driver->tap(*screen->userListView()->viewWithTag(S::kEverybodyButtonTag));
    driver->advance(0.2);
    const int everybody = static_cast<int>(room()->userList().size());
    EXPECT_EQ(screen->userListTableView()->numberOfRowsInSection(0), everybody);
    EXPECT_EQ(everybodyTitle(), "全部(" + std::to_string(everybody) + ")");

    userLeaves(kBob);
    ASSERT_TRUE(turnUntil([&] { return everybodyTitle() == "全部(" + std::to_string(everybody - 1) + ")"; }))
        << everybodyTitle();
    EXPECT_EQ(screen->userListTableView()->numberOfRowsInSection(0), everybody - 1);

    // The search: part of a name in any case, part of an id, and a miss.
    driver->tap(*screen->userListView()->viewWithTag(S::kSearchButtonTag));
    driver->advance(0.5);
    ui::TableView& results = screen->searchDC()->searchResultsTableView();
    for (const char* text : {"alice", "3000"}) {
        screen->searchBar()->setText(text);
        driver->advance(0.1);
        ASSERT_EQ(results.numberOfRowsInSection(0), 1) << text;
        EXPECT_EQ(screen->currentUserItem(ui::IndexPath::forRow(0, 0))->ID(), kAlice) << text;
    }
    screen->searchBar()->setText("nobody here");
    driver->advance(0.1);
    EXPECT_EQ(results.numberOfRowsInSection(0), 0);
    EXPECT_TRUE(driver->findByText("对不起,没有符合您的搜索结果"));

    // Choosing Alice: the card asks the gateway and shows its answer.
    ASSERT_TRUE(service().post("/gateway/user_info", {{"name", "Alice Wu"}, {"photo", 3}, {"sex", 1},
                                                      {"birth_year", 1990}, {"province", "Zhejiang"},
                                                      {"city", "Hangzhou"}, {"mood", "sing all day"}}).ok);
    screen->searchBar()->setText("alice");
    driver->advance(0.1);
    screen->tableViewDidSelectRowAtIndexPath(results, ui::IndexPath::forRow(0, 0));
    ASSERT_TRUE(turnUntil([&] { return screen->moodContentLabel() && screen->moodContentLabel()->text() == "sing all day"; }))
        << "no details";
    EXPECT_FALSE(screen->isSearchState());
    EXPECT_EQ(screen->nameLabel()->text(), "Alice Wu");
    EXPECT_EQ(screen->idLabel()->text(), "ID30001");
    EXPECT_FALSE(screen->reportButton()->isHidden());
    bool asked = false;
    for (const json& record : service().received("gateway"))
        asked = asked || (record.value("type", 0) == 605 && record.contains("fields") &&
                          record["fields"].value("user_id", int64_t{0}) == kAlice);
    EXPECT_TRUE(asked) << "the card did not ask the gateway";
    widget_test::expectSnapshotWithContent(*driver, "room_users_peer_card");
}

TEST_F(RoomUsersScenario, WhispersRaiseAndClearTheBadge) {
    enterRoom();
    userEnters(kAlice, "Alice Wu");
    ASSERT_TRUE(turnUntil([&] { return room()->isExistUser(kAlice); }));
    whisperToMe(kAlice, "are you there");
    ASSERT_TRUE(turnUntil([&] { return screen->unreadNum() == 1; })) << screen->unreadNum();
    EXPECT_FALSE(screen->chatMegTagImageView()->isHidden());

    showTab(S::kPrivateTab);
    ASSERT_EQ(screen->chatListTableView()->numberOfRowsInSection(0), 1);
    screen->tableViewDidSelectRowAtIndexPath(*screen->chatListTableView(), ui::IndexPath::forRow(0, 0));
    driver->advance(0.5);
    ASSERT_TRUE(screen->isChatView());
    EXPECT_EQ(screen->unreadNum(), 0);
    EXPECT_TRUE(screen->chatMegTagImageView()->isHidden());

    // A further line in the open conversation is read at once; showing it again changes nothing.
    whisperToMe(kAlice, "hello again");
    ASSERT_TRUE(turnUntil([&] { return screen->chatTableView()->numberOfRowsInSection(0) == 2; }))
        << room()->privateMessageList().size() << " partners, "
        << room()->privateMessageList().front()->privateMessageList().size() << " lines, chat view " << screen->isChatView()
        << " dragging " << screen->isDragging();
    for (int i = 0; i < 3; ++i) {
        screen->chatTableView()->reloadData();
        driver->advance(0.1);
    }
    EXPECT_EQ(screen->unreadNum(), 0);

    // Pulled down: the card of Alice without buttons.
    ui::TableView& chat = *screen->chatTableView();
    screen->scrollViewWillBeginDragging(chat);
    chat.setContentOffset(ui::Point{0, -60});
    screen->scrollViewDidEndDragging(chat, false);
    driver->advance(0.5);
    ASSERT_TRUE(screen->userInfoView() && screen->userInfoView()->superview());
    EXPECT_EQ(screen->userItem()->ID(), kAlice);
    EXPECT_TRUE(screen->showMessageButton()->isHidden());
}

TEST_F(RoomUsersScenario, AWhisperToTheTargetOpensItsConversation) {
    enterRoom();
    userEnters(kAlice, "Alice Wu");
    ASSERT_TRUE(turnUntil([&] { return room()->isExistUser(kAlice); }));
    ASSERT_EQ(screen->currentLeftButtonTag(), S::kPublicTab);
    screen->addRecentOBJ(kAlice);
    ASSERT_EQ(LMRoomWebClientManager::defaultWebClient().SendChat(2, kAlice, std::string("see you"), false), 5);
    ASSERT_TRUE(turnUntil([&] { return screen->isChatView(); })) << "no conversation";
    EXPECT_EQ(screen->currentLeftButtonTag(), S::kPrivateTab);
    EXPECT_EQ(screen->chatUserItem()->ID(), kAlice);
    EXPECT_EQ(screen->chatTableView()->numberOfRowsInSection(0), 1);
}

}  // namespace
