// The outside-login kits take the URLs their applications open for this one, and the
// Facebook login hears activations and closes.
#include "platform/kits/ChirpletLoginClient.h"
#include "platform/kits/FacebookLogin.h"
#include "platform/kits/QQLoginClient.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

// Offers URLs to three login kits and checks which they take, by return value and by the list of
// opened URLs each kit keeps. The first test gives each URL to both the QQ and the Chirplet
// client, so a URL meant for one also shows that the other refuses it. The second takes the
// Facebook login through URLs, activations and a close without a login being opened.
TEST(OutsideKitUrls, QQAndChirpletTakeOnlyTheirOwnScheme) {
    kits::QQLoginClient qq("100462178", nullptr);
    kits::ChirpletLoginClient chirplet("2750183346", "secret", "http://x/cb", nullptr);
    // The scheme must carry the client's own number and be followed by two slashes: tencent999 and
    // the single slash of "tencent100462178:/missing" are both refused.
    const struct {
        std::string url;
        bool qq, chirplet;
    } cases[] = {
        {"tencent100462178://qzapp/mqzone/0?openid=a", true, false},
        {"tencent999://qzapp", false, false},
        {"tencent100462178:/missing", false, false},
        {"chirplet2750183346://response?user_id=1", false, true},
        {"chirplet1://response", false, false},
        {"wx0123://x", false, false},
        {"", false, false},
    };
    size_t qqTaken = 0, chirpletTaken = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.url);
        EXPECT_EQ(qq.handleOpenURL(c.url), c.qq);
        EXPECT_EQ(chirplet.handleOpenURL(c.url), c.chirplet);
        // A bool adds 0 or 1, so the counts follow the table and refused URLs must not be
        // recorded.
        qqTaken += c.qq;
        chirpletTaken += c.chirplet;
    }
    EXPECT_EQ(qq.openedURLs().size(), qqTaken);
    EXPECT_EQ(chirplet.openedURLs().size(), chirpletTaken);
}

TEST(OutsideKitUrls, FacebookUrlsActivationAndClose) {
    kits::FacebookLogin facebook;
    std::vector<std::string> calls;
    auto fallback = [&](const std::string& url) { calls.push_back(url); };
    EXPECT_TRUE(facebook.handleOpenURL("fb123456://authorize#access_token=x", "com.facebook.Facebook", fallback));
    // No login is being opened: the URL is an application call.
    EXPECT_EQ(calls, std::vector<std::string>{"fb123456://authorize#access_token=x"});
    // No application id was set, yet fb1 is taken and plain fb is refused: digits have to follow
    // the prefix.
    EXPECT_TRUE(facebook.handleOpenURL("fb1://x", "", {}));
    EXPECT_FALSE(facebook.handleOpenURL("fb://x", "", fallback));
    EXPECT_FALSE(facebook.handleOpenURL("facebook.com/x", "", fallback));
    EXPECT_FALSE(facebook.handleOpenURL("tencent1://x", "", fallback));
    EXPECT_EQ(facebook.openedURLs().size(), 2u);
    // Two URLs were taken, but the second came without a fallback, so only the first was passed
    // on.
    EXPECT_EQ(calls.size(), 1u);

    facebook.handleDidBecomeActive();
    facebook.handleDidBecomeActive();
    EXPECT_EQ(facebook.activations(), 2);
    facebook.close();
    EXPECT_NE(facebook.state(), kits::FacebookLogin::State::Open);
}

}  // namespace
