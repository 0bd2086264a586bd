// Logging in and out with the real account kernel against the simulated gateway: own
// accounts, guests, the saved account at launch, the time-out, squeeze-out and the
// members nothing in the application calls.
#include "LumoraModel/model/LMCurrentRoomItem.h"
#include "LumoraModel/model/LMCurrentUserItem.h"
#include "LumoraModel/model/LMServices.h"
#include "LumoraModel/model/LMStringCategory.h"
#include "LumoraModel/services/LMInAppPurchaseManager.h"
#include "LumoraModel/services/OPOMGProcess.h"
#include "platform/foundation/DeviceIdentity.h"
#include "platform/foundation/NotificationCenter.h"
#include "platform/foundation/Reachability.h"
#include "platform/foundation/UserDefaults.h"
#include "tests/services-account/AccountFixture.h"

namespace accounttest {
namespace {

foundation::UserDefaults& defaults() { return foundation::UserDefaults::standard(); }
// Lives in the web manager, not the account manager, and is null while nobody is logged in.
std::shared_ptr<LMCurrentUserItem> currentUser() { return LMWebClientManager::defaultWebClient().currentUserItem(); }

class AccountLoginTest : public AccountTest {
protected:
    // Going back online sets a WiFi override instead of clearing it, so the machine's real network
    // state stays out of the test.
    void setOffline(bool offline) {
        foundation::Reachability::shared().setOverride(offline ? foundation::NetworkStatus::NotReachable
                                                               : foundation::NetworkStatus::ReachableViaWiFi);
    }
};

TEST_F(AccountLoginTest, OwnLoginSendsTheIdentityAndPreparesTheSession) {
    logIn("10086", "secret");
    ASSERT_EQ(delegate.of("login").size(), 1u);
    EXPECT_EQ(delegate.of("login")[0], (json{{"call", "login"}, {"code", 1}, {"user_id", 10086}, {"reason", ""}}));

    const std::vector<json> logins = gatewayEntries("login");
    ASSERT_EQ(logins.size(), 1u);
    const json& fields = logins[0]["fields"];
    EXPECT_EQ(fields["user_name"], "10086");
    // The gateway gets the first 24 characters of the MD5 text, not the password itself.
    EXPECT_EQ(fields["password_digest"], LMStringCategory::MD5("secret").substr(0, 24));
    EXPECT_EQ(fields["version"], "3.0.814.0");
    EXPECT_EQ(fields["device"], foundation::deviceIdentifier());
    EXPECT_EQ(fields["channel"], "1000,1001");
    EXPECT_EQ(fields["value"], 12);

    EXPECT_TRUE(account().isLogin());
    // The time-out timer must be gone once the answer is in.
    EXPECT_FALSE(account().timer());
    const std::shared_ptr<LMCurrentUserItem> user = currentUser();
    ASSERT_TRUE(user);
    EXPECT_EQ(user->ID(), 10086);
    EXPECT_EQ(user->userName(), "10086");
    EXPECT_EQ(user->password(), "secret");
    EXPECT_EQ(user->name(), std::nullopt) << "the user information fills it";
    EXPECT_FALSE(defaults().boolForKey("isLogOut"));
    EXPECT_EQ(defaults().stringForKey("UDID"), "10086") << "the account is saved";

    ASSERT_TRUE(waitForGateway("change_status"));
    // Status 0 with flag 1 is what a login sends; the logout tests look for status 1 with flag 0.
    EXPECT_EQ(gatewayEntries("change_status")[0]["fields"]["status"], 0);
    EXPECT_EQ(gatewayEntries("change_status")[0]["fields"]["flag"], 1);
    EXPECT_EQ(links->of("createRoomObject").size(), 1u);
    EXPECT_EQ(links->of("ConnectMps").size(), 1u);
    EXPECT_TRUE(links->of("reConnectionRoom1").empty()) << "not in a room";

    EXPECT_TRUE(gatewayEntries("download_hall_room").empty()) << "the data requests wait half a second";
    // The run loop's clock is virtual, so the half second passes only here and the emptiness check
    // above cannot lose a race.
    advance(0.5);
    EXPECT_TRUE(waitForGateway("download_hall_room"));
    EXPECT_TRUE(waitForGateway("get_user_value_info"));
    EXPECT_TRUE(waitForGateway("get_user_info"));
    EXPECT_EQ(links->of("getSaveAnchorsList").size(), 1u);

    // Well past the twenty seconds after which an unanswered login reports code 1000.
    advance(30);
    EXPECT_EQ(loginCodes(), std::vector<int>{1}) << "the login time-out was cancelled";
}

TEST_F(AccountLoginTest, AReceiptWaitingSinceAnOfflinePurchaseGoesOutAtTheLogin) {
    // Offline while the purchase is recorded, so that nothing can be sent at that moment. The
    // empty request log further down shows that coming back online does not send it either.
    setOffline(true);
    LMInAppPurchaseManager::defaultManager().recordTransaction(
        {.transactionIdentifier = std::string("T-1"), .state = kits::StoreTransactionState::Purchased,
         .transactionReceipt = "receipt", .productIdentifier = "com.Lumora.InAppPurchase.one"});
    setOffline(false);
    EXPECT_TRUE(webRequests("payment", "iospayNew.php").empty());
    logIn("10086", "secret");
    const json sent = waitForWeb("payment", "iospayNew.php");
    ASSERT_EQ(sent.size(), 1u) << "sent by the login, not by the offline retry";
    EXPECT_EQ(sent[0]["form"][0], (json{"userid", "10086"}));
}

TEST_F(AccountLoginTest, ARefusedLoginReportsTheGatewaysCodeAndLeavesTheRoom) {
    for (const bool inRoom : {false, true}) {
        SCOPED_TRACE(inRoom);
        // Clears the links' calls so the second pass does not count the first one's. The
        // delegate's list keeps growing, which is why its last entry is compared.
        links->calls.clear();
        links->inRoom = inRoom;
        // A prepared answer serves one login, so each pass sets it again.
        gateway("login", {{"result", 2}, {"user_id", 0}, {"reason", "密码错误"}});
        logIn("10086", "wrong");
        EXPECT_EQ(delegate.of("login").back(),
                  (json{{"call", "login"}, {"code", 2}, {"user_id", 0}, {"reason", "密码错误"}}));
        EXPECT_FALSE(account().isLogin());
        EXPECT_FALSE(currentUser());
        // Returns at once when not in a room, where no call is expected; in a room it waits for
        // the first one.
        waitUntil([&] { return !links->calls.empty() || !inRoom; });
        EXPECT_EQ(links->of("LogOutRoom").size(), inRoom ? 1u : 0u);
        EXPECT_TRUE(links->of("createRoomObject").empty());
    }
    // Return codes of logins that are not sent: 100 for an empty name or password, 102 for an
    // empty password with login type 1.
    EXPECT_EQ(account().loginWithUserName("", "pw"), 100);
    EXPECT_EQ(account().loginWithUserName("10086", ""), 100);
    EXPECT_EQ(account().loginWithUserName("10086", "", 1), 102);
    EXPECT_EQ(gatewayEntries("login").size(), 2u) << "empty credentials send nothing";
}

TEST_F(AccountLoginTest, LoggingInInsideARoomMovesTheRoomAndAsksForAReconnection) {
    auto previous = std::make_shared<LMCurrentUserItem>();
    auto room = std::make_shared<LMCurrentRoomItem>(int64_t{888});
    previous->setCurrentRoomItem(room);
    previous->setRoomListLoaded(true);
    LMWebClientManager::defaultWebClient().setCurrentUserItem(previous);
    links->inRoom = true;

    logIn("10086", "secret");
    const std::shared_ptr<LMCurrentUserItem> user = currentUser();
    ASSERT_TRUE(user);
    // The login makes a new user item, and the room and the loaded flag must be carried over from
    // the old one.
    EXPECT_NE(user, previous);
    EXPECT_EQ(user->currentRoomItem(), room);
    EXPECT_TRUE(user->roomListLoaded());
    ASSERT_TRUE(waitUntil([&] { return !links->of("reConnectionRoom1").empty(); }));
    EXPECT_EQ(links->of("reConnectionRoom1")[0]["delay"], 1.0);
}

TEST_F(AccountLoginTest, ASilentGatewayEndsTheLoginWith1000AfterTwentySeconds) {
    // Mode "none" makes the gateway take the login without answering it.
    gateway("answer", {{"type", 102}, {"mode", "none"}});
    ASSERT_EQ(account().loginWithUserName("10086", "secret"), 101);
    // Makes sure the login arrived, so that the gateway's silence is what gets tested and not a
    // lost request.
    ASSERT_TRUE(waitForGateway("login"));
    EXPECT_TRUE(account().timer());
    // 19.9 and then 0.1 seconds close in on the limit from both sides: nothing is told before
    // twenty seconds, and the answer comes on reaching them.
    advance(19.9);
    EXPECT_TRUE(delegate.of("login").empty());
    advance(0.1);
    ASSERT_EQ(delegate.of("login").size(), 1u);
    EXPECT_EQ(
        delegate.of("login")[0],
        (json{{"call", "login"}, {"code", 1000}, {"user_id", 0}, {"reason", "连接服务器超时，请您稍后重新尝试！"}}));
    EXPECT_TRUE(account().isOutTime());
    EXPECT_FALSE(account().isLogin());
    EXPECT_FALSE(account().timer());
    EXPECT_EQ(links->of("LogOutRoom").size(), 1u) << "the time-out logs out";
}

TEST_F(AccountLoginTest, ALaunchWithoutSavedNameIsAGuestAtOnceThenTheGatewaysGuest) {
    ASSERT_EQ(account().loginWithSaveUser(), 101);
    // Checked without waiting: the delegate is told inside loginWithSaveUser, before the gateway
    // can answer.
    ASSERT_EQ(delegate.of("login").size(), 1u) << "the local guest is told at once";
    // Asked for again after the login, it must give the id the local guest already has, not a new
    // one.
    const int64_t localId = LMCurrentUserItem::getOneGuestUserID();
    EXPECT_EQ(delegate.of("login")[0],
              (json{{"call", "login"}, {"code", 1}, {"user_id", localId}, {"reason", "游客手动"}}));
    const std::shared_ptr<LMCurrentUserItem> guest = currentUser();
    ASSERT_TRUE(guest);
    EXPECT_EQ(guest->name(), "游客");
    EXPECT_TRUE(guest->isGuest());
    EXPECT_TRUE(account().isGuest());

    // Watches the item fetched earlier: the gateway's id is written into that object, so whoever
    // holds it sees the change.
    ASSERT_TRUE(waitUntil([&] { return guest->ID() == 10001; })) << "the gateway's guest id";
    EXPECT_EQ(currentUser(), guest) << "the same item";
    EXPECT_EQ(guest->userName(), "10001");
    EXPECT_EQ(guest->name(), "游客");
    EXPECT_EQ(defaults().stringForKey("guestUserName"), "10001");
    EXPECT_EQ(delegate.of("login").size(), 1u) << "the delegate is not told again";
    EXPECT_EQ(gatewayEntries("login")[0]["fields"]["anonymous"], 1);
    EXPECT_EQ(links->of("createRoomObject").size(), 2u);
    EXPECT_TRUE(links->of("ConnectMps").empty()) << "guests get no push connection";

    // The next launch's local guest has the stored id and logs in under it.
    account().logOut();
    // Clears the user in memory but not the stored defaults, which is the state a new launch
    // starts from.
    LMWebClientManager::defaultWebClient().setCurrentUserItem(nullptr);
    ASSERT_EQ(account().loginWithSaveUser(), 101);
    EXPECT_EQ(delegate.of("login").back()["user_id"], 10001);
    ASSERT_TRUE(waitForGateway("login", 2));
    EXPECT_EQ(gatewayEntries("login")[1]["fields"]["user_name"], "10001");
}

TEST_F(AccountLoginTest, ARefusedOrOfflineGuestLoginTriesAgainAfterSixtySeconds) {
    // Refuses only the first login; the retry after sixty seconds gets the gateway's normal
    // answer.
    gateway("login", {{"result", 0}, {"user_id", 0}, {"reason", "busy"}});
    ASSERT_EQ(account().loginWithGuest(), 101);
    ASSERT_TRUE(waitForGateway("sent"));
    // Absence has no condition to wait for, so the answer gets a little real time to be handled
    // first.
    settle(0.3);
    EXPECT_TRUE(delegate.of("login").empty()) << "guest answers are not told";
    // 59 seconds and then 1 pin the retry to the sixtieth second.
    advance(59);
    EXPECT_EQ(gatewayEntries("login").size(), 1u);
    advance(1);
    ASSERT_TRUE(waitForGateway("login", 2));
    ASSERT_TRUE(waitUntil([&] { return currentUser() && currentUser()->ID() == 10001; }))
        << "a confirmed guest without a local guest still gets its item";
    EXPECT_TRUE(account().isLogin());

    setOffline(true);
    // Nothing is sent while offline, but the call still arranges a retry, which finds the network
    // back and becomes the third login.
    EXPECT_EQ(account().loginWithGuest(), 1001);
    setOffline(false);
    advance(59);
    EXPECT_EQ(gatewayEntries("login").size(), 2u);
    advance(1);
    EXPECT_TRUE(waitForGateway("login", 3));
}

TEST_F(AccountLoginTest, TheSavedAccountAtLaunch) {
    // For name and password an absent value means the key is not stored, which differs from an
    // empty one. An absent sentName means that no login may reach the gateway, while "" expects a
    // guest login with an empty user name.
    struct Case {
        const char* what;
        bool loggedOut;
        std::optional<std::string> name;
        std::optional<std::string> password;
        int code;
        std::optional<std::string> sentName;
    };
    const Case cases[] = {
        {"after an explicit logout", true, "10086", "pw", 102, std::nullopt},
        {"no password", false, "10086", std::nullopt, 102, std::nullopt},
        {"empty password", false, "10086", "", 102, std::nullopt},
        {"name and password", false, "10086", "pw", 101, "10086"},
        {"no name: a guest", false, std::nullopt, std::nullopt, 101, ""},
    };
    // Logins expected in the gateway's log so far. The log runs on through all rows, so the newest
    // entry is at sent - 1.
    size_t sent = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        account().logOut();
        LMWebClientManager::defaultWebClient().setCurrentUserItem(nullptr);
        // Written after logOut, so that nothing the logout stores can replace the row's values.
        defaults().setBool("isLogOut", c.loggedOut);
        defaults().removeObjectForKey("UDID");
        defaults().removeObjectForKey("Password");
        if (c.name) defaults().setString("UDID", *c.name);
        if (c.password) defaults().setString("Password", *c.password);
        // Taken before the call because a local guest is reported during it, not afterwards.
        const size_t told = delegate.count("login");
        EXPECT_EQ(account().loginWithSaveUser(), c.code);
        if (c.sentName) {
            ASSERT_TRUE(waitForGateway("login", ++sent));
            EXPECT_EQ(gatewayEntries("login")[sent - 1]["fields"]["user_name"], *c.sentName);
            ASSERT_TRUE(waitForCall("login", told + 1));
        }
        // Leaves time for a login that should not have been sent to show up in the log.
        settle(0.1);
        EXPECT_EQ(gatewayEntries("login").size(), sent);
    }
}

TEST_F(AccountLoginTest, ALaterLoginAnswerChangesNothing) {
    logIn("10086", "secret");
    // Hands answers straight to the process object with no login pending: a success for user 5555
    // and then a refusal. Neither may replace the user, end the login or reach the delegate.
    IOBaseProcess& process = accountProcessObject().base;
    process.OnLoginResult(1, 5555, "", 1);
    process.OnLoginResult(3, 0, "", 0);
    EXPECT_EQ(currentUser()->ID(), 10086);
    EXPECT_FALSE(currentUser()->isNew());
    EXPECT_EQ(delegate.of("login").size(), 1u);
    EXPECT_TRUE(account().isLogin());
}

TEST_F(AccountLoginTest, SqueezedOutOnlyForTheOwnIdAndTypeZero) {
    logIn("10086", "secret");
    int posted = 0;
    foundation::OwnerToken observer;
    foundation::NotificationCenter::defaultCenter().addObserver(observer, "OnUserSequeezeLogOut", nullptr,
                                                                [&](const foundation::Notification&) { ++posted; });
    const struct {
        int64_t userId;
        // Another user's id, the own id with a type other than zero, and id zero: none of them may
        // end the login.
        int type;
    } ignored[] = {{10087, 0}, {10086, 1}, {0, 0}};
    for (const auto& c : ignored) account().OnStatusChg(c.userId, c.type);
    EXPECT_TRUE(delegate.of("squeezed").empty());
    EXPECT_TRUE(account().isLogin());

    // Now the gateway itself sends the status change, so the whole way from the kernel to the
    // delegate is covered.
    gateway("status", {{"flag", 0}});
    ASSERT_TRUE(waitForCall("squeezed"));
    EXPECT_EQ(delegate.of("squeezed")[0]["user_id"], 10086);
    EXPECT_FALSE(account().isLogin());
    // Exactly one, so the ignored cases above posted no notification either.
    EXPECT_EQ(posted, 1);
    EXPECT_EQ(links->of("LogOutRoom").size(), 1u);
    EXPECT_EQ(links->of("closeConnectMPS").size(), 1u);
}

TEST_F(AccountLoginTest, AccountSwitchCancelledLoginAndTheLogoutRoads) {
    logIn("10086", "secret");
    ASSERT_EQ(account().switchAccountWithUserName("10010", "other"), 101);
    EXPECT_TRUE(account().isSwitchAccount());
    ASSERT_TRUE(waitForCall("login", 2));
    EXPECT_EQ(currentUser()->ID(), 10010);
    EXPECT_EQ(gatewayEntries("login").back()["fields"]["user_name"], "10010");

    // A cancelled login never times out.
    gateway("answer", {{"type", 102}, {"mode", "none"}});
    ASSERT_EQ(account().loginWithUserName("10086", "secret"), 101);
    // Has to stop the time-out timer as well: the gateway stays silent, so 25 seconds would
    // otherwise bring a third login report with code 1000.
    account().cancelLogin();
    EXPECT_FALSE(account().timer());
    advance(25);
    EXPECT_EQ(delegate.count("login"), 2u);
    EXPECT_FALSE(account().isLogin());

    // Turns the answers back on; without this the next logIn would wait in vain.
    gateway("answer", {{"type", 102}, {"mode", "reply"}});
    logIn("10086", "secret");
    ASSERT_TRUE(account().isLogin());
    account().changeUserState(2, 1);
    // Searches the whole log because each login adds its own status entry, so the position of this
    // one is not fixed.
    ASSERT_TRUE(waitUntil([&] {
        for (const json& entry : gatewayEntries("change_status"))
            if (entry["fields"]["status"] == 2) return true;
        return false;
    }));
    // The switch's earlier logout sent an offline status too: only a later one counts.
    const size_t statusAtLogout = gatewayEntries("change_status").size();
    account().logOutOfSwitchAccount();
    EXPECT_EQ(links->of("roomLogOut").size(), 1u);
    EXPECT_FALSE(account().isLogin());
    ASSERT_TRUE(waitUntil([&] {
        const auto entries = gatewayEntries("change_status");
        for (size_t i = statusAtLogout; i < entries.size(); ++i)
            if (entries[i]["fields"]["status"] == 1 && entries[i]["fields"]["flag"] == 0) return true;
        return false;
    })) << "the logout's offline status";
    const size_t statusBefore = gatewayEntries("change_status").size();
    account().changeUserState(2, 1);
    account().changeUserStateSuc();
    // Gives a wrongly sent status time to arrive before the counts are compared.
    settle(0.2);
    EXPECT_EQ(gatewayEntries("change_status").size(), statusBefore) << "nothing is sent when logged out";
}

TEST_F(AccountLoginTest, TheWebManagersLogoutEndsTheAccountsLogin) {
    logIn("10086", "secret");
    // Logs out through the web manager; the account manager must follow without being called
    // itself.
    LMWebClientManager::defaultWebClient().logOutLumora();
    EXPECT_FALSE(account().isLogin());
    EXPECT_FALSE(currentUser());
    EXPECT_EQ(links->of("LogOutRoom").size(), 1u);
    EXPECT_EQ(links->of("closeConnectMPS").size(), 1u) << "the push connection ends with the account";
    // The offline status travels to the gateway on its own, so it may arrive after the logout call
    // has returned.
    EXPECT_TRUE(waitUntil([&] {
        for (const json& entry : gatewayEntries("change_status"))
            if (entry["fields"]["status"] == 1 && entry["fields"]["flag"] == 0) return true;
        return false;
    }));
}

TEST_F(AccountLoginTest, TheLoginTypeReachesTheModel) {
    EXPECT_EQ(LMServices::current()->userLoginType(), 0);
    ASSERT_EQ(account().loginWithUserName("20001", "pw", 1), 101);
    // Checked right after the call: the type is set when the login starts, not when its answer
    // arrives.
    EXPECT_EQ(LMServices::current()->userLoginType(), 1);
    // Leaves out the type, which defaults to 0 and must replace the 1 of the login before.
    ASSERT_EQ(account().loginWithUserName("10086", "pw"), 101);
    EXPECT_EQ(LMServices::current()->userLoginType(), 0);
    // The last login reaches the gateway within this test, not in the next one's log.
    EXPECT_TRUE(waitUntil([&] {
        for (const json& login : gatewayEntries("login"))
            if (login["fields"]["user_name"] == "10086") return true;
        return false;
    }));
}

TEST_F(AccountLoginTest, OfflineLoginsSendNothing) {
    setOffline(true);
    EXPECT_EQ(account().loginWithUserName("30303", "secret"), 1001);
    // Unlike a launch without a saved name, this guest login tells the delegate nothing, as the
    // empty call list at the end shows.
    EXPECT_EQ(account().loginWithGuestPart(), 1001);
    // Back online before the check, so a login that was merely held back would get its chance to
    // go out.
    setOffline(false);
    settle(0.1);
    // A name no other test uses: a datagram of an earlier test can still land in this log.
    for (const json& login : gatewayEntries("login")) EXPECT_NE(login["fields"]["user_name"], "30303");
    EXPECT_TRUE(delegate.calls.empty());
}

}  // namespace
}  // namespace accounttest
