// The recharge centre with the real purchase and account managers against the simulated
// store, pay service and gateway: store rows in the pay server's order with their struck
// base amounts, a tap through the pay-server check and the store's sheet to the balance, the
// cover gone on every end of an attempt, the channel pay types and their sheet, table heights,
// and the pictures of each pay type.
#include "RechargeTestSupport.h"

#include "account/purse/LMEpayChargeViewController.h"
#include "account/purse/LMRechargeViewController.h"
#include "account/purse/LMRechargeWebViewController.h"
#include "app/LMLeftViewController.h"
#include "app/LMStoreSheetPresenter.h"
#include "room/web/LMBreakEggViewController.h"
#include "screenbase/SlideFrameController.h"
#include "platform/ui/AlertView.h"
#include "platform/ui/ImageView.h"

namespace {

using namespace recharge_test;
using ui::IndexPath;

std::string storeId(const std::string& word) { return "com.Lumora.InAppPurchase." + word + "Ext"; }

class RechargeScreenTest : public ScreenServiceTest {
protected:
    void TearDown() override {
        webCommand("release");
        waitUntil([] { return foundation::HttpClient::shared().pendingCount() == 0; }, 5);
        ScreenServiceTest::TearDown();
    }

    // The channel pay flag (the launch sets it from the online configuration, so after it).
    static void setChannelPay(bool on) {
        auto& defaults = foundation::UserDefaults::standard();
        defaults.setBool("iS_KUAIYONG", on);
        defaults.setBool("KUAIYONG_IS_PAY", on);
    }

    // The recharge centre pushed, its first list arrived.
    std::shared_ptr<LMRechargeViewController> open(size_t rows) {
        auto screen = push(std::make_shared<LMRechargeViewController>());
        EXPECT_TRUE(waitUntil([&] { return screen->productList().size() == rows; }))
            << screen->productList().size() << " rows";
        driver->settle();
        return screen;
    }

    std::vector<std::string> rowTexts(LMRechargeViewController& screen, int row) {
        auto cell = screen.tableView()->cellForRowAtIndexPath(IndexPath{0, row});
        return cell ? labelTexts(cell->contentView()) : std::vector<std::string>{};
    }
    static bool hasBadge(ui::TableViewCell& cell) {
        for (const auto& sub : cell.contentView().subviews())
            if (auto* image = dynamic_cast<ui::ImageView*>(sub.get());
                image && image->image() == ui::Image::named("recharge_give_button.png"))
                return true;
        return false;
    }
    static bool covered(LMRechargeViewController& screen) { return has(screen, LMBaseViewController::kPlainLoadingTag); }

    // The gateway's answers to balance requests so far.
    size_t valueRepliesSent() { return gatewayBalanceQuestions().answered; }

