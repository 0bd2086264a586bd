// The application store's payment kit: products, payments and their transactions, talking
// to the store's service at a root the application sets (nothing is sent while it is empty).
//
//   auto& queue = kits::PaymentQueue::defaultQueue();
//   queue.setServiceRoot(root);
//   queue.addTransactionObserver(&observer);             // unfinished ones come again
//   kits::ProductsRequest request({"com.x.one"});         // POST <root>products
//   request.setDelegate(&delegate);
//   request.start();                                      // delegate: the products
//   queue.setPaymentSheetPresenter(presenter);            // the application's drawing
//   queue.addPayment(product);                            // the sheet asks first
//   queue.answerPaymentSheet(PaymentSheetAnswer::Buy);    // as its buy button: POST <root>buy
//   // observer.paymentQueue(queue, ...): purchasing, then purchased/failed/restored
//   queue.finishTransaction(transaction);                 // leaves the unfinished list
//
// Every payment is asked for on the store's sheet before anything is charged: the product's
// title and price, buy or cancel. One sheet shows at a time; payments added meanwhile wait
// their turn. Buy sends the payment to the store's service; cancel fails the transaction
// with StoreError::PaymentCancelled and sends nothing. The sheet is drawn by the presenter
// the application installs; without one it still waits for its answer.
//
// Service answers (JSON):
//   products  {"products": [{"identifier", "title", "description", "price" (decimal text),
//              "locale"}], "invalid": ["id", ...]}
//   buy       {"state": "purchased"|"restored"|"failed", "transaction_id": text (may be
//              absent), "receipt": standard base64 of the receipt bytes, "error":
//              "cancelled"|"clientInvalid"|"paymentInvalid"|"notAllowed"|other}
//
// Transactions that ended (purchased, restored, failed) stay in the unfinished list until
// finished; the list is kept in the application home (Library/StoreKit/transactions.json)
// and delivered again to each observer when it registers. A purchase whose answer does not
// arrive or cannot be read fails with StoreError::Unknown.
//
// Main thread: observers and delegates are called there (on the main run loop), never after
// they were removed or the request was destroyed. Observers and delegates are not owned.
#pragma once

#include "platform/foundation/RunLoop.h"

#include <cstdint>
#include <deque>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

namespace kits {

struct StoreProduct {
    std::string productIdentifier;
    std::string localizedTitle;
    std::string localizedDescription;
    std::string price;        // decimal text ("12", "0.99")
    std::string priceLocale;  // an ICU locale id ("zh_CN", "en_US@currency=USD")
};

// The price as a currency text of the product's price locale ("¥12.00", "$0.99"); the
// decimal text itself when it cannot be formatted.
std::string localizedPrice(const StoreProduct& product);

enum class StoreTransactionState { Purchasing, Purchased, Failed, Restored };

enum class StoreError { None, Unknown, ClientInvalid, PaymentCancelled, PaymentInvalid, PaymentNotAllowed };

struct StoreTransaction {
    uint64_t queueIdentifier = 0;  // the queue's own handle (finishTransaction)
    std::optional<std::string> transactionIdentifier;
    StoreTransactionState state = StoreTransactionState::Purchasing;
    StoreError error = StoreError::None;
    std::string transactionReceipt;  // bytes; empty unless purchased or restored
    std::string productIdentifier;
};

struct ProductsResponse {
    std::vector<StoreProduct> products;
    std::vector<std::string> invalidProductIdentifiers;
};

// What the buy answer said.
struct PurchaseOutcome {
    StoreTransactionState state = StoreTransactionState::Failed;
    StoreError error = StoreError::Unknown;
    std::optional<std::string> transactionIdentifier;
    std::string receipt;
};

// What the store's sheet asks about.
struct PaymentSheet {
    uint64_t queueIdentifier = 0;  // the transaction it asks for
    std::string productIdentifier;
    std::string title;  // the product's localized title
    std::string price;  // localizedPrice of the product
};

enum class PaymentSheetAnswer { Buy, Cancel };

// Draws the store's sheet; a press on its buttons answers it through
// PaymentQueue::answerPaymentSheet.
class PaymentSheetPresenter {
public:
    virtual ~PaymentSheetPresenter() = default;
    virtual void showPaymentSheet(const PaymentSheet& sheet) = 0;
    // The shown sheet was answered: take it away.
    virtual void dismissPaymentSheet() = 0;
};

class ProductsRequest;
class PaymentQueue;

class ProductsRequestDelegate {
public:
    virtual ~ProductsRequestDelegate() = default;
    // productsRequest:didReceiveResponse:
    virtual void productsRequest(ProductsRequest& request, const ProductsResponse& response) = 0;
    // request:didFailWithError:
    virtual void requestDidFailWithError(ProductsRequest& /*request*/, const std::string& /*error*/) {}
};

class ProductsRequest {
public:
    explicit ProductsRequest(std::set<std::string> productIdentifiers);
    // No callback after destruction.
    ~ProductsRequest();
    ProductsRequest(const ProductsRequest&) = delete;
    ProductsRequest& operator=(const ProductsRequest&) = delete;

