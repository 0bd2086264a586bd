// LMInAppPurchaseManager: the payment-queue observer, saved transactions and receipt
// submission.
#include "LumoraModel/model/LMCurrentRoomItem.h"
#include "LumoraModel/model/LMCurrentUserItem.h"
#include "LumoraModel/model/LMServices.h"
#include "LumoraModel/model/LMUitily.h"
#include "LumoraModel/services/LMInAppPurchaseManager.h"
#include "LumoraModel/model/LMServiceConfig.h"
#include "LumoraModel/services/LMWebClientManager.h"
#include "platform/foundation/Crypto.h"
#include "platform/foundation/Localization.h"
#include "platform/foundation/Log.h"
#include "platform/foundation/Text.h"

#include <algorithm>

namespace {

// Each timer is found by its key together with token_, so cancelling and scheduling under the same
// key replaces the pending timer instead of adding a second one.
constexpr const char* kSubmitKey = "submitTransactionReceipt";
constexpr const char* kWatchdogKey = "updateTimeOut";

// Maps a store error to the result number passed to OnFailedTransaction; an error without its own
// case becomes kResultOther (4).
int resultForStoreError(kits::StoreError error) {
    switch (error) {
    case kits::StoreError::PaymentCancelled: return LMInAppPurchaseManager::kResultCancelled;
    case kits::StoreError::ClientInvalid: return LMInAppPurchaseManager::kResultClientInvalid;
    case kits::StoreError::PaymentInvalid: return LMInAppPurchaseManager::kResultPaymentInvalid;
    case kits::StoreError::PaymentNotAllowed: return LMInAppPurchaseManager::kResultNotAllowed;
    default: return LMInAppPurchaseManager::kResultOther;
    }
}

// "%@" placeholders of a text table entry filled in order.
std::string fillReceiptPlaceholders(std::string_view format, const std::vector<std::string>& values) {
    // One pass over the format, so a "%@" inside an inserted value stays as text. "A %@ B %@" with
    // {"T1", "5"} gives "A T1 B 5"; a placeholder without a value vanishes, a surplus value is
    // ignored, and a lone "%" is kept.
    std::string out;
    size_t next = 0;
    for (size_t i = 0; i < format.size(); ++i) {
        if (format[i] == '%' && i + 1 < format.size() && format[i + 1] == '@') {
            if (next < values.size()) out += values[next];
            ++next;
            ++i;
        } else {
            out += format[i];
        }
    }
    return out;
}

// The reply as a JSON object; null for a body that is not UTF-8 JSON object text.
foundation::Json receiptReplyObject(const std::string& body) {
    if (!foundation::isValidUtf8(body)) return nullptr;
    foundation::Outcome<foundation::Json> parsed = foundation::json::parse(body);
    // Valid JSON such as [] or 5 is turned away as well, because the answer handler reads named
    // members.
    if (!parsed || !parsed->is_object()) return nullptr;
    return std::move(parsed.value());
}

}  // namespace

// --- Observer ---------------------------------------------------------------------------------------

void LMInAppPurchaseManager::addTransactionObserver() {
    configureStore();
    kits::PaymentQueue::defaultQueue().addTransactionObserver(this);
}

void LMInAppPurchaseManager::restoreTransactionObserver() {
    foundation::RunLoop& loop = foundation::RunLoop::main();
    // Cancelling first restarts the full 180 s: calls at 0 s and 100 s leave one watchdog, due at
    // 280 s. While a receipt is in flight the submit below returns at once, so the watchdog is
    // what frees the flag if no answer comes.
    loop.cancel(token_, kWatchdogKey);
    loop.schedule(token_, kWatchdogKey, kWatchdogSeconds, [this] { updateTimeOut(); });
    submitTransactionReceipt();
}

// Without clearing the flag, a request that never got its answer would block every later
// submission. The unanswered receipt is still saved; the turn passes to the next one, or returns
// to the same one if it is alone.
void LMInAppPurchaseManager::updateTimeOut() {
    islLoading_ = false;
    submitTransactionReceipt();
}

