// The store kit against the simulated store: products, payments asked for on the store's
// sheet, the unfinished list kept in the home and delivered again to a new observer.
#include "LumoraModel/model/LMServiceConfig.h"
#include "platform/foundation/Crypto.h"
#include "platform/kits/Store.h"
#include "tests/support/ServicesFixture.h"

#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

namespace {

using State = kits::StoreTransactionState;

// Appends each delivered batch to one flat list, so tests count deliveries and index into them
// however the queue groups its transactions.
struct Observer : kits::PaymentTransactionObserver {
    std::vector<kits::StoreTransaction> seen;
    void paymentQueue(kits::PaymentQueue&, const std::vector<kits::StoreTransaction>& transactions) override {
        seen.insert(seen.end(), transactions.begin(), transactions.end());
    }
};

// Both optionals start empty, so a test can wait until either is set and then tell an answer from
// a failure. Both callbacks store copies, which stay readable after the request has gone.
struct ProductsDelegate : kits::ProductsRequestDelegate {
    std::optional<kits::ProductsResponse> response;
    std::optional<std::string> failure;
    void productsRequest(kits::ProductsRequest&, const kits::ProductsResponse& answer) override { response = answer; }
    void requestDidFailWithError(kits::ProductsRequest&, const std::string& error) override { failure = error; }
};

class StoreKitServiceTest : public lumora::testing::ServicesTest {
protected:
    void SetUp() override {
        ServicesTest::SetUp();
        // The default queue is one object shared by all the tests, so what an earlier test left in
        // it is cleared before the new root and time-out are set.
        queue().resetForTesting();
        queue().setServiceRoot(root("store"));
        queue().setTimeout(LMServiceConfig::httpTimeout());  // none of these cases waits for a time-out
    }
    void TearDown() override {
        // The reset comes while the presenter is still set: a sheet left waiting is then dismissed
        // through it. The base tear-down runs last, after the queue has let go of its state.
        queue().resetForTesting();
        queue().setPaymentSheetPresenter(nullptr);
        ServicesTest::TearDown();
    }
    kits::PaymentQueue& queue() { return kits::PaymentQueue::defaultQueue(); }
    // The second field, the title, is left empty because these payments are matched by identifier.
    // Tests that check the sheet build their own products with titles.
    kits::StoreProduct product(const std::string& id = "com.Lumora.InAppPurchase.oneExt") {
        return {id, "", "", "12", "zh_CN"};
    }
    // A payment, bought on the store's sheet.
    void buy(const kits::StoreProduct& bought) {
        queue().addPayment(bought);
        // The answer goes to the sheet now showing, which belongs to this payment as long as no
        // earlier one is waiting. ASSERT_TRUE returns from this helper alone, so after a failure
        // here the calling test still goes on.
        ASSERT_TRUE(queue().answerPaymentSheet(kits::PaymentSheetAnswer::Buy));
    }
};

struct SheetPresenter : kits::PaymentSheetPresenter {
    // Shows and dismissals share one list so that their order can be checked too.
    std::vector<std::string> calls;  // "show <title> <price>", "dismiss"
    void showPaymentSheet(const kits::PaymentSheet& sheet) override {
        calls.push_back("show " + sheet.title + " " + sheet.price);
    }
    void dismissPaymentSheet() override { calls.push_back("dismiss"); }
};

TEST_F(StoreKitServiceTest, ProductsRequestAnswersOrFails) {
    ProductsDelegate delegate;
    // One known and one unknown identifier: a single answer must carry the product in one list and
    // the refused identifier in the other, without failing the whole request.
    kits::ProductsRequest request({"com.Lumora.InAppPurchase.twoExt", "nope"});
    request.setDelegate(&delegate);
    request.start();
    // Waiting for either callback ends the wait at once when the request fails. The next assertion
    // then says which of the two came.
    ASSERT_TRUE(waitUntil([&] { return delegate.response || delegate.failure; }));
    ASSERT_TRUE(delegate.response);
    ASSERT_EQ(delegate.response->products.size(), 1u);
    EXPECT_EQ(delegate.response->products[0].localizedTitle, "礼包2");
    EXPECT_EQ(delegate.response->invalidProductIdentifiers, std::vector<std::string>{"nope"});

    for (const char* fault : {"500", "malformed"}) {
        SCOPED_TRACE(fault);
        // A new delegate for each fault, so that the failure of the first round cannot satisfy the
        // wait of the second.
        ProductsDelegate failing;
        script({{"route", "store/products"}, {"fault", fault}});
        kits::ProductsRequest again({"a"});
        again.setDelegate(&failing);
        again.start();
        ASSERT_TRUE(waitUntil([&] { return failing.response || failing.failure; }));
        EXPECT_TRUE(failing.failure);
    }
}

TEST_F(StoreKitServiceTest, ADestroyedRequestCallsNobody) {
    ProductsDelegate delegate;
    {
        kits::ProductsRequest request({"a"});
        request.setDelegate(&delegate);
        // The request is destroyed right after its start, with no answer awaited. The delegate
        // lives on outside the block, so a late callback would be recorded and seen below.
        request.start();
    }
    // There is no event to wait for when nothing is expected, so the test gives a late answer some
    // time to show itself.
    settle(0.3);
    EXPECT_FALSE(delegate.response);
    EXPECT_FALSE(delegate.failure);
}

TEST_F(StoreKitServiceTest, PaymentOutcomes) {
    struct Case {
        const char* name;
        nlohmann::json outcome;  // queued at the store; null: a scripted answer instead
        nlohmann::json script;
        State state;
        kits::StoreError error;
        bool hasIdentifier;
    };
    // A row sets either an outcome or a script and leaves the other null. The third row shows that
    // a purchase can succeed with no transaction identifier; the last two show that a server error
    // and an unreadable body both end as Failed with Unknown.
    const Case cases[] = {
        {"purchased", {{"state", "purchased"}}, nullptr, State::Purchased, kits::StoreError::None, true},
        {"restored", {{"state", "restored"}}, nullptr, State::Restored, kits::StoreError::None, true},
        {"without identifier", {{"state", "purchased"}, {"transactionId", nullptr}}, nullptr, State::Purchased,
         kits::StoreError::None, false},
        {"not allowed", {{"state", "failed"}, {"error", "notAllowed"}}, nullptr, State::Failed,
         kits::StoreError::PaymentNotAllowed, false},
        {"server error", nullptr, {{"route", "store/buy"}, {"fault", "500"}}, State::Failed, kits::StoreError::Unknown,
         false},
        {"unreadable answer", nullptr, {{"route", "store/buy"}, {"body", "{"}}, State::Failed,
         kits::StoreError::Unknown, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Each row starts from an emptied queue, with the service root given again after the
        // reset. Otherwise the transactions of one row could be counted in the next.
        queue().resetForTesting();
        queue().setServiceRoot(root("store"));
        Observer observer;
        queue().addTransactionObserver(&observer);
        // The store takes a list of outcomes, here a list of one. It is in place before the sheet
        // is answered, so the purchase finds it.
        if (!c.outcome.is_null()) webCommand("storeOutcomes", {{"outcomes", {c.outcome}}});
        if (!c.script.is_null()) script(c.script);
        buy(product());
        // Two deliveries make one payment: Purchasing first, then the state it ended in.
        ASSERT_TRUE(waitUntil([&] { return observer.seen.size() == 2; }));
        EXPECT_EQ(observer.seen[0].state, State::Purchasing);
        const kits::StoreTransaction& ended = observer.seen[1];
        // The queue identifier ties both deliveries to one payment. The transaction identifier
        // cannot do that, since it is absent in several rows.
        EXPECT_EQ(ended.queueIdentifier, observer.seen[0].queueIdentifier);
        EXPECT_EQ(ended.state, c.state);
        EXPECT_EQ(ended.error, c.error);
        EXPECT_EQ(ended.transactionIdentifier.has_value(), c.hasIdentifier);
        EXPECT_EQ(ended.productIdentifier, "com.Lumora.InAppPurchase.oneExt");
        // The receipt is empty exactly for the failed rows: a restored purchase and one without an
        // identifier still carry theirs.
        EXPECT_EQ(ended.transactionReceipt.empty(), c.state == State::Failed);
        // Failed transactions are finished in the same way as successful ones, and the list must
        // be empty after each row.
        queue().finishTransaction(ended);
        EXPECT_TRUE(queue().transactions().empty());
        // The observer is a local of this loop body, so it is taken off the queue before its
        // address stops being valid.
        queue().removeTransactionObserver(&observer);
    }
    const nlohmann::json bought = webRequests("store", "buy");
    ASSERT_FALSE(bought.empty());
    // Form fields are recorded in order as name and value pairs; the product is the second pair.
    // The first request belongs to the first row.
    EXPECT_EQ(bought[0]["form"][1], nlohmann::json::array({"product", "com.Lumora.InAppPurchase.oneExt"}));
}

// Nothing is charged before the sheet is answered. Payments wait for their turn on the
// sheet; a cancel fails the transaction without a word to the store, a buy charges once.
TEST_F(StoreKitServiceTest, EveryPaymentIsAskedForOnTheSheetFirst) {
    const kits::StoreProduct six{"com.Lumora.InAppPurchase.sixExt", "礼包6", "", "648", "zh_CN"};
    const kits::StoreProduct two{"com.Lumora.InAppPurchase.twoExt", "礼包2", "", "40", "zh_CN"};
    auto presenter = std::make_shared<SheetPresenter>();
    queue().setPaymentSheetPresenter(presenter);
    Observer observer;
    queue().addTransactionObserver(&observer);
    // With no payment waiting, the answer is refused by the return value and no transaction comes
    // of it.
    EXPECT_FALSE(queue().answerPaymentSheet(kits::PaymentSheetAnswer::Buy)) << "no sheet shows";

    queue().addPayment(six);
    queue().addPayment(two);
    ASSERT_TRUE(queue().paymentSheet());
    EXPECT_EQ(queue().paymentSheet()->productIdentifier, six.productIdentifier);
    EXPECT_EQ(queue().paymentSheet()->price, kits::localizedPrice(six));
    // Two payments were added but one sheet is shown. The second is held back until the first has
    // been answered.
    EXPECT_EQ(presenter->calls, std::vector<std::string>{"show 礼包6 " + kits::localizedPrice(six)});
    // Lets both Purchasing deliveries arrive and gives a premature charge time to reach the store,
    // where the check below would find it.
    settle(0.3);
    ASSERT_EQ(observer.seen.size(), 2u);
    EXPECT_EQ(observer.seen[0].state, State::Purchasing);
    EXPECT_EQ(observer.seen[1].state, State::Purchasing);
    EXPECT_TRUE(webRequests("store", "buy").empty()) << "charged before the sheet was answered";

    // A second presenter (a new window) shows the waiting sheet.
    auto again = std::make_shared<SheetPresenter>();
    queue().setPaymentSheetPresenter(again);
    EXPECT_EQ(again->calls, std::vector<std::string>{"show 礼包6 " + kits::localizedPrice(six)});

    ASSERT_TRUE(queue().answerPaymentSheet(kits::PaymentSheetAnswer::Cancel));
    // The cancelled sheet is dismissed before the next payment's is shown, and both calls have
    // been made by the time the answer returns.
    EXPECT_EQ(again->calls, (std::vector<std::string>{"show 礼包6 " + kits::localizedPrice(six), "dismiss",
                                                      "show 礼包2 " + kits::localizedPrice(two)}));
    ASSERT_TRUE(waitUntil([&] { return observer.seen.size() == 3; }));
    // The third delivery carries the identifier of the first, so the cancel ended the payment for
    // 礼包6 and left the one for 礼包2 waiting.
    EXPECT_EQ(observer.seen[2].queueIdentifier, observer.seen[0].queueIdentifier);
    EXPECT_EQ(observer.seen[2].state, State::Failed);
    EXPECT_EQ(observer.seen[2].error, kits::StoreError::PaymentCancelled);
    EXPECT_FALSE(observer.seen[2].transactionIdentifier);
    settle(0.3);
    EXPECT_TRUE(webRequests("store", "buy").empty()) << "a cancel reached the store";

    // This answer falls to the second payment, whose sheet came up after the cancel.
    ASSERT_TRUE(queue().answerPaymentSheet(kits::PaymentSheetAnswer::Buy));
    EXPECT_FALSE(queue().paymentSheet());
    ASSERT_TRUE(waitUntil([&] { return observer.seen.size() == 4; }));
    EXPECT_EQ(observer.seen[3].queueIdentifier, observer.seen[1].queueIdentifier);
    EXPECT_EQ(observer.seen[3].state, State::Purchased);
    const nlohmann::json bought = webRequests("store", "buy");
    // Of two payments one was cancelled and one bought, so the store has seen a single request,
    // for the second product.
    ASSERT_EQ(bought.size(), 1u);
    EXPECT_EQ(bought[0]["form"][1], nlohmann::json::array({"product", two.productIdentifier}));
    EXPECT_EQ(again->calls.back(), "dismiss");

    // A new queue forgets a waiting sheet and takes it away.
    queue().addPayment(six);
    queue().resetForTesting();
    EXPECT_FALSE(queue().paymentSheet());
    // The payment just added put a "show" at the end of the calls, so a "dismiss" in last place
    // must come from the reset.
    EXPECT_EQ(again->calls.back(), "dismiss");
}

TEST_F(StoreKitServiceTest, UnfinishedTransactionsComeAgainAfterARestart) {
    Observer first;
    queue().addTransactionObserver(&first);
    buy(product());
    buy(product("com.Lumora.InAppPurchase.twoExt"));
    // Two payments with two deliveries each, Purchasing and Purchased, make four.
    ASSERT_TRUE(waitUntil([&] { return first.seen.size() == 4; }));
    // The answers may come in either order: the first product's is finished, the other's not.
    std::vector<kits::StoreTransaction> ended;
    for (const auto& transaction : first.seen)
        if (transaction.state == State::Purchased) ended.push_back(transaction);
    ASSERT_EQ(ended.size(), 2u);
    // After the swap index 0 is the oneExt purchase and index 1 the twoExt one, whichever the
    // store answered first.
    if (ended[0].productIdentifier != "com.Lumora.InAppPurchase.oneExt") std::swap(ended[0], ended[1]);
    queue().finishTransaction(ended[0]);

    // A new run reads the home: the unfinished one goes to each observer as it registers.
    queue().resetForTesting();
    queue().setServiceRoot(root("store"));
    Observer second, third;
    queue().addTransactionObserver(&second);
    // Running the main loop is enough here: the delivery comes from what was kept, with no
    // purchase to wait for.
    foundation::RunLoop::main().runUntilIdle();
    ASSERT_EQ(second.seen.size(), 1u);
    EXPECT_EQ(second.seen[0].transactionIdentifier, ended[1].transactionIdentifier);
    // The receipt must survive the restart along with the identifier, since this delivery is what
    // the new run has to go by.
    EXPECT_EQ(second.seen[0].transactionReceipt, ended[1].transactionReceipt);
    EXPECT_EQ(second.seen[0].productIdentifier, "com.Lumora.InAppPurchase.twoExt");
    queue().addTransactionObserver(&third);
    // Registering the same observer twice must not deliver the transaction to it again, so its
    // count stays at one below.
    queue().addTransactionObserver(&second);  // once only
    foundation::RunLoop::main().runUntilIdle();
    EXPECT_EQ(third.seen.size(), 1u);
    EXPECT_EQ(second.seen.size(), 1u);
    // The copy delivered after the restart is enough to finish the transaction, and one more reset
    // must not bring it back.
    queue().finishTransaction(second.seen[0]);
    queue().resetForTesting();
    EXPECT_TRUE(queue().transactions().empty());
}

TEST_F(StoreKitServiceTest, ARemovedObserverHearsNothingMore) {
    Observer observer;
    queue().addTransactionObserver(&observer);
    buy(product());
    // The observer goes before the main loop has run, so it misses even the Purchasing delivery of
    // the payment just made.
    queue().removeTransactionObserver(&observer);
    settle(0.3);
    EXPECT_TRUE(observer.seen.empty());
    // The payment goes on without an observer and stays in the queue's list as Purchased. The
    // emptiness test comes first because the index needs an entry.
    ASSERT_TRUE(waitUntil([&] { return !queue().transactions().empty() &&
                                       queue().transactions()[0].state == State::Purchased; }));
}

TEST_F(StoreKitServiceTest, WithoutAServiceAPaymentFails) {
    queue().setServiceRoot("");
    Observer observer;
    queue().addTransactionObserver(&observer);
    buy(product());
    // No store answer is awaited: the sheet is still answered as usual, and the failure arrives as
    // soon as the main loop has run its pending work.
    foundation::RunLoop::main().runUntilIdle();
    ASSERT_EQ(observer.seen.size(), 2u);
    EXPECT_EQ(observer.seen[1].state, State::Failed);
    EXPECT_EQ(observer.seen[1].error, kits::StoreError::Unknown);
    EXPECT_TRUE(kits::PaymentQueue::canMakePayments());
    kits::PaymentQueue::setCanMakePayments(false);
    EXPECT_FALSE(kits::PaymentQueue::canMakePayments());
}

}  // namespace
