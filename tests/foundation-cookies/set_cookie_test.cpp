// Set-Cookie fields read into name, value and attributes, and the choice of the cookie an
// answer set for an address.
#include "platform/foundation/SetCookie.h"

#include <gtest/gtest.h>

namespace {

using foundation::SetCookie;
using foundation::Url;

// Runs each field through SetCookie::parse and compares every part of the result. A field without
// an expected pair must be refused as a whole.
TEST(SetCookie, ReadsNameValueAndAttributes) {
    struct Case {
        const char* field;
        std::optional<std::pair<std::string, std::string>> pair;  // nullopt: refused
        std::optional<std::string> domain = std::nullopt;
        std::optional<std::string> path = std::nullopt;
        bool secure = false;
        bool expired = false;
    };
    // The value starts after the first "=", so "sid=a=b=c" gives "a=b=c". Unusable attributes
    // differ in effect: a max-age that is no number or a relative path is ignored and the cookie
    // kept, while an empty domain, or one that is just a dot, refuses the cookie. A negative
    // max-age too long for any integer type still counts as expired.
    const Case cases[] = {
        {"sid=ab12", std::pair{"sid", "ab12"}},
        {"  sid = ab12 ; Path=/reg; Domain=.Pass.Example.com; Secure; HttpOnly", std::pair{"sid", "ab12"},
         "Pass.Example.com", "/reg", true},
        {"sid=\"quoted value\"; max-age=60", std::pair{"sid", "quoted value"}},
        {"sid=; Max-Age=0", std::pair{"sid", ""}, std::nullopt, std::nullopt, false, true},
        {"sid=x; max-age=-99999999999999999999999", std::pair{"sid", "x"}, std::nullopt, std::nullopt, false, true},
        {"sid=x; max-age=soon", std::pair{"sid", "x"}},
        {"sid=a=b=c", std::pair{"sid", "a=b=c"}},
        {"sid=x; path=relative", std::pair{"sid", "x"}},
        {"novalue", std::nullopt},
        {"=x", std::nullopt},
        {"s id=x", std::nullopt},
        {"s;d=x", std::nullopt},
        {"sid=line\r\nInjected: 1", std::nullopt},
        {"sid=x; domain=", std::nullopt},
        {"sid=x; domain=.", std::nullopt},
        {"", std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.field);
        const std::optional<SetCookie> cookie = SetCookie::parse(c.field);
        ASSERT_EQ(cookie.has_value(), c.pair.has_value());
        // A refused field has no parts to compare, and reading through the empty optional would be
        // undefined.
        if (!cookie) continue;
        EXPECT_EQ(cookie->name, c.pair->first);
        EXPECT_EQ(cookie->value, c.pair->second);
        EXPECT_EQ(cookie->domain, c.domain);
        EXPECT_EQ(cookie->path, c.path);
        EXPECT_EQ(cookie->secure, c.secure);
        EXPECT_EQ(cookie->expired, c.expired);
    }
}

// Gives cookieSetFor the headers of an answer and the address asked, and expects the first cookie
// that address may use. Broken, expired or foreign cookies are passed over, not taken as the end
// of the search.
TEST(SetCookie, TheFirstCookieSetForTheAddress) {
    const Url passport = *Url::parse("http://pass.example.com:8080/passport/vcode.php");
    struct Case {
        const char* name;
        std::vector<std::pair<std::string, std::string>> headers;
        std::optional<std::string> value;
    };
    // Matching goes by whole labels and folders, not by characters. "ss.example.com" is the tail
    // of "pass.example.com" but does not begin after a dot; "/pass" begins "/passport/vcode.php"
    // but does not end at a slash, while "/passport" does.
    const Case cases[] = {
        {"no cookie", {{"Content-Type", "image/png"}}, std::nullopt},
        {"one", {{"Set-Cookie", "sid=1; path=/"}}, "1"},
        {"header name in any case", {{"set-COOKIE", "sid=2"}}, "2"},
        {"the host's domain", {{"Set-Cookie", "sid=3; Domain=pass.example.com"}}, "3"},
        {"a domain above the host", {{"Set-Cookie", "sid=4; Domain=example.com"}}, "4"},
        {"another host's cookie is passed over",
         {{"Set-Cookie", "track=9; Domain=tracker.example.net"}, {"Set-Cookie", "sid=5"}},
         "5"},
        {"a look-alike domain", {{"Set-Cookie", "sid=6; Domain=ss.example.com"}}, std::nullopt},
        {"another path", {{"Set-Cookie", "sid=7; Path=/other"}}, std::nullopt},
        {"a path that only begins the same", {{"Set-Cookie", "sid=7; Path=/pass"}}, std::nullopt},
        {"the folder's path", {{"Set-Cookie", "sid=8; Path=/passport"}}, "8"},
        {"secure over plain http", {{"Set-Cookie", "sid=9; Secure"}}, std::nullopt},
        {"removed", {{"Set-Cookie", "sid=10; Max-Age=0"}}, std::nullopt},
        {"broken first, good second", {{"Set-Cookie", "garbage"}, {"Set-Cookie", "sid=11"}}, "11"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::optional<foundation::HttpCookie> cookie = foundation::cookieSetFor(c.headers, passport);
        ASSERT_EQ(cookie.has_value(), c.value.has_value());
        if (cookie) {
            EXPECT_EQ(cookie->value, *c.value);
        }
    }
    // An address by number is in no domain but its own.
    const Url loopback = *Url::parse("http://127.0.0.1:8080/passport/vcode.php");
    EXPECT_FALSE(foundation::cookieSetFor({{"Set-Cookie", "sid=1; Domain=0.0.1"}}, loopback));
    EXPECT_TRUE(foundation::cookieSetFor({{"Set-Cookie", "sid=1; Domain=127.0.0.1"}}, loopback));
}

}  // namespace
