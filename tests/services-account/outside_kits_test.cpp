// The outside-login kits on their own against the service's authorization pages: what each
// client keeps and tells, how an answer is read, and the image scaler slot.
#include "LumoraModel/model/LMServiceConfig.h"
#include "platform/kits/ChirpletLoginClient.h"
#include "platform/kits/FacebookLogin.h"
#include "platform/kits/ImageScaler.h"
#include "platform/kits/OutsideAuthorization.h"
#include "platform/kits/QQLoginClient.h"
#include "platform/kits/TwitterLoginClient.h"
#include "tests/support/ServicesFixture.h"

#include <gtest/gtest.h>

namespace {

using Outcome = kits::AuthorizationAnswer::Outcome;

// The kits are plain objects built inside each test. A client reaches the authorization pages only
// after point() has given it the root, and next() decides how the page answers.
class OutsideKitsTest : public lumora::testing::ServicesTest {
protected:
    void point(kits::OutsideAuthorization& service) { service.setServiceRoot(LMServiceConfig::outsideLoginRoot()); }
    // The prepared answer holds for one login: the QQ test queues a single cancel and expects its
    // second login to succeed. Because extra is taken by value, the keys can be added to a copy,
    // and they overwrite any service or outcome the caller put there.
    void next(const std::string& service, const std::string& outcome, nlohmann::json extra = nlohmann::json::object()) {
        extra["service"] = service;
        extra["outcome"] = outcome;
        webCommand("outsideLoginNext", extra);
    }
};

// Writes each callback down as one word, so a single vector comparison checks both order and
// count. Clients get its raw address, so the tests declare it before the client, which is then
// destroyed first.
struct QQScreen : kits::QQLoginDelegate {
    std::vector<std::string> heard;
    void tencentDidLogin() override { heard.push_back("login"); }
    void tencentDidNotLogin(bool cancelled) override { heard.push_back(cancelled ? "cancelled" : "not"); }
};

struct ChirpletScreen : kits::ChirpletLoginDelegate {
    std::vector<std::string> heard;
    void chirpletDidLogIn() override { heard.push_back("login"); }
    void chirpletDidLogOut() override { heard.push_back("logout"); }
    void chirpletLogInDidCancel() override { heard.push_back("cancel"); }
    // The reason is joined to the word, so a test sees that it came through whole: a page answer
    // with reason "down" is heard as "fail:down".
    void chirpletLogInDidFailWithError(const std::string& reason) override { heard.push_back("fail:" + reason); }
    void chirpletAccessTokenInvalidOrExpired() override { heard.push_back("expired"); }
};

struct MemoryStore : kits::TwitterTokenStore {
    // Stays nullopt until the first store, which keeps "nothing stored" apart from an empty text.
    // Tests also write it directly, to change the stored text without the client taking part.
    std::optional<std::string> body;
    void storeAccessToken(const std::string& text) override { body = text; }
    std::optional<std::string> loadAccessToken() override { return body; }
};

TEST(OutsideAuthorizationTest, AnswersAreReadByOutcome) {
    // Builds the response by hand, so read() is tested without a service. Any transport error gets
    // the text "timed out", which the timeout row then expects back as its reason.
    const auto answer = [](int status, std::string body, foundation::HttpError error = foundation::HttpError::None) {
        foundation::HttpResponse response;
        response.status = status;
        response.body = std::move(body);
        response.error = error;
        if (error != foundation::HttpError::None) response.errorText = "timed out";
        return kits::OutsideAuthorization::read(response);
    };
    // The rows fix the order of precedence. A transport error or a bad HTTP status wins over the
    // body, so status 500 with a success body is Failed with "HTTP 500". An unknown outcome word
    // is also Failed, and a code written as the text "9" is read as the number 9.
    const struct {
        int status;
        const char* body;
        foundation::HttpError error;
        Outcome outcome;
        int code;
        const char* reason;
    } cases[] = {
        {200, R"({"outcome":"success","openid":"x"})", foundation::HttpError::None, Outcome::Success, 0, ""},
        {200, R"({"outcome":"cancel"})", foundation::HttpError::None, Outcome::Cancelled, 0, ""},
        {200, R"({"outcome":"expired","reason":"old"})", foundation::HttpError::None, Outcome::Expired, 0, "old"},
        {200, R"({"outcome":"refused","code":2})", foundation::HttpError::None, Outcome::Refused, 2, ""},
        {200, R"({"outcome":"something else","code":"9"})", foundation::HttpError::None, Outcome::Failed, 9, ""},
        {200, R"(["outcome","success"])", foundation::HttpError::None, Outcome::Failed, 0,
         "the authorization answer is not a JSON object"},
        {500, R"({"outcome":"success"})", foundation::HttpError::None, Outcome::Failed, 0, "HTTP 500"},
        {0, "", foundation::HttpError::Timeout, Outcome::Failed, 0, "timed out"},
    };
    for (const auto& c : cases) {
        // Names the row in a failure message, which is needed because the EXPECT checks go on to
        // the next row.
        SCOPED_TRACE(c.body);
        const kits::AuthorizationAnswer read = answer(c.status, c.body, c.error);
        EXPECT_EQ(read.outcome, c.outcome);
        EXPECT_EQ(read.code, c.code);
        EXPECT_EQ(read.reason, c.reason);
    }
}

// point() is left out here, so the QQ client has no root. It must still tell its screen "not"
// instead of staying silent.
TEST_F(OutsideKitsTest, WithoutARootEveryClientFails) {
    QQScreen screen;
    kits::QQLoginClient qq("app", &screen);
    qq.authorize({"p"}, false);
    ASSERT_TRUE(waitUntil([&] { return !screen.heard.empty(); }));
    EXPECT_EQ(screen.heard, std::vector<std::string>{"not"});
    // Shows that the failure was decided inside the client and did not come from a request that
    // went wrong.
    EXPECT_TRUE(webRequests().empty());
}

TEST_F(OutsideKitsTest, QQKeepsTheIdAndTokenOfASuccess) {
    QQScreen screen;
    kits::QQLoginClient qq("app-1", &screen);
    point(qq.service());
    next("qq", "cancel");
    // The index is both the round and the number of callbacks due by then: round 1 ends with the
    // prepared cancel, round 2 with the page's ordinary success.
    for (size_t i = 1; i <= 2; ++i) {
        qq.authorize({"a", "b"}, true);
        ASSERT_TRUE(waitUntil([&] { return screen.heard.size() == i; }));
    }
    EXPECT_EQ(screen.heard, (std::vector<std::string>{"cancelled", "login"}));
    // Searching backwards from position 0 can match only at the start, so a result of 0 means that
    // the id begins with "QQ".
    EXPECT_EQ(qq.openId().rfind("QQ", 0), 0u);
    EXPECT_FALSE(qq.accessToken().empty());
    EXPECT_GT(qq.expiresIn(), 0);
    // The query keeps the order in which it was sent, so inSafari must stay the third pair; the
    // true passed to authorize is written as "1".
    EXPECT_EQ(webRequests("outsideLogin", "qq/authorize")[0]["query"][2], (nlohmann::json{"inSafari", "1"}));
}

TEST_F(OutsideKitsTest, MicroblogLogsOutOnlyWhatItHolds) {
    ChirpletScreen screen;
    kits::ChirpletLoginClient client("key", "secret", "http://r/", &screen);
    point(client.service());
    // Nothing is held yet, so this must stay silent. A stray "logout" would show up as heard[0],
    // where the failure is expected.
    client.logOut();
    next("chirplet", "failure", {{"reason", "down"}});
    client.logIn();
    ASSERT_TRUE(waitUntil([&] { return screen.heard.size() == 1; }));
    EXPECT_EQ(screen.heard[0], "fail:down") << "nothing was logged out";
    client.logIn();
    ASSERT_TRUE(waitUntil([&] { return screen.heard.size() == 2; }));
    EXPECT_TRUE(client.isLoggedIn());
    EXPECT_FALSE(client.userID().empty());
    EXPECT_FALSE(client.refreshToken().empty());
    ASSERT_TRUE(client.expirationDate());
    EXPECT_GT(*client.expirationDate(), std::chrono::system_clock::now());
    client.logOut();
    // Checked before waiting for the callback: the session has to be gone as soon as logOut
    // returns, even if the screen hears of it later.
    EXPECT_FALSE(client.isLoggedIn());
    ASSERT_TRUE(waitUntil([&] { return screen.heard.size() == 3; }));
    EXPECT_EQ(screen.heard, (std::vector<std::string>{"fail:down", "login", "logout"}));
}

// A token lifetime past what the clock can hold ends at its last second instead of wrapping
// around into the past; a negative one ends now.
TEST_F(OutsideKitsTest, MicroblogTokenLifetimesBeyondTheClockAreClamped) {
    using Clock = std::chrono::system_clock;
    // The limit shows on a clock that counts 64-bit nanoseconds: it holds 9223372036.85 seconds,
    // so 9223372037 is just too many. Such a clock ends in 2262, which is why farAhead can be
    // tested as more than 100 years from now.
    const struct {
        const char* expiresIn;  // as the answer writes it
        bool farAhead;
    } cases[] = {
        {"3600", false}, {"9223372037", true}, {"1e30", true}, {"\"9223372037\"", true},
        {"\"1e30\"", false},  // a text's leading number: 1 second
        {"9223372036854775807", true}, {"-9223372037", false},
    };
    ChirpletScreen screen;
    kits::ChirpletLoginClient client("key", "secret", "http://r/", &screen);
    point(client.service());
    for (const auto& c : cases) {
        SCOPED_TRACE(c.expiresIn);
        // The body is joined as text so that the lifetime reaches the client exactly as the row
        // spells it, with or without quotes.
        script({{"route", "outsideLogin/chirplet/authorize"},
                {"body", std::string(R"({"outcome": "success", "uid": "5", "access_token": "t", "expires_in": )") +
                             c.expiresIn + "}"},
                {"charset", "utf-8"},
                {"type", "json"}});
        // Taken before the login, so a negative lifetime that is clamped to the present still
        // counts as not earlier than this.
        const Clock::time_point before = Clock::now();
        // Cleared before logging in, otherwise the wait would end at once on the previous row's
        // "login" and the old expiry date would be checked.
        screen.heard.clear();
        client.logIn();
        ASSERT_TRUE(waitUntil([&] { return !screen.heard.empty(); }));
        ASSERT_EQ(screen.heard[0], "login");
        ASSERT_TRUE(client.expirationDate());
        EXPECT_GE(*client.expirationDate(), before);
        // One client serves all the rows, so a date left over from a far-ahead row would fail the
        // near row that follows it.
        EXPECT_EQ(*client.expirationDate() > before + std::chrono::hours(24 * 365 * 100), c.farAhead);
    }
}

TEST_F(OutsideKitsTest, FacebookStatesErrorsAndTheGraph) {
    kits::FacebookLogin facebook;
    point(facebook.service());
    std::vector<std::pair<kits::FacebookLogin::State, int>> seen;
    // The size is read after the call, so the handler has to run later, during the wait. One that
    // ran inside openActiveSession would already be counted and the wait would fail.
    const auto open = [&] {
        facebook.openActiveSession({"email"}, false,
                                   [&](kits::FacebookLogin&, kits::FacebookLogin::State state,
                                       const std::optional<kits::FacebookLogin::Error>& error) {
                                       seen.emplace_back(state, error ? error->code : 0);
                                   });
        const size_t before = seen.size();
        EXPECT_TRUE(waitUntil([&] { return seen.size() > before; }));
    };
    // All four outcomes end in the same state, so only the code tells the caller why the login
    // failed.
    const struct {
        const char* outcome;
        int code;
    } failures[] = {{"refused", kits::FacebookLogin::kPermissionsRefused},
                    {"cancel", kits::FacebookLogin::kCancelled},
                    {"expired", kits::FacebookLogin::kSessionExpired},
                    {"failure", kits::FacebookLogin::kLoginFailed}};
    for (const auto& f : failures) {
        next("facebook", f.outcome);
        open();
        EXPECT_EQ(seen.back(), std::make_pair(kits::FacebookLogin::State::ClosedLoginFailed, f.code)) << f.outcome;
    }
    // Empty means no answer yet, while 0 means an answer without an error.
    std::optional<int> graphError;
    facebook.requestForMe([&](const foundation::Json&, const std::optional<kits::FacebookLogin::Error>& error) {
        graphError = error ? error->code : 0;
    });
    ASSERT_TRUE(waitUntil([&] { return graphError.has_value(); }));
    EXPECT_EQ(*graphError, 190) << "no token: the graph refuses";

    // No answer is prepared any more, so the page grants the login. The session object is the one
    // that failed four times, which shows that a failure does not block a later try.
    open();
    EXPECT_EQ(seen.back(), std::make_pair(kits::FacebookLogin::State::Open, 0));
    std::string id;
    facebook.requestForMe([&](const foundation::Json& result, const std::optional<kits::FacebookLogin::Error>&) {
        id = foundation::json::stringValue(result, "id");
    });
    ASSERT_TRUE(waitUntil([&] { return !id.empty(); }));
    facebook.closeAndClearTokenInformation();
    EXPECT_EQ(facebook.state(), kits::FacebookLogin::State::Closed);
    EXPECT_TRUE(facebook.accessToken().empty());
}

TEST_F(OutsideKitsTest, TwitterReadsEverythingBackFromItsStore) {
    MemoryStore store;
    kits::TwitterLoginClient twitter("ck", "cs", &store);
    point(twitter.service());
    EXPECT_FALSE(twitter.isAuthorized());
    // The token contains the two separators of the stored text. Unescaped, "42-a&b=c" would be cut
    // at the ampersand and read back as "42-a".
    next("twitter", "success", {{"token", "42-a&b=c"}});
    std::optional<bool> authorized;
    twitter.authorize([&](bool ok) { authorized = ok; });
    ASSERT_TRUE(waitUntil([&] { return authorized.has_value(); }));
    EXPECT_TRUE(*authorized);
    ASSERT_TRUE(store.body);
    EXPECT_EQ(twitter.accessTokenKey(), "42-a&b=c") << "escaped in the stored text, whole when read";
    EXPECT_FALSE(twitter.tokenSecret().empty());
    EXPECT_FALSE(twitter.verifier().empty());
    // Changing the store behind the client shows that it keeps no copy of its own: the new key is
    // seen at once, and the missing secret reads as empty instead of as the earlier one.
    store.body = "oauth_token=other-1";
    EXPECT_EQ(twitter.accessTokenKey(), "other-1");
    EXPECT_EQ(twitter.tokenSecret(), "");
}

TEST(ImageScalerTest, TheSlotHoldsWhatWasInstalled) {
    // The result spells out the size it was asked for, so "80x80" proves that the call reached
    // this object with its arguments intact.
    struct Fixed : kits::ImageScaler {
        std::optional<std::string> scaledPNG(std::string_view, int width, int height) override {
            return std::to_string(width) + "x" + std::to_string(height);
        }
    };
    EXPECT_FALSE(kits::ImageScaler::current());
    // The test keeps no pointer of its own, so the slot has to share ownership for the scaler to
    // live on.
    kits::ImageScaler::install(std::make_shared<Fixed>());
    ASSERT_TRUE(kits::ImageScaler::current());
    EXPECT_EQ(kits::ImageScaler::current()->scaledPNG("", 80, 80), "80x80");
    // The slot is shared by the whole process; emptying it keeps this scaler from being found by
    // tests that run later.
    kits::ImageScaler::install(nullptr);
    EXPECT_FALSE(kits::ImageScaler::current());
}

}  // namespace
