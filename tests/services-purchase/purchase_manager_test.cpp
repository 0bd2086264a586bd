// The purchase manager's catalogues, pay types, pay checks, purchases, store callbacks and
// request signatures against the simulated store and payment service.
#include "LumoraModel/model/LMServices.h"
#include "LumoraModel/model/LMUitily.h"
#include "platform/foundation/Reachability.h"
#include "platform/foundation/UserDefaults.h"
#include "tests/services-purchase/PurchaseFixture.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using lumora::testing::PurchaseTest;
using Manager = LMInAppPurchaseManager;
using State = kits::StoreTransactionState;

// The store's identifiers end in "Ext" and the channel's do not, and the tests use that suffix to
// tell which catalogue is loaded. The joined lists below follow catalogue order and use a bare
// comma, because they are compared with the line PurchaseRecorder builds in OnEffectiveProducts.
const std::string kOne = "com.Lumora.InAppPurchase.oneExt";
const std::string kTwo = "com.Lumora.InAppPurchase.twoExt";
const std::string kThree = "com.Lumora.InAppPurchase.threeExt";
const std::string kStoreIds = "com.Lumora.InAppPurchase.oneExt,com.Lumora.InAppPurchase.twoExt,"
                              "com.Lumora.InAppPurchase.threeExt,com.Lumora.InAppPurchase.fourExt,"
                              "com.Lumora.InAppPurchase.fiveExt,com.Lumora.InAppPurchase.sixExt";
const std::string kChannelIds = "com.Lumora.InAppPurchase.one,com.Lumora.InAppPurchase.two,"
                                "com.Lumora.InAppPurchase.three,com.Lumora.InAppPurchase.four,"
                                "com.Lumora.InAppPurchase.five,com.Lumora.InAppPurchase.six";

// Only the second key follows the argument. The first stays true for both values, so a test that
// passes false still runs with iS_KUAIYONG set and differs from the true case in one key only.
void setChannelFlag(bool on) {
    foundation::UserDefaults::standard().setBool("iS_KUAIYONG", true);
    foundation::UserDefaults::standard().setBool("KUAIYONG_IS_PAY", on);
}

// Adds the two steps that many tests share: a full load of the store's products, and a search of
// the current catalogue. The loading helper returns void because the ASSERT macros it uses need
// that.
class PurchaseManagerTest : public PurchaseTest {
protected:
    // Loads the store's products once (pay type 0) and waits for the pay-state answer.
    void loadStoreProducts() {
        // An event left from an earlier step would end the wait below at once, before the answer
        // to this load had come.
        recorder.events.clear();
        // kWaiting means only that the store was asked. The products arrive when the main loop
        // runs, and the pay-state answer that follows them produces the event waited for.
        ASSERT_EQ(manager().getProductListInfoWithType(0), Manager::kWaiting);
        ASSERT_TRUE(waitUntil([&] { return !recorder.events.empty(); }));
        ASSERT_EQ(manager().productList().size(), 6u);
        // Leaves the recorder empty, so a caller can compare the whole event list with what its
        // own steps cause.
        recorder.events.clear();
    }
    // Searches the manager's catalogue, not productList(), which holds what the store answered. An
    // entry whose identifier is nil matches nothing, and an unknown identifier gives nullptr, so
    // callers check the result before they read fields.
    Manager::ProductItemPtr entry(const std::string& identifier) {
        for (const auto& item : manager().inAppPurchaseProductList())
            if (item->proIdentifier() == identifier) return item;
        return nullptr;
    }
};

// --- Catalogues -------------------------------------------------------------------------------------

TEST_F(PurchaseManagerTest, CatalogueEntriesCarryTheirTextsAndFixedFields) {
    struct Case {
        Manager::ProductList list;
        size_t index;
        const char* identifier;
        const char* name;
        const char* money;
        const char* points;
    };
    // Samples entries from the three built-in catalogues. The phone card list starts at the third
    // package: its index 0 is "three" and its index 1 is "four", under the channel's identifiers
    // without "Ext".
    const Case cases[] = {
        {Manager::storeCatalogue(), 0, "com.Lumora.InAppPurchase.oneExt", "礼包1", "12元", "8820Zu"},
        {Manager::storeCatalogue(), 5, "com.Lumora.InAppPurchase.sixExt", "礼包6", "648元", "498960Zu"},
        {Manager::channelCatalogue(), 1, "com.Lumora.InAppPurchase.two", "礼包2", "30元", "30000Zu"},
        {Manager::channelCatalogue(), 5, "com.Lumora.InAppPurchase.six", "礼包6", "500元", "500000Zu"},
        {Manager::phoneCardCatalogue(), 0, "com.Lumora.InAppPurchase.three", "礼包3", "50元", "50000Zu"},
        {Manager::phoneCardCatalogue(), 1, "com.Lumora.InAppPurchase.four", "礼包4", "100元", "100000Zu"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.identifier);
        // Has to be an ASSERT, because the next line indexes the list and a catalogue that came
        // out too short would be read past its end.
        ASSERT_LT(c.index, c.list.size());
        const auto& item = c.list[c.index];
        EXPECT_EQ(item->proIdentifier(), c.identifier);
        EXPECT_EQ(item->proName(), c.name);
        EXPECT_EQ(item->proMoney(), c.money);
        EXPECT_EQ(item->proUPoint(), c.points);
        // These values are the same for the entries of all three catalogues. In particular
        // currentPayType is 0 even for channel and phone card entries, so it does not tell which
        // list an entry came from.
        EXPECT_EQ(item->clientProID(), 12);
        EXPECT_EQ(item->currentPayType(), 0);
        EXPECT_FALSE(item->proUrl());
    }
    EXPECT_EQ(Manager::storeCatalogue()[5]->proDescribtion(), "应用内购买礼包六，需消费人民币648元，相当于应用中498960点");
    EXPECT_EQ(Manager::phoneCardCatalogue().size(), 2u);
}

