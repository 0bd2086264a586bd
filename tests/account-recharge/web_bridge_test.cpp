// The in-app page and the web payment in real WebKit pages of the simulated service, with
// the real managers and a member logged in through the simulated gateway: what the page
// bridge gives the main and backpack sites (the service reads the scrambled password back;
// names come back verbatim), nothing for another site, whose links do nothing; a success
// result linked from the site's page, which does nothing; the recharge centre link; the
// signed order form posted for real and its result links; another site sending the user on
// to a result, which does nothing. Pictures of the loaded page and of the web payment.
#include "RechargeTestSupport.h"

#include "LumoraModel/model/LMCurrentRoomItem.h"
#include "LumoraModel/model/WebPasswordScrambler.h"
#include "account/purse/LMRechargeViewController.h"
#include "account/purse/LMRechargeWebViewController.h"
#include "account/purse/MYWebViewController.h"
#include "tests/support/TestDisplay.h"

namespace {

using namespace recharge_test;

std::string escaped(const std::string& text) {
    return foundation::percentEscape(text, foundation::PercentEscapeSet::Component);
}

class WebBridgeTest : public ScreenServiceTest {
protected:
    void SetUp() override {
        ScreenServiceTest::SetUp();
        if (HasFatalFailure()) return;
        ASSERT_TRUE(lumora::testing::useTestDisplay()) << "no X display (the lumora_display fixture starts one)";
        ui::WebView::setEngineFactory({});  // WebKit
        const auto key = webPasswordScramblerKey();
        ASSERT_TRUE(key);
        webCommand("configure", {{"webPasswordScrambler",
                                  {{"start", key->start}, {"multiplier", key->multiplier}, {"addend", key->addend}}}});
        launch();
        logIn();
    }
    void TearDown() override {
        if (driver) {
            stack()->popToRootViewControllerAnimated(false);
            driver->advance(1);
        }
        settle(0.05);  // WebKit lets the pages go
        ScreenServiceTest::TearDown();
    }

