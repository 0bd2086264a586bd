// The account kernel's process object without a kernel: what each callback hands the
// account manager, with the kernel's GB18030 texts, fixed-size fields, unsigned room ids
// and empty lists.
#include "LumoraModel/model/LMCurrentUserItem.h"
#include "LumoraModel/services/LMManagerReset.h"
#include "LumoraModel/model/LMServiceConfig.h"
#include "LumoraModel/services/OPOMGProcess.h"
#include "platform/foundation/Reachability.h"
#include "platform/foundation/RunLoop.h"
#include "tests/services-account/AccountFixture.h"
#include "tests/support/TestHome.h"

#include <cstring>
#include <thread>

namespace accounttest {
namespace {

// Calls the kernel's callbacks directly on the process object and checks what reaches the current
// user item, the recording delegate and the web screen. SetUp binds the main run loop to the
// test's thread, so queued work waits until a test runs it. The managers are shared singletons, so
// they are reset before and after each test, and the services, links, delegate and user are
// installed after the first reset. Most callbacks pass 10086, the id given to the current user.
class AccountProcessTest : public ::testing::Test {
protected:
    void SetUp() override {
        foundation::RunLoop::main().bindToCurrentThread();
        foundation::RunLoop::main().useVirtualClock(true);
        foundation::Reachability::shared().setOverride(foundation::NetworkStatus::ReachableViaWiFi);
        LMServiceConfig::useFile(home.root() / "none.json");
        LMOMGWebClientManager::defaultWebClient();
        LMManagerReset::resetAll();
        LMWebClientManager::installServices();
        LMAccountLinks::install(links);
        account().setDelegate(&delegate);
        user->setID(10086);
        LMWebClientManager::defaultWebClient().setCurrentUserItem(user);
    }
    void TearDown() override {
        // The delegate and links are detached before the loop is drained, so work still queued
        // cannot call into members that are about to be destroyed.
        account().setDelegate(nullptr);
        LMAccountLinks::install(nullptr);
        foundation::RunLoop::main().runUntilIdle();
        LMManagerReset::resetAll();
        LMServiceConfig::useFile(std::nullopt);
        foundation::Reachability::shared().setOverride(std::nullopt);
    }
    static LMOMGWebClientManager& account() { return LMOMGWebClientManager::defaultWebClient(); }
    static IOBaseProcess& process() { return accountProcessObject().base; }
    // Each saved room is an object keyed by its id as text. The ids are read as 64-bit values,
    // since 4000000000 does not fit an int, and sorted so that the saved order does not matter.
    std::vector<int64_t> savedRoomIds() const {
        std::vector<int64_t> ids;
        for (const foundation::Json& room : user->saveRoomList())
            for (auto it = room.begin(); it != room.end(); ++it) ids.push_back(std::stoll(it.key()));
        std::sort(ids.begin(), ids.end());
        return ids;
    }

