#include "platform/foundation/Url.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>

namespace {

using foundation::Url;

TEST(UrlTest, ReadsThePartsWithDefaultPortsAndLowerCaseNames) {
    struct Case {
        const char* text;
        const char* scheme;
        const char* host;
        int port;
        bool explicitPort;
        const char* path;
        std::optional<std::string> query;
    };
    const Case cases[] = {
        {"http://pass.example.com/qr", "http", "pass.example.com", 80, false, "/qr", std::nullopt},
        {"https://pass.example.com", "https", "pass.example.com", 443, false, "/", std::nullopt},
        {"HTTP://Pass.Example.COM:8080/A/b?X=1&y=%26", "http", "pass.example.com", 8080, true, "/A/b",
         std::string("X=1&y=%26")},
        {"ftp://files.example.com/x", "ftp", "files.example.com", 21, false, "/x", std::nullopt},
        {"http://127.0.0.1:80/", "http", "127.0.0.1", 80, true, "/", std::nullopt},
        {"http://[::1]:9000/p", "http", "[::1]", 9000, true, "/p", std::nullopt},
        {"enterChatRoom://Room", "enterchatroom", "room", 0, false, "/", std::nullopt},
        {"http://h/path?", "http", "h", 80, false, "/path", std::string("")},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        const std::optional<Url> url = Url::parse(c.text);
        ASSERT_TRUE(url.has_value());
        EXPECT_EQ(url->scheme, c.scheme);
        EXPECT_EQ(url->host, c.host);
        EXPECT_EQ(url->port, c.port);
        EXPECT_EQ(url->explicitPort, c.explicitPort);
        EXPECT_EQ(url->path, c.path);
        EXPECT_EQ(url->query, c.query);
    }
}

TEST(UrlTest, UserInfoAndFragmentAreKeptApartFromTheHost) {
    const std::optional<Url> plain = Url::parse("https://alice:secret@Shop.Example:444/pay#top");
    ASSERT_TRUE(plain.has_value());
    EXPECT_EQ(plain->user, "alice");
    EXPECT_EQ(plain->password, "secret");
    EXPECT_EQ(plain->host, "shop.example");
    EXPECT_EQ(plain->port, 444);
    EXPECT_EQ(plain->fragment, "top");
    EXPECT_EQ(plain->origin(), "https://shop.example:444");
}

TEST(UrlTest, RefusesWhatIsNoAbsoluteUrl) {
    const std::string withNul("http://a\0b/", 11);
    for (const std::string& text : {std::string(""), std::string("/relative/path"), std::string("no scheme here"),
                                    std::string("http://"), std::string("http://host:99999/"),
                                    std::string("http://ho st/"), std::string("http://a@evil.example@good.example/"),
                                    withNul}) {
        SCOPED_TRACE(text);
        EXPECT_FALSE(Url::parse(text).has_value());
    }
}

TEST(UrlTest, SameOriginComparesSchemeHostAndEffectivePort) {
    struct Case {
        const char* a;
        const char* b;
        bool same;
    };
    const Case cases[] = {
        {"http://pass.example/qr?c=1", "http://pass.example/other", true},
        {"http://pass.example/", "http://PASS.example:80/", true},
        {"https://pass.example/", "https://pass.example:443/x", true},
        {"http://pass.example/", "https://pass.example/", false},
        {"http://pass.example/", "http://pass.example:8080/", false},
        {"http://pass.example/", "http://pass.example.evil/", false},
        {"http://pass.example/", "http://evil.example/?u=http://pass.example/", false},
        {"http://pass.example/", "http://user@pass.example/", true},
        {"http://127.0.0.1/", "http://2130706433/", true},
        {"http://pass.example/", "not a url", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.a) + " vs " + c.b);
        EXPECT_EQ(Url::sameOrigin(c.a, c.b), c.same);
        EXPECT_EQ(Url::sameOrigin(c.b, c.a), c.same);
    }
}

}  // namespace
