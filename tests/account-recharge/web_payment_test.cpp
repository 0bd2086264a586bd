// Web payment (recording web engine): the signed order form the screen posts is the one
// the simulated pay service takes (the test sends the recorded request on), the service's
// recharge page links the result pages, and each result page reposts the form with its
// tip; "wiresucc.php" reposts, with a query it loads; failed loads tip unless cancelled.
#include "RechargeTestSupport.h"

#include "account/purse/LMRechargeWebViewController.h"

#include <regex>

namespace {

using namespace recharge_test;

class WebPaymentTest : public ScreenServiceTest {
protected:
    void SetUp() override {
        ScreenServiceTest::SetUp();
        if (HasFatalFailure()) return;
        launch();
        logIn();
    }

    std::shared_ptr<LMRechargeWebViewController> open(int payType, size_t product) {
        auto item = (payType == 4 ? LMInAppPurchaseManager::phoneCardCatalogue()
                                  : LMInAppPurchaseManager::channelCatalogue()).at(product);
        item->setCurrentPayType(payType);
        auto screen = push(std::make_shared<LMRechargeWebViewController>(item));
        page = ui::RecordingWebEngine::newest();
        foundation::RunLoop::main().runUntilIdle();
        return screen;
    }
    bool covered(LMRechargeWebViewController& screen) { return has(screen, LMBaseViewController::kLoadingTag); }

    // Sends a recorded request to the service as the page would; the answer's body.
    static std::string sendOn(const ui::WebRequest& request) {
        foundation::HttpRequest http{.url = request.url, .method = request.method};
        if (request.method == "POST") http.body = request.body;
        const foundation::HttpResponse answer = foundation::HttpClient::shared().sendSynchronously(http);
        EXPECT_EQ(answer.status, 200) << request.url;
        return answer.body;
    }
    static std::vector<std::string> links(const std::string& html) {
        std::vector<std::string> found;
        const std::regex href("href=\"([^\"]*)\"");
        for (auto it = std::sregex_iterator(html.begin(), html.end(), href); it != std::sregex_iterator(); ++it)
            found.push_back((*it)[1]);
        return found;
    }

    ui::RecordingWebEngine* page = nullptr;
};

TEST_F(WebPaymentTest, TheSignedOrderArrivesAndItsPageLinksTheResultPages) {
    const struct {
        int payType;
        size_t product;
        const char* kind;
        const char* money;
        const char* points;
    } cases[] = {{2, 0, "zfbapp", "10", "10000"}, {3, 5, "bankapp", "500", "500000"}, {4, 1, "card", "100", "100000"}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.kind);
        auto screen = open(c.payType, c.product);
        ASSERT_TRUE(page);
        ASSERT_EQ(page->requests().size(), 1u);
        const ui::WebRequest order = page->requests()[0];
        EXPECT_EQ(order.method, "POST");
        EXPECT_EQ(order.url, root("recharge") + "apppay.php");
        EXPECT_EQ(screen->url(), order.url);
        EXPECT_TRUE(covered(*screen));
        EXPECT_EQ(driver->textInViewWithTag(LMBaseViewController::kLoadingTag), "正在加载...");

        const std::string html = sendOn(order);
        const json received = webRequests("recharge", "apppay.php").back();
        EXPECT_EQ(received["signatureValid"], true);
        EXPECT_EQ(pairValue(received["form"], "paytype"), c.kind);
        EXPECT_EQ(pairValue(received["form"], "money"), c.money);
        EXPECT_EQ(pairValue(received["form"], "point"), c.points);
        EXPECT_EQ(pairValue(received["form"], "userid"), "10086");
        EXPECT_EQ(pairValue(received["form"], "username"), user()->name().value_or(""));
        EXPECT_EQ(links(html), (std::vector<std::string>{
                                   root("pay") + "phonepay.php?result=succ", root("pay") + "phonepay.php?result=fail",
                                   root("pay") + "phonepay.php?result=error", root("pay") + "wiresucc.php",
                                   links(html).back()}));
        ASSERT_TRUE(page->finishLoad());
        EXPECT_FALSE(covered(*screen));
        stack()->popViewControllerAnimated(false);
        driver->advance(0.5);
    }
}