TEST_F(PurchaseManagerTest, ChannelCatalogueTextsFollowTheChosenScript) {
    // The script is chosen before the catalogue is asked for, so the entry is obtained with the
    // preference already in place.
    foundation::UserDefaults::standard().setString("localizedString", "zh-Hant");
    const auto item = Manager::channelCatalogue()[0];
    EXPECT_EQ(item->proName(), "禮包1");
    // Descriptions are not converted; store entries not at all.
    EXPECT_EQ(item->proDescribtion(), "购买充值产品1，需消费人民币10元，相当于应用中10000Zu");
    EXPECT_EQ(Manager::storeCatalogue()[0]->proName(), "礼包1");
}

TEST_F(PurchaseManagerTest, ProductListInfoByPayType) {
    struct Case {
        const char* name;
        int payType;
        bool storeProductsKnown;
        bool paymentsAllowed;
        bool online;
        int result;
        std::vector<std::string> events;  // once every answer arrived
        size_t payStateRequests;
    };
    // The rows fix how the checks depend on each other. Types outside 0 to 4 give kWaiting and no
    // event at all. Types 1 to 4 report a built-in list even when offline. For type 0, the
    // payments-allowed check counts only while the products are unknown. Being offline gives
    // kNoNetwork once they are known, but kWaiting followed by a nil report on the first load.
    const Case cases[] = {
        {"below the range", -1, false, true, true, Manager::kWaiting, {}, 0},
        {"above the range", 5, true, true, true, Manager::kWaiting, {}, 0},
        {"channel 1", 1, false, true, true, Manager::kCatalogueReported, {"effective:" + kChannelIds}, 0},
        {"channel 2", 2, true, true, true, Manager::kCatalogueReported, {"effective:" + kChannelIds}, 0},
        {"channel 3 offline", 3, false, true, false, Manager::kCatalogueReported, {"effective:" + kChannelIds}, 0},
        {"phone card", 4, false, true, true, Manager::kCatalogueReported,
         {"effective:com.Lumora.InAppPurchase.three,com.Lumora.InAppPurchase.four"}, 0},
        {"store, first time", 0, false, true, true, Manager::kWaiting, {"effective:" + kStoreIds}, 1},
        {"store, products known", 0, true, true, true, Manager::kWaiting, {"effective:" + kStoreIds}, 1},
        {"store, products known, offline", 0, true, true, false, Manager::kNoNetwork, {}, 0},
        {"store, payments disabled", 0, false, false, true, Manager::kPaymentsDisabled, {}, 0},
        {"store, payments disabled, products known", 0, true, false, true, Manager::kWaiting,
         {"effective:" + kStoreIds}, 1},
        {"store, first time, offline", 0, false, true, false, Manager::kWaiting, {"effective:nil"}, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Each row starts from a manager without store products, and the delegate is set again
        // after the reset because the events are read through it.
        manager().resetForTesting();
        manager().setDelegate(&recorder);
        resetService();
        // Comes before this row's payment and network settings, because the load itself needs
        // both: a first load with payments disabled returns kPaymentsDisabled, and one made
        // offline reports nil.
        if (c.storeProductsKnown) loadStoreProducts();
        // loadStoreProducts has already caused one pay-state request in the rows that use it.
        // Counting from here leaves only what the call under test sends, for example 2 - 1 = 1 for
        // "store, products known".
        const size_t before = payRequests("getPayState.php").size();
        recorder.events.clear();
        kits::PaymentQueue::setCanMakePayments(c.paymentsAllowed);
        foundation::Reachability::shared().setOverride(c.online ? foundation::NetworkStatus::ReachableViaWiFi
                                                                : foundation::NetworkStatus::NotReachable);
        EXPECT_EQ(manager().getProductListInfoWithType(c.payType), c.result);
        if (!c.events.empty()) {
            EXPECT_TRUE(waitUntil([&] { return recorder.events.size() >= c.events.size() && inFlightDone(); }));
        } else {
            // A row that expects no event has nothing to wait for. The short pause gives an
            // unwanted event or request time to appear before the comparisons.
            settle(0.2);
        }
        EXPECT_EQ(recorder.events, c.events);
        EXPECT_EQ(payRequests("getPayState.php").size() - before, c.payStateRequests);
        // The next row may load products before it sets its own override, and that load has to be
        // online.
        foundation::Reachability::shared().setOverride(foundation::NetworkStatus::ReachableViaWiFi);
    }
}

TEST_F(PurchaseManagerTest, WithoutAnyProductIdentifierNothingIsAsked) {
    // Type 4 fills the catalogue without asking the store, which makes it a cheap way to get
    // entries whose identifiers can then be cleared.
    manager().getProductListInfoWithType(4);
    // The list holds shared pointers, so this changes the manager's own entries.
    // getProductListInfo keeps the loaded catalogue and therefore finds no identifier to ask for.
    for (const auto& item : manager().inAppPurchaseProductList()) item->setProIdentifier(std::nullopt);
    EXPECT_EQ(manager().getProductListInfo(), Manager::kNoIdentifiers);
}

TEST_F(PurchaseManagerTest, ProductListInfoFollowsTheChannelFlagWithoutRebuilding) {
    // The flag is set before the reset, so the catalogue in use afterwards is the channel's. The
    // same call then reports that list at once, without asking the store.
    setChannelFlag(true);
    manager().resetForTesting();
    manager().setDelegate(&recorder);
    EXPECT_EQ(manager().getProductListInfo(), Manager::kCatalogueReported);
    EXPECT_EQ(recorder.events, std::vector<std::string>{"effective:" + kChannelIds});

    // Turning the flag off changes the route of the next call but not the entries it works on. The
    // size and first identifier checked at the end show that the channel list is still there.
    setChannelFlag(false);
    recorder.events.clear();
    // The channel catalogue stays: its identifiers are asked of the store, which sells none.
    EXPECT_EQ(manager().getProductListInfo(), Manager::kWaiting);
    ASSERT_TRUE(waitUntil([&] { return !recorder.events.empty(); }));
    EXPECT_EQ(recorder.events, std::vector<std::string>{"effective:nil"});
    EXPECT_EQ(manager().inAppPurchaseProductList().size(), 6u);
    EXPECT_EQ(manager().inAppPurchaseProductList()[0]->proIdentifier(), "com.Lumora.InAppPurchase.one");
}

TEST_F(PurchaseManagerTest, StoreProductsFillTheMatchingEntriesByTheExtAndMarkerRules) {
    struct Case {
        const char* name;
        int payType;  // the catalogue loaded first
        kits::StoreProduct product;
        const char* identifier;
        const char* name_;
        const char* money;
        const char* points;
    };
    // Title, price and points are copied only into an entry whose identifier carries "Ext". Points
    // are the text after the first "==": "a==b==c" gives "b==c". Without a marker the entry keeps
    // its catalogue points, here 68000Zu. Money is the price formatted for the product's locale,
    // so 12 with zh_CN becomes ¥12.00. The last row's product has a title, a marker and a price,
    // yet its entry stays unchanged.
    const Case cases[] = {
        {"store entry with a marker", 0, {kOne, "Gift One", "some text==9999Zu", "12", "zh_CN"}, kOne.c_str(),
         "Gift One", "¥12.00", "9999Zu"},
        {"first marker wins, two characters skipped", 0, {kTwo, "Two", "a==b==c", "40", "zh_CN"}, kTwo.c_str(), "Two",
         "¥40.00", "b==c"},
        {"store entry without a marker", 0, {kThree, "Three", "no marker", "68", "en_US"}, kThree.c_str(), "Three",
         "$68.00", "68000Zu"},
        {"identifier without Ext", 1,
         {"com.Lumora.InAppPurchase.three", "Other", "x==1", "5", "zh_CN"}, "com.Lumora.InAppPurchase.three",
         "礼包3", "50元", "50000Zu"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        manager().resetForTesting();
        manager().setDelegate(&recorder);
        // Chooses the catalogue that the product is matched against. For type 0 this also starts a
        // real store request, but the answer handed over below is handled first, because the main
        // loop has not run yet.
        manager().getProductListInfoWithType(c.payType);
        kits::ProductsRequest request({c.product.productIdentifier});
        manager().productsRequest(request, kits::ProductsResponse{{c.product}, {}});
        const auto item = entry(c.identifier);
        ASSERT_TRUE(item);
        EXPECT_EQ(item->proName(), c.name_);
        EXPECT_EQ(item->proMoney(), c.money);
        EXPECT_EQ(item->proUPoint(), c.points);
        // The store's product is kept even when no entry takes its texts, as in the row without
        // "Ext".
        EXPECT_EQ(manager().productList().size(), 1u);
        // A non-empty store answer leads to a pay-state request. It has to finish before the next
        // row resets the manager, or its answer would arrive in that row.
        EXPECT_TRUE(waitUntil([&] { return inFlightDone(); }));
    }
}

TEST_F(PurchaseManagerTest, AnEmptyStoreAnswerReportsNil) {
    kits::ProductsRequest request({kOne});
    manager().getProductListInfoWithType(0);
    // The answer is passed in directly with kOne in the list of invalid identifiers. The report is
    // made within the call, so the checks below need no wait.
    manager().productsRequest(request, kits::ProductsResponse{{}, {kOne}});
    EXPECT_EQ(recorder.events, std::vector<std::string>{"effective:nil"});
    EXPECT_TRUE(manager().productList().empty());
    // With no products to sell there is nothing to check, so the pay-state request is left out.
    EXPECT_TRUE(payRequests("getPayState.php").empty());
}

TEST_F(PurchaseManagerTest, StoreProductsArriveThroughTheStoreKit) {
    // Replaces the simulated store's goods with two products. The first description carries the
    // points marker and the second does not, so one load shows both outcomes.
    webCommand("storeProducts", {{"products",
                                  {{{"identifier", kOne}, {"title", "T1"}, {"description", "d==7Zu"}, {"price", "6"},
                                    {"locale", "zh_CN"}},
                                   {{"identifier", kTwo}, {"title", "T2"}, {"description", "d"}, {"price", "1234.5"},
                                    {"locale", "en_US"}}}}});
    EXPECT_EQ(manager().getProductListInfoWithType(0), Manager::kWaiting);
    ASSERT_TRUE(waitUntil([&] { return !recorder.events.empty(); }));
    // Six identifiers are asked for, but only the two that the store sells are reported.
    EXPECT_EQ(recorder.events, std::vector<std::string>{"effective:" + kOne + "," + kTwo});
    EXPECT_EQ(entry(kOne)->proMoney(), "¥6.00");
    EXPECT_EQ(entry(kOne)->proUPoint(), "7Zu");
    // The en_US format adds the thousands separator and pads to two decimals, so 1234.5 becomes
    // $1,234.50.
    EXPECT_EQ(entry(kTwo)->proMoney(), "$1,234.50");
    // The description "d" has no marker, so the points come from the catalogue and do not follow
    // the new price.
    EXPECT_EQ(entry(kTwo)->proUPoint(), "28280Zu");
    const nlohmann::json asked = webRequests("store", "products");
    ASSERT_EQ(asked.size(), 1u);
    // One form field for each identifier of the store catalogue: all six are sent in a single
    // request.
    EXPECT_EQ(asked[0]["form"].size(), 6u);
}

// --- Pay state and purchase checks ----------------------------------------------------------------

TEST_F(PurchaseManagerTest, PayStateReplyNamesEntriesInItsOrder) {
    // One load serves every row, since no row resets the manager.
    loadStoreProducts();
    struct Case {
        const char* name;
        nlohmann::json script;
        std::string event;
    };
    // A reply that arrives but names nothing usable gives an empty list, "effective:", and this
    // includes a body that is not JSON. Only a failed request gives nil. Delegates can therefore
    // tell "nothing may be bought" from "could not ask". The first body is pieced together from
    // raw strings and reads {"list": ["…threeExt", "unknown", 7, "…oneExt"]}.
    const Case cases[] = {
        {"order kept, unknown and non-text ids skipped",
         {{"body", R"({"list": [")" + kThree + R"(", "unknown", 7, ")" + kOne + R"("]})"}},
         "effective:" + kThree + "," + kOne},
        {"empty list", {{"body", R"({"list": []})"}}, "effective:"},
        {"no list", {{"body", R"({"other": 1})"}}, "effective:"},
        {"not JSON", {{"body", "<html>"}}, "effective:"},
        {"server error", {{"fault", "500"}}, "effective:nil"},
        {"dropped answer", {{"fault", "drop"}}, "effective:nil"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        recorder.events.clear();
        nlohmann::json args = c.script;
        args["route"] = "payment/getPayState.php";
        args["charset"] = "utf-8";
        args["type"] = "json";
        // The reply has to be scripted before the call below, whose request uses it up.
        script(args);
        EXPECT_EQ(manager().getCanRechargeProductList(), Manager::kWaiting);
        // While the request is open its key stands in the request list. inFlightDone() waits for
        // that same list to become empty, so this also shows that the wait below has something to
        // wait for.
        EXPECT_TRUE(manager().getCanRechargeRequestList().contains(Manager::kPayStateKey));
        ASSERT_TRUE(waitUntil([&] { return !recorder.events.empty() && inFlightDone(); }));
        EXPECT_EQ(recorder.events, std::vector<std::string>{c.event});
    }
}

TEST_F(PurchaseManagerTest, CanRechargeAnswers) {
    struct Case {
        const char* name;
        nlohmann::json script;
        std::string event;
    };
    const std::string busy = Manager::kServerBusy;
    // Only a reason_type of 0, as a number or as text, allows the purchase. The delegate then gets
    // the busy text and not the reply's own reason. A refusal passes reason_content on, or nil
    // when it is absent. A missing type or an unreadable body counts as a refusal, and a failed
    // request is a refusal with the busy text.
    const Case cases[] = {
        {"allowed", {{"body", R"({"reason_type": 0, "reason_content": "ignored"})"}}, "canRecharge:1|" + busy + "|p1"},
        {"allowed as text", {{"body", R"({"reason_type": "0"})"}}, "canRecharge:1|" + busy + "|p1"},
        {"refused", {{"body", R"({"reason_type": 3, "reason_content": "今日已达上限"})"}}, "canRecharge:0|今日已达上限|p1"},
        {"refused without text", {{"body", R"({"reason_type": 3})"}}, "canRecharge:0|nil|p1"},
        {"no reason type", {{"body", R"({"reason_content": "稍后"})"}}, "canRecharge:0|稍后|p1"},
        {"not JSON", {{"body", "oops"}}, "canRecharge:0|nil|p1"},
        {"server error", {{"fault", "500"}}, "canRecharge:0|" + busy + "|p1"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        recorder.events.clear();
        nlohmann::json args = c.script;
        args["route"] = "payment/getPayReady.php";
        args["charset"] = "utf-8";
        args["type"] = "json";
        script(args);
        // The return value 1 says only that the check is under way. The verdict comes later
        // through the delegate, also when the request fails.
        EXPECT_EQ(manager().getCanRechargeWithProductID("p1"), 1);
        ASSERT_TRUE(waitUntil([&] { return !recorder.events.empty() && inFlightDone(); }));
        EXPECT_EQ(recorder.events, std::vector<std::string>{c.event});
    }
}

TEST_F(PurchaseManagerTest, ACheckPendingForAProductIsNotSentTwice) {
    logIn(kBuyer);
    // No answer is handled before the main loop runs: the first check stays pending.
    EXPECT_EQ(manager().getCanRechargeWithProductID("p1"), 1);
    // Returns 1 like the first call, so a caller cannot tell from the result that no second
    // request was made. The list size of 2 below shows it: one entry for p1 and one for p2.
    EXPECT_EQ(manager().getCanRechargeWithProductID("p1"), 1);
    EXPECT_EQ(manager().getCanRechargeWithProductID("p2"), 1);
    EXPECT_EQ(manager().getCanRechargeRequestList().size(), 2u);
    ASSERT_TRUE(waitUntil([&] { return recorder.events.size() == 2 && inFlightDone(); }));
    // Gives a second request for p1 time to reach the service, so that the count below would show
    // it.
    settle(0.2);
    EXPECT_EQ(payRequests("getPayReady.php").size(), 2u);
    // Each answer names the product it was asked for.
    std::vector<std::string> products;
    // The product is the last part of "canRecharge:1|reason|p1", so the search runs from the end
    // and a "|" inside the reason would do no harm. The names are sorted because the two answers
    // may come in either order.
    for (const auto& event : recorder.events) products.push_back(event.substr(event.rfind('|') + 1));
    std::sort(products.begin(), products.end());
    EXPECT_EQ(products, (std::vector<std::string>{"p1", "p2"}));
    // Once answered, the product may be asked again.
    EXPECT_EQ(manager().getCanRechargeWithProductID("p1"), 1);
    ASSERT_TRUE(waitUntil([&] { return recorder.events.size() == 3 && inFlightDone(); }));
}

TEST_F(PurchaseManagerTest, OfflineChecksSendNothing) {
    // Both checks test the network before they note anything as pending. An entry left behind here
    // would make a later check of p1 look as if it were already running.
    foundation::Reachability::shared().setOverride(foundation::NetworkStatus::NotReachable);
    EXPECT_EQ(manager().getCanRechargeWithProductID("p1"), Manager::kNoNetwork);
    EXPECT_EQ(manager().getCanRechargeProductList(), Manager::kNoNetwork);
    settle(0.2);
    EXPECT_TRUE(recorder.events.empty());
    EXPECT_TRUE(manager().getCanRechargeRequestList().empty());
    EXPECT_TRUE(webRequests("payment").empty());
}

// --- Pay types ------------------------------------------------------------------------------------------

TEST_F(PurchaseManagerTest, PayTypeListsLeaveOutTheGivenTypeAndUnderTheFlagTheStore) {
    struct Case {
        bool flag;
        int without;
        std::vector<std::string> types;
    };
    // The argument is a type to leave out, not an index, so 9 matches nothing and the full list
    // stays. The flag removes type 0 by itself, which is why {true, 0} gives the same four types
    // as {false, 0}.
    const Case cases[] = {
        {false, 0, {"1", "2", "3", "4"}},      {false, 2, {"0", "1", "3", "4"}},
        {false, 9, {"0", "1", "2", "3", "4"}}, {true, 1, {"2", "3", "4"}},
        {true, 0, {"1", "2", "3", "4"}},       {true, 4, {"1", "2", "3"}},
    };
    const std::map<std::string, std::string> names = {{"0", "苹果充值"},  {"1", "^_^易联快捷支付充值^_^"},
                                                      {"2", "支付宝充值"}, {"3", "网银充值"},
                                                      {"4", "移动充值卡充值"}};
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.flag) + " without " + std::to_string(c.without));
        setChannelFlag(c.flag);
        const foundation::Json list = Manager::getPayTypeList(c.without);
        std::vector<std::string> types, expectedNames;
        for (const auto& entry : list) {
            types.push_back(entry["type"].get<std::string>());
            EXPECT_EQ(entry["name"], names.at(entry["type"].get<std::string>()));
        }
        // The expected names are derived from the expected types, so getPayTypeNameList has to
        // leave out the same types as getPayTypeList and keep the same order.
        for (const auto& type : c.types) expectedNames.push_back(names.at(type));
        EXPECT_EQ(types, c.types);
        EXPECT_EQ(Manager::getPayTypeNameList(c.without), expectedNames);
    }
}

TEST_F(PurchaseManagerTest, PayTypeNameByIndex) {
    struct Case {
        bool flag;
        int index;
        std::optional<std::string> name;
    };
    // Here the argument is a position in the list. With the flag on, type 0 is gone and the rest
    // move up by one: index 0 names type 1, and index 4 lies past the four remaining entries and
    // gives nil. Negative positions give nil too.
    const Case cases[] = {{false, 0, "苹果充值"}, {true, 0, "^_^易联快捷支付充值^_^"}, {false, 4, "移动充值卡充值"},
                          {true, 4, std::nullopt}, {false, 5, std::nullopt}, {false, -1, std::nullopt}};
    for (const Case& c : cases) {
        setChannelFlag(c.flag);
        EXPECT_EQ(Manager::getPayTypeName(c.index), c.name) << c.flag << " " << c.index;
    }
}

// --- Purchases ------------------------------------------------------------------------------------------

TEST_F(PurchaseManagerTest, AddOnePurchaseChecksInOrder) {
    struct Case {
        const char* name;
        bool allowed;
        bool productsKnown;
        bool loggedIn;
        std::string product;
        int result;
    };
    // Each refused row breaks a single condition and meets the others, so its result belongs to
    // exactly one check. The third row uses a channel identifier, which is unknown even though the
    // store's products are loaded.
    const Case cases[] = {
        {"payments disabled", false, true, true, kOne, Manager::kPaymentsDisabled},
        {"store products not loaded", true, false, true, kOne, Manager::kProductUnknown},
        {"not a store product", true, true, true, "com.Lumora.InAppPurchase.one", Manager::kProductUnknown},
        {"nobody logged in", true, true, false, kOne, Manager::kNoCurrentUser},
        {"queued", true, true, true, kOne, Manager::kPaymentQueued},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        manager().resetForTesting();
        manager().setDelegate(&recorder);
        // The saved buyers are kept in a file, which would outlast the manager's reset. Without
        // this a row could find the buyer of an earlier purchase.
        std::filesystem::remove(foundation::paths::documents() / "path_productList");
        if (c.productsKnown) loadStoreProducts();
        // Clears the user first, so a row without a login does not inherit the user of the row
        // before.
        LMWebClientManager::defaultWebClient().setCurrentUserItem(nullptr);
        if (c.loggedIn) logIn(kBuyer);
        // Set only after the load above, which would itself be refused with payments disabled.
        kits::PaymentQueue::setCanMakePayments(c.allowed);
        EXPECT_EQ(manager().addOnePurchase(c.product), c.result);
        const bool queued = c.result == Manager::kPaymentQueued;
        EXPECT_EQ(kits::PaymentQueue::defaultQueue().transactions().size(), queued ? 1u : 0u);
        // The buyer is remembered (also in the archive, made now) only for a queued payment.
        const foundation::ArchiveValue saved = LMUitily::defaultUitily().localProductList();
        if (queued) {
            ASSERT_TRUE(manager().productSaveList());
            // The list maps a product to its buyer's ID as text. The ID 5000000001 does not fit 32
            // bits and would read 705032705 if it were cut, so the comparison also covers the full
            // width.
            EXPECT_EQ(manager().productSaveList()->at(kOne), std::to_string(kBuyer));
            ASSERT_TRUE(saved.find(kOne));
            EXPECT_EQ(*saved.find(kOne)->string(), std::to_string(kBuyer));
        } else {
            EXPECT_TRUE(saved.isNil());
        }
    }
}

TEST_F(PurchaseManagerTest, StoreFailuresMapToResultCodes) {
    // Only the catalogue's entries are needed to name the failed product, so the store's answer is
    // not waited for.
    manager().getProductListInfoWithType(0);
    struct Case {
        kits::StoreError error;
        std::string product;
        std::string event;
    };
    // Each store error has its own result code, with 4 for an unknown one. The identifier reported
    // is that of the matching catalogue entry, so a product outside the catalogue gives nil while
    // its code stays the same.
    const Case cases[] = {
        {kits::StoreError::PaymentCancelled, kOne, "failed:" + kOne + "|6|nil"},
        {kits::StoreError::ClientInvalid, kOne, "failed:" + kOne + "|5|nil"},
        {kits::StoreError::PaymentInvalid, kOne, "failed:" + kOne + "|7|nil"},
        {kits::StoreError::PaymentNotAllowed, kOne, "failed:" + kOne + "|8|nil"},
        {kits::StoreError::Unknown, kOne, "failed:" + kOne + "|4|nil"},
        {kits::StoreError::PaymentCancelled, "not.in.catalogue", "failed:nil|6|nil"},
    };
    for (const Case& c : cases) {
        recorder.events.clear();
        manager().paymentQueue(kits::PaymentQueue::defaultQueue(),
                               {transaction("t-" + c.product, State::Failed, c.product, "", c.error)});
        EXPECT_EQ(recorder.events, std::vector<std::string>{c.event});
    }
    // A failed payment leaves nothing to deliver: no transaction is saved and no receipt is sent
    // to the service.
    EXPECT_FALSE(manager().transactionSaveList());
    EXPECT_TRUE(webRequests("payment").empty());
}

TEST_F(PurchaseManagerTest, QueueUpdatesByState) {
    logIn(kBuyer);
    // One scripted reply for each receipt, in the order in which they will be submitted. Each
    // names its transaction, and that transaction leaves the saved list once its reply has been
    // handled.
    script(receiptAnswer(R"({"transaction_id": "t-bought", "result": "succ"})"));
    script(receiptAnswer(R"({"transaction_id": "t-restored", "result": "succ"})"));
    // An update without transactions is reported as a failure with code 4 and no product, through
    // the delegate method that takes no reason. That is the first event expected below.
    manager().paymentQueue(kits::PaymentQueue::defaultQueue(), {});
    manager().paymentQueue(kits::PaymentQueue::defaultQueue(),
                           {transaction(std::nullopt, State::Purchasing, kOne), transaction("t-bought", State::Purchased, kOne),
                            transaction("t-restored", State::Restored, kTwo)});
    // The events are made within the calls, before any receipt has been submitted. The purchasing
    // transaction adds none and is not saved either, which leaves two entries below.
    EXPECT_EQ(recorder.events, (std::vector<std::string>{"failedEmpty:nil|4", "suc:" + kOne, "suc:" + kTwo}));
    ASSERT_TRUE(manager().transactionSaveList());
    EXPECT_EQ(manager().transactionSaveList()->size(), 2u);
    // Recorded alike: receipt, buyer, product; submitted one at a time.
    for (const char* id : {"t-bought", "t-restored"}) {
        const auto& item = manager().transactionSaveList()->at(id);
        EXPECT_EQ(item->transactionID, id);
        EXPECT_EQ(item->transactionReciept, (std::vector<uint8_t>{'r', 'e', 'c', 'e', 'i', 'p', 't'}));
    }
    ASSERT_TRUE(waitForPay("iospayNew.php", 1));
    // The second receipt is sent only after the resubmit interval, so the clock has to be moved
    // on. Waiting for a count of 2 without this step would run into the time-out.
    advance(Manager::kResubmitSeconds);
    ASSERT_TRUE(waitForPay("iospayNew.php", 2));
    // The list still exists but is empty, unlike in the failure test above, where it was never
    // made.
    EXPECT_TRUE(manager().transactionSaveList()->empty());
}

TEST_F(PurchaseManagerTest, CardPaymentOrderPassesTheBodyOn) {
    manager().getEpayOrderNumber(kBuyer, "100");
    ASSERT_TRUE(waitUntil([&] { return recorder.events.size() == 1; }));
    // A search with start position 0 that must return 0 tests for a prefix: the XML body reaches
    // the delegate from its first character, without being parsed.
    ASSERT_EQ(recorder.events[0].rfind("order:<?xml", 0), 0u) << recorder.events[0];
    EXPECT_NE(recorder.events[0].find("<money>100</money>"), std::string::npos);

    recorder.events.clear();
    // The fault is scripted between the two orders, so only the second one fails. It is still
    // reported, with nil in place of the body.
    script({{"route", "payment/payeco/payecodetail.php"}, {"fault", "500"}});
    manager().getEpayOrderNumber(kBuyer, "100");
    ASSERT_TRUE(waitUntil([&] { return recorder.events.size() == 1; }));
    EXPECT_EQ(recorder.events, std::vector<std::string>{"order:nil"});
}

// --- Signatures ------------------------------------------------------------------------------------------

TEST_F(PurchaseManagerTest, EveryRequestIsSignedAsTheServiceComputesIt) {
    // The login comes first, so that the requests made below carry the buyer's ID.
    logIn(kBuyer);
    loadStoreProducts();
    manager().getCanRechargeWithProductID(kOne);
    manager().getEpayOrderNumber(kBuyer, "30");
    // Two events, one from the purchase check and one from the card order. The pay-state event was
    // already cleared by loadStoreProducts.
    ASSERT_TRUE(waitUntil([&] { return recorder.events.size() == 2 && inFlightDone(); }));
    manager().recordTransaction(transaction("900000000001", State::Purchased, kOne));
    ASSERT_TRUE(waitForPay("iospayNew.php", 1));

    struct Case {
        const char* path;
        std::vector<std::string> keys;
    };
    // The keys are compared in the order they were sent, so a reordered or added field fails here
    // even if the signature still matches. Note that the spelling differs: the receipt request
    // uses "userid", the others "user_id".
    const Case cases[] = {
        {"getPayState.php", {"user_id", "mac", "clientid", "sign"}},
        {"getPayReady.php", {"user_id", "mac", "clientid", "product_id", "sign"}},
        {"iospayNew.php", {"userid", "transaction_id", "sign", "clientid", "paytype", "hallid", "receipt", "mac"}},
        {"payeco/payecodetail.php", {"user_id", "money", "time", "sign", "pid", "pay_type"}},
    };
    const std::string user = std::to_string(kBuyer);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.path);
        const nlohmann::json records = payRequests(c.path);
        // Each path must have been asked exactly once, since records[0] is taken as the request to
        // examine.
        ASSERT_EQ(records.size(), 1u);
        const nlohmann::json& record = records[0];
        EXPECT_EQ(record["method"], "POST");
        EXPECT_EQ(record["formCharset"], "utf-8");
        EXPECT_EQ(formKeys(record), c.keys);
        // The service computes the signature itself from the salts that SetUp told it. The
        // comparison after this adds the two values to the failure message.
        EXPECT_TRUE(record["signatureValid"].get<bool>());
        EXPECT_EQ(formValue(record, "sign"), record["expectedSign"]);
    }
    const nlohmann::json order = payRequests("payeco/payecodetail.php")[0];
    EXPECT_EQ(formValue(order, "money"), "30");
    EXPECT_EQ(formValue(order, "pid"), "12");
    EXPECT_EQ(formValue(order, "pay_type"), "payeco");
    // The time is sent in seconds. The 5 second tolerance covers what passed between the request
    // and this check, and the next line requires whole seconds.
    EXPECT_NEAR(std::stod(formValue(order, "time")), static_cast<double>(std::time(nullptr)), 5.0);
    EXPECT_EQ(formValue(order, "time").find('.'), std::string::npos);
    const nlohmann::json receipt = payRequests("iospayNew.php")[0];
    EXPECT_EQ(formValue(receipt, "userid"), user);
    EXPECT_EQ(formValue(receipt, "paytype"), "card");
    // Seven bytes leave one over after two groups of three, so standard Base64 would end in "==".
    // The form carries the 10 characters without that padding.
    EXPECT_EQ(formValue(receipt, "receipt"), "cmVjZWlwdA");  // "receipt", unpadded
    const nlohmann::json check = payRequests("getPayReady.php")[0];
    EXPECT_EQ(formValue(check, "user_id"), user);
    EXPECT_EQ(formValue(check, "product_id"), kOne);
    EXPECT_EQ(formValue(check, "mac"), LMServices::current()->uniqueGlobalDeviceIdentifier());
}