    void tapRow(LMRechargeViewController& screen, int row) {
        ASSERT_TRUE(driver->tapRow(*screen.tableView(), IndexPath{0, row}));
        driver->settle();
    }
};

TEST_F(RechargeScreenTest, StoreRowsComeInTheServersOrderAndATapBuysThroughToTheBalance) {
    launch(568);
    logIn();
    webCommand("payableProducts", {{"list", {storeId("three"), storeId("one"), storeId("six"), storeId("two"),
                                             storeId("five"), storeId("four")}}});
    auto screen = open(6);
    ASSERT_TRUE(waitUntil([&] { return screen->balancePointLabel()->text() == "1500Zu"; }))
        << screen->balancePointLabel()->text();
    EXPECT_EQ(screen->tableView()->frame().height(), 6 * 40 + 125);
    EXPECT_EQ(top(), screen.get());
    EXPECT_EQ(screen->title(), "充值中心");

    // Names, struck base amounts and points by the store identifier, whatever the order.
    const struct {
        const char* name;
        const char* base;
        const char* points;
        bool badge;
    } rows[] = {{"礼包3", "47600Zu", "68000Zu", false}, {"礼包1", "8400Zu", "8820Zu", false},
                {"礼包6", "453600Zu", "498960Zu", false}, {"礼包2", "28000Zu", "28280Zu", true},
                {"礼包5", "173600Zu", "182280Zu", true}, {"礼包4", "103600Zu", "148000Zu", true}};
    for (int row = 0; row < 6; ++row) {
        SCOPED_TRACE(row);
        const auto texts = rowTexts(*screen, row);
        ASSERT_EQ(texts.size(), 4u) << ::testing::PrintToString(texts);
        EXPECT_EQ(texts[0], rows[row].name);
        EXPECT_EQ(texts[1], rows[row].base);
        EXPECT_EQ(texts[2], rows[row].points);
        EXPECT_FALSE(texts[3].empty()) << "the store's price";
        EXPECT_EQ(hasBadge(*screen->tableView()->cellForRowAtIndexPath(IndexPath{0, row})), rows[row].badge);
    }
    widget_test::expectSnapshotWithContent(*driver, "recharge-store");

    // The balances asked after the login and by the screen have both been answered: one
    // still on its way when the push tells of the credit would take the balance back.
    ASSERT_TRUE(waitUntil([&] { return valueRepliesSent() >= 2; })) << valueRepliesSent();
    settle(0.3);

    // The tap: check, cover, store purchase, receipt credited to the member (the check
    // is held until the cover has been seen).
    script({{"route", "payment/getPayReady.php"}, {"delay", 30}});
    tapRow(*screen, 1);
    EXPECT_TRUE(covered(*screen));
    EXPECT_EQ(screen->currentProductID(), storeId("one"));
    ASSERT_TRUE(waitUntil([&] { return !webRequests("payment", "getPayReady.php").empty(); }));
    webCommand("release");
    ASSERT_TRUE(answerStoreSheet(kits::PaymentSheetAnswer::Buy));
    ASSERT_TRUE(showsTip("购买成功！"));
    EXPECT_FALSE(covered(*screen));
    EXPECT_FALSE(screen->currentProductID());
    const json ready = webRequests("payment", "getPayReady.php");
    ASSERT_EQ(ready.size(), 1u);
    EXPECT_EQ(pairValue(ready[0]["form"], "product_id"), storeId("one"));
    ASSERT_TRUE(waitUntil([&] { return !service().post("/web/payCredits", json::object()).body["credits"].empty(); }));
    const json credit = service().post("/web/payCredits", json::object()).body["credits"][0];
    EXPECT_EQ(credit["user_id"], "10086");
    EXPECT_EQ(credit["product_id"], storeId("one"));

    // The service credited the account: the new balance arrives by the user values; then
    // a "BalanceChange" adds to it (once the user values asked earlier have all come back).
    ASSERT_TRUE(waitUntil([&] { return screen->balancePointLabel()->text() == "10320Zu"; }))
        << screen->balancePointLabel()->text();
    settle(0.3);
    user()->addBalanceValue(100, 10086);
    ASSERT_TRUE(waitUntil([&] { return screen->balancePointLabel()->text() == "10420Zu"; }));
    service().post("/gateway/values", {{"value_sum", 2147483647}});
    LMManagerSeam::GetUserValue();
    ASSERT_TRUE(waitUntil([&] { return screen->balancePointLabel()->text() == "2147483647Zu"; }));
    user()->setUserBalance(5000000000LL);
    screen->updateBalanceLabel();
    EXPECT_EQ(screen->balancePointLabel()->text(), "5000000000Zu");
}

// The egg's low-balance alert leads to the recharge centre; what is bought there shows on
// the egg once back.
TEST_F(RechargeScreenTest, TheEggShowsTheBalanceBoughtThroughItsRechargeAlert) {
    launch(568);
    logIn();
    webCommand("payableProducts", {{"list", {storeId("one"), storeId("two")}}});
    webCommand("eggRound", {{"state", {{"eggid", 0}, {"stat", 1}, {"price", "100"}, {"paycash", 0}, {"maxegg", 10}}},
                            {"smashes", json::array({{{"stat", -2}}})},
                            {"cashout", json::object()}});
    auto egg = push(std::make_shared<LMBreakEggViewController>());
    ASSERT_TRUE(waitUntil([&] { return !has(*egg, LMBreakEggViewController::kCoverTag); }));
    EXPECT_EQ(egg->balancePointLabel()->text(), "当前余额:1500 Zu");

    auto* smash = dynamic_cast<ui::Button*>(driver->findByAccessibilityLabel("eggbginButton"));
    ASSERT_TRUE(smash);
    ASSERT_TRUE(driver->tap(*smash));
    ASSERT_TRUE(waitUntil([&] {
        driver->advance(0.1);
        return driver->visibleAlert() != nullptr;
    }));
    driver->advance(0.3);
    ASSERT_TRUE(driver->tapAlertButton("去充值"));
    driver->advance(1);
    auto* centre = dynamic_cast<LMRechargeViewController*>(top());
    ASSERT_TRUE(centre) << "去充值 opens the recharge centre";
    ASSERT_TRUE(waitUntil([&] { return centre->productList().size() == 2; }));
    ASSERT_TRUE(waitUntil([&] { return valueRepliesSent() >= 2; })) << valueRepliesSent();
    settle(0.3);
    tapRow(*centre, 0);
    ASSERT_TRUE(answerStoreSheet(kits::PaymentSheetAnswer::Buy));
    ASSERT_TRUE(showsTip("购买成功！"));
    ASSERT_TRUE(waitUntil([&] { return centre->balancePointLabel()->text() == "10320Zu"; }))
        << centre->balancePointLabel()->text();

    // Its finish button (the centre comes over the egg).
    ASSERT_TRUE(centre->navigationItem().leftBarButtonItem());
    ui::View* finish = centre->navigationItem().leftBarButtonItem()->customView().get();
    ASSERT_TRUE(finish);
    ASSERT_TRUE(driver->tap(*finish));
    driver->advance(1);
    ASSERT_EQ(top(), egg.get());
    EXPECT_EQ(egg->balancePointLabel()->text(), "当前余额:10320 Zu");
}

TEST_F(RechargeScreenTest, EveryEndOfAStoreAttemptTakesTheCoverDown) {
    launch();
    logIn();
    webCommand("payableProducts", {{"list", {storeId("one"), storeId("two"), storeId("three")}}});
    // The store no longer sells "two", which the pay server still names.
    json products = json::array();
    for (const char* word : {"one", "three"})
        products.push_back({{"identifier", storeId(word)}, {"title", std::string("礼包") + word},
                            {"description", "x==100Zu"}, {"price", "12"}, {"locale", "zh_CN"}});
    webCommand("storeProducts", {{"products", products}});
    auto screen = open(3);

    enum class Then { Nothing, Offline, NoPayments, NoUser };
    struct Case {
        const char* what;
        int row;
        json readyScript;   // the check's answer (null: the service's)
        json storeOutcome;  // the store's outcome (null: a purchase)
        Then then;
        std::string tip;    // the tip it ends with ("" for none)
    };
    const std::string busy = LMInAppPurchaseManager::kServerBusy;
    const Case cases[] = {
        {"refused check", 0, {{"body", R"({"reason_type": 2, "reason_content": "今日已达上限"})"}}, nullptr, Then::Nothing,
         "今日已达上限"},
        {"failed check", 0, {{"fault", "500"}}, nullptr, Then::Nothing, busy},
        {"check not sent", 0, nullptr, nullptr, Then::Offline, ""},
        {"payments disabled", 0, nullptr, nullptr, Then::NoPayments, "程序内部支付功能无效，请检查您的设置！"},
        {"not in the store's answer", 1, nullptr, nullptr, Then::Nothing, "无效的商品，请您重新尝试！"},
        {"store transaction failed", 2, nullptr, {{"state", "failed"}, {"error", "cancelled"}}, Then::Nothing, ""},
        {"nobody logged in", 0, nullptr, nullptr, Then::NoUser, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        driver->advance(3);  // earlier tips gone
        if (c.then != Then::Offline) {
            // The check is held until the cover has been seen.
            json args = c.readyScript.is_null() ? json::object() : c.readyScript;
            args["route"] = "payment/getPayReady.php";
            args["charset"] = "utf-8";
            args["type"] = "json";
            args["delay"] = 30;
            script(args);
        }
        const size_t checks = webRequests("payment", "getPayReady.php").size();
        if (!c.storeOutcome.is_null()) webCommand("storeOutcomes", {{"outcomes", {c.storeOutcome}}});
        if (c.then == Then::Offline) setOffline(true);
        if (c.then == Then::NoPayments) kits::PaymentQueue::setCanMakePayments(false);
        const size_t buys = webRequests("store", "buy").size();
        tapRow(*screen, c.row);
        if (c.then == Then::Offline) {
            EXPECT_FALSE(covered(*screen));
            EXPECT_EQ(driver->textInViewWithTag(LMBaseViewController::kImageTipTag),
                      "无法连接网络，请配置您的网络重新尝试！");
            setOffline(false);
            continue;
        }
        EXPECT_TRUE(covered(*screen));
        ASSERT_TRUE(waitUntil([&] { return webRequests("payment", "getPayReady.php").size() > checks; }));
        if (c.then == Then::NoUser) {
            // The user leaves before the check is answered.
            auto member = user();
            LMWebClientManager::defaultWebClient().setCurrentUserItem(nullptr);
            webCommand("release");
            ASSERT_TRUE(waitUntil([&] { return !covered(*screen); }));
            EXPECT_EQ(shell_test::alertsWithTag(LMViewUitily::kLoginAlertTag), 1) << "the login prompt";
            LMWebClientManager::defaultWebClient().setCurrentUserItem(member);
            continue;
        }
        webCommand("release");
        if (!c.storeOutcome.is_null()) {
            ASSERT_TRUE(answerStoreSheet(kits::PaymentSheetAnswer::Buy));
        }
        ASSERT_TRUE(waitUntil([&] { return !covered(*screen); }));
        EXPECT_EQ(tip(), c.tip);
        if (c.then == Then::NoPayments) kits::PaymentQueue::setCanMakePayments(true);
        const bool storeAsked = !c.storeOutcome.is_null();
        EXPECT_EQ(webRequests("store", "buy").size(), buys + (storeAsked ? 1 : 0));
    }
}

// The store asks before it charges: a tap on a package shows the store's sheet with the
// package's title and price over the centre. A cancel there sends nothing to the store and
// takes the centre's cover down; a buy makes one purchase.
TEST_F(RechargeScreenTest, APackageIsBoughtOnlyOnceTheStoresSheetIsAnswered) {
    launch();
    logIn();
    auto screen = open(6);
    kits::PaymentQueue& queue = kits::PaymentQueue::defaultQueue();
    auto storeSheet = [&] { return dynamic_cast<ui::ActionSheet*>(driver->findByTag(LMStoreSheetPresenter::kSheetTag)); };
    const std::vector<std::string> row = rowTexts(*screen, 5);
    ASSERT_EQ(row.size(), 4u);
    ASSERT_EQ(row[0], "礼包6");
    const std::string price = row[3];
    EXPECT_NE(price.find("648"), std::string::npos) << price;

    tapRow(*screen, 5);
    EXPECT_TRUE(covered(*screen));
    ASSERT_TRUE(waitUntil([&] { return queue.paymentSheet().has_value(); }));
    driver->advance(1);
    EXPECT_EQ(queue.paymentSheet()->productIdentifier, storeId("six"));
    ui::ActionSheet* sheet = storeSheet();
    ASSERT_TRUE(sheet) << "no sheet in the window";
    EXPECT_EQ(sheet->title(), "确认购买\n礼包6\n" + price);
    EXPECT_EQ(sheet->buttonTitleAtIndex(LMStoreSheetPresenter::kBuyButtonIndex), "购买");
    EXPECT_EQ(sheet->buttonTitleAtIndex(LMStoreSheetPresenter::kCancelButtonIndex), "取消");
    settle(0.3);
    EXPECT_TRUE(webRequests("store", "buy").empty()) << "charged before the sheet was answered";
    EXPECT_TRUE(covered(*screen));
    widget_test::expectSnapshotWithContent(*driver, "recharge-store-sheet");

    ASSERT_TRUE(queue.answerPaymentSheet(kits::PaymentSheetAnswer::Cancel));
    ASSERT_TRUE(waitUntil([&] { return !covered(*screen); })) << "the cover stayed after the cancel";
    driver->advance(1);
    EXPECT_FALSE(storeSheet());
    EXPECT_EQ(tip(), "");
    settle(0.3);
    EXPECT_TRUE(webRequests("store", "buy").empty()) << "a cancel reached the store";

    // Bought by a tap on the sheet's own button.
    tapRow(*screen, 5);
    ASSERT_TRUE(waitUntil([&] { return queue.paymentSheet().has_value(); }));
    driver->advance(1);
    sheet = storeSheet();
    ASSERT_TRUE(sheet);
    ASSERT_TRUE(driver->tap(*sheet->buttonAtIndex(LMStoreSheetPresenter::kBuyButtonIndex)));
    ASSERT_TRUE(showsTip("购买成功！"));
    EXPECT_FALSE(covered(*screen));
    EXPECT_FALSE(queue.paymentSheet());
    const json bought = webRequests("store", "buy");
    ASSERT_EQ(bought.size(), 1u);
    EXPECT_EQ(pairValue(bought[0]["form"], "product"), storeId("six"));
}

TEST_F(RechargeScreenTest, AnswersForAnotherProductLeaveThePendingPurchaseAlone) {
    launch();
    logIn();
    auto screen = open(6);
    script({{"route", "payment/getPayReady.php"}, {"fault", "stall"}});
    tapRow(*screen, 0);
    ASSERT_TRUE(covered(*screen));
    screen->OnResultCanRechangeWithProduct(true, std::string(LMInAppPurchaseManager::kServerBusy), storeId("two"));
    screen->OnResultCanRechangeWithProduct(false, std::string("别的商品"), storeId("two"));
    EXPECT_TRUE(covered(*screen));
    EXPECT_EQ(screen->currentProductID(), storeId("one"));
    EXPECT_EQ(tip(), "别的商品");
    driver->settle();
    EXPECT_TRUE(webRequests("store", "buy").empty());
    // A receipt the pay server refuses later shows the order and the reason.
    screen->OnFailedTransaction(std::string("100000000000001"), LMInAppPurchaseManager::kResultReceiptRefused,
                                std::string("用户不存在"));
    EXPECT_EQ(tip(), "订单提交失败\n订单号：100000000000001\n失败原因：用户不存在。");
    EXPECT_FALSE(covered(*screen));
}

TEST_F(RechargeScreenTest, TableHeightFollowsTheScreenAndTheRowCount) {
    const struct {
        double screen;
        bool channel;
        double height;
    } cases[] = {{568, false, 365}, {480, false, 305}, {568, true, 365}, {480, true, 305}};
    for (const auto& c : cases) {
        SCOPED_TRACE(::testing::Message() << c.screen << (c.channel ? " channel" : " store"));
        launch(c.screen);
        setChannelPay(c.channel);
        logIn();
        auto screen = open(6);
        EXPECT_EQ(screen->tableView()->frame(), ui::Rect(10, 10, 300, c.height));
        EXPECT_EQ(screen->view().frame().height(), c.screen - 64);
        stack()->popToRootViewControllerAnimated(false);
        driver->advance(1);
    }
}

TEST_F(RechargeScreenTest, ChannelPayTypesAndTheirSheet) {
    launch();
    setChannelPay(true);  // after the launch, whose online configuration sets it
    logIn();
    auto screen = open(6);
    EXPECT_EQ(screen->currentPayType(), 1);
    // One points label, no strike, the badge from 100 yuan.
    for (int row = 0; row < 6; ++row) {
        SCOPED_TRACE(row);
        const auto texts = rowTexts(*screen, row);
        ASSERT_EQ(texts.size(), 3u) << ::testing::PrintToString(texts);
        EXPECT_EQ(texts[1], std::to_string(foundation::intValue(texts[2]) * 1000) + "Zu");
        EXPECT_EQ(hasBadge(*screen->tableView()->cellForRowAtIndexPath(IndexPath{0, row})), row >= 3);
    }
    widget_test::expectSnapshotWithContent(*driver, "recharge-card");

    ui::View* other = driver->findByTitle("其他充值方式");
    ASSERT_TRUE(other);
    // Cancel changes nothing.
    ASSERT_TRUE(driver->tap(*other));
    driver->advance(0.5);  // the sheet slides in
    ui::ActionSheet* sheet = driver->visibleActionSheet();
    ASSERT_TRUE(sheet);
    EXPECT_EQ(sheet->tag(), LMRechargeViewController::kOtherPayTypesSheetTag);
    std::vector<std::string> titles;
    for (int i = 0; i < sheet->numberOfButtons(); ++i) titles.push_back(sheet->buttonTitleAtIndex(i));
    EXPECT_EQ(titles, (std::vector<std::string>{"支付宝充值", "网银充值", "移动充值卡充值", "取消"}));
    ASSERT_TRUE(driver->tapActionSheetButton("取消"));
    EXPECT_EQ(screen->currentPayType(), 1);
    EXPECT_EQ(screen->title(), "充值中心");

    // The phone card: two rows, the second with the badge.
    ASSERT_TRUE(driver->tap(*other));
    driver->advance(0.5);  // the sheet slides in
    ASSERT_TRUE(driver->tapActionSheetButton("移动充值卡充值"));
    ASSERT_TRUE(waitUntil([&] { return screen->productList().size() == 2; }));
    driver->settle();
    EXPECT_EQ(screen->currentPayType(), 4);
    EXPECT_EQ(screen->title(), "移动充值卡充值");
    EXPECT_EQ(rowTexts(*screen, 1), (std::vector<std::string>{"礼包4", "100000Zu", "100元"}));
    EXPECT_FALSE(hasBadge(*screen->tableView()->cellForRowAtIndexPath(IndexPath{0, 0})));
    EXPECT_TRUE(hasBadge(*screen->tableView()->cellForRowAtIndexPath(IndexPath{0, 1})));
    widget_test::expectSnapshotWithContent(*driver, "recharge-phone-card");

    // A tap opens the web payment with the product of its pay type.
    tapRow(*screen, 1);
    driver->advance(0.5);
    auto* web = dynamic_cast<LMRechargeWebViewController*>(top());
    ASSERT_TRUE(web);
    EXPECT_EQ(web->inAppPurchaseProductItem()->proName(), "礼包4");
    EXPECT_EQ(web->inAppPurchaseProductItem()->currentPayType(), 4);
    stack()->popViewControllerAnimated(false);
    driver->advance(0.5);

    // Back to the card plug-in's type through the sheet, then a tap pushes its screen.
    ASSERT_TRUE(driver->tap(*other));
    driver->advance(0.5);  // the sheet slides in
    ASSERT_TRUE(driver->tapActionSheetButton("^_^易联快捷支付充值^_^"));
    ASSERT_TRUE(waitUntil([&] { return screen->productList().size() == 6; }));
    driver->settle();
    tapRow(*screen, 0);
    driver->advance(0.5);
    // (the card screen may already be presented over it)
    auto* card = dynamic_cast<LMEpayChargeViewController*>(stack()->topViewController());
    ASSERT_TRUE(card);
    EXPECT_EQ(card->inAppPurchaseProductItem()->proMoney(), "10元");
}

TEST_F(RechargeScreenTest, WithoutTheFlagOtherTypesAreOfferedOnlyWhenConfigured) {
    launch();
    logIn();
    auto plain = open(6);
    EXPECT_FALSE(driver->findByTitle("其他充值方式")) << "CURRENT_PAY_NUMBER is NO";
    EXPECT_FALSE(driver->find<ui::ImageView>() &&
                 driver->findAll([](const ui::View& v) {
                     auto* image = dynamic_cast<const ui::ImageView*>(&v);
                     return image && image->image() == ui::Image::named("recharge_give_gift.png");
                 }).size());
    stack()->popToRootViewControllerAnimated(false);
    driver->advance(1);

    auto& defaults = foundation::UserDefaults::standard();
    defaults.setBool("CURRENT_PAY_NUMBER", true);
    defaults.setBool("CURRENT_PAY_GIFT", true);
    auto screen = open(6);
    EXPECT_TRUE(driver->findAll([](const ui::View& v) {
                          auto* image = dynamic_cast<const ui::ImageView*>(&v);
                          return image && image->image() == ui::Image::named("recharge_give_gift.png");
                      }).size() == 1);
    ui::View* other = driver->findByTitle("其他充值方式");
    ASSERT_TRUE(other);
    ASSERT_TRUE(driver->tap(*other));
    driver->advance(0.5);  // the sheet slides in
    ASSERT_TRUE(driver->visibleActionSheet());
    EXPECT_EQ(driver->visibleActionSheet()->buttonTitleAtIndex(0), "^_^易联快捷支付充值^_^");
    ASSERT_TRUE(driver->tapActionSheetButton("支付宝充值"));
    ASSERT_TRUE(waitUntil([&] { return screen->currentPayType() == 2 && screen->productList().size() == 6; }));
    driver->settle();
    // Channel rows have no struck amount, even where store rows had one.
    EXPECT_EQ(rowTexts(*screen, 0), (std::vector<std::string>{"礼包1", "10000Zu", "10元"}));
    EXPECT_FALSE(screen->struckAmount(*screen->productList()[0]));
    widget_test::expectSnapshotWithContent(*driver, "recharge-alipay");
}

TEST_F(RechargeScreenTest, WithoutNetworkTheListIsNotAskedAndATapOnlyTips) {
    launch();
    setChannelPay(true);
    logIn();
    setOffline(true);
    auto offline = push(std::make_shared<LMRechargeViewController>());
    EXPECT_EQ(driver->textInViewWithTag(LMBaseViewController::kImageTipTag), "无法连接网络，请配置您的网络重新尝试！");
    EXPECT_TRUE(offline->productList().empty());
    setOffline(false);
    stack()->popToRootViewControllerAnimated(false);
    driver->advance(3);

    auto screen = open(6);
    LMOMGWebClientManager::defaultWebClient().logOut();
    setOffline(true);
    driver->advance(3);
    tapRow(*screen, 0);
    EXPECT_EQ(tip(), "网页加载失败，请您稍后重新尝试！");
    EXPECT_EQ(top(), screen.get());
    setOffline(false);
}

// The centre as a root of its own (as the fan-out menu makes it) waits for its store check
// under its cover; the side menu's header presents a second centre, which takes the store's
// answers while it shows, and the check is answered then. Once the second centre and the menu
// are closed, the first one is free again.
TEST_F(RechargeScreenTest, ASecondCentreFromTheSideMenuWhileTheFirstWaitsForItsCheck) {
    launch();
    logIn();
    auto first = std::make_shared<LMRechargeViewController>();
    SlideFrameController& container = *app->menuController();
    container.setRootController(std::make_shared<LMNavigationController>(first), false);
    driver->advance(1);
    ASSERT_TRUE(waitUntil([&] { return !first->productList().empty(); }));
    driver->settle();
    script({{"route", "payment/getPayReady.php"}, {"charset", "utf-8"}, {"type", "json"}, {"delay", 30}});
    const size_t checks = webRequests("payment", "getPayReady.php").size();
    tapRow(*first, 0);
    ASSERT_TRUE(covered(*first));
    ASSERT_TRUE(waitUntil([&] { return webRequests("payment", "getPayReady.php").size() > checks; }));

    shell_test::openSideMenuByButton(*driver, container);
    auto* menu = dynamic_cast<LMLeftViewController*>(container.leftViewController().get());
    ASSERT_TRUE(menu);
    menu->rechargeAction();
    driver->advance(1);
    auto* second = dynamic_cast<LMRechargeViewController*>(top());
    ASSERT_TRUE(second);
    ASSERT_NE(second, first.get());
    ASSERT_TRUE(waitUntil([&] { return !second->productList().empty(); }));
    webCommand("release");
    ASSERT_TRUE(waitUntil([] { return LMInAppPurchaseManager::defaultManager().getCanRechargeRequestList().empty(); }));
    driver->settle();

    auto* finish = second->navigationItem().leftBarButtonItem()->customView().get();
    ASSERT_TRUE(finish);
    ASSERT_TRUE(driver->tap(*finish));
    driver->advance(1);
    ASSERT_EQ(top(), first.get());
    driver->tap(ui::Point{300, 300});
    driver->advance(1);
    ASSERT_FALSE(container.menuFlags().showingLeftView);
    EXPECT_FALSE(covered(*first)) << "the first centre's cover stayed";
    EXPECT_FALSE(first->currentProductID());
    // The product can be chosen again, and is bought.
    const size_t buys = webRequests("store", "buy").size();
    tapRow(*first, 0);
    ASSERT_TRUE(covered(*first));
    ASSERT_TRUE(answerStoreSheet(kits::PaymentSheetAnswer::Buy));
    ASSERT_TRUE(waitUntil([&] { return !covered(*first); }));
    EXPECT_EQ(webRequests("payment", "getPayReady.php").size(), checks + 2);
    EXPECT_EQ(webRequests("store", "buy").size(), buys + 1);
}

TEST_F(RechargeScreenTest, PresentedModallyItClosesWithItsFinishButtonAndStopsObservingWhenGone) {
    launch();
    logIn();
    LMViewUitily::defaultUitily().enterRechargeViewPush(false);
    driver->advance(1);
    auto* presented = dynamic_cast<LMRechargeViewController*>(top());
    ASSERT_TRUE(presented);
    EXPECT_TRUE(presented->isFinish());
    std::weak_ptr<ui::ViewController> weak = presented->shared_from_this();
    ASSERT_TRUE(waitUntil([&] { return !presented->productList().empty(); }));
    ASSERT_TRUE(presented->navigationItem().leftBarButtonItem());
    auto* finish = presented->navigationItem().leftBarButtonItem()->customView().get();
    ASSERT_TRUE(finish);
    ASSERT_TRUE(driver->tap(*finish));
    driver->advance(1);
    EXPECT_FALSE(dynamic_cast<LMRechargeViewController*>(top()));
    driver->advance(5);
    EXPECT_TRUE(weak.expired());
    // Nobody left to hear it.
    user()->addBalanceValue(1, 10086);
    driver->settle();
    EXPECT_EQ(LMInAppPurchaseManager::defaultManager().delegate(), nullptr);
}

}  // namespace
