// The purchase manager: sells the in-app currency "Zu". It keeps the catalogue of the pay
// type the user picked, asks the payment service which products may be bought now, runs
// store purchases through the store kit's default payment queue, keeps every completed
// store transaction until the payment service has accepted its receipt, offers the pay
// types and fetches the card-payment order.
//
// Payment-service requests are form POSTs (UTF-8) straight to the configuration's pay root
// on the HTTP client (not through the request core), with the configuration's time-out;
// replies are UTF-8 JSON:
//
//   getPayState.php          user_id, mac, clientid, sign      -> {"list": [product id, ...]}
//   getPayReady.php          user_id, mac, clientid, product_id, sign
//                                                              -> {"reason_type", "reason_content"}
//   iospayNew.php            userid, transaction_id, sign, clientid, paytype, hallid, receipt, mac
//                                                              -> {"transaction_id", "result", "reason",
//                                                                  "reason_content"}
//   payeco/payecodetail.php  user_id, money, time, sign, pid, pay_type -> the order document
//
// "sign" is the lower-case hex MD5 of the fields listed at each request joined with the
// configuration's salt A (salt B for the order). The receipt travels as one line of
// unpadded standard base64.
//
// Saved receipts: submitted one at a time; each is taken in turn, and one that the service
// did not accept waits 5 s, then twice as long after each further refusal, up to 10 min,
// without holding back the others. A receipt leaves the saved list only by the service's
// answer ("succ", "fail" with reason 4, 8 or 10, or the sixth other "fail"). The refusal
// alert shows at most once per transaction in a run. A receipt without a saved buyer goes
// out for the logged-in member; under a guest it waits (the restore alert tells why), and
// with nobody logged in it waits silently for the next login.
//
// Main thread only: the store kit's and the HTTP client's callbacks arrive there, and the
// delayed submissions and the watchdog are main-loop timers.
#pragma once

#include "LumoraModel/model/LMInAppPurchaseProductItem.h"
#include "LumoraModel/model/LMInAppPurchaseTransactionItem.h"
#include "platform/foundation/HttpClient.h"
#include "platform/foundation/Json.h"
#include "platform/foundation/RunLoop.h"
#include "platform/kits/ApplicationPresenter.h"
#include "platform/kits/Store.h"

#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <vector>

// The recharge screen (all optional; main thread).
class LMInAppPurchaseWebClientDelegate {
public:
    using ProductList = std::vector<std::shared_ptr<LMInAppPurchaseProductItem>>;

    virtual ~LMInAppPurchaseWebClientDelegate() = default;
    // The catalogue that may be shown; nullopt when the store returned no products or the
    // pay-state request was not sent or failed.
    virtual void OnEffectiveProducts(const std::optional<ProductList>& /*products*/) {}
    virtual void OnResultCanRechangeWithProduct(bool /*mayBuy*/, const std::optional<std::string>& /*reason*/,
                                                const std::string& /*productID*/) {}
    virtual void OnSucTransaction(const std::string& /*productIdentifier*/) {}
    // A failed store transaction (product identifier, 4 to 8, nullopt) or a receipt the
    // service refused with reason 10 (transaction identifier, 20, "reason_content").
    virtual void OnFailedTransaction(const std::optional<std::string>& /*identifier*/, int /*result*/,
                                     const std::optional<std::string>& /*reasonContent*/) {}
    // The payment queue reported an empty update (nullopt, 4).
    virtual void OnFailedTransaction(const std::optional<std::string>& /*identifier*/, int /*result*/) {}
    // The card-payment order's body (nullopt when the request failed).
    virtual void OnGetOderDic(const std::optional<std::string>& /*data*/) {}
};

class LMInAppPurchaseManager : public kits::ProductsRequestDelegate, public kits::PaymentTransactionObserver {
public:
    using ProductItemPtr = std::shared_ptr<LMInAppPurchaseProductItem>;
    using ProductList = std::vector<ProductItemPtr>;
    using TransactionItemPtr = std::shared_ptr<LMInAppPurchaseTransactionItem>;
    using TransactionSaveList = std::map<std::string, TransactionItemPtr>;
    using Fields = foundation::HttpRequest::Fields;