// --- Alert callback --------------------------------------------------------------------------------------

TEST_F(PurchaseManagerTest, CopyAlertCopiesTheMessageAfterItsFirstFourCharacters) {
    struct Case {
        int tag;
        int button;
        int cancel;
        std::string message;
        std::optional<std::string> copied;
    };
    // Copying needs tag 1001, a button other than the cancel button, and a message longer than the
    // four units skipped. "订单号：12345" loses its label and colon and leaves "12345". In the second
    // row the emoji takes two units and the next two characters one each, which leaves "ab". That
    // row also shows that button 0 copies when the cancel index is -1.
    const Case cases[] = {
        {1001, 1, 0, "订单号：12345", "12345"},
        {1001, 0, -1, "😀号：ab", "ab"},  // a character outside the BMP counts two
        {1001, 0, 0, "订单号：12345", std::nullopt},
        {1000, 1, 0, "订单号：12345", std::nullopt},
        {1001, 1, 0, "短", std::nullopt},
    };
    for (const Case& c : cases) {
        // Empties the pasteboard, so that nil in a row means this call copied nothing and text
        // from the row before cannot pass for a copy.
        presenter().clear();
        manager().alertView({.title = "", .message = c.message, .buttonTitles = {"a", "b"}, .tag = c.tag, .onButton = nullptr}, c.button,
                            c.cancel);
        EXPECT_EQ(presenter().pasteboardString(), c.copied) << c.message << " " << c.button;
    }
}

}  // namespace
