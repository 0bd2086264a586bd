// The logged-in user's data through the real account kernel: user information (and its
// time-out), values, saved rooms and profile changes.
#include "LumoraModel/model/LMCurrentRoomItem.h"
#include "LumoraModel/model/LMCurrentUserItem.h"
#include "LumoraModel/model/LMUitily.h"
#include "platform/foundation/Reachability.h"
#include "tests/services-account/AccountFixture.h"

#include <filesystem>
#include <functional>

namespace accounttest {
namespace {

// Fetched from the manager on each call, because a logout or another account's login gives the old
// item up. Keeping the returned pointer keeps that old item alive.
std::shared_ptr<LMCurrentUserItem> currentUser() { return LMWebClientManager::defaultWebClient().currentUserItem(); }

// Each entry of the saved list is a JSON object with the room id as its key, in decimal text, and
// the name as its value, such as {"1001": "大厅"}. stoll reads the key into 64 bits, so 4000000000
// keeps its value. The ids come in list order, so callers sort or search them.
std::vector<int64_t> savedRoomIds() {
    std::vector<int64_t> ids;
    for (const foundation::Json& room : currentUser()->saveRoomList())
        for (auto it = room.begin(); it != room.end(); ++it) ids.push_back(std::stoll(it.key()));
    return ids;
}

// The name kept with a saved room; nullopt when the room is not saved.
std::optional<std::string> savedRoomName(int64_t roomId) {
    for (const foundation::Json& room : currentUser()->saveRoomList())
        for (auto it = room.begin(); it != room.end(); ++it)
            if (std::stoll(it.key()) == roomId) return it.value().get<std::string>();
    return std::nullopt;
}

class AccountUserTest : public AccountTest {
protected:
    void SetUp() override {
        AccountTest::SetUp();
        // A failed ASSERT in the base SetUp only leaves that function, so this check stops the
        // login from running on a half-built fixture.
        if (HasFatalFailure()) return;
        logIn("10086", "secret");
        ASSERT_TRUE(currentUser());
    }
    // Enters a room holding a user 777.
    std::shared_ptr<LMCurrentRoomItem> enterRoom(int64_t roomId, bool withUser) {
        auto room = std::make_shared<LMCurrentRoomItem>(roomId);
        if (withUser) {
            auto user = std::make_shared<LMUserItem>();
            user->setUserID(777, std::string("visitor"), 1, 0, 0, 0, 0);
            room->addUserItem(user);
        }
        currentUser()->setCurrentRoomItem(room);
        return room;
    }
};

// Follows one answer from the gateway into the user item, the room manager (links) and the
// delegate. The room manager gets the name as type 1 and the avatar number as type 0 through
// modifyUserInfo, and one setUserInfo beside them.
TEST_F(AccountUserTest, UserInformationFillsTheItemAndTellsTheRoomManager) {
    account().GetCurrentUserInfo();
    ASSERT_TRUE(waitForCall("userInfo"));
    EXPECT_EQ(delegate.of("userInfo")[0]["user_id"], 10086);
    const std::shared_ptr<LMCurrentUserItem> user = currentUser();
    EXPECT_EQ(user->name(), "tester");
    EXPECT_EQ(user->phoneNum(), 3);
    EXPECT_EQ(user->sexType(), 1);
    EXPECT_EQ(user->totalOnlineTime(), 3600);
    EXPECT_EQ(user->brithdayString(), "1990-5-17");
    EXPECT_EQ(user->country(), 86);
    EXPECT_EQ(user->province(), "浙江");
    EXPECT_EQ(user->city(), "杭州");
    EXPECT_EQ(user->userIntro(), "hello there");
    EXPECT_EQ(user->moodContent(), "fine");
    EXPECT_EQ(user->bloodType(), "O");
    EXPECT_EQ(links->of("modifyUserInfo"),
              (std::vector<json>{{{"call", "modifyUserInfo"}, {"type", 1}, {"value", "tester"}},
                                 {{"call", "modifyUserInfo"}, {"type", 0}, {"value", "3"}}}));
    EXPECT_EQ(links->of("setUserInfo").size(), 1u);
    EXPECT_TRUE(std::filesystem::exists(*LMUitily::defaultUitily().pathListWithName("account_prious_info")));

    // The same values again: the room manager hears no change of name or avatar.
    account().GetUserInfo(10086);
    ASSERT_TRUE(waitForCall("userInfo", 2));
    EXPECT_EQ(links->of("modifyUserInfo").size(), 2u);
    advance(5);
    EXPECT_TRUE(delegate.of("userInfoFail").empty()) << "the answer cancelled the time-out";
}

// The gateway is told not to answer, so only the clock can end the request. 4.9 seconds stay quiet
// and the next 0.1 make up the five, at which the delegate hears one failure naming the user asked
// for. The answer then pushed by the gateway is applied like one that came in time.
TEST_F(AccountUserTest, UserInformationTimesOutAfterFiveSecondsAndALateAnswerStillCounts) {
    gateway("answer", {{"type", 605}, {"mode", "none"}});
    account().GetUserInfo(10086);
    ASSERT_TRUE(waitForGateway("get_user_info"));
    advance(4.9);
    EXPECT_TRUE(delegate.of("userInfoFail").empty());
    advance(0.1);
    ASSERT_EQ(delegate.of("userInfoFail").size(), 1u);
    EXPECT_EQ(delegate.of("userInfoFail")[0]["user_id"], 10086);

    gateway("notice", {{"type", 606},
                       {"fields",
                        {{"user_id", 10086},
                         {"name", "late"},
                         {"photo", 7},
                         {"sex", 0},
                         {"online_time", 1},
                         {"birth_year", 2000},
                         {"birth_month", 1},
                         {"birth_day", 2},
                         {"country", 1},
                         {"province", "p"},
                         {"city", "c"},
                         {"introduction", "i"},
                         {"mood", "m"},
                         {"blood_type", "A"}}}});
    ASSERT_TRUE(waitForCall("userInfo"));
    EXPECT_EQ(currentUser()->name(), "late");
    EXPECT_EQ(currentUser()->phoneNum(), 7);
}

// User 777 is not the logged-in user, so the information has to find its user in the entered room.
// Without a room, or with 777 missing from it, the answer is dropped and the delegate hears
// nothing.
TEST_F(AccountUserTest, InformationOfARoomUserNeedsTheRoomAndTheUser) {
    const struct {
        const char* what;
        bool room;
        bool user;
        bool applied;
    } cases[] = {
        {"no room entered", false, false, false},
        {"the user is not in the room", true, false, false},
        {"the user is in the room", true, true, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        delegate.calls.clear();
        currentUser()->setCurrentRoomItem(nullptr);
        std::shared_ptr<LMCurrentRoomItem> room = c.room ? enterRoom(501, c.user) : nullptr;
        account().OnUserInfoWithUserID(777, "visitor", 9, true, 0, 1999, 3, 4, 0, "P", "C", "B", "mood", "intro");
        EXPECT_EQ(delegate.count("userInfo"), c.applied ? 1u : 0u);
        if (c.applied) {
            const std::shared_ptr<LMUserItem> user = room->userItemWithId(777);
            EXPECT_EQ(user->moodContent(), "mood");
            EXPECT_EQ(user->phoneNum(), 9);
            EXPECT_EQ(user->brithdayString(), "1999-3-4");
        }
    }
    EXPECT_EQ(currentUser()->moodContent(), std::nullopt) << "the own user is untouched";
}

TEST_F(AccountUserTest, ValuesSetTheBalanceAndLevels) {
    for (const bool levelWanted : {false, true}) {
        SCOPED_TRACE(levelWanted);
        delegate.calls.clear();
        delegate.implemented.clear();
        if (levelWanted) delegate.implemented.insert(LMOMGWebClientDelegate::Selector::OnOMGUserValueOfUserLevel);
        account().GetUserValue();
        ASSERT_TRUE(waitForCall("balance"));
        // The balance is told in both rounds and so marks the end of the wait. Counting the level
        // right after it relies on the level not being told later than the balance.
        EXPECT_EQ(delegate.count("level"), levelWanted ? 1u : 0u);
    }
    EXPECT_EQ(currentUser()->userBalance(), 1500);
    EXPECT_EQ(currentUser()->vipLevel(), 3);
    EXPECT_EQ(currentUser()->peerLevel(), 5);

    // Another user's values change nothing.
    account().OnUserValueWithUserid(999, 7);
    account().OnUserValueWithUserid(999, 1, 9, 0);
    EXPECT_EQ(currentUser()->userBalance(), 1500);
    EXPECT_EQ(currentUser()->vipLevel(), 3);
}

TEST_F(AccountUserTest, AGuestAsksForNoValues) {
    account().setIsGuest(true);
    account().GetUserValue();
    // A request sent by mistake would reach the gateway a little later, so an empty record means
    // something only after this pause.
    settle(0.2);
    EXPECT_TRUE(gatewayEntries("get_user_value_info").empty());
}

// 4000000000 lies above 2147483647, the largest signed 32-bit number, and below 4294967296, so it
// fits an unsigned 32-bit field. Read as signed 32-bit it would become -294967296 and the
// comparison would fail.
TEST_F(AccountUserTest, TheSavedRoomListArrivesWithIdsAboveThirtyOneBits) {
    RecordingWebScreen screen;
    LMWebClientManager::defaultWebClient().setDelegate(&screen);
    gateway("rooms",
            {{"result", 1}, {"rooms", {{{"name", "大厅"}, {"id", 1001}}, {{"name", "Big"}, {"id", 4000000000u}}}}});
    account().GetRoomList();
    ASSERT_TRUE(waitUntil([&] { return screen.refreshes == 1; }));
    std::vector<int64_t> ids = savedRoomIds();
    std::sort(ids.begin(), ids.end());
    EXPECT_EQ(ids, (std::vector<int64_t>{1001, 4000000000ll}));
    LMWebClientManager::defaultWebClient().setDelegate(nullptr);
}

// A user without a VIP or peer level may save ten rooms; with level 1 of either kind the eleventh
// is accepted. switchSaveRoom returns 1 when the request went out, 2 at the limit, 4 for an id
// that is negative or above 4294967295 or without a login, and 1001 without a network.
TEST_F(AccountUserTest, StoringARoomKeepsToTheLimitAndTheThirtyTwoBitField) {
    // Makes the gateway answer a store, kind 1, with 11 and a removal, kind 2, with 12, the two
    // types the manager takes as success.
    gateway("store", {{"kinds", {{"1", 11}, {"2", 12}}}});
    for (int64_t id = 1; id <= 10; ++id) currentUser()->addStoreRoom(id, std::string("r"));
    // The cases build on each other, starting from ten saved rooms. Room 3001 is refused, then
    // accepted with VIP level 1, which makes eleven; its removal needs no level and brings the
    // list back to ten. 4294967296 is one above the 32-bit range, while 4294967295 is its last
    // value and passes with peer level 1. Three of the six calls reach the gateway.
    const struct {
        const char* what;
        bool store;
        int vip;
        int peer;
        int64_t roomId;
        int code;
    } cases[] = {
        {"ten rooms, no level", true, 0, 0, 3001, 2},       {"ten rooms, VIP level", true, 1, 0, 3001, 1},
        {"removing skips the limit", false, 0, 0, 3001, 1}, {"a room id beyond 32 bits", true, 1, 0, 4294967296ll, 4},
        {"a negative room id", true, 1, 0, -5, 4},          {"the largest 32-bit room id", true, 0, 1, 4294967295ll, 1},
    };
    size_t sent = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        currentUser()->setVipLevel(c.vip);
        currentUser()->setPeerLevel(c.peer);
        EXPECT_EQ(account().switchSaveRoom(c.store, c.roomId, "房间"), c.code);
        if (c.code == 1) {
            ASSERT_TRUE(waitForGateway("store_room", ++sent));
            const json fields = gatewayEntries("store_room").back()["fields"];
            EXPECT_EQ(fields["kind"], c.store ? 1 : 2);
            EXPECT_EQ(fields["room_id"], c.roomId);
            EXPECT_EQ(fields["room_name"], "房间");
            // The return value only says that the request went out; the list changes when the
            // answer arrives. The condition compares presence with the wanted state: the room has
            // to appear after a store and vanish after a removal.
            ASSERT_TRUE(waitUntil([&] {
                const std::vector<int64_t> ids = savedRoomIds();
                return (std::find(ids.begin(), ids.end(), c.roomId) != ids.end()) == c.store;
            }));
            // The answer names the room: a newly saved room shows with its name at once.
            if (c.store) {
                EXPECT_EQ(savedRoomName(c.roomId), "房间");
            }
        }
    }
    settle(0.1);
    EXPECT_EQ(gatewayEntries("store_room").size(), sent);
    EXPECT_TRUE(delegate.of("storeRoom").empty()) << "no entered room";

    foundation::Reachability::shared().setOverride(foundation::NetworkStatus::NotReachable);
    EXPECT_EQ(account().switchSaveRoom(true, 7, "x"), 1001);
    foundation::Reachability::shared().setOverride(foundation::NetworkStatus::ReachableViaWiFi);
    account().logOut();
    EXPECT_EQ(account().switchSaveRoom(true, 7, "x"), 4);
}

// Types 11 and 12 are the successful store and removal, type 1 is a failure. The list takes the
// own user's answer for another room too, but the delegate hears only of the entered room 6006,
// and there it hears of a failure as well.
TEST_F(AccountUserTest, AStoredRoomAnswerReachesTheScreenOnlyForTheEnteredRoom) {
    enterRoom(6006, false);
    const struct {
        int64_t userId;
        int64_t roomId;
        int type;
        bool told;
        bool success;
    } cases[] = {
        {10086, 7007, 11, false, true},  // another room: the list changes, nobody is told
        {10086, 6006, 11, true, true},  {10086, 6006, 12, true, true},
        {10086, 6006, 1, true, false},  {10087, 6006, 11, false, false},  // another user's answer
    };
    for (const auto& c : cases) {
        delegate.calls.clear();
        account().OnStoreRoom(c.userId, c.roomId, static_cast<uint8_t>(c.type), "r");
        ASSERT_EQ(delegate.count("storeRoom"), c.told ? 1u : 0u) << c.roomId << " " << c.type;
        if (c.told) {
            EXPECT_EQ(delegate.of("storeRoom")[0]["success"], c.success);
        }
    }
    // 7007 was added by the first case. 6006 was added by type 11 and removed by type 12; the
    // failed answer and user 10087's type 11 came after that, so 6006 would be back in the list
    // had either been applied as a store.
    const std::vector<int64_t> ids = savedRoomIds();
    EXPECT_NE(std::find(ids.begin(), ids.end(), 7007), ids.end());
    EXPECT_EQ(std::find(ids.begin(), ids.end(), 6006), ids.end());
}

// One change per profile type, followed from the call to the gateway, back through the answer and
// into the item. The type is sent as the option, and the value travels as text even for numeric
// fields such as the country.
TEST_F(AccountUserTest, EveryProfileTypeUpdatesItsField) {
    using Check = std::function<bool(const LMCurrentUserItem&)>;
    const struct {
        int type;
        std::string value;
        Check check;
        // The type under which the room manager hears the change through modifyUserInfo: 0 for the
        // avatar number, 1 for the name. With nullopt it gets setUserInfo alone.
        std::optional<int> roomType;
    } cases[] = {
        {1, "32005", [](const LMCurrentUserItem& u) { return u.phoneNum() == 32005; }, 0},
        {2, "新名字", [](const LMCurrentUserItem& u) { return u.name() == "新名字"; }, 1},
        {3, "1", [](const LMCurrentUserItem& u) { return u.sexType() == 1; }, std::nullopt},
        {3, "0", [](const LMCurrentUserItem& u) { return u.sexType() == 0; }, std::nullopt},
        {5, "1988-02-03", [](const LMCurrentUserItem& u) { return u.brithdayString() == "1988-02-03"; }, std::nullopt},
        {8, "44", [](const LMCurrentUserItem& u) { return u.country() == 44; }, std::nullopt},
        {9, "浙江", [](const LMCurrentUserItem& u) { return u.province() == "浙江"; }, std::nullopt},
        {10, "杭州", [](const LMCurrentUserItem& u) { return u.city() == "杭州"; }, std::nullopt},
        {11, "about me", [](const LMCurrentUserItem& u) { return u.userIntro() == "about me"; }, std::nullopt},
        {12, "开心", [](const LMCurrentUserItem& u) { return u.moodContent() == "开心"; }, std::nullopt},
        {13, "AB", [](const LMCurrentUserItem& u) { return u.bloodType() == "AB"; }, std::nullopt},
    };
    size_t sent = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.type);
        // The calls to the room manager are cleared for each case, so exactly one setUserInfo is
        // expected each time. The delegate's calls are kept, so their count grows in step with
        // sent.
        links->calls.clear();
        ASSERT_EQ(account().changeUserInfoWithType(c.type, c.value), 1);
        ASSERT_TRUE(waitForGateway("change_self_info", ++sent));
        EXPECT_EQ(gatewayEntries("change_self_info").back()["fields"]["items"],
                  (json{{{"option", c.type}, {"value", c.value}}}));
        ASSERT_TRUE(waitForCall("change", sent));
        EXPECT_EQ(delegate.of("change").back(),
                  (json{{"call", "change"}, {"success", true}, {"reason", "用户信息保存成功！"}, {"type", c.type}}));
        EXPECT_TRUE(c.check(*currentUser()));
        EXPECT_EQ(links->of("setUserInfo").size(), 1u);
        if (c.roomType) {
            EXPECT_EQ(links->of("modifyUserInfo"),
                      (std::vector<json>{{{"call", "modifyUserInfo"}, {"type", *c.roomType}, {"value", c.value}}}));
        } else {
            EXPECT_TRUE(links->of("modifyUserInfo").empty());
        }
    }
}

