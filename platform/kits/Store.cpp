/*
 * Turns product queries and payments into HTTP requests and keeps the list of transactions they
 * produce. A payment enters as a purchasing transaction plus a queued sheet; the sheet's answer
 * leads to charge or straight to settle, and settle alone records the result, saves the list and
 * posts it to observers. The list is read from disk on first use, so public methods that touch it
 * call load first. Callbacks that finish later carry the generation they started in and do nothing
 * once resetForTesting has moved it on.
 */
#include "platform/kits/Store.h"

#include "platform/foundation/AtomicFile.h"
#include "platform/foundation/Crypto.h"
#include "platform/foundation/DeviceIdentity.h"
#include "platform/foundation/HttpClient.h"
#include "platform/foundation/Json.h"
#include "platform/foundation/Log.h"
#include "platform/foundation/Paths.h"
#include "platform/foundation/Text.h"

#include <unicode/unum.h>
#include <unicode/ustring.h>

#include <algorithm>
#include <atomic>

namespace kits {

namespace {

// Applied to the products and to the invalid identifiers separately, so one answer can yield up to
// 256 of each.
constexpr size_t kMaxStoreProducts = 256;
constexpr size_t kMaxStoreReceiptBytes = 1u << 20;
constexpr const char* kStoreTransactionsFile = "transactions.json";

// One flag for the whole process, not one per queue, because the accessors are static;
// resetForTesting sets it back to true.
std::atomic<bool> storePaymentsAllowed{true};

std::filesystem::path storeTransactionsPath() { return foundation::paths::library() / "StoreKit" / kStoreTransactionsFile; }

// These words go into the transactions file and are read back by storeStateNamed, which also reads
// the service's answers. Changing one here alone would make load drop the saved entries that use
// it.
const char* storeStateName(StoreTransactionState state) {
    switch (state) {
    case StoreTransactionState::Purchasing: return "purchasing";
    case StoreTransactionState::Purchased: return "purchased";
    case StoreTransactionState::Failed: return "failed";
    case StoreTransactionState::Restored: return "restored";
    }
    return "failed";
}

// An unknown word gives nullopt rather than a default state, so load can skip the entry and
// parsePurchaseAnswer can reject the answer.
std::optional<StoreTransactionState> storeStateNamed(std::string_view name) {
    if (name == "purchasing") return StoreTransactionState::Purchasing;
    if (name == "purchased") return StoreTransactionState::Purchased;
    if (name == "failed") return StoreTransactionState::Failed;
    if (name == "restored") return StoreTransactionState::Restored;
    return std::nullopt;
}

// Round trips with storeErrorNamed: None is written as empty text and read back as None, while
// "unknown" has no branch there and reaches Unknown through the final return.
const char* storeErrorName(StoreError error) {
    switch (error) {
    case StoreError::None: return "";
    case StoreError::Unknown: return "unknown";
    case StoreError::ClientInvalid: return "clientInvalid";
    case StoreError::PaymentCancelled: return "cancelled";
    case StoreError::PaymentInvalid: return "paymentInvalid";
    case StoreError::PaymentNotAllowed: return "notAllowed";
    }
    return "unknown";
}

StoreError storeErrorNamed(std::string_view name) {
    if (name.empty()) return StoreError::None;
    if (name == "clientInvalid") return StoreError::ClientInvalid;
    if (name == "cancelled") return StoreError::PaymentCancelled;
    if (name == "paymentInvalid") return StoreError::PaymentInvalid;
    if (name == "notAllowed") return StoreError::PaymentNotAllowed;
    return StoreError::Unknown;
}

// A JSON text member, nullopt when absent, null or not a text or number.
std::optional<std::string> storeOptionalText(const foundation::Json& object, std::string_view key) {
    const foundation::Json* value = foundation::json::member(object, key);
    if (value == nullptr || !(value->is_string() || value->is_number())) return std::nullopt;
    return foundation::json::stringValue(*value);
}

bool storeTransactionEnded(const StoreTransaction& transaction) {
    return transaction.state != StoreTransactionState::Purchasing;
}

}  // namespace

// --- Products --------------------------------------------------------------------------------

std::string localizedPrice(const StoreProduct& product) {
    // Without a locale there is no currency to format in, so the decimal text is shown as it came.
    if (product.priceLocale.empty() || product.price.empty()) return product.price;
    UErrorCode status = U_ZERO_ERROR;
    UNumberFormat* format = unum_open(UNUM_CURRENCY, nullptr, 0, product.priceLocale.c_str(), nullptr, &status);
    if (U_FAILURE(status) || format == nullptr) {
        if (format != nullptr) unum_close(format);
        return product.price;
    }
    UChar formatted[128];
    // Takes the price as decimal text, so "0.99" is never rounded through a binary floating-point
    // value.
    const int32_t length = unum_formatDecimal(format, product.price.data(), static_cast<int32_t>(product.price.size()),
                                              formatted, 128, nullptr, &status);
    unum_close(format);
    // A result longer than the buffer makes ICU report a failure status along with the needed
    // length. Exactly 128 units is still accepted, since the length is passed on explicitly and no
    // terminator is needed.
    if (U_FAILURE(status) || length < 0 || length > 128) return product.price;
    return foundation::fromUtf16(std::u16string_view(reinterpret_cast<const char16_t*>(formatted),
                                                     static_cast<size_t>(length)));
}

ProductsRequest::ProductsRequest(std::set<std::string> productIdentifiers)
    : identifiers_(std::move(productIdentifiers)) {}

ProductsRequest::~ProductsRequest() { cancel(); }

void ProductsRequest::cancel() {
    // Zero means no request is in flight, which makes repeated calls harmless no-ops.
    if (requestId_ != 0) foundation::HttpClient::shared().cancel(requestId_);
    requestId_ = 0;
}

void ProductsRequest::start() {
    // Starting again replaces a request still in flight, so its answer does not arrive beside the
    // new one.
    cancel();
    PaymentQueue& queue = PaymentQueue::defaultQueue();
    const std::string root = queue.serviceRoot();
    if (root.empty()) {
        // Posted rather than called directly, so the delegate never hears the failure from inside
        // start(). The delegate is looked up when the task runs, so one set just after start()
        // still gets it.
        foundation::RunLoop::main().post(token_, [this] {
            if (delegate_) delegate_->requestDidFailWithError(*this, "no store service");
        });
        return;
    }
    foundation::HttpRequest request;
    request.url = root + "products";
    request.timeout = queue.timeout();
    request.method = "POST";
    // The field name repeats, once per identifier: {"a", "b"} sends product=a and product=b.
    // Coming from a set, they are sorted and free of duplicates.
    for (const std::string& identifier : identifiers_) request.formFields.emplace_back("product", identifier);
    requestId_ = foundation::HttpClient::shared().start(
        token_, std::move(request), [this](const foundation::HttpResponse& response) {
            // Cleared before the delegate runs, so a delegate that calls start() again stores a
            // new id that nothing here overwrites.
            requestId_ = 0;
            std::optional<ProductsResponse> parsed;
            if (response.completed() && response.status >= 200 && response.status <= 299)
                parsed = parseResponse(response.body);
            if (!delegate_) return;
            if (parsed) {
                delegate_->productsRequest(*this, *parsed);
            } else {
                // A completed exchange with a bad status, such as 404, is reported as unreadable
                // just like a malformed body; the transport's own text is used only when the
                // exchange did not complete.
                delegate_->requestDidFailWithError(*this, response.completed() ? "unreadable products answer"
                                                                                : response.errorText);
            }
        });
}

// Only a body that is not a JSON object is rejected. A missing or mistyped list counts as empty,
// so {} parses to a response with no products and no invalid identifiers.
std::optional<ProductsResponse> ProductsRequest::parseResponse(std::string_view body) {
    foundation::Outcome<foundation::Json> parsed = foundation::json::parse(body);
    if (!parsed || !parsed->is_object()) return std::nullopt;
    ProductsResponse response;
    if (const foundation::Json* products = foundation::json::member(*parsed, "products");
        products != nullptr && products->is_array()) {
        for (const foundation::Json& entry : *products) {
            // Counts the products kept, not the entries seen, so skipped entries do not use up the
            // limit.
            if (response.products.size() >= kMaxStoreProducts) break;
            if (!entry.is_object()) continue;
            // Positional initialization: the order must follow the field order of StoreProduct,
            // and since all five are strings the compiler would not notice a swap.
            StoreProduct product{foundation::json::stringValue(entry, "identifier"),
                                 foundation::json::stringValue(entry, "title"),
                                 foundation::json::stringValue(entry, "description"),
                                 foundation::json::stringValue(entry, "price"),
                                 foundation::json::stringValue(entry, "locale")};
            if (product.productIdentifier.empty()) continue;
            response.products.push_back(std::move(product));
        }
    }
    if (const foundation::Json* invalid = foundation::json::member(*parsed, "invalid");
        invalid != nullptr && invalid->is_array()) {
        for (const foundation::Json& entry : *invalid) {
            if (response.invalidProductIdentifiers.size() >= kMaxStoreProducts) break;
            if (entry.is_string()) response.invalidProductIdentifiers.push_back(entry.get<std::string>());
        }
    }
    return response;
}

// --- Payment queue -------------------------------------------------------------------------------

PaymentQueue& PaymentQueue::defaultQueue() {
    static PaymentQueue* const queue = new PaymentQueue;  // completions may run until the end
    return *queue;
}

bool PaymentQueue::canMakePayments() { return storePaymentsAllowed.load(); }
void PaymentQueue::setCanMakePayments(bool allowed) { storePaymentsAllowed.store(allowed); }

PaymentQueue::PaymentQueue() = default;

void PaymentQueue::setServiceRoot(std::string root) { root_ = std::move(root); }

void PaymentQueue::setTimeout(double seconds) {
    // Zero, negative and NaN values fail the comparison and leave the previous timeout in place.
    if (seconds > 0) timeout_ = seconds;
}

// The service root, the timeout and the installed presenter survive the reset.
void PaymentQueue::resetForTesting() {
    observers_.clear();
    const bool sheetShown = !sheets_.empty();
    // Emptied before the presenter is told, so an answer given from inside dismissPaymentSheet
    // finds no sheet and returns false.
    sheets_.clear();
    if (const std::shared_ptr<PaymentSheetPresenter> presenter = sheetPresenter_; sheetShown && presenter)
        presenter->dismissPaymentSheet();
    // Back to "not read yet", which makes the next load read the file again.
    unfinished_.reset();
    nextIdentifier_ = 1;
    // Identifiers restart at 1, so without this a late answer for the old transaction 1 could
    // settle the new transaction 1.
    ++generation_;
    storePaymentsAllowed.store(true);
}

void PaymentQueue::load() {
    if (unfinished_) return;
    // Set before reading, so a missing or unreadable file leaves an empty list and is not read
    // again on each call. An absent value means "not loaded"; an empty vector means "loaded,
    // nothing unfinished".
    unfinished_.emplace();
    std::string bytes;
    const std::filesystem::path path = storeTransactionsPath();
    if (foundation::readWholeFile(path, bytes) != foundation::ReadStatus::Ok) return;
    foundation::Outcome<foundation::Json> parsed = foundation::json::parse(bytes);
    if (!parsed || !parsed->is_array()) {
        LUMORA_LOG("store transactions file unreadable; starting empty");
        return;
    }
    for (const foundation::Json& entry : *parsed) {
        if (!entry.is_object()) continue;
        const std::optional<StoreTransactionState> state = storeStateNamed(foundation::json::stringValue(entry, "state"));
        // No request from this run would ever settle a purchasing entry, so one found in the file
        // is dropped; save does not write them either.
        if (!state || *state == StoreTransactionState::Purchasing) continue;
        StoreTransaction transaction;
        // Handles are not stored but given out anew in file order: two saved entries become 1 and
        // 2, and the next payment gets 3. A handle kept from an earlier run therefore means
        // nothing.
        transaction.queueIdentifier = nextIdentifier_++;
        transaction.transactionIdentifier = storeOptionalText(entry, "transactionIdentifier");
        transaction.state = *state;
        transaction.error = storeErrorNamed(foundation::json::stringValue(entry, "error"));
        foundation::Outcome<std::string> receipt = foundation::base64Decode(foundation::json::stringValue(entry, "receipt"));
        // A receipt that does not decode leaves the field empty but keeps the transaction, so it
        // can still be delivered and finished.
        if (receipt) transaction.transactionReceipt = std::move(receipt.value());
        transaction.productIdentifier = foundation::json::stringValue(entry, "productIdentifier");
        unfinished_->push_back(std::move(transaction));
    }
}

// Rewrites the whole list each time and needs unfinished_ to hold a value, so callers must have
// loaded it. After a failed write the list in memory stands, and the next save writes it in full.
void PaymentQueue::save() const {
    foundation::Json list = foundation::Json::array();
    for (const StoreTransaction& transaction : *unfinished_) {
        if (!storeTransactionEnded(transaction)) continue;
        foundation::Json entry = foundation::Json::object();
        // A missing identifier is written as JSON null, which storeOptionalText reads back as
        // nullopt.
        entry["transactionIdentifier"] =
            transaction.transactionIdentifier ? foundation::Json(*transaction.transactionIdentifier) : foundation::Json();
        entry["state"] = storeStateName(transaction.state);
        entry["error"] = storeErrorName(transaction.error);
        entry["receipt"] = foundation::base64Encode(transaction.transactionReceipt);
        entry["productIdentifier"] = transaction.productIdentifier;
        list.push_back(std::move(entry));
    }
    const std::filesystem::path path = storeTransactionsPath();
    std::error_code error;
    std::filesystem::create_directories(path.parent_path(), error);
    std::string reason;
    // Mode 0600 lets only the owning user read or write the file, which holds the receipts.
    if (!foundation::writeFileAtomically(path, foundation::json::write(list), 0600, &reason))
        LUMORA_LOG("cannot keep the store transactions: %s", reason.c_str());
}

void PaymentQueue::notify(std::vector<StoreTransaction> transactions) {
    const std::vector<PaymentTransactionObserver*> observers = observers_;
    for (PaymentTransactionObserver* observer : observers) {
        // Each task holds its own copy of the transactions, so an observer sees them as they were
        // at this call: first purchasing, then the result, even if both tasks are waiting
        // together.
        foundation::RunLoop::main().post(token_, [this, observer, transactions, generation = generation_] {
            if (generation != generation_) return;
            // The observer is not owned and may be gone by now, so its pointer is only compared
            // with the registered ones until it is found among them.
            if (std::find(observers_.begin(), observers_.end(), observer) == observers_.end()) return;
            observer->paymentQueue(*this, transactions);
        });
    }
}

void PaymentQueue::addTransactionObserver(PaymentTransactionObserver* observer) {
    if (observer == nullptr || std::find(observers_.begin(), observers_.end(), observer) != observers_.end()) return;
    observers_.push_back(observer);
    load();
    std::vector<StoreTransaction> ended;
    // Purchasing transactions are left out; the new observer hears of those through notify when
    // they settle.
    for (const StoreTransaction& transaction : *unfinished_) {
        if (storeTransactionEnded(transaction)) ended.push_back(transaction);
    }
    if (ended.empty()) return;
    // Posted to this observer alone, because notify would repeat the old transactions to all the
    // others.
    foundation::RunLoop::main().post(token_, [this, observer, ended = std::move(ended), generation = generation_] {
        if (generation != generation_) return;
        if (std::find(observers_.begin(), observers_.end(), observer) == observers_.end()) return;
        observer->paymentQueue(*this, ended);
    });
}

void PaymentQueue::removeTransactionObserver(PaymentTransactionObserver* observer) {
    observers_.erase(std::remove(observers_.begin(), observers_.end(), observer), observers_.end());
}

std::vector<StoreTransaction> PaymentQueue::transactions() {
    load();
    return *unfinished_;
}

void PaymentQueue::addPayment(const StoreProduct& product) {
    // Must come first: saved transactions then take the lower handles and the earlier places, and
    // the list exists before it is appended to.
    load();
    StoreTransaction transaction;
    transaction.queueIdentifier = nextIdentifier_++;
    transaction.productIdentifier = product.productIdentifier;
    unfinished_->push_back(transaction);
    // Posted before the sheet is shown, so the purchasing update is queued ahead of the result
    // even if the presenter answers from inside showPaymentSheet.
    notify({transaction});

    sheets_.push_back({transaction.queueIdentifier, product.productIdentifier, product.localizedTitle,
                       localizedPrice(product)});
    // A size of 1 means no other sheet was waiting. Otherwise an earlier one is still at the
    // front, and answerPaymentSheet shows this one when its turn comes.
    if (sheets_.size() == 1 && sheetPresenter_) {
        const std::shared_ptr<PaymentSheetPresenter> presenter = sheetPresenter_;
        presenter->showPaymentSheet(sheets_.front());
    }
}

void PaymentQueue::setPaymentSheetPresenter(std::shared_ptr<PaymentSheetPresenter> presenter) {
    sheetPresenter_ = std::move(presenter);
    // Covers sheets queued while no presenter was installed, as well as a change of presenter
    // while one is waiting.
    if (!sheets_.empty() && sheetPresenter_) {
        const std::shared_ptr<PaymentSheetPresenter> shown = sheetPresenter_;
        shown->showPaymentSheet(sheets_.front());
    }
}

std::optional<PaymentSheet> PaymentQueue::paymentSheet() const {
    if (sheets_.empty()) return std::nullopt;
    return sheets_.front();
}

bool PaymentQueue::answerPaymentSheet(PaymentSheetAnswer answer) {
    if (sheets_.empty()) return false;
    const PaymentSheet answered = sheets_.front();
    // Removed before any outside call, so a nested answer applies to the next sheet and cannot
    // charge this one twice.
    sheets_.pop_front();
    // The presenter may answer from inside its own calls: it is held for them.
    const std::shared_ptr<PaymentSheetPresenter> presenter = sheetPresenter_;
    if (presenter) presenter->dismissPaymentSheet();
    if (answer == PaymentSheetAnswer::Buy) {
        charge(answered.queueIdentifier, answered.productIdentifier);
    } else {
        // The default state is already Failed, so only the reason needs setting.
        PurchaseOutcome cancelled;
        cancelled.error = StoreError::PaymentCancelled;
        settle(answered.queueIdentifier, cancelled);
    }
    // If the presenter was replaced during the calls above, setPaymentSheetPresenter has already
    // shown the front sheet on the new one, and the old one must not show it too.
    if (!sheets_.empty() && presenter && presenter == sheetPresenter_) presenter->showPaymentSheet(sheets_.front());
    return true;
}

void PaymentQueue::charge(uint64_t queueIdentifier, const std::string& productIdentifier) {
    const uint64_t generation = generation_;
    if (root_.empty()) {
        // With no service the payment fails as Unknown, the default outcome, but in a later task
        // instead of inside answerPaymentSheet.
        foundation::RunLoop::main().post(token_, [this, queueIdentifier, generation] {
            if (generation == generation_) settle(queueIdentifier, PurchaseOutcome{});
        });
        return;
    }
    foundation::HttpRequest request;
    request.url = root_ + "buy";
    request.timeout = timeout_;
    request.formFields = {{"device", foundation::deviceIdentifier()},
                          {"product", productIdentifier},
                          {"quantity", "1"}};
    // The request id is not kept, so a reset cannot cancel the request; the generation check
    // discards its answer instead.
    foundation::HttpClient::shared().start(
        token_, std::move(request), [this, queueIdentifier, generation](const foundation::HttpResponse& response) {
            if (generation != generation_) return;
            std::optional<PurchaseOutcome> outcome;
            if (response.completed() && response.status >= 200 && response.status <= 299)
                outcome = parsePurchaseAnswer(response.body);
            // A transport failure, a status outside 200 to 299 and an unreadable body all end as
            // Failed with Unknown, so the transaction does not stay purchasing.
            settle(queueIdentifier, outcome.value_or(PurchaseOutcome{}));
        });
}

void PaymentQueue::settle(uint64_t queueIdentifier, const PurchaseOutcome& outcome) {
    if (!unfinished_) return;
    auto found = std::find_if(unfinished_->begin(), unfinished_->end(),
                              [&](const StoreTransaction& t) { return t.queueIdentifier == queueIdentifier; });
    if (found == unfinished_->end()) return;
    found->state = outcome.state;
    // Keeps the fields consistent whatever the outcome holds: an error only with Failed, a receipt
    // only without it.
    found->error = outcome.state == StoreTransactionState::Failed ? outcome.error : StoreError::None;
    found->transactionIdentifier = outcome.transactionIdentifier;
    found->transactionReceipt = outcome.state == StoreTransactionState::Failed ? std::string() : outcome.receipt;
    const StoreTransaction settled = *found;
    // Saved before observers are told, so a result they start acting on has already been written
    // for redelivery, unless the write failed.
    save();
    notify({settled});
}

// Matches by queueIdentifier alone and judges the state of the queue's own entry, so an old copy
// still marked purchasing can finish a transaction that has since ended.
void PaymentQueue::finishTransaction(const StoreTransaction& transaction) {
    load();
    auto found = std::find_if(unfinished_->begin(), unfinished_->end(), [&](const StoreTransaction& t) {
        return t.queueIdentifier == transaction.queueIdentifier;
    });
    if (found == unfinished_->end()) return;
    if (!storeTransactionEnded(*found)) {
        LUMORA_LOG("a purchasing transaction cannot be finished");
        return;
    }
    unfinished_->erase(found);
    // Without this the finished transaction would come back from the file at the next load.
    save();
}

std::optional<PurchaseOutcome> PaymentQueue::parsePurchaseAnswer(std::string_view body) {
    foundation::Outcome<foundation::Json> parsed = foundation::json::parse(body);
    if (!parsed || !parsed->is_object()) return std::nullopt;
    const std::optional<StoreTransactionState> state = storeStateNamed(foundation::json::stringValue(*parsed, "state"));
    // An answer has to be final; "purchasing" is treated as unreadable, which charge turns into an
    // Unknown failure.
    if (!state || *state == StoreTransactionState::Purchasing) return std::nullopt;
    PurchaseOutcome outcome;
    outcome.state = *state;
    if (*state == StoreTransactionState::Failed) {
        const StoreError error = storeErrorNamed(foundation::json::stringValue(*parsed, "error"));
        // A failed answer with no error text would otherwise read as None, leaving a failure
        // without a reason.
        outcome.error = error == StoreError::None ? StoreError::Unknown : error;
    } else {
        outcome.error = StoreError::None;
        const std::string encoded = foundation::json::stringValue(*parsed, "receipt");
        // Checked before decoding, to bound the work. Base64 turns 3 bytes into 4 characters, so a
        // full 1048576-byte receipt takes 1398104 characters and passes under the limit of
        // 1398105.
        if (encoded.size() > kMaxStoreReceiptBytes * 4 / 3 + 4) return std::nullopt;
        foundation::Outcome<std::string> receipt = foundation::base64Decode(encoded);
        // Stricter than load: a purchase whose receipt cannot be decoded is rejected as a whole.
        if (!receipt) return std::nullopt;
        outcome.receipt = std::move(receipt.value());
    }
    // Read for failed answers too, and a numeric id is accepted as text.
    outcome.transactionIdentifier = storeOptionalText(*parsed, "transaction_id");
    return outcome;
}

}  // namespace kits
