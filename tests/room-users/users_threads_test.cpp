// Users entering and leaving at the chat-room server, and whispers arriving, while the user
// list and an open conversation reload and scroll: the room manager changes the lists on
// its network thread and the tables read them on the main thread (checked under TSan).
#include "RoomUsersPeerSupport.h"

#include "platform/ui/Button.h"

namespace {

using namespace room_users_test;

constexpr int64_t kPartner = 30001;
constexpr int kCrowd = 12;

class RoomUsersThreads : public RoomUsersPeerTest {
protected:
    // One burst from the server: the crowd enters, half of it leaves, and the partner whispers.
    void burst(int round) {
        json messages = json::array();
        json users = json::array();
        for (int i = 0; i < kCrowd; ++i)
            users.push_back({{"user_id", 31000 + i}, {"nickname", "guest " + std::to_string(i)}, {"photo", 1},
                             {"user_state", 0}, {"power", i % 3}});
        messages.push_back({{"type", 5591}, {"fields", {{"last", 1}, {"kinds", json::array()}, {"users", users}}}});
        for (int i = 0; i < kCrowd; i += 2)
            messages.push_back({{"type", 5382}, {"fields", {{"user_id", 31000 + i}, {"leave_type", 0}, {"reason", ""}}}});
        json line = {{"room_id", kRoomId}, {"mood", ""}, {"control", ""}, {"target_id", kOwnId},
                     {"content", "line " + std::to_string(round)}, {"inner_sender_id", kPartner},
                     {"inner_target_id", kOwnId}, {"chat_kind", 2}, {"last_sender_id", kPartner}};
        messages.push_back({{"type", 5383}, {"fields", line}, {"encrypt", "agreed"}});
        ASSERT_TRUE(service().post("/chatroom/send", {{"messages", messages}}).ok);
    }
    void churnTables(int step) {
        ui::TableView& users = *screen->userListTableView();
        users.reloadData();
        const int rows = users.numberOfRowsInSection(0);
        if (rows > 0) users.scrollToRowAtIndexPath(ui::IndexPath::forRow(step % rows, 0), ui::TableViewScrollPosition::Top, false);
        screen->refresh();
        ui::TableView& chat = *screen->chatTableView();
        const int lines = chat.numberOfRowsInSection(0);
        if (lines > 0) chat.scrollToRowAtIndexPath(ui::IndexPath::forRow(step % lines, 0), ui::TableViewScrollPosition::Middle, false);
        driver->advance(0.01);
    }
};

TEST_F(RoomUsersThreads, TablesReadTheListsWhileTheServerChangesThem) {
    enterRoom();
    userEnters(kPartner, "Partner");
    ASSERT_TRUE(turnUntil([&] { return room()->isExistUser(kPartner); }));
    showTab(S::kUserListTab);
    driver->tap(*screen->userListView()->viewWithTag(S::kEverybodyButtonTag));
    showTab(S::kPrivateTab);
    screen->addRecentOBJ(kPartner);
    ASSERT_EQ(LMRoomWebClientManager::defaultWebClient().SendChat(2, kPartner, std::string("hi"), false), 5);
    // The conversation list shows the partner once the screen has heard of the line.
    ASSERT_TRUE(turnUntil([&] { return screen->chatListTableView()->numberOfRowsInSection(0) > 0; }));
    screen->tableViewDidSelectRowAtIndexPath(*screen->chatListTableView(), ui::IndexPath::forRow(0, 0));
    ASSERT_TRUE(turnUntil([&] { return screen->isChatView(); }));

    for (int round = 0; round < 6; ++round) {
        burst(round);
        for (int step = 0; step < 25; ++step) churnTables(step);
    }
    ASSERT_TRUE(turnUntil([&] {
        return room()->UserItemAtPrivateMessageList(kPartner)->privateMessageList().size() == 7;
    })) << "lines missing";
    screen->refresh();
    EXPECT_EQ(screen->chatTableView()->numberOfRowsInSection(0), 7);
    screen->userListTableView()->reloadData();
    EXPECT_EQ(screen->userListTableView()->numberOfRowsInSection(0), static_cast<int>(room()->userList().size()));
    EXPECT_EQ(screen->unreadNum(), 0) << "lines of the open conversation are read";
}

}  // namespace
