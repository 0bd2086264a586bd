// The room manager behind the account manager: an account login against the simulated
// gateway makes the room kernel ready for the logged-in user and opens the push connection;
// a second login in a room reconnects it a second later; a logout leaves the room.
#include "tests/services-room/RoomFixture.h"

#include "LumoraModel/model/LMRoomItem.h"
#include "LumoraModel/services/LMOMGWebClientManager.h"
#include "LumoraModel/services/LMWebClientManager.h"
#include "omgSDK/OMGInterface.h"

#include <gtest/gtest.h>

using namespace room_test;
using nlohmann::json;

namespace {

// Drives logins through the account manager and checks what they do to the room manager behind it.
// Two recorders listen on the client side, one for account login codes and one for room screen
// events, while the simulated service's records show what reached the push and chat-room servers.
// A test logs in first and enters the room second. Delayed room steps wait for advance(), whereas
// network traffic runs in real time and is awaited with waitUntil().
constexpr int64_t kOpenRoom = 10001;

struct AccountScreen : LMOMGWebClientDelegate {
    std::vector<int> codes;
    void OnLoginWithType(int code, int64_t, const std::optional<std::string>&) override { codes.push_back(code); }
};

class RoomLoginTest : public lumora::testing::ServicesTest {
protected:
    void SetUp() override {
        ServicesTest::SetUp();
        // A fatal failure in the base SetUp returns only from that function, so it has to be
        // checked here.
        if (HasFatalFailure()) return;
        // The rooms entered here are scripted: the service's world stays out of them.
        ASSERT_TRUE(service().post("/world/quiet").ok);
        ResetOMGFailoverState();
        account().setDelegate(&accountScreen);
    }
    // The managers are shared by all tests and hold pointers to this fixture's members, so both
    // are detached before the members die.
    void TearDown() override {
        account().setDelegate(nullptr);
        room().setDelegate(nullptr);
        ServicesTest::TearDown();
    }

    static LMOMGWebClientManager& account() { return LMOMGWebClientManager::defaultWebClient(); }
    static LMRoomWebClientManager& room() { return LMRoomWebClientManager::defaultWebClient(); }

    void LogIn(int expectedCode = 1) {
        // Counting codes beforehand makes a second login wait for its own result instead of
        // accepting the first one's.
        const size_t before = accountScreen.codes.size();
        ASSERT_EQ(account().loginWithUserName("10086", "secret"), 101);
        ASSERT_TRUE(waitUntil([&] { return accountScreen.codes.size() > before; }));
        ASSERT_EQ(accountScreen.codes.back(), expectedCode);
        settle(0.05);  // the posted room-kernel set-up
    }

    // Counts successes since the recorder was last cleared, so an old "succ" would satisfy the
    // wait at once.
    bool Enter() {
        if (!room().loginRoom(std::make_shared<LMRoomItem>(kOpenRoom, std::string("Room")))) return false;
        room().setDelegate(&screen);
        return waitUntil([&] { return screen.count("succ") >= 1; });
    }

    json Records(const std::string& peer, const std::string& kind) {
        json kept = json::array();
        for (const json& record : service().received(peer)) {
            if (record.value("kind", "") == kind) kept.push_back(record);
        }
        return kept;
    }
    // Keeps the fields of each room login (type 5372) since the service's records began, so a
    // reconnection adds to the entry's: one, then two.
    json Logins() {
        json kept = json::array();
        for (const json& record : Records("chatroom", "message")) {
            if (record.value("type", 0) == 5372) kept.push_back(record["fields"]);
        }
        return kept;
    }

    AccountScreen accountScreen;
    RecordingRoomDelegate screen;
};

TEST_F(RoomLoginTest, AnAccountLoginReadiesTheRoomKernelAndThePushConnection) {
    LogIn();
    const int64_t userId = LMWebClientManager::defaultWebClient().currentUserItem()->ID();
    ASSERT_NE(userId, 0);
    EXPECT_NE(LMRoomWebClientManager::roomKernel(), nullptr);
    ASSERT_TRUE(waitUntil([&] { return !Records("push", "login").empty(); }));
    EXPECT_EQ(Records("push", "login")[0]["user_id"], userId);
    EXPECT_EQ(Records("push", "login")[0]["app_type"], 26);

    ASSERT_TRUE(Enter());
    ASSERT_EQ(Logins().size(), 1u);
    EXPECT_EQ(Logins()[0]["user_id"], userId);
    EXPECT_EQ(Logins()[0]["room_id"], kOpenRoom);
    room().closeConnectMPS();
}

TEST_F(RoomLoginTest, ASecondLoginInTheRoomReconnectsItASecondLater) {
    LogIn();
    ASSERT_TRUE(Enter());
    NotificationCounter lost({kRoomLostReConnectionNotification});
    // Without this, the first entry's "succ" would pass for the reconnection's.
    screen.clear();
    LogIn();
    EXPECT_FALSE(room().isSuc());
    EXPECT_EQ(screen.count("list"), 1u) << "the users are cleared";
    // Stops at 0.9 s and gives an early login real time to show up; the next 0.1 s completes the
    // second.
    advance(0.9);
    settle(0.1);
    EXPECT_EQ(Logins().size(), 1u);
    advance(0.1);
    ASSERT_TRUE(waitUntil([&] { return screen.count("succ") == 1; }));
    EXPECT_EQ(Logins().size(), 2u);
    // Unlike a lost connection, this reconnection shows no tip and posts no notification.
    EXPECT_TRUE(screen.matching("exception").empty());
    EXPECT_EQ(lost.count(kRoomLostReConnectionNotification), 0);
    room().closeConnectMPS();
}

TEST_F(RoomLoginTest, LoggingOutLeavesTheRoom) {
    LogIn();
    ASSERT_TRUE(Enter());
    account().logOut();
    EXPECT_FALSE(room().isSuc());
    EXPECT_EQ(room().delegate(), nullptr);
    ASSERT_TRUE(waitUntil([&] { return !Records("chatroom", "session_end").empty(); }));
    room().closeConnectMPS();
}

TEST_F(RoomLoginTest, AGuestLoginReadiesTheRoomKernelWithoutPush) {
    ASSERT_EQ(account().loginWithGuestPart(), 101);  // the local guest step
    // No code has arrived before this login, so the first one ends the wait, whatever its value.
    ASSERT_TRUE(waitUntil([&] { return !accountScreen.codes.empty(); }));
    settle(0.1);
    EXPECT_NE(LMRoomWebClientManager::roomKernel(), nullptr);
    ASSERT_TRUE(Enter());
    EXPECT_TRUE(Records("push", "login").empty());
    EXPECT_EQ(Logins()[0]["user_id"], LMWebClientManager::defaultWebClient().currentUserItem()->ID());
}

}  // namespace