// The call still returns 1, since the request itself went out; the refusal comes with the answer's
// result 0. The city is read only after that answer, as the old value would also be there while
// none had come.
TEST_F(AccountUserTest, ARefusedChangeKeepsTheOldValue) {
    gateway("change", {{"result", 0}});
    currentUser()->setCity(std::string("old"));
    ASSERT_EQ(account().changeUserInfoWithType(10, "new"), 1);
    ASSERT_TRUE(waitForCall("change"));
    EXPECT_EQ(
        delegate.of("change")[0],
        (json{{"call", "change"}, {"success", false}, {"reason", "用户信息保存失败，请您重新尝试！"}, {"type", 10}}));
    EXPECT_EQ(currentUser()->city(), "old");
}

TEST_F(AccountUserTest, SixPerEmSpacesAreCheckedThenDropped) {
    const struct {
        std::string value;
        int code;
        std::optional<std::string> sent;
    } cases[] = {
        {"a\u2006b\u2006", 1, "ab"},
        {"测试\u2006禁词一", 1, "测试禁词一"},  // the filter sees the value with the spaces
        {"测试禁词一", 1002, std::nullopt},
    };
    size_t sent = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.value);
        EXPECT_EQ(account().changeUserInfoWithType(12, c.value), c.code);
        if (!c.sent) continue;
        ASSERT_TRUE(waitForGateway("change_self_info", ++sent));
        EXPECT_EQ(gatewayEntries("change_self_info").back()["fields"]["items"][0]["value"], *c.sent);
        ASSERT_TRUE(waitForCall("change", sent));
        EXPECT_EQ(currentUser()->moodContent(), *c.sent);
    }
    settle(0.1);
    EXPECT_EQ(gatewayEntries("change_self_info").size(), sent);
}