    // The n-th report of a site's pages (null after 15 s).
    json report(const std::string& site, size_t n) {
        json found;
        int polls = 0;
        waitUntil(
            [&] {
                if (++polls % 20 != 0) return false;
                const json reports = webRequests(site, "report");
                if (reports.size() < n) return false;
                found = reports[n - 1];
                return true;
            },
            15);
        return found;
    }
    static json resultsOf(const json& record) {
        return record.is_null() ? json() : json::parse(record.value("body", "{}"))["results"];
    }
    // A tap on link i of a page in the web view.
    void tapLink(ui::WebView& web, int index) {
        driver->tap(web.convertPoint(ui::Point{160, 85.0 + 60 * index}, nullptr));
        driver->settle();
    }
    // Waits for the page's picture, then writes the window and checks that the web view's
    // part of it shows the page (more than a few colours), not a blank view.
    void expectPageShown(ui::WebView& web, const std::string& name) {
        const auto colours = [](const ui::Image& image, const ui::Rect& part) {
            std::set<uint32_t> seen;
            for (int y = static_cast<int>(part.y()); y < static_cast<int>(part.maxY()) && y < image.pixelHeight(); y += 2)
                for (int x = static_cast<int>(part.x()); x < static_cast<int>(part.maxX()) && x < image.pixelWidth(); x += 2)
                    seen.insert(image.pixel(x, y));
            return seen.size();
        };
        ASSERT_TRUE(waitUntil(
            [&] {
                driver->settle();
                return web.picture() && colours(*web.picture(), ui::Rect(0, 0, 320, 416)) > 4;
            },
            15))
            << "no picture of the page";
        widget_test::expectSnapshotWithContent(*driver, name);
        auto written = ui::Image::fromFile(driver->snapshot(name));
        ASSERT_TRUE(written);
        EXPECT_GT(colours(*written, web.convertRect(web.bounds(), nullptr)), 4u) << name << ": the page is blank";
    }
    bool loaded(ui::ViewController& screen, int coverTag) {
        return waitUntil([&] { return !has(screen, coverTag); }, 15);
    }
};

TEST_F(WebBridgeTest, TheMainSiteHasTheUserBridgeAndAnotherSiteNothing) {
    const std::string outside = root("outside") + "page.html?call=GetUserInfo&link=" +
                                escaped("enterChatRoom://12,x") + "&link=" + escaped("enter://RechargeCenter");
    const std::string start = root("main") + "page.html?call=GetUserInfo&call=GetRoomID&link=" +
                              escaped(root("pay") + "phonepay.php?result=succ") + "&link=" +
                              escaped("enter://RechargeCenter") + "&link=" + escaped(outside);
    LMViewUitily::defaultUitily().enterWebViewWithTitle("活动", start, ui::Rect(0, 0, 320, 416));
    driver->advance(0.5);
    auto* screen = dynamic_cast<MYWebViewController*>(top());
    ASSERT_TRUE(screen);
    ui::WebView& web = *screen->webView();

    json record = report("main", 1);
    ASSERT_FALSE(record.is_null());
    EXPECT_EQ(record["userInfoId"], "10086");
    EXPECT_EQ(record["userInfoPassword"], "secret") << "the service reads the password back";
    EXPECT_EQ(resultsOf(record)["GetRoomID"], nullptr) << "a plain page has the user bridge only";
    ASSERT_TRUE(loaded(*screen, MYWebViewController::kLoadingCoverTag));
    expectPageShown(web, "web-page-loaded");

    // A success result linked from a page that is not the pay service's: not shown, and
    // neither a reload, a tip nor an analytics event.
    tapLink(web, 0);
    settle(0.3);
    driver->advance(0.5);
    EXPECT_EQ(tip(), "");
    EXPECT_TRUE(webRequests("analytics", "event").empty());
    EXPECT_TRUE(webRequests("pay", "phonepay.php").empty());

    // The recharge centre; back on the page, the start page loads again with the bridge.
    ASSERT_TRUE(loaded(*screen, MYWebViewController::kLoadingCoverTag));
    tapLink(web, 1);
    ASSERT_TRUE(waitUntil([&] {
        driver->settle();
        return dynamic_cast<LMRechargeViewController*>(top()) != nullptr;
    }));
    driver->advance(0.5);
    stack()->popViewControllerAnimated(false);
    driver->advance(0.5);
    record = report("main", 2);
    ASSERT_FALSE(record.is_null());
    EXPECT_EQ(record["userInfoPassword"], "secret");

    // Another site: no bridge, and its room and recharge links do nothing.
    ASSERT_TRUE(loaded(*screen, MYWebViewController::kLoadingCoverTag));
    tapLink(web, 2);
    record = report("outside", 1);
    ASSERT_FALSE(record.is_null());
    EXPECT_EQ(resultsOf(record)["GetUserInfo"], nullptr);
    EXPECT_FALSE(record.contains("userInfoId"));
    driver->advance(3);
    for (int link : {0, 1}) {
        SCOPED_TRACE(link);
        tapLink(web, link);
        settle(0.3);
        driver->advance(0.5);
        EXPECT_EQ(top(), screen);
        EXPECT_EQ(tip(), "");
        EXPECT_EQ(driver->textInViewWithTag(LMBaseViewController::kImageTipTag), "");
        EXPECT_EQ(driver->visibleAlert(), nullptr);
    }
    EXPECT_EQ(webRequests("main", "report").size(), 2u);
}

TEST_F(WebBridgeTest, TheBackpackPageGetsItsUsersAndRoomVerbatimAndAGuestAComma) {
    auto room = std::make_shared<LMCurrentRoomItem>();
    room->setID(10001);
    user()->setCurrentRoomItem(room);
    const std::string tricky = "O'Brien\\ </script><b>\u2028\u2029,\"中";
    std::vector<std::shared_ptr<LMUserItem>> users;
    for (auto [id, name] : {std::pair<int64_t, std::string>{500, "a"}, {2000, tricky}, {3000, "c"}}) {
        auto item = std::make_shared<LMUserItem>();
        item->setID(id);
        item->setName(name);
        users.push_back(item);
    }
    LMViewUitily::defaultUitily().enterWebViewWithTitle(
        "背包", root("backpack") + "page.html?call=GetUserIDandName&call=GetRoomID&call=GetUserInfo",
        ui::Rect(0, 0, 320, 416), 1, users);
    driver->advance(0.5);
    json record = report("backpack", 1);
    ASSERT_FALSE(record.is_null());
    const json results = resultsOf(record);
    const std::string names = results["GetUserIDandName"].get<std::string>();
    EXPECT_EQ(names, "2000|" + foundation::percentEscape(tricky) + ",3000|c");
    EXPECT_EQ(foundation::percentUnescape(names.substr(5, names.find(",3000|") - 5)), tricky);
    EXPECT_EQ(results["GetRoomID"], "10001");
    EXPECT_EQ(record["userInfoPassword"], "secret");
    stack()->popViewControllerAnimated(false);
    driver->advance(1);

    user()->setIsGuest(true);
    LMViewUitily::defaultUitily().enterWebViewWithTitle("活动", root("main") + "page.html?call=GetUserInfo",
                                                        ui::Rect(0, 0, 320, 416));
    driver->advance(0.5);
    record = report("main", 1);
    ASSERT_FALSE(record.is_null());
    EXPECT_EQ(resultsOf(record)["GetUserInfo"], ",");
    EXPECT_EQ(record["userInfoPassword"], nullptr);
}

TEST_F(WebBridgeTest, TheWebPaymentPostsTheSignedOrderAndItsResultLinksOrderAgain) {
    auto product = LMInAppPurchaseManager::channelCatalogue().at(2);
    product->setCurrentPayType(3);
    auto screen = push(std::make_shared<LMRechargeWebViewController>(product));
    ui::WebView& web = *screen->webView();
    ASSERT_TRUE(waitUntil([&] { return webRequests("recharge", "apppay.php").size() == 1; }, 15));
    const json order = webRequests("recharge", "apppay.php")[0];
    EXPECT_EQ(order["method"], "POST");
    EXPECT_EQ(order["signatureValid"], true);
    EXPECT_EQ(pairValue(order["form"], "paytype"), "bankapp");
    EXPECT_EQ(pairValue(order["form"], "money"), "50");
    ASSERT_TRUE(loaded(*screen, LMBaseViewController::kLoadingTag));
    expectPageShown(web, "web-payment");

    const struct {
        int link;
        std::string tip;
        size_t orders;  // order forms posted by then
    } cases[] = {{0, "购买成功！", 2}, {2, "购买失败，请您重新尝试！", 3}, {3, "", 4}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.link);
        driver->advance(3);
        tapLink(web, c.link);
        ASSERT_TRUE(waitUntil([&] { return webRequests("recharge", "apppay.php").size() == c.orders; }, 15));
        EXPECT_EQ(tip(), c.tip);
        EXPECT_EQ(webRequests("recharge", "apppay.php").back()["signatureValid"], true);
        ASSERT_TRUE(loaded(*screen, LMBaseViewController::kLoadingTag));
    }
    EXPECT_TRUE(webRequests("pay", "phonepay.php").empty());
    EXPECT_TRUE(webRequests("pay", "wiresucc.php").empty());
    // "wiresucc.php" with a query is a page like any other.
    tapLink(web, 4);
    ASSERT_TRUE(waitUntil([&] { return webRequests("pay", "wiresucc.php").size() == 1; }, 15));
    EXPECT_EQ(webRequests("recharge", "apppay.php").size(), 4u);
}

