// The rules of the in-app pages and payments as tables: what a navigation does (hosts,
// ports, schemes and case), which addresses are the service's sites, the language
// parameter, the bridge's texts, yuan amounts of the records, the card result's
// description and the order's amount.
#include "account/purse/LMCardPaymentScreen.h"
#include "account/purse/LMEpayChargeViewController.h"
#include "account/purse/LMMyPurseViewController.h"
#include "account/purse/LMWebPageRules.h"
#include "account/purse/MYWebViewController.h"
#include "platform/foundation/Json.h"

#include <gtest/gtest.h>

#include <climits>

namespace {

using LMWebPageRules::PageAction;
using LMWebPageRules::RechargePageAction;
using Kind = PageAction::Kind;

// Both service sites use the host main.example and differ in port and path, so the tables can tell
// a host check from a port or path check. mainSite names no port, which for http means 80. The
// development host is written as host and port without a scheme, so its rows must carry ":8080" to
// match.
const LMWebPageRules::Sites kSites{.mainSite = "http://main.example/main/",
                                   .backpackSite = "http://main.example:8081/backpack/",
                                   .payRoot = "http://pay.example/pay/",
                                   .developmentHost = "dev.example:8080"};
// Lies under mainSite, so it stands for a page of the service when used as the page a navigation
// starts from.
const std::string kMainPage = "http://main.example/main/page.html";
const std::string kBackpackPage = "http://main.example:8081/backpack/box.html?x=1";
// Has the same path as kMainPage and differs in the host alone, so a refusal of this page can only
// come from its host.
const std::string kOutsidePage = "http://other.example/main/page.html";
const std::string kPayPage = "http://pay.example/pay/order.php?id=1";

// Comparing names instead of enum values makes a failed row readable. A new Kind needs its own
// case here: two kinds without one would both become "?" and compare as equal.
std::string kindName(Kind kind) {
    switch (kind) {
        case Kind::Load: return "Load";
        case Kind::PaySucceeded: return "PaySucceeded";
        case Kind::PayFailed: return "PayFailed";
        case Kind::EnterRoomOfTree: return "EnterRoomOfTree";
        case Kind::EnterRoom: return "EnterRoom";
        case Kind::OpenRecharge: return "OpenRecharge";
        case Kind::Ignore: return "Ignore";
    }
    return "?";
}

// The expected kind depends on two questions: whether the address has a special form, and whether
// the page it comes from may use that form. An address that misses the form is Load whatever the
// source, while a matching one from the wrong page is Ignore. So "result=succ" from kMainPage is
// ignored, but "result=other" from the same page loads.
TEST(PageRules, NavigationsOfTheInAppPage) {
    struct Case {
        std::string url;
        std::string from;
        Kind kind;
        // Rows without a room leave this at 0, and the loop compares it for them too, so an action
        // that enters no room must also report 0.
        int64_t roomId = 0;
    };
    // Hosts and schemes ignore case and ":80" equals no port, but paths and parameter names keep
    // their case: "PhonePay.php" and "roomid" just load. The result must be the first parameter,
    // so "result=succ&n=1" counts and "n=1&result=succ" does not. A chat-room id that is missing
    // its comma, is zero, signed or above 9223372036854775807 gives Ignore, whereas the
    // development host's "roomId=abc" still enters with room 0.
    const Case cases[] = {
        // Result pages: the pay host and path, only from a page of the pay service.
        {"http://pay.example/pay/phonepay.php?result=succ", kPayPage, Kind::PaySucceeded},
        {"HTTP://PAY.Example/pay/phonepay.php?result=succ&n=1", "http://PAY.example:80/pay/", Kind::PaySucceeded},
        {"http://pay.example/pay/phonepay.php?result=succ", kOutsidePage, Kind::Ignore},
        {"http://pay.example/pay/phonepay.php?result=succ", kMainPage, Kind::Ignore},
        {"http://pay.example/pay/phonepay.php?result=succ", "", Kind::Ignore},
        {"http://pay.example/pay/phonepay.php?result=succ", "http://pay.example/other/x.php", Kind::Ignore},
        {"http://pay.example/pay/phonepay.php?result=succ", "https://pay.example/pay/x.php", Kind::Ignore},
        {"http://pay.example/pay/phonepay.php?result=succ", "http://evil.example/pay/x.php", Kind::Ignore},
        {"http://pay.example/pay/phonepay.php?result=fail", kPayPage, Kind::PayFailed},
        {"http://pay.example:80/pay/phonepay.php?result=fail", "http://PAY.example:80/pay/", Kind::PayFailed},
        {"http://pay.example/pay/phonepay.php?result=error", kPayPage, Kind::PayFailed},
        {"http://pay.example/pay/phonepay.php?result=fail", kOutsidePage, Kind::Ignore},
        {"http://pay.example/pay/phonepay.php?result=fail", kMainPage, Kind::Ignore},
        {"http://pay.example/pay/phonepay.php?result=error", "http://evil.example/pay/x.php", Kind::Ignore},
        {"http://pay.example/pay/phonepay.php?result=error", "", Kind::Ignore},
        {"http://pay.example/pay/phonepay.php?result=other", kMainPage, Kind::Load},
        {"http://pay.example/pay/phonepay.php?n=1&result=succ", kMainPage, Kind::Load},
        {"http://pay.example/pay/PhonePay.php?result=succ", kMainPage, Kind::Load},
        {"http://pay.example:8000/pay/phonepay.php?result=succ", kMainPage, Kind::Load},
        {"https://pay.example/pay/phonepay.php?result=succ", kMainPage, Kind::Load},
        {"http://pay.example/other/phonepay.php?result=succ", kMainPage, Kind::Load},
        {"http://evil.example/pay/phonepay.php?result=succ", kMainPage, Kind::Load},
        {"http://evil.example/?to=http://pay.example/pay/phonepay.php?result=succ", kMainPage, Kind::Load},
        {"http://pay.example.evil.example/pay/phonepay.php?result=succ", kMainPage, Kind::Load},
        // The development host's room page, from the service's sites only.
        {"http://dev.example:8080/enterRoom.html?roomId=88", kMainPage, Kind::EnterRoomOfTree, 88},
        {"http://DEV.example:8080/enterRoom.html?roomId=88&x=1", kBackpackPage, Kind::EnterRoomOfTree, 88},
        {"http://dev.example:8080/enterRoom.html?roomId=abc", kMainPage, Kind::EnterRoomOfTree, 0},
        {"http://dev.example:8080/enterRoom.html?roomId=88", kOutsidePage, Kind::Ignore},
        {"http://dev.example:8080/enterRoom.html?roomId=88", "", Kind::Ignore},
        {"http://dev.example/enterRoom.html?roomId=88", kMainPage, Kind::Load},
        {"http://dev.example:8080/enterRoom.html?roomid=88", kMainPage, Kind::Load},
        {"http://main.example/enterRoom.html?roomId=88", kMainPage, Kind::Load},
        // Chat-room links: the scheme starts the address, a positive 64-bit id and a ",".
        {"enterChatRoom://12,x", kMainPage, Kind::EnterRoom, 12},
        {"enterchatroom://12,", kBackpackPage, Kind::EnterRoom, 12},
        {"ENTERCHATROOM://9223372036854775807,a,b", kMainPage, Kind::EnterRoom, INT64_MAX},
        {"enterChatRoom://12", kMainPage, Kind::Ignore},
        {"enterChatRoom://0,x", kMainPage, Kind::Ignore},
        {"enterChatRoom://-5,x", kMainPage, Kind::Ignore},
        {"enterChatRoom://+5,x", kMainPage, Kind::Ignore},
        {"enterChatRoom://9223372036854775808,x", kMainPage, Kind::Ignore},
        {"enterChatRoom:// 12,x", kMainPage, Kind::Ignore},
        {"enterChatRoom://12,x", kOutsidePage, Kind::Ignore},
        {"xenterChatRoom://12,x", kMainPage, Kind::Load},
        {"http://main.example/main/?next=enterChatRoom://12,x", kMainPage, Kind::Load},
        // The recharge centre.
        {"enter://RechargeCenter", kMainPage, Kind::OpenRecharge},
        {"ENTER://rechargecenter/", kBackpackPage, Kind::OpenRecharge},
        {"enter://RechargeCenter", kOutsidePage, Kind::Ignore},
        {"enter://RechargeCenterX", kMainPage, Kind::Load},
        {"http://main.example/main/?to=enter://RechargeCenter", kMainPage, Kind::Load},
        // Anything else loads.
        {"http://main.example/main/next.html", kMainPage, Kind::Load},
        {"http://other.example/", kOutsidePage, Kind::Load},
        {"", kMainPage, Kind::Load},
    };
    for (const Case& c : cases) {
        // Several rows share an address and differ only in the source page, so the trace needs
        // both to name the failing row.
        SCOPED_TRACE(c.url + " from " + c.from);
        const PageAction action = LMWebPageRules::pageAction(c.url, c.from, kSites);
        EXPECT_EQ(kindName(action.kind), kindName(c.kind));
        EXPECT_EQ(action.roomId, c.roomId);
    }
}

// Here pages under either the recharge root or the pay root may report a result, unlike the in-app
// page, where only the pay root counts. An empty result is a failure: "?result" and "?result="
// both give Failed, yet "?results=succ" is another parameter and loads. The wire-success address
// must match to its end, so even a bare "?" or "#done" after it turns OrderAgain into Load.
TEST(PageRules, NavigationsOfTheWebPayment) {
    // The root ends in "/" right after the host, which keeps a longer host such as
    // "recharge.example.evil" from passing as a page below it.
    constexpr const char* kRechargeRoot = "http://recharge.example/";
    constexpr const char* kOrderPage = "http://recharge.example/apppay.php";
    // Hides the file's kPayPage inside this test. It has no query, but it lies under the same pay
    // root.
    constexpr const char* kPayPage = "http://pay.example/pay/index.html";
    // Shares the path "/pay/" with the pay root, so only the host sets it apart.
    constexpr const char* kForeignPage = "http://other.example/pay/";
    const struct {
        const char* url;
        const char* from;
        RechargePageAction action;
    } cases[] = {
        {"http://pay.example/pay/phonepay.php?result=succ", kOrderPage, RechargePageAction::Succeeded},
        {"http://pay.example/pay/phonepay.php?result=succ", kPayPage, RechargePageAction::Succeeded},
        {"http://pay.example/pay/phonepay.php?result=succ", kForeignPage, RechargePageAction::Ignore},
        {"http://pay.example/pay/phonepay.php?result=succ", "http://recharge.example.evil/apppay.php",
         RechargePageAction::Ignore},
        {"http://pay.example/pay/phonepay.php?result=succ", "", RechargePageAction::Ignore},
        {"http://PAY.example/pay/phonepay.php?result=fail", kOrderPage, RechargePageAction::Failed},
        {"http://pay.example/pay/phonepay.php?result=error", kPayPage, RechargePageAction::Failed},
        // A failure from a foreign page, or a foreign site redirecting to it, is refused too.
        {"http://pay.example/pay/phonepay.php?result=error", kForeignPage, RechargePageAction::Ignore},
        {"http://pay.example/pay/phonepay.php?result=fail", "http://other.example/redirect?to=pay",
         RechargePageAction::Ignore},
        {"http://pay.example/pay/phonepay.php?result=fail", "http://recharge.example.evil/apppay.php",
         RechargePageAction::Ignore},
        {"http://pay.example/pay/phonepay.php?result=fail", "", RechargePageAction::Ignore},
        {"http://pay.example/pay/phonepay.php?result", kOrderPage, RechargePageAction::Failed},
        {"http://pay.example/pay/phonepay.php?result=", kOrderPage, RechargePageAction::Failed},
        {"http://pay.example/pay/phonepay.php?results=succ", kOrderPage, RechargePageAction::Load},
        {"http://pay.example/pay/phonepay.php", kOrderPage, RechargePageAction::Load},
        {"http://pay.example/pay/wiresucc.php", kOrderPage, RechargePageAction::OrderAgain},
        {"http://pay.example:80/pay/wiresucc.php", kOrderPage, RechargePageAction::OrderAgain},
        {"http://pay.example/pay/wiresucc.php", kPayPage, RechargePageAction::OrderAgain},
        // The wire-success page from a foreign page, or a foreign site redirecting to it.
        {"http://pay.example/pay/wiresucc.php", kForeignPage, RechargePageAction::Ignore},
        {"http://pay.example/pay/wiresucc.php", "http://other.example/redirect?to=pay", RechargePageAction::Ignore},
        {"http://pay.example/pay/wiresucc.php", "", RechargePageAction::Ignore},
        {"http://pay.example/pay/wiresucc.php?order=1", kOrderPage, RechargePageAction::Load},
        {"http://pay.example/pay/wiresucc.php?", kOrderPage, RechargePageAction::Load},
        {"http://pay.example/pay/wiresucc.php#done", kOrderPage, RechargePageAction::Load},
        {"http://pay.example/pay/wiresucc.phpx", kOrderPage, RechargePageAction::Load},
        {"http://other.example/pay/wiresucc.php", kOrderPage, RechargePageAction::Load},
        {"http://other.example/pay/phonepay.php?result=succ", kOrderPage, RechargePageAction::Load},
        {"http://recharge.example/apppay.php", kOrderPage, RechargePageAction::Load},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.url) + " from " + c.from);
        // The pay root and the recharge root are passed one by one, as this rule does not take the
        // whole Sites. The casts let a failure print the two actions as plain numbers.
        EXPECT_EQ(static_cast<int>(LMWebPageRules::rechargePageAction(c.url, c.from, kSites.payRoot, kRechargeRoot)),
                  static_cast<int>(c.action));
    }
    // Without a configured pay host nothing is a result page.
    EXPECT_EQ(LMWebPageRules::rechargePageAction("http://pay.example/pay/wiresucc.php", kOrderPage, "", kRechargeRoot),
              RechargePageAction::Load);
}