void LMInAppPurchaseManager::paymentQueue(kits::PaymentQueue& queue,
                                          const std::vector<kits::StoreTransaction>& transactions) {
    if (transactions.empty()) {
        if (delegate_) delegate_->OnFailedTransaction(std::nullopt, kResultOther);
        return;
    }
    for (const kits::StoreTransaction& transaction : transactions) {
        switch (transaction.state) {
        case kits::StoreTransactionState::Purchased:
        case kits::StoreTransactionState::Restored:
            // The receipt goes into the saved list before the queue is told to finish the
            // transaction, so a process that ends between the two steps leaves the transaction
            // unfinished in the queue. Keep this order.
            recordTransaction(transaction);
            if (delegate_) delegate_->OnSucTransaction(transaction.productIdentifier);
            queue.finishTransaction(transaction);
            break;
        case kits::StoreTransactionState::Failed: {
            const int result = resultForStoreError(transaction.error);
            queue.finishTransaction(transaction);
            // Stays nullopt when the failed product is not in the catalogue now loaded; the
            // delegate still gets the result number.
            std::optional<std::string> identifier;
            for (const ProductItemPtr& item : inAppPurchaseProductList_) {
                if (item->proIdentifier() == transaction.productIdentifier) identifier = item->proIdentifier();
            }
            if (delegate_) delegate_->OnFailedTransaction(identifier, result, std::nullopt);
            break;
        }
        // The purchase is still under way, so the transaction must not be finished yet.
        case kits::StoreTransactionState::Purchasing:
            break;
        }
    }
}

// Builds the saved entry from the transaction, the buyer remembered for its product and the
// current user's room, writes the list out and tries to submit. If another receipt is in flight,
// the new one waits in the list for its turn.
void LMInAppPurchaseManager::recordTransaction(const kits::StoreTransaction& transaction) {
    auto item = std::make_shared<LMInAppPurchaseTransactionItem>();
    item->transactionReciept =
        std::vector<uint8_t>(transaction.transactionReceipt.begin(), transaction.transactionReceipt.end());
    // The buyer noted at purchase time is used, not whoever is logged in now. Without a note
    // userID is left as the item was made, and nextReceipt treats 0 as "buyer unknown".
    if (productSaveList_) {
        if (auto buyer = productSaveList_->find(transaction.productIdentifier); buyer != productSaveList_->end())
            item->userID = foundation::longLongValue(buyer->second);
    }
    item->transactionID = transaction.transactionIdentifier;
    item->theproductIdentifier = transaction.productIdentifier;
    const std::shared_ptr<LMCurrentUserItem> user = LMWebClientManager::defaultWebClient().currentUserItem();
    if (user) {
        if (const std::shared_ptr<LMCurrentRoomItem> room = user->currentRoomItem()) item->hallID = room->ID();
    }
    if (!transaction.transactionIdentifier || transaction.transactionIdentifier->empty()) {
        LUMORA_LOG("a store transaction without identifier is not kept");
        return;
    }
    if (!transactionSaveList_) transactionSaveList_.emplace();
    (*transactionSaveList_)[*transaction.transactionIdentifier] = std::move(item);
    saveTransactions();
    submitTransactionReceipt();
}

// --- Saved list -------------------------------------------------------------------------------------

void LMInAppPurchaseManager::saveTransactions() {
    if (!transactionSaveList_) return;
    foundation::ArchiveValue::Dictionary archived;
    for (const auto& [transactionID, item] : *transactionSaveList_) archived.emplace_back(transactionID, item);
    if (!LMUitily::defaultUitily().recodeTransactionListAtDocuments(foundation::ArchiveValue(std::move(archived))))
        LUMORA_LOG("the saved store transactions could not be written");
}

void LMInAppPurchaseManager::removeTransaction(const std::string& transactionID) {
    // An unknown or empty identifier erases nothing, and the write is then skipped.
    if (!transactionSaveList_ || transactionSaveList_->erase(transactionID) == 0) return;
    saveTransactions();
}

// --- Submission -------------------------------------------------------------------------------------