    lumora::testing::TestHome home;
    RecordingDelegate delegate;
    std::shared_ptr<RecordingLinks> links = std::make_shared<RecordingLinks>();
    std::shared_ptr<LMCurrentUserItem> user = std::make_shared<LMCurrentUserItem>();
};

TEST_F(AccountProcessTest, EveryInterfaceIdGivesTheAccountCallbacks) {
    OPOMGProcess& root = accountProcessObject().root;
    for (const int id : {100, 0, 200, 500, -1}) {
        void* out = nullptr;
        EXPECT_TRUE(root.QueryInterface(id, &out)) << id;
        // The cast comes before the comparison because a base subobject may have another address
        // than the whole object, and a void pointer would not be adjusted.
        EXPECT_EQ(out, static_cast<IOBaseProcess*>(&accountProcessObject().base)) << id;
    }
    EXPECT_FALSE(root.QueryInterface(100, nullptr));
}

TEST_F(AccountProcessTest, APostedTaskNoticeRunsOnTheMainLoopOnly) {
    const size_t before = foundation::RunLoop::main().pendingCount();
    std::thread network([] { accountProcessObject().root.OnTaskPosted(); });
    // Joining first makes the count below reliable: the notice has been posted by then, while
    // nothing has run it.
    network.join();
    EXPECT_EQ(foundation::RunLoop::main().pendingCount(), before + 1) << "asked, not run, on the kernel's thread";
    foundation::RunLoop::main().runUntilIdle();
    EXPECT_EQ(foundation::RunLoop::main().pendingCount(), 0u);
}

TEST_F(AccountProcessTest, LoginResultsCarryTheNewUserFlagAndTheDecodedReason) {
    // Only the flag value 1 marks a new user; 2 and 0 both mean an existing one.
    const struct {
        int result;
        int newUser;
        bool isNew;
    } cases[] = {{1, 1, true}, {1, 2, false}, {1, 0, false}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.newUser);
        // Cleared each round, so each result is handled as a fresh login and not as one for an
        // account already logged in.
        account().setIsLogin(false);
        process().OnLoginResult(c.result, 777, "", c.newUser);
        ASSERT_TRUE(LMWebClientManager::defaultWebClient().currentUserItem());
        EXPECT_EQ(LMWebClientManager::defaultWebClient().currentUserItem()->isNew(), c.isNew);
    }
    account().setIsLogin(false);
    process().OnLoginResult(2, 0, "\xC3\xDC\xC2\xEB\xB4\xED\xCE\xF3", 1);  // GB18030 "密码错误"
    EXPECT_EQ(delegate.of("login").back()["reason"], "密码错误");
    // A null reason from the kernel arrives as an empty string, not as a null json.
    process().OnLoginResult(5, 0, nullptr, 0);
    EXPECT_EQ(delegate.of("login").back()["reason"], "");
}

TEST_F(AccountProcessTest, UserInformationTextsAreDecoded) {
    // The city is passed as null and must come out as an empty string. The online time 4000000000
    // is above the int limit of 2147483647, so it is capped there instead of turning negative.
    process().OnUserInfo(10086, "\xD0\xA1\xC3\xF7", 12, 1, 4000000000u, 1990, 5, 17, 86, "\xD5\xE3\xBD\xAD", nullptr,
                         "intro", "mood", "AB");
    ASSERT_EQ(delegate.count("userInfo"), 1u);
    EXPECT_EQ(user->name(), "小明");
    EXPECT_EQ(user->province(), "浙江");
    EXPECT_EQ(user->city(), "");
    EXPECT_EQ(user->phoneNum(), 12);
    EXPECT_EQ(user->totalOnlineTime(), INT32_MAX) << "an unsigned time beyond int saturates";
}

TEST_F(AccountProcessTest, SavedRoomIdsWidenWithoutSignAndNamesStayInTheirField) {
    STRU_OMG_HALLROOM_INFO rooms[2] = {};
    // Read as a signed 32-bit number this id would become -294967296, and the saved key would be
    // wrong.
    rooms[0].roomId = 4000000000u;
    std::memset(rooms[0].roomName, 'R', sizeof(rooms[0].roomName));  // no terminator in the field
    rooms[1].roomId = 1001;
    std::strcpy(rooms[1].roomName, "\xB4\xF3\xCC\xFC");  // GB18030 "大厅"
    RecordingWebScreen screen;
    LMWebClientManager::defaultWebClient().setDelegate(&screen);
    process().OnHallRoomList(rooms, 2);
    EXPECT_EQ(savedRoomIds(), (std::vector<int64_t>{1001, 4000000000ll}));
    // The flag is needed because the loop would pass silently if the room were missing. The name
    // must be exactly 41 letters: reading beyond the unterminated field would add whatever bytes
    // follow it.
    bool sawLongName = false;
    for (const foundation::Json& room : user->saveRoomList()) {
        if (room.contains("4000000000")) sawLongName = room["4000000000"] == std::string(41, 'R');
        if (room.contains("1001")) {
            EXPECT_EQ(room["1001"], "大厅");
        }
    }
    EXPECT_TRUE(sawLongName);
    // Neither a null list with a count nor a count of zero may touch the entries or drop the two
    // rooms already saved, yet each still asks for a refresh.
    process().OnHallRoomList(nullptr, 3);  // a count without entries
    process().OnHallRoomList(rooms, 0);
    EXPECT_EQ(savedRoomIds().size(), 2u);
    // The refreshes arrive through the main loop, so it has to run before they are counted.
    foundation::RunLoop::main().runUntilIdle();
    EXPECT_EQ(screen.refreshes, 3) << "the list refresh is told every time";
    // The screen is a local object, so it must be detached before the test ends.
    LMWebClientManager::defaultWebClient().setDelegate(nullptr);

    // A single stored room is added to the saved ones, and its id is widened without sign in the
    // same way.
    process().OnStoreRoomResult(10086, 3000000000u, 11, "x");
    EXPECT_EQ(savedRoomIds(), (std::vector<int64_t>{1001, 3000000000ll, 4000000000ll}));
}

TEST_F(AccountProcessTest, ValuesWithoutEntriesSendOnlyTheSum) {
    const STRU_OMG_USERVALUE_ITEM items[] = {{1, 4, 10}, {2, 6, 4294967295u}};
    // The level notice depends on the delegate implementing the selector, not on entries: the
    // first row has none and still expects one notice, with level 0. With two entries the level is
    // 4, as in the first entry, and not the 6 of the second.
    const struct {
        const char* what;
        const STRU_OMG_USERVALUE_ITEM* items;
        int count;
        int vip;
        bool levelWanted;
    } cases[] = {
        {"no entries", items, 0, 0, true},
        {"a count without entries", nullptr, 2, 0, false},
        {"two entries", items, 2, 4, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // Level, calls and selectors are cleared each round, so the counts below belong to one
        // case.
        user->setVipLevel(0);
        delegate.calls.clear();
        delegate.implemented.clear();
        if (c.levelWanted) delegate.implemented.insert(LMOMGWebClientDelegate::Selector::OnOMGUserValueOfUserLevel);
        process().OnUserValueInfo(10086, 4294967295u, c.items, c.count);
        // The sum 4294967295 is capped at the int limit; a plain conversion would give -1.
        EXPECT_EQ(user->userBalance(), INT32_MAX);
        EXPECT_EQ(user->vipLevel(), c.vip);
        EXPECT_EQ(delegate.count("balance"), 1u);
        EXPECT_EQ(delegate.count("level"), c.levelWanted ? 1u : 0u);
    }
}

TEST_F(AccountProcessTest, ProfileAndStatusAnswersAreForwarded) {
    account().setIsLogin(true);
    process().OnChangeSelfInfoResult(1, 9, 999);
    ASSERT_EQ(delegate.count("change"), 1u);
    // The answer names no kind of change itself, so without a pending request the type is told as
    // -1.
    EXPECT_EQ(delegate.of("change")[0]["type"], -1) << "no change was in flight";
    // Status 0 for the user's own id reaches the delegate as a single squeezed notice.
    process().OnStatusChange(10086, 0);
    EXPECT_EQ(delegate.of("squeezed").size(), 1u);
}

}  // namespace
}  // namespace accounttest