// The origin is scheme, host and port; being within a site also needs the site's path, so no row
// is within without having the origin. Port 8081 with "/main/" shows that the parts of two sites
// are not mixed: the origin is the backpack's, but the path belongs to the other site.
// "/main/../secret" is judged by where it leads, "/secret", and "/mainx" fails because the site's
// path ends in a slash.
TEST(PageRules, TheServiceSitesByOriginAndByAddress) {
    const struct {
        const char* url;
        bool origin;  // gets the bridge
        bool within;  // gets the language parameter
    } cases[] = {
        {"http://main.example/main/page.html", true, true},
        {"HTTP://MAIN.EXAMPLE/main/", true, true},
        {"http://main.example:80/main/x?y#z", true, true},
        {"http://user@main.example/main/", true, true},
        {"http://main.example:8081/backpack/box.html", true, true},
        {"http://main.example/other/page.html", true, false},
        {"http://main.example/mainx", true, false},
        {"http://main.example/main/../secret", true, false},
        {"http://main.example:8081/main/", true, false},
        {"http://main.example:81/main/", false, false},
        {"https://main.example/main/", false, false},
        {"http://main.example.evil.example/main/", false, false},
        {"http://evil.example/main/", false, false},
        {"main.example/main/", false, false},
        {"enterChatRoom://12,x", false, false},
        {"", false, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.url);
        EXPECT_EQ(LMWebPageRules::hasServiceSiteOrigin(c.url, kSites), c.origin);
        EXPECT_EQ(LMWebPageRules::isWithinServiceSite(c.url, kSites), c.within);
    }
    // With no site configured nothing matches, not even a page that passes with kSites. Empty
    // settings must not act as a prefix of every address.
    EXPECT_FALSE(LMWebPageRules::hasServiceSiteOrigin(kMainPage, LMWebPageRules::Sites{}));
}