void LMInAppPurchaseManager::scheduleSubmission(double delay) {
    foundation::RunLoop& loop = foundation::RunLoop::main();
    const double due = loop.now() + delay;
    if (submissionDue_ && *submissionDue_ <= due) return;  // an earlier one is pending
    loop.cancel(token_, kSubmitKey);
    submissionDue_ = due;
    loop.schedule(token_, kSubmitKey, delay, [this] {
        // Must be cleared before submitting: a past due time would count as an earlier pending one
        // in scheduleSubmission, and no further timer would be set.
        submissionDue_.reset();
        submitTransactionReceipt();
    });
}

std::optional<std::string> LMInAppPurchaseManager::nextReceipt(bool& guestBlocked) const {
    if (!transactionSaveList_ || transactionSaveList_->empty()) return std::nullopt;
    const std::shared_ptr<LMCurrentUserItem> user = LMWebClientManager::defaultWebClient().currentUserItem();
    // In turn: the one after the last submitted, wrapping around, so a receipt the service
    // keeps refusing never holds back the others.
    auto it = lastSubmitted_ ? transactionSaveList_->upper_bound(*lastSubmitted_) : transactionSaveList_->begin();
    for (size_t seen = 0; seen < transactionSaveList_->size(); ++seen, ++it) {
        if (it == transactionSaveList_->end()) it = transactionSaveList_->begin();
        const auto& [transactionID, item] = *it;
        // A receipt without its buyer goes out for a logged-in member only.
        if (item->userID == 0 && (!user || user->isGuest())) {
            // Set only when a guest is logged in; with no user at all it stays false and no alert
            // follows. The caller reads it only when no receipt was chosen.
            guestBlocked = guestBlocked || user != nullptr;
            continue;
        }
        return transactionID;
    }
    return std::nullopt;
}

void LMInAppPurchaseManager::submitTransactionReceipt() {
    if (!transactionSaveList_ || transactionSaveList_->empty()) return;
    if (islLoading_) return;
    bool guestBlocked = false;
    const std::optional<std::string> chosen = nextReceipt(guestBlocked);
    if (!chosen) {
        if (guestBlocked) showRestoreAlert();
        return;
    }
    // Set before submitReceiptData, which clears it again when offline. The turn is also noted
    // beforehand, so an attempt without network uses it up.
    islLoading_ = true;
    lastSubmitted_ = *chosen;
    const TransactionItemPtr item = transactionSaveList_->at(*chosen);
    int64_t buyer = item->userID;
    // The user is not null here: nextReceipt passes over a receipt with userID 0 unless a member
    // is logged in.
    if (buyer == 0) buyer = LMWebClientManager::defaultWebClient().currentUserItem()->ID();
    submitReceiptData(item->transactionReciept, *chosen, buyer, item->hallID, item->theproductIdentifier);
}

LMInAppPurchaseManager::Fields LMInAppPurchaseManager::receiptFields(int64_t userID, const std::string& transactionID,
                                                                     int64_t hallID,
                                                                     const std::optional<std::vector<uint8_t>>& receipt) {
    const std::string buyer = std::to_string(userID);
    const std::string_view bytes = receipt ? std::string_view(reinterpret_cast<const char*>(receipt->data()), receipt->size())
                                           : std::string_view();
    // For user 42 the signed text is "42" + "12" + "card" + salt A, that is "4212card" followed by
    // the salt. The order of the parts is fixed, since another order gives another MD5. A missing
    // receipt is sent as an empty field.
    return {{"userid", buyer},
            {"transaction_id", transactionID},
            {"sign", foundation::md5Hex(buyer + kClientId + "card" + LMServiceConfig::paySaltA())},
            {"clientid", kClientId},
            {"paytype", "card"},
            {"hallid", std::to_string(hallID)},
            {"receipt", foundation::base64Encode(bytes, {.padding = false, .lineLength = 0})},
            {"mac", LMServices::current()->uniqueGlobalDeviceIdentifier()}};
}

void LMInAppPurchaseManager::submitReceiptData(const std::optional<std::vector<uint8_t>>& receipt,
                                               const std::string& transactionID, int64_t userID, int64_t hallID,
                                               const std::optional<std::string>& /*theproductIdentifier*/) {
    // The request names no product, so a receipt goes out whatever catalogue is loaded.
    if (LMUitily::defaultUitily().examineNetWorkStatus() == 0) {
        // Nothing was sent, so no answer will come to clear the flag; it is freed here and the
        // receipt, still saved, is tried again by timer in 30 s.
        islLoading_ = false;
        scheduleSubmission(kOfflineRetrySeconds);
        return;
    }
    post(receiptUrl(), receiptFields(userID, transactionID, hallID, receipt));
}

