// The store kit against the simulated store: products, payments, the unfinished list kept in
// the home and delivered again to a new observer.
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

struct Observer : kits::PaymentTransactionObserver {
    std::vector<kits::StoreTransaction> seen;
    void paymentQueue(kits::PaymentQueue&, const std::vector<kits::StoreTransaction>& transactions) override {
        seen.insert(seen.end(), transactions.begin(), transactions.end());
    }
};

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
        queue().resetForTesting();
        queue().setServiceRoot(root("store"));
        queue().setTimeout(LMServiceConfig::httpTimeout());  // none of these cases waits for a time-out
    }
    void TearDown() override {
        queue().resetForTesting();
        ServicesTest::TearDown();
    }
    kits::PaymentQueue& queue() { return kits::PaymentQueue::defaultQueue(); }
    kits::StoreProduct product(const std::string& id = "com.Lumora.InAppPurchase.oneExt") {
        return {id, "", "", "12", "zh_CN"};
    }
};

TEST_F(StoreKitServiceTest, ProductsRequestAnswersOrFails) {
    ProductsDelegate delegate;
    kits::ProductsRequest request({"com.Lumora.InAppPurchase.twoExt", "nope"});
    request.setDelegate(&delegate);
    request.start();
    ASSERT_TRUE(waitUntil([&] { return delegate.response || delegate.failure; }));
    ASSERT_TRUE(delegate.response);
    ASSERT_EQ(delegate.response->products.size(), 1u);
    EXPECT_EQ(delegate.response->products[0].localizedTitle, "礼包2");
    EXPECT_EQ(delegate.response->invalidProductIdentifiers, std::vector<std::string>{"nope"});

    for (const char* fault : {"500", "malformed"}) {
        SCOPED_TRACE(fault);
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
        request.start();
    }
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
        queue().resetForTesting();
        queue().setServiceRoot(root("store"));
        Observer observer;
        queue().addTransactionObserver(&observer);
        if (!c.outcome.is_null()) webCommand("storeOutcomes", {{"outcomes", {c.outcome}}});
        if (!c.script.is_null()) script(c.script);
        queue().addPayment(product());
        ASSERT_TRUE(waitUntil([&] { return observer.seen.size() == 2; }));
        EXPECT_EQ(observer.seen[0].state, State::Purchasing);
        const kits::StoreTransaction& ended = observer.seen[1];
        EXPECT_EQ(ended.queueIdentifier, observer.seen[0].queueIdentifier);
        EXPECT_EQ(ended.state, c.state);
        EXPECT_EQ(ended.error, c.error);
        EXPECT_EQ(ended.transactionIdentifier.has_value(), c.hasIdentifier);
        EXPECT_EQ(ended.productIdentifier, "com.Lumora.InAppPurchase.oneExt");
        EXPECT_EQ(ended.transactionReceipt.empty(), c.state == State::Failed);
        queue().finishTransaction(ended);
        EXPECT_TRUE(queue().transactions().empty());
        queue().removeTransactionObserver(&observer);
    }
    const nlohmann::json bought = webRequests("store", "buy");
    ASSERT_FALSE(bought.empty());
    EXPECT_EQ(bought[0]["form"][1], nlohmann::json::array({"product", "com.Lumora.InAppPurchase.oneExt"}));
}

TEST_F(StoreKitServiceTest, UnfinishedTransactionsComeAgainAfterARestart) {
    Observer first;
    queue().addTransactionObserver(&first);
    queue().addPayment(product());
    queue().addPayment(product("com.Lumora.InAppPurchase.twoExt"));
    ASSERT_TRUE(waitUntil([&] { return first.seen.size() == 4; }));
    // The answers may come in either order: the first product's is finished, the other's not.
    std::vector<kits::StoreTransaction> ended;
    for (const auto& transaction : first.seen)
        if (transaction.state == State::Purchased) ended.push_back(transaction);
    ASSERT_EQ(ended.size(), 2u);
    if (ended[0].productIdentifier != "com.Lumora.InAppPurchase.oneExt") std::swap(ended[0], ended[1]);
    queue().finishTransaction(ended[0]);

    // A new run reads the home: the unfinished one goes to each observer as it registers.
    queue().resetForTesting();
    queue().setServiceRoot(root("store"));
    Observer second, third;
    queue().addTransactionObserver(&second);
    foundation::RunLoop::main().runUntilIdle();
    ASSERT_EQ(second.seen.size(), 1u);
    EXPECT_EQ(second.seen[0].transactionIdentifier, ended[1].transactionIdentifier);
    EXPECT_EQ(second.seen[0].transactionReceipt, ended[1].transactionReceipt);
    EXPECT_EQ(second.seen[0].productIdentifier, "com.Lumora.InAppPurchase.twoExt");
    queue().addTransactionObserver(&third);
    queue().addTransactionObserver(&second);  // once only
    foundation::RunLoop::main().runUntilIdle();
    EXPECT_EQ(third.seen.size(), 1u);
    EXPECT_EQ(second.seen.size(), 1u);
    queue().finishTransaction(second.seen[0]);
    queue().resetForTesting();
    EXPECT_TRUE(queue().transactions().empty());
}

TEST_F(StoreKitServiceTest, ARemovedObserverHearsNothingMore) {
    Observer observer;
    queue().addTransactionObserver(&observer);
    queue().addPayment(product());
    queue().removeTransactionObserver(&observer);
    settle(0.3);
    EXPECT_TRUE(observer.seen.empty());
    ASSERT_TRUE(waitUntil([&] { return !queue().transactions().empty() &&
                                       queue().transactions()[0].state == State::Purchased; }));
}

TEST_F(StoreKitServiceTest, WithoutAServiceAPaymentFails) {
    queue().setServiceRoot("");
    Observer observer;
    queue().addTransactionObserver(&observer);
    queue().addPayment(product());
    foundation::RunLoop::main().runUntilIdle();
    ASSERT_EQ(observer.seen.size(), 2u);
    EXPECT_EQ(observer.seen[1].state, State::Failed);
    EXPECT_EQ(observer.seen[1].error, kits::StoreError::Unknown);
    EXPECT_TRUE(kits::PaymentQueue::canMakePayments());
    kits::PaymentQueue::setCanMakePayments(false);
    EXPECT_FALSE(kits::PaymentQueue::canMakePayments());
}

}  // namespace