    void setDelegate(ProductsRequestDelegate* delegate) { delegate_ = delegate; }
    const std::set<std::string>& productIdentifiers() const { return identifiers_; }
    void start();
    void cancel();

    // The products answer; nullopt when the body is not one. Products without an
    // identifier are left out.
    static std::optional<ProductsResponse> parseResponse(std::string_view body);

private:
    std::set<std::string> identifiers_;
    ProductsRequestDelegate* delegate_ = nullptr;
    uint64_t requestId_ = 0;
    foundation::OwnerToken token_;
};

class PaymentTransactionObserver {
public:
    virtual ~PaymentTransactionObserver() = default;
    // paymentQueue:updatedTransactions:
    virtual void paymentQueue(PaymentQueue& queue, const std::vector<StoreTransaction>& transactions) = 0;
};

class PaymentQueue {
public:
    static PaymentQueue& defaultQueue();
    // The device allows payments (a device setting; tests switch it).
    static bool canMakePayments();
    static void setCanMakePayments(bool allowed);

    PaymentQueue();
    PaymentQueue(const PaymentQueue&) = delete;
    PaymentQueue& operator=(const PaymentQueue&) = delete;

    // A URL ending in "/".
    void setServiceRoot(std::string root);
    std::string serviceRoot() const { return root_; }
    void setTimeout(double seconds);
    double timeout() const { return timeout_; }

    // Registering delivers the unfinished transactions to this observer (posted).
    void addTransactionObserver(PaymentTransactionObserver* observer);
    void removeTransactionObserver(PaymentTransactionObserver* observer);
    // A purchasing transaction, asked for on the sheet.
    void addPayment(const StoreProduct& product);
    // Ignored for a purchasing transaction or one that is not unfinished.
    void finishTransaction(const StoreTransaction& transaction);
    // The unfinished transactions, oldest first (purchasing ones included).
    std::vector<StoreTransaction> transactions();

    // Who draws the sheet (null: nobody); a sheet showing now is shown by the new one.
    void setPaymentSheetPresenter(std::shared_ptr<PaymentSheetPresenter> presenter);
    // The sheet waiting for its answer, if any.
    std::optional<PaymentSheet> paymentSheet() const;
    // Answers the sheet as its buttons do; false when none shows.
    bool answerPaymentSheet(PaymentSheetAnswer answer);

    // The buy answer; nullopt when the body is not one.
    static std::optional<PurchaseOutcome> parsePurchaseAnswer(std::string_view body);

    // Back to a new queue reading the current home (observers, requests and sheets
    // forgotten, payments allowed).
    void resetForTesting();

private:
    void load();
    void save() const;
    void notify(std::vector<StoreTransaction> transactions);
    void settle(uint64_t queueIdentifier, const PurchaseOutcome& outcome);
    void charge(uint64_t queueIdentifier, const std::string& productIdentifier);

    std::string root_;
    double timeout_ = 10;
    std::vector<PaymentTransactionObserver*> observers_;
    // The sheets not yet answered, the shown one first.
    std::deque<PaymentSheet> sheets_;
    std::shared_ptr<PaymentSheetPresenter> sheetPresenter_;
    std::optional<std::vector<StoreTransaction>> unfinished_;
    uint64_t nextIdentifier_ = 1;
    uint64_t generation_ = 0;
    foundation::OwnerToken token_;
};

}  // namespace kits