// --- Answers ----------------------------------------------------------------------------------------

void LMInAppPurchaseManager::handleSubmitRecharge(const PayRequest& request) {
    const foundation::Json reply = receiptReplyObject(request.response.body);
    const std::string transactionID = foundation::json::stringValue(reply, "transaction_id");
    const std::string result = foundation::json::stringValue(reply, "result");
    const std::string reason = foundation::json::stringValue(reply, "reason");
    if (result == "succ") {
        removeTransaction(transactionID);
    } else if (result == "fail") {
        const int reasonCode = foundation::json::intValue(reply, "reason");
        // These reasons are final, so the receipt goes at the first such answer and its count is
        // dropped; only reason 10 is also reported to the delegate.
        if (reasonCode == 4 || reasonCode == 8 || reasonCode == 10) {
            failList_.erase(transactionID);
            removeTransaction(transactionID);
            if (reasonCode == 10 && !transactionID.empty() && delegate_) {
                const foundation::Json* content = foundation::json::member(reply, "reason_content");
                delegate_->OnFailedTransaction(transactionID, kResultReceiptRefused,
                                               (content != nullptr && !content->is_null())
                                                   ? std::optional(foundation::json::stringValue(*content))
                                                   : std::nullopt);
            }
        } else if (!transactionID.empty()) {
            // Answers 1 to 5 keep the receipt for another turn; the sixth removes it and shows the
            // alert. saveTransactions does not write these counts.
            const int count = ++failList_[transactionID];
            if (count >= kFailAnswersLimit) {
                failList_.erase(transactionID);
                removeTransaction(transactionID);
                showRefusalAlert(transactionID, reason);
            }
        }
    } else {
        // Neither "succ" nor "fail": the receipt stays saved and no refusal is counted.
        showRefusalAlert(transactionID, reason);
    }
    foundation::RunLoop::main().cancel(token_, kWatchdogKey);
    // Cleared before the next submission is scheduled, since submitTransactionReceipt returns at
    // once while it is set.
    islLoading_ = false;
    afterReceiptAttempt();
}

void LMInAppPurchaseManager::afterReceiptAttempt() {
    // With nothing left to send no timer is set, and the chain of submissions ends until a new
    // purchase or restoreTransactionObserver starts it again.
    if (transactionSaveList_ && !transactionSaveList_->empty()) scheduleSubmission(kResubmitSeconds);
}

void LMInAppPurchaseManager::showRefusalAlert(const std::string& transactionID, const std::string& reason) {
    // insert reports false for an identifier already in the set, so a receipt that keeps coming
    // back neither alerts again nor overwrites the pasteboard again.
    if (transactionID.empty() || !alertedTransactions_.insert(transactionID).second) return;
    foundation::Localization& texts = foundation::Localization::shared();
    std::shared_ptr<kits::ApplicationPresenter> presenter = kits::ApplicationPresenter::current();
    presenter->setPasteboardString(transactionID + reason);
    presenter->showAlert(
        {.title = texts.localizedString("IN_APP_ERROR", "充值Zu失败"),
         .message = fillReceiptPlaceholders(
             texts.localizedString("IN_APP_ERROT_MESSAGE", "订单号：%@,已复制到剪贴板，请您联系客服！%@"),
             {transactionID, reason}),
         .buttonTitles = {texts.localizedString("ALERT_BUTTON_OK", "确定")},
         .tag = kRefusalAlertTag,
         .onButton = nullptr});
}

void LMInAppPurchaseManager::showRestoreAlert() {
    kits::ApplicationPresenter::current()->showAlert(
        {.title = "恢复订单提示",
         .message = "当前为游客登录，无法恢复历史订单,请登录需要恢复订单的帐号",
         .buttonTitles = {"确定"},
         .tag = 0,
         .onButton = nullptr});
}