    // Results of getProductListInfoWithType.
    static constexpr int kCatalogueReported = -100;
    static constexpr int kWaiting = -1;
    static constexpr int kPaymentsDisabled = 1;
    static constexpr int kNoIdentifiers = 2;
    static constexpr int kNoNetwork = 1001;
    // Results of addOnePurchase.
    static constexpr int kPaymentQueued = -1;
    static constexpr int kProductUnknown = 2;
    static constexpr int kNoCurrentUser = 3;
    // Results of OnFailedTransaction.
    static constexpr int kResultOther = 4;
    static constexpr int kResultClientInvalid = 5;
    static constexpr int kResultCancelled = 6;
    static constexpr int kResultPaymentInvalid = 7;
    static constexpr int kResultNotAllowed = 8;
    static constexpr int kResultReceiptRefused = 20;

    static constexpr const char* kProductWord = "Lumora";
    static constexpr int kClientProID = 12;
    static constexpr const char* kClientId = "12";
    static constexpr const char* kPayStateKey = "请求可以充值的档次列表";
    static constexpr const char* kServerBusy = "服务器忙，请稍后尝试！";
    static constexpr double kWatchdogSeconds = 180;
    static constexpr double kResubmitSeconds = 5;
    static constexpr double kOfflineRetrySeconds = 30;
    static constexpr int kFailAnswersLimit = 6;
    static constexpr int kCopyAlertTag = 1001;
    static constexpr int kRefusalAlertTag = 1000;

    // One payment-service request, as its reply handler sees it.
    struct PayRequest {
        foundation::HttpClient::RequestId id = 0;
        std::string url;
        Fields fields;
        foundation::HttpResponse response;

        // The value of a sent field ("" when absent).
        std::string field(std::string_view key) const;
    };

    static LMInAppPurchaseManager& defaultManager();

    LMInAppPurchaseManager();
    LMInAppPurchaseManager(const LMInAppPurchaseManager&) = delete;
    LMInAppPurchaseManager& operator=(const LMInAppPurchaseManager&) = delete;

    // --- Fields ------------------------------------------------------------------------------

    const ProductList& inAppPurchaseProductList() const { return inAppPurchaseProductList_; }
    LMInAppPurchaseWebClientDelegate* delegate() const { return delegate_; }
    void setDelegate(LMInAppPurchaseWebClientDelegate* delegate) { delegate_ = delegate; }
    // The store's products; empty until the first product request answered.
    const std::vector<kits::StoreProduct>& productList() const { return productList_; }
    // Receipts the payment service has not accepted, by transaction identifier; nullopt
    // until the archive or the first purchase made it.
    const std::optional<TransactionSaveList>& transactionSaveList() const { return transactionSaveList_; }
    // The buyer (user id in decimal) of the last purchase of each product.
    const std::optional<std::map<std::string, std::string>>& productSaveList() const { return productSaveList_; }
    // "fail" answers per transaction identifier.
    const std::map<std::string, int>& failList() const { return failList_; }
    bool islLoading() const { return islLoading_; }
    // Pending pay-state and can-recharge requests: product identifier (or kPayStateKey)
    // -> request.
    const std::map<std::string, foundation::HttpClient::RequestId>& getCanRechargeRequestList() const {
        return getCanRechargeRequestList_;
    }

    // --- Catalogues and pay types ------------------------------------------------------------

    // Fresh catalogues: the store's (pay type 0), the channels' (1 to 3), the phone card's (4).
    static ProductList storeCatalogue();
    static ProductList channelCatalogue();
    static ProductList phoneCardCatalogue();
    // [{"name", "type" (decimal text)}] in type order; type 0 left out under the channel
    // pay flag. Built on every call.
    static foundation::Json payArrayList();
    static foundation::Json getPayTypeList(int payType);
    static std::vector<std::string> getPayTypeNameList(int payType);
    static std::optional<std::string> getPayTypeName(int index);

    // Loads a pay type's catalogue: kCatalogueReported, kWaiting, kPaymentsDisabled,
    // kNoIdentifiers, kNoNetwork; kWaiting (nothing reported) for a type outside 0-4.
    int getProductListInfoWithType(int payType);
    // The catalogue chosen by the channel pay flag (reported at once when it is on, else the
    // store path without rebuilding the catalogue).
    int getProductListInfo();
    // Store products arrived.
    void productsRequest(kits::ProductsRequest& request, const kits::ProductsResponse& response) override;

