// Outside-account logins end to end: the kit's authorization page, the passport's bridge and
// the account kernel's login with the bridge's account; every way they fail.
#include "LumoraModel/model/LMCurrentUserItem.h"
#include "LumoraModel/model/LMStringCategory.h"
#include "platform/foundation/Paths.h"
#include "platform/foundation/Reachability.h"
#include "platform/foundation/UserDefaults.h"
#include "platform/kits/ApplicationPresenter.h"
#include "tests/services-account/AccountFixture.h"
#include "tests/support/TestHome.h"

#include <filesystem>
#include <functional>

namespace accounttest {
namespace {

// Follows an outside-account login from the public account call through the kit's page and the
// bridge to the gateway, and reads the outcome from the recording delegate. A test picks the
// page's or the bridge's answer first, starts the login, waits for one more login result, and then
// inspects the requests the fake web and gateway recorded. The direct entry points skip the page:
// they return 101 when the request is under way and give refusals known at once, such as being
// offline, as their return value. Tokens are checked in the defaults store and in its two files.
foundation::UserDefaults& defaults() { return foundation::UserDefaults::standard(); }

// Success carries an empty reason string, while failures found on the client's side carry a null
// one. The id 20001 is the account that expectAccountLogin looks for at the gateway.
const json kLoggedIn = {{"call", "login"}, {"code", 1}, {"user_id", 20001}, {"reason", ""}};

class AccountOutsideTest : public AccountTest {
protected:
    // Runs the login and waits until the delegate heard one login result.
    json outsideLogin(const std::function<void()>& start) {
        // The count is taken before the start, so a result left from an earlier login in the same
        // test cannot satisfy the wait. If nothing arrives, a null json is returned, and the
        // caller's comparison fails instead of reading the back of an empty list.
        const size_t before = delegate.count("login");
        start();
        EXPECT_TRUE(waitForCall("login", before + 1));
        return delegate.count("login") > before ? delegate.of("login").back() : json();
    }
    // Call this before starting the login whose page should end this way; the outcomes used here
    // are cancel, failure, expired and refused.
    void next(const std::string& service, const std::string& outcome) {
        webCommand("outsideLoginNext", {{"service", service}, {"outcome", outcome}});
    }
    // The secrets file and the public defaults file, as written.
    static std::string secretsFile() {
        // Pending writes are flushed before the file is read. Without this, a check that a key is
        // absent could pass just because nothing had been written yet.
        defaults().synchronize();
        return lumora::testing::readFile(foundation::paths::home() / "Library/Preferences/secrets.json");
    }
    static std::string publicFile() {
        defaults().synchronize();
        return lumora::testing::readFile(foundation::paths::home() / "Library/Preferences/defaults.json");
    }
    // Expects exactly one request on the path, so a repeated bridge call fails as well. The ASSERT
    // leaves this helper alone, not the calling test; it keeps requests[0] from being read on an
    // empty list.
    void expectBridgeAccepted(const std::string& role, const std::string& path) {
        const json requests = waitForWeb(role, path);
        ASSERT_EQ(requests.size(), 1u);
        EXPECT_EQ(requests[0]["signatureValid"], true);
        EXPECT_EQ(requests[0]["tokenKnown"], true);
    }
    // Shows that the account the bridge gave is the one sent on to the gateway. The password
    // travels as the first 24 characters of its MD5 text, and the login type is 1 whichever
    // outside service was used.
    void expectAccountLogin() {
        ASSERT_TRUE(waitForGateway("login"));
        const json fields = gatewayEntries("login").back()["fields"];
        EXPECT_EQ(fields["user_name"], "20001");
        EXPECT_EQ(fields["password_digest"], LMStringCategory::MD5("outside-pw").substr(0, 24));
        EXPECT_EQ(account().userLoginType(), 1);
    }
};

TEST_F(AccountOutsideTest, QQLoginThroughPageBridgeAndGateway) {
    EXPECT_EQ(outsideLogin([] { account().qqLogin(); }), kLoggedIn);
    // Indexing is possible without another wait, because the login result can arrive only after
    // the page has answered.
    const json page = webRequests("outsideLogin", "qq/authorize")[0];
    // json::array keeps the pairs as a list; a plain brace list of string-keyed pairs would become
    // an object. The parameter order is therefore compared too.
    EXPECT_EQ(page["query"],
              (json::array({{"appid", "100462178"}, {"scope", "get_simple_userinfo"}, {"inSafari", "0"}})));
    expectBridgeAccepted("qqBridge", "qqApp/mInterface.php");
    expectAccountLogin();
}

TEST_F(AccountOutsideTest, MicroblogLoginKeepsItsAuthorizationInTheSecretsFile) {
    EXPECT_EQ(outsideLogin([] { account().nimbrachirpletLogin(); }), kLoggedIn);
    expectBridgeAccepted("passport", "chirplet/IosApi.php");
    expectAccountLogin();
    const std::optional<foundation::Json> stored = defaults().dictionaryForKey("NimbraChirpletAuthData");
    ASSERT_TRUE(stored);
    // What is stored must match what the live client holds, so the token and user id are compared
    // with the client's own values rather than with constants.
    EXPECT_EQ(foundation::json::stringValue(*stored, "AccessTokenKey"), account().nimbrachirplet().accessToken());
    EXPECT_EQ(foundation::json::stringValue(*stored, "UserIDKey"), account().nimbrachirplet().userID());
    EXPECT_FALSE(foundation::json::stringValue(*stored, "refresh_token").empty());
    EXPECT_GT(foundation::json::longLongValue(*stored, "ExpirationDateKey"), 0);
    // The two checks belong together: the key must be in the secrets file and must not leak into
    // the public one.
    EXPECT_NE(secretsFile().find("NimbraChirpletAuthData"), std::string::npos);
    EXPECT_EQ(publicFile().find("NimbraChirpletAuthData"), std::string::npos);
    // The file must be readable and writable by its owner alone, mode 0600. Masking with
    // perms::all leaves out file type and unknown bits.
    const auto mode =
        std::filesystem::status(foundation::paths::home() / "Library/Preferences/secrets.json").permissions();
    EXPECT_EQ(mode & std::filesystem::perms::all,
              std::filesystem::perms::owner_read | std::filesystem::perms::owner_write);

    // The account's logout ends the microblog login too.
    account().logOut();
    ASSERT_TRUE(waitUntil([] { return !defaults().dictionaryForKey("NimbraChirpletAuthData"); }));
}

TEST_F(AccountOutsideTest, FacebookLoginAsksTheGraphForTheId) {
    EXPECT_EQ(outsideLogin([] { account().fbLogin(); }), kLoggedIn);
    EXPECT_EQ(webRequests("outsideLogin", "facebook/authorize")[0]["query"],
              (json::array({{"scope", "status_update,email"}, {"allowLoginUI", "1"}})));
    // After the permissions page, the id is asked for exactly once, and only then can the bridge
    // be called with it.
    EXPECT_EQ(webRequests("outsideLogin", "facebook/me").size(), 1u);
    expectBridgeAccepted("passport", "facebook/faceb_reg.php");
    expectAccountLogin();
    EXPECT_TRUE(account().facebook().isOpen());
    // This logout also closes the Facebook session: afterwards it is no longer open and its token
    // is empty.
    account().nimbrachirpletLogOut();
    EXPECT_FALSE(account().facebook().isOpen());
    EXPECT_TRUE(account().facebook().accessToken().empty());
}

TEST_F(AccountOutsideTest, TwitterLoginWithTheStoredToken) {
    bool authorized = false;
    // Authorization runs on its own first and stores the token; the login further down then takes
    // its key, secret and verifier from the client without opening a page.
    account().twitter().authorize([&](bool ok) { authorized = ok; });
    ASSERT_TRUE(waitUntil([&] { return authorized; }));
    EXPECT_NE(secretsFile().find("SavedAccessHTTPBody"), std::string::npos);
    EXPECT_EQ(publicFile().find("SavedAccessHTTPBody"), std::string::npos);
    kits::TwitterLoginClient& twitter = account().twitter();
    EXPECT_EQ(outsideLogin([&] {
                  // The return value 101 means only that the request was sent. The real outcome
                  // comes through the delegate, which is why this check sits inside the start
                  // function.
                  EXPECT_EQ(account().logInWithTwitterAccessToken(twitter.accessTokenKey(), twitter.tokenSecret(),
                                                                  twitter.verifier()),
                            101);
              }),
              kLoggedIn);
    expectBridgeAccepted("passport", "twitter/twitter_reg.php");
    expectAccountLogin();

    account().logOut();
    EXPECT_FALSE(defaults().stringForKey("SavedAccessHTTPBody")) << "the logout forgets the token";
    EXPECT_FALSE(account().twitter().isAuthorized());
}

TEST_F(AccountOutsideTest, TheKitsOutcomesBecomeLoginCodes) {
    // Cancelling has its own code, 106 for qq and 104 for chirplet, while the other outcomes share
    // 107 and 105. The facebook row for refused is left out because that outcome gives -96 and an
    // alert, which has its own test.
    const struct {
        const char* service;
        const char* outcome;
        std::optional<int> code;  // nullopt: nobody is told
    } cases[] = {
        {"qq", "cancel", 106},
        {"qq", "failure", 107},
        {"qq", "expired", 107},
        {"qq", "refused", 107},
        {"chirplet", "cancel", 104},
        {"chirplet", "failure", 105},
        {"chirplet", "expired", 105},
        {"chirplet", "refused", 105},
        {"facebook", "cancel", std::nullopt},
        {"facebook", "failure", std::nullopt},
        {"facebook", "expired", std::nullopt},
    };
    const std::map<std::string, std::function<void()>> start = {
        {"qq", [] { account().qqLogin(); }},
        {"chirplet", [] { account().nimbrachirpletLogin(); }},
        {"facebook", [] { account().fbLogin(); }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.service) + " " + c.outcome);
        next(c.service, c.outcome);
        // Counted before the start, so the silent cases wait for their own page request and not
        // for one made by an earlier case.
        const size_t pages = webRequests("outsideLogin").size();
        if (c.code) {
            EXPECT_EQ(outsideLogin(start.at(c.service)),
                      (json{{"call", "login"}, {"code", *c.code}, {"user_id", 0}, {"reason", nullptr}}));
        } else {
            const size_t before = delegate.count("login");
            start.at(c.service)();
            // Proving silence needs two steps: first the page must really have been asked, then a
            // short settling time lets a late result show up. Otherwise the unchanged count could
            // mean just that the login had not got that far.
            ASSERT_TRUE(waitUntil([&] { return webRequests("outsideLogin").size() > pages; }));
            settle(0.2);
            EXPECT_EQ(delegate.count("login"), before);
        }
    }
    // Checked once after the loop, so it covers all the cases: a login that ends at the page never
    // reaches a bridge.
    EXPECT_TRUE(webRequests("passport").empty()) << "no bridge was asked";
    EXPECT_TRUE(webRequests("qqBridge").empty());

