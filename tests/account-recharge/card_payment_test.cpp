// Bank-card payment: the order from the simulated pay service, the plug-in's card screen
// over the payment screen, the service's result document shown as a tip and the way back
// 1.5 s later; an order that did not come; and the plug-in on its own (no service, no card
// screen, gone before the answer).
#include "RechargeTestSupport.h"

#include "account/purse/LMEpayChargeViewController.h"
#include "platform/ui/Button.h"
#include "platform/ui/TextField.h"

namespace {

using namespace recharge_test;

// The product is switched to pay type 1 before a screen gets it; an index outside the catalogue
// throws.
std::shared_ptr<LMInAppPurchaseProductItem> channelProduct(size_t index) {
    auto product = LMInAppPurchaseManager::channelCatalogue().at(index);
    product->setCurrentPayType(1);
    return product;
}

// Each test begins with the application launched and the member logged in, so the payment screen
// can be pushed onto the root screen at once.
class CardPaymentTest : public ScreenServiceTest {
protected:
    void SetUp() override {
        ScreenServiceTest::SetUp();
        // A fatal assertion in the base class leaves only that function, so without this check the
        // launch would go on with a half-built fixture.
        if (HasFatalFailure()) return;
        launch();
        logIn();
    }

    // The payment screen pushed for the product; the card screen up once the order came.
    std::shared_ptr<LMEpayChargeViewController> start(size_t product = 0) {
        // Returns without waiting for the order, so a test can still look at the loading cover;
        // waitForCardScreen does the waiting.
        auto screen = std::make_shared<LMEpayChargeViewController>();
        screen->setInAppPurchaseProductItem(channelProduct(product));
        push(screen);
        return screen;
    }
    // Null while any other screen is on top, which serves as the test for the card screen being up
    // or gone.
    LMCardPaymentScreen* cardScreen() { return dynamic_cast<LMCardPaymentScreen*>(top()); }
    bool waitForCardScreen() {
        const bool up = waitUntil([&] { return cardScreen() != nullptr; });
        driver->advance(0.5);  // presented
        return up;
    }
};

// The cases run one after another in the same application, so each must end with only the root
// screen on the stack.
TEST_F(CardPaymentTest, TheResultsDescriptionShowsAndTheScreenGoesBack) {
    enum class Press { Pay, Cancel };
    const struct {
        const char* outcome;
        Press press;
        const char* tip;
        const char* serviceOutcome;
    } cases[] = {
        {"success", Press::Pay, "支付成功", "success"},
        {"failure", Press::Pay, "余额不足", "failure"},
        {"success", Press::Cancel, "用户取消支付", "cancel"},
    };
    // Counts successful payments, to be compared with the service's own list at the end. It is
    // also 0 only during the first case, which limits the snapshot to one.
    size_t payments = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.serviceOutcome);
        // The third case scripts a success too, yet the service must record a cancel: the button
        // pressed outweighs the scripted result.
        webCommand("cardResults", {{"results", {c.outcome}}});
        auto screen = start(3);
        EXPECT_EQ(screen->title(), "易联订单");
        EXPECT_EQ(screen->cardPayPlugin()->transactionMode(), "01");
        ASSERT_TRUE(waitForCardScreen());
        // The service's log grows over the cases, so the last entry is the one of this run.
        const json orders = webRequests("payment", "payeco/payecodetail.php");
        ASSERT_FALSE(orders.empty());
        EXPECT_EQ(pairValue(orders.back()["form"], "money"), "100");
        EXPECT_EQ(pairValue(orders.back()["form"], "user_id"), "10086");
        EXPECT_EQ(orders.back()["signatureValid"], true);
        EXPECT_FALSE(has(*screen, LMBaseViewController::kLoadingTag));
        EXPECT_TRUE(driver->findByText("金额：100元"));
        if (c.press == Press::Pay) {
            auto* field = dynamic_cast<ui::TextField*>(driver->findByTag(LMCardPaymentScreen::kCardFieldTag));
            ASSERT_TRUE(field);
            ASSERT_TRUE(driver->typeInto(*field, "6222020200112233"));
            if (payments == 0) widget_test::expectSnapshotWithContent(*driver, "card-screen");
            ASSERT_TRUE(driver->tap(*driver->findByTag(LMCardPaymentScreen::kPayButtonTag)));
        } else {
            ASSERT_TRUE(driver->tap(*driver->findByTag(LMCardPaymentScreen::kCancelButtonTag)));
        }
        // The virtual clock stands still until the result is shown, so the way back is
        // due 1.5 s from here.
        ASSERT_TRUE(showsTip(c.tip));
        const json sent = webRequests("payment", "payeco/pay.php").back();
        EXPECT_EQ(sent["outcome"], c.serviceOutcome);
        EXPECT_EQ(sent["orderValid"], true);
        EXPECT_EQ(pairValue(sent["form"], "mode"), "01");
        // A cancelled run must send no card number.
        EXPECT_EQ(pairValue(sent["form"], "card"), c.press == Press::Pay ? "6222020200112233" : "");
        if (std::string(c.serviceOutcome) == "success") ++payments;
        driver->advance(1.4);
        EXPECT_EQ(top(), screen.get()) << "the card screen gone, the way back not before 1.5 s";
        // 1.4 and 0.2 make 1.6 s, just past the 1.5 s; the further 0.5 s lets the transition end.
        driver->advance(0.2);
        driver->advance(0.5);
        EXPECT_NE(top(), screen.get());
        EXPECT_EQ(stack()->viewControllers().size(), 1u);
    }
    EXPECT_EQ(service().post("/web/cardPayments").body["payments"].size(), payments);
}