// Without a login the call still returns 1 but sends nothing, and the failure reaches the delegate
// later with the type asked for. The network is checked before the login: the second call is made
// while still logged out and returns 1001.
TEST_F(AccountUserTest, AChangeWhileLoggedOutIsRefusedToTheScreen) {
    account().logOut();
    EXPECT_EQ(account().changeUserInfoWithType(2, "name"), 1);
    EXPECT_TRUE(delegate.of("change").empty()) << "told after the call returned";
    ASSERT_TRUE(waitForCall("change"));
    EXPECT_EQ(delegate.of("change")[0]["success"], false);
    EXPECT_EQ(delegate.of("change")[0]["type"], 2);
    foundation::Reachability::shared().setOverride(foundation::NetworkStatus::NotReachable);
    EXPECT_EQ(account().changeUserInfoWithType(2, "name"), 1001);
    foundation::Reachability::shared().setOverride(foundation::NetworkStatus::ReachableViaWiFi);
    settle(0.1);
    EXPECT_TRUE(gatewayEntries("change_self_info").empty());
}

TEST_F(AccountUserTest, SeveralFieldsAtOnceSendOnlyWhatChanged) {
    const std::shared_ptr<LMCurrentUserItem> user = currentUser();
    user->setName(std::string("same"));
    user->setMoodContent(std::string("old mood"));
    user->setSexType(0);
    user->setBrithdayString(std::string("1990-1-1"));
    user->setPhoneNum(4);
    // Name, sex, birthday and avatar number equal the stored values, 男 standing for sex 0, so
    // three items go out: mood, city and province as options 12, 10 and 9, in that order. The
    // six-per-em space is dropped here too.
    EXPECT_EQ(account().changeUserInfoWithNickName("same", "new\u2006mood", 4, "男", "杭州", "浙江", "1990-1-1"), 1);
    EXPECT_EQ(account().changeUserInfoType(), 0);
    ASSERT_TRUE(waitForGateway("change_self_info"));
    EXPECT_EQ(gatewayEntries("change_self_info")[0]["fields"]["items"], (json{{{"option", 12}, {"value", "newmood"}},
                                                                              {{"option", 10}, {"value", "杭州"}},
                                                                              {{"option", 9}, {"value", "浙江"}}}));
    ASSERT_TRUE(waitForCall("change"));
    EXPECT_EQ(delegate.of("change")[0]["type"], 0);
    EXPECT_EQ(user->moodContent(), "newmood");
    EXPECT_EQ(user->city(), "杭州");
    EXPECT_EQ(user->province(), "浙江");
    EXPECT_EQ(account().currentMood(), "newmood");

    // Types 4, 6 and 7 put the stored values of the last multi-field change back.
    for (const int type : {4, 6, 7}) {
        SCOPED_TRACE(type);
        user->setMoodContent(std::string("changed"));
        user->setCity(std::string("elsewhere"));
        const size_t before = delegate.count("change");
        ASSERT_EQ(account().changeUserInfoWithType(type, "v"), 1);
        ASSERT_TRUE(waitForCall("change", before + 1));
        EXPECT_EQ(user->moodContent(), "newmood");
        EXPECT_EQ(user->city(), "杭州");
    }

    EXPECT_EQ(account().changeUserInfoWithNickName("测试禁词二", "m", 4, "男", "c", "p", "b"), 1002);
}