    // The pay-state request: kNoNetwork, or kWaiting once sent.
    int getCanRechargeProductList();
    // 1 (sent, or pending already for this product) or kNoNetwork.
    int getCanRechargeWithProductID(const std::string& productID);
    // kPaymentQueued, kPaymentsDisabled, kProductUnknown, kNoCurrentUser.
    int addOnePurchase(const std::string& productID);
    // The card-payment order; the answer goes to OnGetOderDic.
    void getEpayOrderNumber(int64_t userId, const std::string& money);

    // An alert tagged kCopyAlertTag: any button but the cancel button copies the message
    // after its first four characters to the pasteboard.
    void alertView(const kits::PresentedAlert& alert, int buttonIndex, int cancelButtonIndex = -1);

    // --- Reply routing -------------------------------------------------------------------------

    void requestFinished(const PayRequest& request);
    void requestFailed(const PayRequest& request);
    void hanelGetRechargeList(const PayRequest& request, bool result);
    void handleGetCanRechargeRequest(const PayRequest& request, bool result);

    // --- Saved transactions and receipts ---------------------------------------------------

    // Observes the default payment queue (launch).
    void addTransactionObserver();
    // Re-arms the watchdog and submits at once (activation, login).
    void restoreTransactionObserver();
    void paymentQueue(kits::PaymentQueue& queue, const std::vector<kits::StoreTransaction>& transactions) override;
    void recordTransaction(const kits::StoreTransaction& transaction);
    // Submits the next saved receipt unless one is in flight.
    void submitTransactionReceipt();
    void submitReceiptData(const std::optional<std::vector<uint8_t>>& receipt, const std::string& transactionID,
                           int64_t userID, int64_t hallID, const std::optional<std::string>& theproductIdentifier);
    void handleSubmitRecharge(const PayRequest& request);
    // The watchdog: clears the in-flight flag and submits.
    void updateTimeOut();

    // --- Signatures and URLs -------------------------------------------------------------------

    static std::string payStateUrl();
    static std::string canRechargeUrl();
    static std::string receiptUrl();
    static std::string orderUrl();
    static Fields payStateFields(int64_t userId);
    static Fields canRechargeFields(int64_t userId, const std::string& productID);
    static Fields receiptFields(int64_t userID, const std::string& transactionID, int64_t hallID,
                                const std::optional<std::vector<uint8_t>>& receipt);
    static Fields orderFields(int64_t userId, const std::string& money, const std::string& time);

    // When the next receipt submission is due on the main loop's clock (nullopt: none
    // scheduled).
    std::optional<double> nextSubmissionTime() const { return submissionDue_; }

    // Tests: a new manager for the current home and configuration.
    void resetForTesting();

private:
    void initState();
    void configureStore();
    void report(const std::optional<ProductList>& products);
    int storePath();
    foundation::HttpClient::RequestId post(const std::string& url, Fields fields);
    void removePending(foundation::HttpClient::RequestId id);
    void saveTransactions();
    void removeTransaction(const std::string& transactionID);
    void scheduleSubmission(double delay);
    void afterReceiptAttempt();
    void showRefusalAlert(const std::string& transactionID, const std::string& reason);
    void showRestoreAlert();
    // The next saved receipt whose turn it is: nullopt when none may go out now
    // (`guestBlocked` when a guest holds one back).
    std::optional<std::string> nextReceipt(bool& guestBlocked) const;

    ProductList inAppPurchaseProductList_;
    LMInAppPurchaseWebClientDelegate* delegate_ = nullptr;
    std::vector<kits::StoreProduct> productList_;
    std::optional<TransactionSaveList> transactionSaveList_;
    std::optional<std::map<std::string, std::string>> productSaveList_;
    std::map<std::string, int> failList_;
    bool islLoading_ = false;
    std::map<std::string, foundation::HttpClient::RequestId> getCanRechargeRequestList_;

    std::unique_ptr<kits::ProductsRequest> productsRequest_;
    std::set<std::string> alertedTransactions_;
    std::optional<std::string> lastSubmitted_;
    std::optional<double> submissionDue_;
    std::vector<foundation::HttpClient::RequestId> inFlight_;

    foundation::OwnerToken token_;  // last: posted work for this object dies with it
};