TEST_F(CardPaymentTest, AResultWithoutADescriptionLeavesTheScreenAsItIs) {
    webCommand("cardResults", {{"results", {"noDesc"}}});
    auto screen = start();
    ASSERT_TRUE(waitForCardScreen());
    // The card field is left empty, as this test is only about the answer.
    ASSERT_TRUE(driver->tap(*driver->findByTag(LMCardPaymentScreen::kPayButtonTag)));
    driver->advance(0.5);
    // No tip will come to wait for, so the request's arrival at the service marks the progress
    // instead.
    ASSERT_TRUE(waitUntil([&] { return !webRequests("payment", "payeco/pay.php").empty(); }));
    settle(0.3);
    // Twice the 1.5 s after which a result with a description would have led back.
    driver->advance(3);
    EXPECT_EQ(tip(), "");
    EXPECT_EQ(top(), screen.get());
}

// Covers both ways to get no order: an answer with an empty body and a server error. Both must end
// in the same tip and the same way back.
TEST_F(CardPaymentTest, WithoutAnOrderItSaysSoAndGoesBack) {
    const struct {
        const char* what;
        json script;
    } cases[] = {
        {"empty order", {{"body", ""}, {"charset", "utf-8"}, {"type", "text"}}},
        {"failed request", {{"fault", "500"}}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        json args = c.script;
        args["route"] = "payment/payeco/payecodetail.php";
        args["delay"] = 30;  // held until the cover has been seen
        // The second case finds the first one's request in the log, so the wait below is for the
        // count to grow, not for a first entry.
        const size_t asked = webRequests("payment", "payeco/payecodetail.php").size();
        // The answer must be scripted before start, which pushes the screen that asks for the
        // order.
        script(args);
        auto screen = start();
        EXPECT_TRUE(has(*screen, LMBaseViewController::kLoadingTag));
        // The request has to reach the service before the release, or there would be no held
        // answer to let go.
        ASSERT_TRUE(waitUntil([&] { return webRequests("payment", "payeco/payecodetail.php").size() > asked; }));
        webCommand("release");
        ASSERT_TRUE(showsTip("获取订单失败"));
        EXPECT_FALSE(has(*screen, LMBaseViewController::kLoadingTag));
        EXPECT_FALSE(cardScreen());
        driver->advance(1.4);
        EXPECT_EQ(top(), screen.get());
        // 2.1 s in all since the tip: the 1.5 s wait and the transition after it.
        driver->advance(0.7);
        EXPECT_NE(top(), screen.get());
    }
}

TEST_F(CardPaymentTest, ALeftScreenHearsNothingMore) {
    // Holds back the answer to the payment, so that the screen can be left while the request is
    // still open.
    script({{"route", "payment/payeco/pay.php"}, {"fault", "stall"}});
    std::weak_ptr<LMEpayChargeViewController> weak;
    {
        auto screen = start();
        // The weak pointer shows whether the screen is really destroyed; the block ends so that
        // the test's own reference does not keep it alive.
        weak = screen;
        ASSERT_TRUE(waitForCardScreen());
        ASSERT_TRUE(driver->tap(*driver->findByTag(LMCardPaymentScreen::kPayButtonTag)));
        driver->advance(0.5);
        ASSERT_TRUE(waitUntil([&] { return !webRequests("payment", "payeco/pay.php").empty(); }));
        stack()->popViewControllerAnimated(false);
    }
    driver->advance(1);
    // Checked before the release: the open request alone must not keep the screen alive.
    EXPECT_TRUE(weak.expired());
    webCommand("release");
    settle(0.3);
    // Longer than the 1.5 s, so a way back wrongly set off by the late answer would fall within
    // the test.
    driver->advance(2);
    EXPECT_EQ(stack()->viewControllers().size(), 1u);
}

// The plug-in without the application: no service root, no card screen.
class RecordingCardDelegate : public kits::CardPaymentDelegate {
public:
    void cardPaymentResult(const std::string& info, const std::string& document) override {
        // Joins both parts with a space, so one comparison checks where the result came from as
        // well as its document.
        results.push_back(info + " " + document);
    }
    std::vector<std::string> results;
};

TEST_F(CardPaymentTest, ThePluginOnItsOwn) {
    RecordingCardDelegate delegate;
    const std::string order = "<order><id>1</id></order>";

    // No card screen: the run ends as cancelled, by the service's answer.
    kits::CardPayment::setScreenPresenter({});
    auto plugin = std::make_shared<kits::CardPayment>();
    plugin->setTransactionMode("01");
    plugin->startPay(order, nullptr, &delegate);
    ASSERT_TRUE(waitUntil([&] { return !delegate.results.empty(); }));
    EXPECT_NE(delegate.results[0].find("<respCode>0003</respCode>"), std::string::npos) << delegate.results[0];

    // No service root: its own documents.
    kits::CardPayment::setServiceRoot("");
    // The presenter stands in for the card screen and hands the session to the test. It refers to
    // this local variable, so it must not run after the test body; TearDown removes it.
    std::shared_ptr<kits::CardPaymentSession> session;
    kits::CardPayment::setScreenPresenter(
        [&](std::shared_ptr<kits::CardPaymentSession> s, ui::ViewController*) { session = std::move(s); });
    plugin->startPay(order, nullptr, &delegate);
    // No wait is needed, since the presenter has run by the time startPay returns.
    ASSERT_TRUE(session);
    EXPECT_EQ(session->orderDocument(), order);
    session->pay("1");
    session->pay("2");  // one run, one result
    session->cancel();
    EXPECT_TRUE(session->finished());
    // Gives a second or third result the chance to arrive before the count: one from the run
    // without a card screen and one from this run make 2.
    foundation::RunLoop::main().runUntilIdle();
    ASSERT_EQ(delegate.results.size(), 2u);
    EXPECT_EQ(delegate.results[1], "local " + kits::CardPayment::resultDocument("9999", "支付服务不可用"));
    // A description with markup characters must survive being written into the document and read
    // out again.
    EXPECT_EQ(LMEpayChargeViewController::resultDescription(kits::CardPayment::resultDocument("1", "a<b&\"c\"")),
              "a<b&\"c\"");

    // A plug-in gone before its answer tells nobody.
    kits::CardPayment::setServiceRoot(root("payment"));
    script({{"route", "payment/payeco/pay.php"}, {"fault", "stall"}});
    plugin->startPay(order, nullptr, &delegate);
    session->pay("3");
    // The first of the two requests is from the run without a card screen; the run without a
    // service root sent none.
    ASSERT_TRUE(waitUntil([&] { return webRequests("payment", "payeco/pay.php").size() == 2; }));
    // Drops the plug-in while its answer is held. The delegate is still alive, so a result passed
    // on by mistake would show in the count.
    plugin.reset();
    webCommand("release");
    settle(0.3);
    EXPECT_EQ(delegate.results.size(), 2u);
}

}  // namespace