// Only "zh-Hant" gives zh_tw; no language, "zh-Hans" and "en" all give zh_cn. The parameter goes
// before the "#", joined by "&" when a query is already there and by "?" otherwise. So "p?a=1#t?x"
// becomes "p?a=1&LANG=zh_cn#t?x", with the question mark in the fragment left alone.
TEST(PageRules, TheLanguageParameterOfTheServiceSites) {
    const struct {
        const char* url;
        // nullopt is the case of no language given, which is not the same input as a language the
        // rule has no special value for, such as "en".
        std::optional<std::string> language;
        const char* start;
    } cases[] = {
        {"http://main.example/main/page.html", std::nullopt, "http://main.example/main/page.html?LANG=zh_cn"},
        {"http://main.example/main/page.html", "zh-Hans", "http://main.example/main/page.html?LANG=zh_cn"},
        {"http://main.example/main/page.html", "zh-Hant", "http://main.example/main/page.html?LANG=zh_tw"},
        {"http://main.example/main/page.html", "en", "http://main.example/main/page.html?LANG=zh_cn"},
        {"http://main.example/main/page.html?a=1", "zh-Hant", "http://main.example/main/page.html?a=1&LANG=zh_tw"},
        {"http://main.example/main/page.html#top", std::nullopt, "http://main.example/main/page.html?LANG=zh_cn#top"},
        {"http://main.example/main/p?a=1#t?x", std::nullopt, "http://main.example/main/p?a=1&LANG=zh_cn#t?x"},
        {"http://main.example:8081/backpack/box.html", std::nullopt,
         "http://main.example:8081/backpack/box.html?LANG=zh_cn"},
        {"http://other.example/main/page.html", "zh-Hant", "http://other.example/main/page.html"},
        {"http://main.example/mainx/page.html", std::nullopt, "http://main.example/mainx/page.html"},
        {"not an address", std::nullopt, "not an address"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.url);
        // An address outside the sites must come back unchanged, and so must text that is no
        // address at all. The "/mainx/" row shows that sharing the origin is not enough to get the
        // parameter.
        EXPECT_EQ(LMWebPageRules::startUrlWithLanguage(c.url, kSites, c.language), c.start);
    }
}