    // Starts as true so that a callback with false can be told from no callback at all.
    bool authorized = true;
    next("twitter", "failure");
    account().twitter().authorize([&](bool ok) { authorized = ok; });
    ASSERT_TRUE(waitUntil([&] { return !authorized; }));
    EXPECT_FALSE(account().twitter().isAuthorized());
}

TEST_F(AccountOutsideTest, AnExpiredMicroblogTokenForgetsTheStoredAuthorization) {
    // An old entry is planted first, so its absence at the end shows a removal and not merely that
    // nothing was stored.
    defaults().setObject("NimbraChirpletAuthData", foundation::Json{{"AccessTokenKey", "old"}});
    next("chirplet", "expired");
    EXPECT_EQ(outsideLogin([] { account().nimbrachirpletLogin(); })["code"], 105);
    EXPECT_FALSE(defaults().dictionaryForKey("NimbraChirpletAuthData"));
}

TEST_F(AccountOutsideTest, FacebookRefusingThePermissionsGivesMinus96AndAnAlert) {
    auto presenter = std::dynamic_pointer_cast<kits::RecordingPresenter>(kits::ApplicationPresenter::current());
    // The cast gives null if another presenter is installed, and the lines below dereference it.
    ASSERT_TRUE(presenter);
    next("facebook", "refused");
    EXPECT_EQ(outsideLogin([] { account().fbLogin(); }),
              (json{{"call", "login"}, {"code", -96}, {"user_id", 0}, {"reason", nullptr}}));
    ASSERT_EQ(presenter->alerts().size(), 1u);
    EXPECT_EQ(presenter->alerts()[0].title, "提示");
    EXPECT_EQ(presenter->alerts()[0].message, "授权应用失败，请确定设置中是否允许授权应用");
    EXPECT_EQ(presenter->alerts()[0].buttonTitles, std::vector<std::string>{"确定"});
    EXPECT_TRUE(presenter->tapButton(0, 0));
}

TEST_F(AccountOutsideTest, FacebooksOfflineBridgeStepIsReported) {
    const size_t before = delegate.count("login");
    // The login starts while the network is still reachable, and the override follows at once, so
    // the loss is noticed at the bridge step and not at the start.
    account().fbLogin();
    // The kit's pages answer; the bridge step then finds no network.
    foundation::Reachability::shared().setOverride(foundation::NetworkStatus::NotReachable);
    ASSERT_TRUE(waitForCall("login", before + 1));
    // The same 1001 that the direct entry points return when offline comes through the delegate
    // here, since fbLogin has long returned by the bridge step.
    EXPECT_EQ(delegate.of("login").back()["code"], 1001);
    EXPECT_TRUE(webRequests("passport", "facebook/faceb_reg.php").empty());
}

TEST_F(AccountOutsideTest, BridgeAnswersThatRefuseFailOrAreNoJson) {
    using Start = std::function<int()>;
    // These four skip the kit's page and hand made-up tokens straight to the bridge step.
    const Start qq = [] { return account().logInWithQQOpenID("QQOPENID", "qqtoken"); };
    const Start chirplet = [] { return account().submitNimbrachirpletLogin("3000000001", "chtoken"); };
    const Start facebook = [] { return account().logInWithFaceBookOpenID("100000000000001", "fbtoken"); };
    const Start twitter = [] { return account().logInWithTwitterAccessToken("700000001-abc", "secret", "v"); };
    // The same fault gets different codes by route. A body that is no JSON object gives 107 on the
    // QQ bridge, even for valid JSON such as [1], but 0 on the passport's; a 500 gives 107 and
    // 105. A refusal passes on the bridge's own code and reason. Where a route has a row without a
    // script, it comes before the scripted rows, so no earlier script is set when the bridge
    // answers for itself.
    const struct {
        const char* what;
        const char* route;
        Start start;
        json script;  // empty: the bridge's own answer
        json told;
    } cases[] = {
        {"QQ, a token the page never issued",
         "qqBridge/qqApp/mInterface.php",
         qq,
         json(),
         {{"code", 3}, {"user_id", 0}, {"reason", "授权已失效"}}},
        {"QQ refused",
         "qqBridge/qqApp/mInterface.php",
         qq,
         {{"body", R"({"result":"fail","code":3,"reason":"封号"})"}, {"type", "json"}},
         {{"code", 3}, {"user_id", 0}, {"reason", "封号"}}},
        {"QQ, no JSON object",
         "qqBridge/qqApp/mInterface.php",
         qq,
         {{"body", "<html>busy</html>"}},
         {{"code", 107}, {"user_id", 0}, {"reason", nullptr}}},
        {"QQ, a JSON array",
         "qqBridge/qqApp/mInterface.php",
         qq,
         {{"body", "[1]"}, {"type", "json"}},
         {{"code", 107}, {"user_id", 0}, {"reason", nullptr}}},
        {"QQ bridge failed",
         "qqBridge/qqApp/mInterface.php",
         qq,
         {{"fault", "500"}},
         {{"code", 107}, {"user_id", 0}, {"reason", nullptr}}},
        {"microblog, unknown token",
         "passport/chirplet/IosApi.php",
         chirplet,
         json(),
         {{"code", 3}, {"user_id", 0}, {"reason", "授权已失效"}}},
        {"microblog, no JSON",
         "passport/chirplet/IosApi.php",
         chirplet,
         {{"body", "garbage"}},
         {{"code", 0}, {"user_id", 0}, {"reason", nullptr}}},
        {"microblog bridge failed",
         "passport/chirplet/IosApi.php",
         chirplet,
         {{"fault", "500"}},
         {{"code", 105}, {"user_id", 0}, {"reason", nullptr}}},
        {"Facebook refused",
         "passport/facebook/faceb_reg.php",
         facebook,
         {{"body", R"({"result":"fail","code":7,"reason":"no"})"}, {"type", "json"}},
         {{"code", 7}, {"user_id", 0}, {"reason", "no"}}},
        {"Facebook bridge failed",
         "passport/facebook/faceb_reg.php",
         facebook,
         {{"fault", "500"}},
         {{"code", 105}, {"user_id", 0}, {"reason", nullptr}}},
        {"Twitter, unknown token",
         "passport/twitter/twitter_reg.php",
         twitter,
         json(),
         {{"code", 3}, {"user_id", 0}, {"reason", "授权已失效"}}},
        {"Twitter, no JSON",
         "passport/twitter/twitter_reg.php",
         twitter,
         {{"body", "{"}},
         {{"code", 0}, {"user_id", 0}, {"reason", nullptr}}},
        {"Twitter bridge failed",
         "passport/twitter/twitter_reg.php",
         twitter,
         {{"fault", "500"}},
         {{"code", 105}, {"user_id", 0}, {"reason", nullptr}}},
        {"a bridge's account logs in",
         "passport/chirplet/IosApi.php",
         chirplet,
         {{"body", R"({"result":"succ","user_id":20001,"user_pwd":"outside-pw"})"}, {"type", "json"}},
         kLoggedIn},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        if (!c.script.is_null()) {
            json script = c.script;
            script["route"] = c.route;
            // The local json hides the fixture's method of the same name, hence the explicit this.
            this->script(script);
        }
        json told;
        // Even the logins that fail return 101 first, because the bridge's verdict comes later.
        const json heard = outsideLogin([&] { EXPECT_EQ(c.start(), 101); });
        told = c.told;
        told["call"] = "login";
        EXPECT_EQ(heard, told);
    }
}

TEST_F(AccountOutsideTest, ABridgesAccountIsToldOnlyByTheGatewaysAnswer) {
    // The gateway takes the login but sends no answer to it, so the bridge step succeeds and the
    // login stays open.
    gateway("answer", {{"type", 102}, {"mode", "none"}});
    account().qqLogin();
    ASSERT_TRUE(waitForGateway("login"));
    settle(0.2);
    EXPECT_TRUE(delegate.of("login").empty()) << "101 is never reported";
}

TEST_F(AccountOutsideTest, TwitterTokensThatDoNotSplitInTwoAreRefusedUnsent) {
    // The token must split at the dash into exactly two parts: "nodash" gives one and "a-b-c"
    // gives three. Both are refused with 105 in the return value.
    for (const char* token : {"nodash", "a-b-c"}) {
        SCOPED_TRACE(token);
        EXPECT_EQ(account().logInWithTwitterAccessToken(token, "s", std::nullopt), 105);
    }
    foundation::Reachability::shared().setOverride(foundation::NetworkStatus::NotReachable);
    // "1-a" splits properly, so it gets past the format check and meets the missing network
    // instead.
    EXPECT_EQ(account().logInWithTwitterAccessToken("1-a", "s", std::nullopt), 1001);
    EXPECT_EQ(account().logInWithQQOpenID("o", "t"), 1001);
    EXPECT_EQ(account().submitNimbrachirpletLogin("u", "t"), 1001);
    EXPECT_EQ(account().logInWithFaceBookOpenID("u", "t"), 1001);
    EXPECT_EQ(account().logInWithChirpletUserName("u", "p"), 1001);
    // Back online before the wait, so that a request merely held back while offline would still
    // show up in the list.
    foundation::Reachability::shared().setOverride(foundation::NetworkStatus::ReachableViaWiFi);
    settle(0.1);
    EXPECT_TRUE(webRequests().empty());
}

TEST_F(AccountOutsideTest, MicroblogPasswordLoginAndItsFailures) {
    // The password holds & and #, which would cut the query short or split it if they were sent
    // unescaped.
    EXPECT_EQ(outsideLogin([] { EXPECT_EQ(account().logInWithChirpletUserName("weibo", "pw&#1"), 101); }), kLoggedIn);
    const json sso = webRequests("passport", "chirplet/clientsso.php")[0];
    EXPECT_EQ(sso["signatureValid"], true);
    EXPECT_EQ(sso["query"][1], (json{"password", "pw&#1"})) << "escaped as one value";
    EXPECT_EQ(account().currentChirpletUserName(), "weibo");
    expectAccountLogin();

    // Both failures below end in 102 with a null reason, unlike the passport's token logins, where
    // a 500 gives 105.
    const json failed = {{"call", "login"}, {"code", 102}, {"user_id", 0}, {"reason", nullptr}};
    webCommand("configure", {{"chirpletPasswordSalt", "another"}});
    EXPECT_EQ(outsideLogin([] { account().logInWithChirpletUserName("weibo", "pw"); }), failed)
        << "an answer without an account";
    script({{"route", "passport/chirplet/clientsso.php"}, {"fault", "500"}});
    EXPECT_EQ(outsideLogin([] { account().logInWithChirpletUserName("weibo", "pw"); }), failed)
        << "a failed request is reported too";
}

}  // namespace
}  // namespace accounttest
