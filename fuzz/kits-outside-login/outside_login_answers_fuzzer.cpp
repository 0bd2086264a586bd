// One answer body given to every request of the outside-login kits: QQ's and the
// microblog's logins, Facebook's session, profile, dialogs and graph, Twitter's
// authorisation and posts. A kit keeps exactly what the answer's texts say, the microblog's
// token never expires before the login, and Twitter's stored token reads back as answered.
#include "platform/foundation/Log.h"
#include "platform/foundation/RunLoop.h"
#include "platform/kits/ChirpletLoginClient.h"
#include "platform/kits/FacebookLogin.h"
#include "platform/kits/OutsideAuthorization.h"
#include "platform/kits/QQLoginClient.h"
#include "platform/kits/TwitterLoginClient.h"

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>

namespace {

// The one answer body behind each kit's request. Each input refills it, then starts the QQ,
// microblog, Facebook and Twitter kits, whose requests are answered from it with status 200. The
// same body is also read directly, and that reading is what the kits' states and texts are
// compared with. The run loop must go idle between starting the kits and checking them.
std::string g_body;

// Both outcomes raise the same counter, so a count of one rules out a login that reports nothing
// and one that reports twice; the flag then tells which outcome it was.
struct QQHeard : kits::QQLoginDelegate {
    int calls = 0;
    bool loggedIn = false;
    void tencentDidLogin() override { ++calls, loggedIn = true; }
    void tencentDidNotLogin(bool) override { ++calls; }
};

// All four endings share one counter, so a login that both fails and then reports an expired token
// counts two and trips the check.
struct ChirpletHeard : kits::ChirpletLoginDelegate {
    int calls = 0;
    bool loggedIn = false;
    void chirpletDidLogIn() override { ++calls, loggedIn = true; }
    void chirpletLogInDidCancel() override { ++calls; }
    void chirpletLogInDidFailWithError(const std::string&) override { ++calls; }
    void chirpletAccessTokenInvalidOrExpired() override { ++calls; }
};

// Made anew for each input, so it starts with no token and nothing stored by an earlier input can
// be loaded.
struct MemoryStore : kits::TwitterTokenStore {
    std::optional<std::string> body;
    void storeAccessToken(const std::string& text) override { body = text; }
    std::optional<std::string> loadAccessToken() override { return body; }
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static bool ready = [] {
        foundation::setLogSink([](std::string_view) {});
        foundation::RunLoop::main().bindToCurrentThread();
        // Installed once, on the first input. The body is read from the global when a request is
        // made, not when the handler is set, so later inputs need no new handler.
        kits::OutsideAuthorization::setExchangeForTesting([](const foundation::HttpRequest&) {
            foundation::HttpResponse response;
            response.status = 200;
            response.body = g_body;
            return response;
        });
        return true;
    }();
    (void)ready;
    g_body.assign(reinterpret_cast<const char*>(data), size);
    foundation::HttpResponse whole;
    whole.status = 200;
    whole.body = g_body;
    const kits::AuthorizationAnswer answer = kits::OutsideAuthorization::read(whole);
    const bool success = answer.outcome == kits::AuthorizationAnswer::Outcome::Success;
    const std::string root = "http://outside.invalid/";
    foundation::RunLoop& loop = foundation::RunLoop::main();

    // Declared before the client that is given its address, so it is destroyed after the client.
    QQHeard qqHeard;
    kits::QQLoginClient qq("100462178", &qqHeard);
    qq.service().setServiceRoot(root);
    qq.authorize({"get_user_info"}, false);

    ChirpletHeard chirpletHeard;
    kits::ChirpletLoginClient chirplet("key", "secret", "http://r/", &chirpletHeard);
    chirplet.service().setServiceRoot(root);
    // Taken before the login starts, so a token with a lifetime of zero still expires at or after
    // this moment and passes the check below.
    const auto before = std::chrono::system_clock::now();
    chirplet.logIn();

    kits::FacebookLogin facebook;
    facebook.service().setServiceRoot(root);
    facebook.setShareDialogAvailable(true);
    facebook.setShareSheetAvailable(true);
    int facebookCalls = 0;
    facebook.openActiveSession({"email"}, true, [&](kits::FacebookLogin&, kits::FacebookLogin::State,
                                                    const std::optional<kits::FacebookLogin::Error>&) { ++facebookCalls; });
    // Started without waiting for the session's callback, and expected to be called back even when
    // the answer is a failure.
    facebook.requestForMe([&](const foundation::Json&, const std::optional<kits::FacebookLogin::Error>&) { ++facebookCalls; });
    facebook.presentShareDialog({}, [&](const kits::FacebookLogin::PendingCall&, const foundation::Json&,
                                        const std::optional<kits::FacebookLogin::Error>&) { ++facebookCalls; });
    facebook.presentShareSheet("text", "image", "http://x/", [&](int, const std::optional<kits::FacebookLogin::Error>&) {
        ++facebookCalls;
    });
    facebook.startGraphRequest("me/feed", {{"message", "m"}}, "POST",
                               [&](const foundation::Json&, const std::optional<kits::FacebookLogin::Error>&) {
                                   ++facebookCalls;
                               });

    MemoryStore store;
    kits::TwitterLoginClient twitter("consumer", "secret", &store);
    twitter.service().setServiceRoot(root);
    // Empty until the callback runs, which keeps "never called" apart from "called with false".
    std::optional<bool> twitterAuthorized;
    twitter.authorize([&](bool authorized) { twitterAuthorized = authorized; });

    // The callbacks write to locals of this function, so they have to run before it returns, and
    // the counts are final only once the loop is idle.
    loop.runUntilIdle();

    if (qqHeard.calls != 1 || qqHeard.loggedIn != success) __builtin_trap();
    if (success && (qq.openId() != answer.text("openid") || qq.accessToken() != answer.text("access_token")))
        __builtin_trap();
    if (chirpletHeard.calls != 1 || chirpletHeard.loggedIn != success) __builtin_trap();
    if (success) {
        if (chirplet.userID() != answer.text("uid") || chirplet.accessToken() != answer.text("access_token"))
            __builtin_trap();
        if (!chirplet.expirationDate() || *chirplet.expirationDate() < before) __builtin_trap();
    }
    // Five callbacks whatever the outcome: session, profile, share dialog, share sheet and graph
    // request, one each.
    if (facebookCalls != 5 || facebook.isOpen() != success) __builtin_trap();
    if (!twitterAuthorized || *twitterAuthorized != success) __builtin_trap();
    if (success) {
        if (twitter.accessTokenKey() != answer.text("oauth_token") || twitter.tokenSecret() != answer.text("oauth_token_secret") ||
            twitter.verifier() != answer.text("oauth_verifier"))
            __builtin_trap();
        // Authorised by a token with text, the post is answered by the same success.
        const std::optional<kits::TwitterLoginClient::Error> posted = twitter.postTweet("hello", "image", "7");
        // A successful answer may still hold an empty token text; only with a token must the post
        // go through, which shows as no error.
        if (!twitter.accessTokenKey().empty() && posted.has_value()) __builtin_trap();
    }
    return 0;
}