// The web payment telling the test after each navigation's decision.
class DecidingRechargeScreen : public LMRechargeWebViewController {
public:
    using LMRechargeWebViewController::LMRechargeWebViewController;
    bool webViewShouldStartLoadWithRequest(ui::WebView& web, const ui::WebRequest& request,
                                           ui::WebNavigationType type) override {
        const bool start = LMRechargeWebViewController::webViewShouldStartLoadWithRequest(web, request, type);
        if (decided) decided(request);
        return start;
    }
    std::function<void(const ui::WebRequest&)> decided;
};

// The order page with a link (added here) to another site, which sends the user on to a
// result page of the pay service: the screen neither orders again nor tells a result (the
// refused redirect ends the other site's load, which may tell that it failed).
TEST_F(WebBridgeTest, AForeignSiteSendingThePaymentToAResultDoesNothing) {
    auto product = LMInAppPurchaseManager::channelCatalogue().at(2);
    product->setCurrentPayType(3);
    auto screen = push(std::make_shared<DecidingRechargeScreen>(product));
    ui::WebView& web = *screen->webView();
    ASSERT_TRUE(waitUntil([&] { return webRequests("recharge", "apppay.php").size() == 1; }, 15));
    ASSERT_TRUE(loaded(*screen, LMBaseViewController::kLoadingTag));
    std::vector<std::string> redirects;  // each redirect decided, with the tip it left
    screen->decided = [&](const ui::WebRequest& request) {
        if (!request.redirectedFrom.empty()) redirects.push_back(request.url + " tip " + tip());
    };
    const std::string results[] = {"phonepay.php?result=succ", "phonepay.php?result=fail", "wiresucc.php"};
    for (size_t i = 0; i < std::size(results); ++i) {
        SCOPED_TRACE(results[i]);
        driver->advance(3);
        const std::string foreign = root("outside") + "redirect?to=" + escaped(root("pay") + results[i]);
        bool set = false;
        web.evaluateJavaScript(
            "var a = document.getElementById('link5') || document.body.appendChild(document.createElement('a'));"
            "a.id = 'link5'; a.style.top = '360px'; a.href = " + json(foreign).dump() + "; 'ok'",
            [&](std::optional<std::string> value, std::string) { set = value == "ok"; });
        ASSERT_TRUE(waitUntil([&] { return set; }, 15)) << "the order page is gone";
        tapLink(web, 5);
        ASSERT_TRUE(waitUntil([&] { return redirects.size() == i + 1; }, 15)) << "no redirect";
        EXPECT_EQ(redirects.back(), root("pay") + results[i] + " tip ");
        settle(0.5);
        driver->advance(0.5);
        const std::string shown = tip();
        EXPECT_TRUE(shown.empty() || shown == "网页加载失败，请您稍后重新尝试！") << shown;
        EXPECT_EQ(webRequests("recharge", "apppay.php").size(), 1u) << "ordered again";
        ASSERT_TRUE(loaded(*screen, LMBaseViewController::kLoadingTag));
    }
    EXPECT_TRUE(webRequests("pay", "phonepay.php").empty());
    EXPECT_TRUE(webRequests("pay", "wiresucc.php").empty());
}

}  // namespace