// The entered room lists the own user and the user holds the room: a user the manager gives
// up (logout, or another account's login) must not keep the pair alive.
TEST_F(AccountUserTest, AUserGivenUpFreesItselfAndItsRoom) {
    const struct {
        const char* name;
        std::function<void()> giveUp;
        bool roomStays;  // a login keeps the entered room for the new user
    } cases[] = {
        {"logout", [] { LMWebClientManager::defaultWebClient().clearData(); }, false},
        {"another account", [this] { logIn("10087", "secret"); }, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // The logout case leaves no current user, so the next case needs a fresh login to have one
        // to give up.
        if (!currentUser()) logIn("10086", "secret");
        std::weak_ptr<LMCurrentUserItem> user = currentUser();
        std::weak_ptr<LMCurrentRoomItem> room = enterRoom(5, true);
        // Closes the circle of user to room and room to user. The test itself holds both only
        // weakly, so whether they live on depends on the manager cutting this circle.
        room.lock()->addUserItem(user.lock());
        c.giveUp();
        EXPECT_TRUE(user.expired());
        // After another account's login the room passes to the new user, who must hold the very
        // same object, yet without a hold on the old user, or that one would not have expired.
        EXPECT_EQ(!room.expired(), c.roomStays);
        if (c.roomStays) {
            EXPECT_EQ(currentUser()->currentRoomItem(), room.lock());
        }
    }
}

}  // namespace
}  // namespace accounttest