TEST_F(WebPaymentTest, ResultPagesPostTheOrderAgain) {
    auto screen = open(2, 2);
    const std::string html = sendOn(page->requests()[0]);
    const std::vector<std::string> pageLinks = links(html);
    ASSERT_EQ(pageLinks.size(), 5u);
    ASSERT_TRUE(page->finishLoad());

    const struct {
        std::string url;
        bool loads;
        std::string tip;
    } cases[] = {
        {pageLinks[0], false, "购买成功！"},
        {pageLinks[1], false, "购买失败，请您重新尝试！"},
        {pageLinks[2], false, "购买失败，请您重新尝试！"},
        {pageLinks[3], false, ""},
        {pageLinks[4], true, ""},                                               // wiresucc.php with a query
        {"http://127.0.0.1:1/pay/phonepay.php?result=succ", true, ""},          // another host
        {root("recharge") + "phonepay.php?result=succ", true, ""},              // another path
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.url);
        driver->advance(3);  // earlier tips gone
        const size_t posted = page->requests().size();
        EXPECT_EQ(page->navigate({.url = c.url}), c.loads);
        EXPECT_EQ(screen->url(), c.url);
        EXPECT_TRUE(covered(*screen)) << "every navigation is covered";
        EXPECT_EQ(tip(), c.tip);
        foundation::RunLoop::main().runUntilIdle();
        if (c.loads) {
            EXPECT_EQ(page->requests().size(), posted);
            if (page->isLoading()) page->finishLoad();
            continue;
        }
        // The order form again, as at first.
        ASSERT_EQ(page->requests().size(), posted + 1);
        EXPECT_EQ(page->requests().back(), page->requests()[0]);
        EXPECT_GT(page->stopCount(), 0);
        ASSERT_TRUE(page->finishLoad());
        EXPECT_FALSE(covered(*screen));
    }
    widget_test::expectSnapshotWithContent(*driver, "web-payment-recorded");
}

// The success page counts only as the pay service's page's own navigation: from a frame of
// that page it loads in the frame, from another site's page, or as another site's redirect
// while the order page is shown, it is refused; neither tips nor posts the order again.
TEST_F(WebPaymentTest, ASuccessFromAFrameOrFromAnotherSiteDoesNothing) {
    auto screen = open(2, 2);
    const std::vector<std::string> pageLinks = links(sendOn(page->requests()[0]));
    ASSERT_EQ(pageLinks.size(), 5u);
    const std::string success = pageLinks[0];
    ASSERT_TRUE(page->finishLoad());
    const size_t posted = page->requests().size();

    EXPECT_TRUE(page->navigate({.url = success}, ui::WebNavigationType::Other, false)) << "a frame's";
    foundation::RunLoop::main().runUntilIdle();
    EXPECT_EQ(tip(), "");
    EXPECT_FALSE(covered(*screen));
    EXPECT_EQ(page->requests().size(), posted);

    // The results and the wire-success page (the first four links).
    for (size_t i = 0; i < 4; ++i) {
        SCOPED_TRACE(pageLinks[i]);
        EXPECT_FALSE(page->navigate({.url = pageLinks[i], .redirectedFrom = "http://127.0.0.1:1/redirect"}))
            << "another site's redirect";
        foundation::RunLoop::main().runUntilIdle();
        EXPECT_EQ(tip(), "");
        EXPECT_EQ(page->requests().size(), posted);
    }

    const std::string elsewhere = "http://127.0.0.1:1/elsewhere.html";
    ASSERT_TRUE(page->navigate({.url = elsewhere}));
    ASSERT_TRUE(page->finishLoad());
    ASSERT_EQ(page->url(), elsewhere);
    EXPECT_FALSE(page->navigate({.url = success})) << "another site's link";
    foundation::RunLoop::main().runUntilIdle();
    EXPECT_EQ(tip(), "");
    EXPECT_FALSE(covered(*screen));
    EXPECT_EQ(page->requests().size(), posted);
}

TEST_F(WebPaymentTest, FailedLoadsTipUnlessCancelledAndTheOverlayGoes) {
    auto screen = open(3, 0);
    const struct {
        int code;
        std::string tip;
    } cases[] = {{ui::kWebErrorCancelled, ""}, {-1004, "网页加载失败，请您稍后重新尝试！"}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.code);
        driver->advance(3);
        if (!page->isLoading()) {
            ASSERT_TRUE(page->navigate({.url = root("pay") + "other.php"}));
        }
        ASSERT_TRUE(covered(*screen));
        ASSERT_TRUE(page->failLoad(c.code));
        EXPECT_FALSE(covered(*screen));
        EXPECT_EQ(tip(), c.tip);
    }
    // The screen gone, its web view goes with it.
    stack()->popViewControllerAnimated(false);
    screen.reset();
    driver->advance(1);
    EXPECT_TRUE(ui::RecordingWebEngine::live().empty());
}

}  // namespace
