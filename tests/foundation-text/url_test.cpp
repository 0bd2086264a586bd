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
                                    withNul,
                                    // web pages read a backslash before the query as '/'
                                    std::string("http://evil.example\\@good.example/"),
                                    std::string("https://good.example/main\\..\\other"),
                                    std::string("HTTP://good.example\\")}) {
        SCOPED_TRACE(text);
        EXPECT_FALSE(Url::parse(text).has_value());
    }
}

TEST(UrlTest, KeepsABackslashWhereWebPagesReadItAsItIs) {
    const std::optional<Url> query = Url::parse("http://good.example/p?x=a\\b#c\\d");
    ASSERT_TRUE(query);
    EXPECT_EQ(query->host, "good.example");
    EXPECT_EQ(query->path, "/p");
    EXPECT_EQ(query->query, "x=a\\b");
    EXPECT_EQ(query->fragment, "c\\d");
    // an application's link is no web address: its path is read as written
    const std::optional<Url> link = Url::parse("app://host/a\\..\\b");
    ASSERT_TRUE(link);
    EXPECT_EQ(link->path, "/a\\..\\b");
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

TEST(UrlTest, HostInDomainTakesTheDomainAndNamesUnderItOnly) {
    struct Case {
        const char* url;
        const char* domain;
        bool in;
    };
    const Case cases[] = {
        {"http://lumora.example/a", "lumora.example", true},
        {"http://www.lumora.example/a", "lumora.example", true},
        {"http://a.b.LUMORA.example/", "Lumora.Example", true},
        {"http://www.lumora.example/", ".lumora.example", true},
        {"http://evillumora.example/", "lumora.example", false},
        {"http://lumora.example.evil/", "lumora.example", false},
        {"http://evil.example/?to=http://lumora.example/", "lumora.example", false},
        {"http://lumora.example@evil.example/", "lumora.example", false},
        {"http://lumora.example/", "", false},
        {"http://lumora.example/", ".", false},
        {"http://127.0.0.1/", "127.0.0.1", true},
        {"http://127.0.0.1/", "0.0.1", false},
        {"http://[::1]/", "1]", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.url) + " in " + c.domain);
        const std::optional<Url> url = Url::parse(c.url);
        ASSERT_TRUE(url.has_value());
        EXPECT_EQ(url->hostInDomain(c.domain), c.in);
    }
}

TEST(UrlTest, IsWithinNeedsTheOriginAndAWholePathPrefix) {
    struct Case {
        const char* url;
        const char* root;
        bool within;
    };
    const Case cases[] = {
        {"http://h:81/main/", "http://h:81/main/", true},
        {"http://h:81/main/page.html?LANG=zh_cn", "http://h:81/main/", true},
        {"http://h:81/main", "http://h:81/main/", false},
        {"http://h:81/main/a", "http://h:81/main", true},
        {"http://h:81/mainx", "http://h:81/main", false},
        {"http://h:81/anything", "http://h:81/", true},
        {"http://h:82/main/", "http://h:81/main/", false},
        {"https://h:81/main/", "http://h:81/main/", false},
        {"http://evil/main/?u=http://h:81/main/", "http://h:81/main/", false},
        {"http://h:81/other/?main/", "http://h:81/main/", false},
        {"http://h:81/main/%2e%2e/other", "http://h:81/main/", false},
        {"http://h:81/main/%2E./other", "http://h:81/main/", false},
        {"http://h:81/main/..%2f/other", "http://h:81/main/", true},
        {"http://h:81/main/a%2eb", "http://h:81/main/", true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.url) + " within " + c.root);
        const std::optional<Url> url = Url::parse(c.url);
        const std::optional<Url> root = Url::parse(c.root);
        ASSERT_TRUE(url && root);
        EXPECT_EQ(url->isWithin(*root), c.within);
    }
}

}  // namespace