// Passing nullopt builds a user without a name, which the bridge text must show as an id followed
// by an empty name.
std::shared_ptr<LMUserItem> user(int64_t id, std::optional<std::string> name) {
    auto item = std::make_shared<LMUserItem>();
    item->setID(id);
    item->setName(std::move(name));
    return item;
}

// Users with an id of 1000 or below are left out, so 1001 is the first one listed. The comma
// follows a listed user who is not last in the input, not in the output: 2000 then 500 gives
// "2000|a,", while a leading 500 leaves no comma behind. The id 5000000001 needs more than 32
// bits. In names the bar becomes %7C and so cannot be taken for the separator, but quotes and
// commas stay as they are.
TEST(PageRules, BridgeTexts) {
    using Users = std::vector<std::shared_ptr<LMUserItem>>;
    const struct {
        const char* what;
        Users users;
        const char* text;
    } cases[] = {
        {"none", {}, ""},
        {"500, 2000, 3000", {user(500, "a"), user(2000, "b"), user(3000, "c")}, "2000|b,3000|c"},
        {"2000, 500: a trailing comma", {user(2000, "a"), user(500, "b")}, "2000|a,"},
        {"only guests", {user(1000, "a"), user(1, "b")}, ""},
        {"1001 is the first user", {user(1001, "x")}, "1001|x"},
        {"a missing user is skipped", {user(2000, "a"), nullptr, user(3000, "c")}, "2000|a,3000|c"},
        {"no name", {user(5000000001LL, std::nullopt)}, "5000000001|"},
        {"escaped as an address keeps quotes and commas",
         {user(2000, "O'B,r </script>\u2028|%中 ")}, "2000|O'B,r%20%3C/script%3E%E2%80%A8%7C%25%E4%B8%AD%20"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(MYWebViewController::userIDandNameText(c.users), c.text);
    }
    // The comma is written even when both parts are empty, so the text splits into two fields
    // whatever the values are.
    EXPECT_EQ(MYWebViewController::userInfoText("", ""), ",");
    EXPECT_EQ(MYWebViewController::userInfoText("10086", "0a1b"), "10086,0a1b");
}

// Any https page may, on any host or port; kSites plays no part. Over http only a numeric loopback
// host passes, and the whole 127.x.x.x range counts. The single number works out as 127 * 16777216
// + 1 = 2130706433. Names are refused even when they look or sound local, as with "localhost" and
// "127.0.0.1.evil.example".
TEST(PageRules, PagesThatMayReadThePassword) {
    const struct {
        const char* url;
        bool may;
    } cases[] = {
        {"https://www.site.example/main/", true},
        {"HTTPS://www.site.example:8443/a", true},
        {"http://127.0.0.1:40131/main/page.html", true},
        {"http://127.9.8.7/", true},
        {"http://2130706433/", true},  // 127.0.0.1 written as one number
        {"http://[::1]:8080/", true},
        {"http://www.site.example/main/", false},
        {"http://127.evil.example/", false},
        {"http://127.0.0.1.evil.example/", false},
        {"http://localhost/", false},
        {"http://128.0.0.1/", false},
        {"http://[::2]/", false},
        {"not an address", false},
        {"", false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.url);
        EXPECT_EQ(LMWebPageRules::mayReadPassword(c.url), c.may);
    }
}

// A whole amount drops its fraction, so 1000 fen is "10", but a broken one keeps two digits, so
// 1990 is "19.90". The sign needs care: -1 / 100 is 0 in integers and would lose the minus that
// "-0.01" must show. INT64_MIN has no positive counterpart in 64 signed bits, so simply negating
// it would overflow.
TEST(PageRules, YuanAmountsOfTheRecords) {
    const struct {
        int64_t fen;
        const char* yuan;
    } cases[] = {{1999, "19.99"}, {1000, "10"},   {1990, "19.90"},  {5, "0.05"},      {0, "0"},
                 {100, "1"},      {-150, "-1.50"}, {-1, "-0.01"}, {INT64_MAX, "92233720368547758.07"},
                 {INT64_MIN, "-92233720368547758.08"}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.fen);
        EXPECT_EQ(LMMyPurseViewController::yuanText(c.fen), c.yuan);
    }
    // The ids and the points arrive here as strings and the money as a number, so the text has to
    // be built from both forms.
    const foundation::Json record = foundation::json::parse(
        R"({"p_order_id": "P1", "user_id": "5000000001", "pay_time": "2013-05-01 10:00:00", "point": "1999",
            "money": 19990})").value();
    // The points are fen and pass through the yuan rule, 1999 to 19.99, while the money is shown
    // as it came.
    EXPECT_EQ(LMMyPurseViewController::detailText(record), "ID:5000000001 已于2013-05-01 10:00:00 充值 19.99 元，共 19990 Zu");
    // A record without any fields still gives a full sentence: numbers fall back to 0 and the time
    // to nothing.
    EXPECT_EQ(LMMyPurseViewController::detailText(foundation::Json::object()), "ID:0 已于 充值 0 元，共 0 Zu");
}

