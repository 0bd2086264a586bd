// The account kernel's network thread posts its answers while the main thread logs in, asks
// for data and logs out again (run under ThreadSanitizer as well).
#include "LumoraModel/model/LMCurrentUserItem.h"
#include "tests/services-account/AccountFixture.h"

namespace accounttest {
namespace {

class AccountThreadsTest : public AccountTest {};

TEST_F(AccountThreadsTest, KernelPostsMeetLoginsAndLogoutsOnTheMainThread) {
    // Every answer three times: the kernel posts more than the manager asked for.
    gateway("answer", {{"type", "all"}, {"mode", "reply"}, {"copies", 3}});
    constexpr int kRounds = 12;
    for (int round = 0; round < kRounds; ++round) {
        SCOPED_TRACE(round);
        logIn("10086", "secret");
        ASSERT_TRUE(account().isLogin());
        account().GetUserInfo(10086);
        account().GetRoomList();
        account().GetUserValue();
        account().changeUserInfoWithType(12, "mood " + std::to_string(round));
        gateway("notice", {{"type", 606},
                           {"fields",
                            {{"user_id", 10086},
                             {"name", "n"},
                             {"photo", 1},
                             {"sex", 0},
                             {"online_time", 1},
                             {"birth_year", 2000},
                             {"birth_month", 1},
                             {"birth_day", 1},
                             {"country", 1},
                             {"province", ""},
                             {"city", ""},
                             {"introduction", ""},
                             {"mood", ""},
                             {"blood_type", ""}}}});
        // Out again while those answers are on their way.
        waitUntil([&] { return !gatewayEntries("get_user_info").empty(); }, 0.05);
        account().logOut();
        EXPECT_FALSE(account().isLogin());
    }
    settle(0.2);
    EXPECT_EQ(loginCodes(), std::vector<int>(kRounds, 1)) << "each login answered once";
    EXPECT_FALSE(account().isLogin());
}

}  // namespace
}  // namespace accounttest