// The description is the first match in document order, at any depth below the root, so the nested
// 深 wins over the later 浅 that sits closer to the root. Element names keep their case. An empty
// element gives an empty text, while nullopt means that no description was found or the document
// could not be parsed.
TEST(PageRules, CardResultDescriptionAndOrderAmount) {
    const struct {
        const char* what;
        // A std::string because one row holds raw GB18030 bytes: D6 A7 must be decoded by the
        // declared encoding and come back as the UTF-8 text 支.
        std::string document;
        std::optional<std::string> description;
    } cases[] = {
        {"success", "<response><respCode>0000</respCode><respDesc>支付成功</respDesc></response>", "支付成功"},
        {"the first anywhere under the root",
         "<r><a><b><respDesc>深</respDesc></b></a><respDesc>浅</respDesc></r>", "深"},
        {"declared GB18030", std::string("<?xml version=\"1.0\" encoding=\"GB18030\"?><r><respDesc>\xD6\xA7</respDesc></r>"),
         "支"},
        {"entities", "<r><respDesc>a &lt;b&gt; &amp;</respDesc></r>", "a <b> &"},
        {"empty text", "<r><respDesc/></r>", ""},
        {"the root itself is not under it", "<respDesc>x</respDesc>", std::nullopt},
        {"none", "<response><respCode>0000</respCode></response>", std::nullopt},
        {"another case", "<r><RespDesc>x</RespDesc></r>", std::nullopt},
        {"not XML", "respDesc", std::nullopt},
        {"broken", "<r><respDesc>x</r>", std::nullopt},
        {"empty", "", std::nullopt},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(LMEpayChargeViewController::resultDescription(c.document), c.description);
    }
    // Only the whole number at the start of the price counts: "648.00元" stops at the point and
    // gives "648". A price that does not begin with a digit gives "0", which is why "¥12.00" does
    // not become 12.
    const struct {
        const char* price;
        const char* money;
    } amounts[] = {{"10元", "10"}, {"500元", "500"}, {"648.00元", "648"}, {"元", "0"}, {"", "0"}, {"¥12.00", "0"}};
    for (const auto& a : amounts) {
        SCOPED_TRACE(a.price);
        EXPECT_EQ(LMEpayChargeViewController::orderMoney(a.price), a.money);
    }
}

// The id is kept as text, since "ab12" is no number. Both fields must be direct children of the
// root, unlike the card result's description, which is searched at any depth.
TEST(PageRules, TheCardScreenShowsTheOrdersNumberAndAmount) {
    auto summary = LMCardPaymentScreen::orderSummary("<order><id>ab12</id><user>1</user><money>10</money></order>");
    // Stops the test here when there is no summary, because the next lines dereference the
    // optional.
    ASSERT_TRUE(summary);
    EXPECT_EQ(summary->number, "ab12");
    EXPECT_EQ(summary->money, "10");
    EXPECT_FALSE(LMCardPaymentScreen::orderSummary("<order><error>sign</error></order>"));
    // Both fields are present but one level too deep, so the summary is refused just as if they
    // were missing.
    EXPECT_FALSE(LMCardPaymentScreen::orderSummary("<order><x><id>1</id><money>2</money></x></order>"));
    EXPECT_FALSE(LMCardPaymentScreen::orderSummary("not xml"));
}

}  // namespace
