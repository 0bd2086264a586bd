// LMInAppPurchaseManager: catalogues, pay types, pay checks, purchases and reply routing.
#include "LumoraModel/services/LMInAppPurchaseManager.h"

#include "LumoraModel/model/LMCurrentUserItem.h"
#include "LumoraModel/model/LMServices.h"
#include "LumoraModel/model/LMStringCategory.h"
#include "LumoraModel/model/LMUitily.h"
#include "LumoraModel/services/LMManagerReset.h"
#include "LumoraModel/model/LMServiceConfig.h"
#include "LumoraModel/services/LMWebClientManager.h"
#include "platform/foundation/Crypto.h"
#include "platform/foundation/Log.h"
#include "platform/foundation/Text.h"

#include <chrono>
#include <cstdio>

namespace {

// Text for one product on sale. The format holds a single %s, which purchaseIdentifier replaces
// with the product word; the other fields are shown to the user.
struct PurchaseCatalogueEntry {
    const char* format;
    const char* name;
    const char* money;
    const char* points;
    const char* description;
};

// These identifiers end in "Ext", the suffix productsRequest insists on before it overwrites an
// entry's name and price with the store's own.
constexpr PurchaseCatalogueEntry kStoreCatalogue[] = {
    {"com.%s.InAppPurchase.oneExt", "礼包1", "12元", "8820Zu", "应用内购买礼包一，需消费人民币12元，相当于应用中8820Zu"},
    {"com.%s.InAppPurchase.twoExt", "礼包2", "40元", "28280Zu", "应用内购买礼包二，需消费人民币40元，相当于应用中28280Zu"},
    {"com.%s.InAppPurchase.threeExt", "礼包3", "68元", "68000Zu", "应用内购买礼包三，需消费人民币68元，相当于应用中68000Zu"},
    {"com.%s.InAppPurchase.fourExt", "礼包4", "148元", "148000Zu", "应用内购买礼包四，需消费人民币148元，相当于应用中148000Zu"},
    {"com.%s.InAppPurchase.fiveExt", "礼包5", "248元", "182280Zu", "应用内购买礼包五，需消费人民币248元，相当于应用中182280Zu"},
    {"com.%s.InAppPurchase.sixExt", "礼包6", "648元", "498960Zu", "应用内购买礼包六，需消费人民币648元，相当于应用中498960点"},
};

// phoneCardCatalogue picks entries 2 and 3 of this table by position, so inserting or reordering
// rows changes what it offers.
constexpr PurchaseCatalogueEntry kChannelCatalogue[] = {
    {"com.%s.InAppPurchase.one", "礼包1", "10元", "10000Zu", "购买充值产品1，需消费人民币10元，相当于应用中10000Zu"},
    {"com.%s.InAppPurchase.two", "礼包2", "30元", "30000Zu", "购买充值产品2，需消费人民币30元，相当于应用中30000Zu"},
    {"com.%s.InAppPurchase.three", "礼包3", "50元", "50000Zu", "购买充值产品3，需消费人民币50元，相当于应用中50000Zu"},
    {"com.%s.InAppPurchase.four", "礼包4", "100元", "100000Zu", "购买充值产品4，需消费人民币100元，相当于应用中100000Zu"},
    {"com.%s.InAppPurchase.five", "礼包5", "200元", "200000Zu", "购买充值产品5，需消费人民币200元，相当于应用中200000Zu"},
    {"com.%s.InAppPurchase.six", "礼包6", "500元", "500000Zu", "购买充值产品6，需消费人民币500元，相当于应用中500000Zu"},
};

struct PurchasePayType {
    int type;
    const char* name;
};

// The type is the number getProductListInfoWithType switches on; the position matters too, because
// getPayTypeName looks names up by index.
constexpr PurchasePayType kPurchasePayTypes[] = {
    {0, "苹果充值"}, {1, "^_^易联快捷支付充值^_^"}, {2, "支付宝充值"}, {3, "网银充值"}, {4, "移动充值卡充值"},
};

// The format must contain exactly one %s and no other conversion, which holds for both tables.
// Results over 127 characters would be cut off by snprintf.
std::string purchaseIdentifier(const char* format) {
    char text[128];
    std::snprintf(text, sizeof text, format, LMInAppPurchaseManager::kProductWord);
    return text;
}

// With converted set, name, money and points go through currentAppLocatiStringEXT; the description
// is passed on as written in either case.
LMInAppPurchaseManager::ProductItemPtr makeCatalogueItem(const PurchaseCatalogueEntry& entry, bool converted) {
    const auto shown = [converted](const char* text) {
        return converted ? LMStringCategory::currentAppLocatiStringEXT(text) : std::string(text);
    };
    return std::make_shared<LMInAppPurchaseProductItem>(purchaseIdentifier(entry.format), shown(entry.name),
                                                        shown(entry.money), shown(entry.points),
                                                        std::string(entry.description), std::nullopt,
                                                        LMInAppPurchaseManager::kClientProID);
}

bool purchaseEndsWith(const std::string& text, std::string_view suffix) {
    // The length test comes first because the subtraction would wrap around for a text shorter
    // than the suffix.
    return text.size() >= suffix.size() && text.compare(text.size() - suffix.size(), suffix.size(), suffix) == 0;
}

// Returns 0 when there is no current user, and the pay checks are then sent with user_id "0".
int64_t currentPurchaseUserId() {
    const std::shared_ptr<LMCurrentUserItem> user = LMWebClientManager::defaultWebClient().currentUserItem();
    return user ? user->ID() : 0;
}

bool purchaseNetworkReachable() { return LMUitily::defaultUitily().examineNetWorkStatus() != 0; }

std::string purchaseDecimal(int64_t value) { return std::to_string(value); }

}  // namespace

// --- Creation --------------------------------------------------------------------------------------

LMInAppPurchaseManager& LMInAppPurchaseManager::defaultManager() {
    // The manager is created on first use and never deleted, so the raw pointer held by the reset
    // hook stays valid for the whole run and no destructor runs at exit.
    static LMInAppPurchaseManager* const manager = [] {
        auto* made = new LMInAppPurchaseManager;
        LMManagerReset::add([made] { made->resetForTesting(); });
        return made;
    }();
    return *manager;
}

LMInAppPurchaseManager::LMInAppPurchaseManager() { initState(); }

// Run again before each product request and payment, so the queue picks up the configured store
// root and timeout as they are at that moment.
void LMInAppPurchaseManager::configureStore() {
    kits::PaymentQueue& queue = kits::PaymentQueue::defaultQueue();
    queue.setServiceRoot(LMServiceConfig::storeRoot());
    queue.setTimeout(LMServiceConfig::httpTimeout());
}

// Shared by the constructor and resetForTesting. It rebuilds lists and flags but does not stop
// running requests, so a reset must cancel those before calling it.
void LMInAppPurchaseManager::initState() {
    configureStore();
    islLoading_ = false;
    productList_.clear();
    inAppPurchaseProductList_ = LMUitily::defaultUitily().getLumoraIsCrack() ? channelCatalogue() : storeCatalogue();
    failList_.clear();

    // The list stays unset when nothing was saved as a dictionary, and is set but possibly empty
    // otherwise. Entries whose value is not a transaction item are skipped without dropping the
    // rest.
    transactionSaveList_.reset();
    const foundation::ArchiveValue savedTransactions = LMUitily::defaultUitily().localTransactionList();
    if (const foundation::ArchiveValue::Dictionary* entries = savedTransactions.dictionary()) {
        transactionSaveList_.emplace();
        for (const auto& [transactionID, value] : *entries) {
            if (auto item = value.objectAs<LMInAppPurchaseTransactionItem>()) (*transactionSaveList_)[transactionID] = item;
        }
    }
    // Maps a product identifier to the buyer's user ID as decimal text, the form addOnePurchase
    // archives. Values that are not strings are left out.
    productSaveList_.reset();
    const foundation::ArchiveValue savedProducts = LMUitily::defaultUitily().localProductList();
    if (const foundation::ArchiveValue::Dictionary* entries = savedProducts.dictionary()) {
        productSaveList_.emplace();
        for (const auto& [productID, value] : *entries) {
            if (const std::string* buyer = value.string()) (*productSaveList_)[productID] = *buyer;
        }
    }
    getCanRechargeRequestList_.clear();
}

// Timers and requests are cancelled first so that none of their callbacks runs into the cleared
// state. initState comes last because it also configures the payment queue, which has itself just
// been reset.
void LMInAppPurchaseManager::resetForTesting() {
    foundation::RunLoop::main().cancelAll(token_);
    for (const foundation::HttpClient::RequestId id : inFlight_) foundation::HttpClient::shared().cancel(id);
    inFlight_.clear();
    productsRequest_.reset();
    kits::PaymentQueue::defaultQueue().removeTransactionObserver(this);
    kits::PaymentQueue::defaultQueue().resetForTesting();
    delegate_ = nullptr;
    alertedTransactions_.clear();
    lastSubmitted_.reset();
    submissionDue_.reset();
    initState();
}

// --- Catalogues and pay types ---------------------------------------------------------------------

LMInAppPurchaseManager::ProductList LMInAppPurchaseManager::storeCatalogue() {
    // Each call builds new items. That matters because productsRequest edits the items in place,
    // so a fresh catalogue starts again from the table's texts.
    ProductList list;
    for (const PurchaseCatalogueEntry& entry : kStoreCatalogue) list.push_back(makeCatalogueItem(entry, false));
    return list;
}

LMInAppPurchaseManager::ProductList LMInAppPurchaseManager::channelCatalogue() {
    ProductList list;
    for (const PurchaseCatalogueEntry& entry : kChannelCatalogue) list.push_back(makeCatalogueItem(entry, true));
    return list;
}

// Offers just the third and fourth channel products, the 50元 and 100元 ones.
LMInAppPurchaseManager::ProductList LMInAppPurchaseManager::phoneCardCatalogue() {
    return {makeCatalogueItem(kChannelCatalogue[2], true), makeCatalogueItem(kChannelCatalogue[3], true)};
}

// With the channel flag set, type 0 is left out and the list starts at type 1. The type is stored
// as text, so readers go through intValue to compare it.
foundation::Json LMInAppPurchaseManager::payArrayList() {
    const bool channelFlag = LMUitily::defaultUitily().getLumoraIsCrack();
    foundation::Json list = foundation::Json::array();
    for (const PurchasePayType& entry : kPurchasePayTypes) {
        if (channelFlag && entry.type == 0) continue;
        list.push_back({{"name", entry.name}, {"type", std::to_string(entry.type)}});
    }
    return list;
}

// Lists the pay types other than the given one, as alternatives to it. Without the channel flag,
// getPayTypeList(2) returns types 0, 1, 3 and 4; a type not in the list removes nothing.
foundation::Json LMInAppPurchaseManager::getPayTypeList(int payType) {
    foundation::Json list = foundation::Json::array();
    for (const foundation::Json& entry : payArrayList()) {
        if (foundation::json::intValue(entry, "type") != payType) list.push_back(entry);
    }
    return list;
}

std::vector<std::string> LMInAppPurchaseManager::getPayTypeNameList(int payType) {
    std::vector<std::string> names;
    for (const foundation::Json& entry : getPayTypeList(payType)) names.push_back(foundation::json::stringValue(entry, "name"));
    return names;
}

// The index is a position in payArrayList, not a pay type: with the channel flag set, index 0
// names type 1. An index outside the list gives nullopt.
std::optional<std::string> LMInAppPurchaseManager::getPayTypeName(int index) {
    const foundation::Json list = payArrayList();
    if (index < 0 || static_cast<size_t>(index) >= list.size()) return std::nullopt;
    return foundation::json::stringValue(list[static_cast<size_t>(index)], "name");
}

void LMInAppPurchaseManager::report(const std::optional<ProductList>& products) {
    if (delegate_) delegate_->OnEffectiveProducts(products);
}

// Types 1 to 4 answer from the built-in tables, so the delegate is called before this returns.
// Type 0 goes through the store, and the delegate hears later, when the replies are in.
int LMInAppPurchaseManager::getProductListInfoWithType(int payType) {
    switch (payType) {
    case 1:
    case 2:
    case 3:
        inAppPurchaseProductList_ = channelCatalogue();
        report(inAppPurchaseProductList_);
        return kCatalogueReported;
    case 4:
        inAppPurchaseProductList_ = phoneCardCatalogue();
        report(inAppPurchaseProductList_);
        return kCatalogueReported;
    case 0:
        inAppPurchaseProductList_ = storeCatalogue();
        return storePath();
    default:
        return kWaiting;
    }
}

// Works on whatever catalogue was chosen last, by initState or getProductListInfoWithType, and
// does not rebuild it.
int LMInAppPurchaseManager::getProductListInfo() {
    if (LMUitily::defaultUitily().getLumoraIsCrack()) {
        report(inAppPurchaseProductList_);
        return kCatalogueReported;
    }
    return storePath();
}

// Runs in two stages: the store first confirms the products, then the payment service says which
// may be bought. Once productList_ is filled, the first stage is skipped. A result other than
// kWaiting means nothing was started and no report will follow.
int LMInAppPurchaseManager::storePath() {
    if (!productList_.empty()) return getCanRechargeProductList();
    if (!kits::PaymentQueue::canMakePayments()) return kPaymentsDisabled;
    // The set drops repeated identifiers, and items without one are passed over, so the store is
    // asked once for each product.
    std::set<std::string> identifiers;
    for (const ProductItemPtr& item : inAppPurchaseProductList_) {
        if (std::optional<std::string> identifier = item->proIdentifier(); identifier && !identifier->empty())
            identifiers.insert(*identifier);
    }
    if (identifiers.empty()) return kNoIdentifiers;
    configureStore();
    productsRequest_ = std::make_unique<kits::ProductsRequest>(std::move(identifiers));
    // The delegate is set before start, so a reply cannot arrive while nobody is listening.
    productsRequest_->setDelegate(this);
    productsRequest_->start();
    return kWaiting;
}

// Takes the store's details into the catalogue items, then moves on to the pay-state check. The
// final report is then left to hanelGetRechargeList.
void LMInAppPurchaseManager::productsRequest(kits::ProductsRequest& /*request*/, const kits::ProductsResponse& response) {
    for (const kits::StoreProduct& product : response.products) {
        if (!purchaseEndsWith(product.productIdentifier, "Ext")) continue;
        for (const ProductItemPtr& item : inAppPurchaseProductList_) {
            if (item->proIdentifier() != product.productIdentifier) continue;
            item->setProMoney(kits::localizedPrice(product));
            item->setProName(product.localizedTitle);
            // The points are whatever follows the first "==" in the store's description:
            // "pack==8820Zu" gives "8820Zu". Without the marker the points from the table stay.
            const size_t marker = product.localizedDescription.find("==");
            if (marker != std::string::npos) item->setProUPoint(product.localizedDescription.substr(marker + 2));
            break;
        }
    }
    if (!response.products.empty()) {
        // Kept for addOnePurchase, which can only buy products found here, and to let storePath
        // skip the store next time.
        productList_ = response.products;
        // Returning here avoids a double report, since the pay-state reply will make one. If the
        // check could not start, or the store knew no products, nullopt is reported below so the
        // delegate is not left waiting.
        if (getCanRechargeProductList() == kWaiting) return;
    }
    report(std::nullopt);
}

// --- Payment-service requests ------------------------------------------------------------------------

std::string LMInAppPurchaseManager::PayRequest::field(std::string_view key) const {
    // The first field with this name wins; a missing field reads as an empty string, just like one
    // sent empty.
    for (const auto& [name, value] : fields) {
        if (name == key) return value;
    }
    return {};
}

std::string LMInAppPurchaseManager::payStateUrl() { return LMServiceConfig::paymentRoot() + "getPayState.php"; }
std::string LMInAppPurchaseManager::canRechargeUrl() { return LMServiceConfig::paymentRoot() + "getPayReady.php"; }
std::string LMInAppPurchaseManager::receiptUrl() { return LMServiceConfig::paymentRoot() + "iospayNew.php"; }
std::string LMInAppPurchaseManager::orderUrl() { return LMServiceConfig::paymentRoot() + "payeco/payecodetail.php"; }

// The signature is the MD5 of user ID, device identifier, client ID and salt joined in that order
// with no separators. Changing the order or the formatting of one part changes the result, so the
// signed texts must be the very ones sent.
LMInAppPurchaseManager::Fields LMInAppPurchaseManager::payStateFields(int64_t userId) {
    const std::string user = purchaseDecimal(userId);
    const std::string mac = LMServices::current()->uniqueGlobalDeviceIdentifier();
    return {{"user_id", user},
            {"mac", mac},
            {"clientid", kClientId},
            {"sign", foundation::md5Hex(user + mac + kClientId + LMServiceConfig::paySaltA())}};
}

// Signed like the pay-state fields, with the product identifier added just before the salt.
LMInAppPurchaseManager::Fields LMInAppPurchaseManager::canRechargeFields(int64_t userId, const std::string& productID) {
    const std::string user = purchaseDecimal(userId);
    const std::string mac = LMServices::current()->uniqueGlobalDeviceIdentifier();
    return {{"user_id", user},
            {"mac", mac},
            {"clientid", kClientId},
            {"product_id", productID},
            {"sign", foundation::md5Hex(user + mac + kClientId + productID + LMServiceConfig::paySaltA())}};
}

// Uses the second salt and no device identifier. The literal "payeco" in the signature has to stay
// equal to the pay_type field. The caller passes time as text so that the signed and the sent
// value are identical.
LMInAppPurchaseManager::Fields LMInAppPurchaseManager::orderFields(int64_t userId, const std::string& money,
                                                                   const std::string& time) {
    const std::string user = purchaseDecimal(userId);
    return {{"user_id", user},
            {"money", money},
            {"time", time},
            {"sign", foundation::md5Hex(user + money + time + kClientId + "payeco" + LMServiceConfig::paySaltB())},
            {"pid", kClientId},
            {"pay_type", "payeco"}};
}

// Sends a form POST and keeps its URL and fields in a shared PayRequest, because the reply is
// routed by URL and the product is read back from the fields. A completed reply with a 2xx status
// goes to requestFinished, everything else to requestFailed.
foundation::HttpClient::RequestId LMInAppPurchaseManager::post(const std::string& url, Fields fields) {
    foundation::HttpRequest request;
    request.url = url;
    request.method = "POST";
    request.formFields = fields;
    request.timeout = LMServiceConfig::httpTimeout();
    auto sent = std::make_shared<PayRequest>();
    sent->url = url;
    sent->fields = std::move(fields);
    const foundation::HttpClient::RequestId id = foundation::HttpClient::shared().start(
        token_, std::move(request), [this, sent](const foundation::HttpResponse& response) {
            // The request leaves the in-flight list before its handler runs, so a reset made from
            // within the handler no longer tries to cancel it.
            std::erase(inFlight_, sent->id);
            sent->response = response;
            if (response.completed() && response.status >= 200 && response.status <= 299) {
                requestFinished(*sent);
            } else {
                LUMORA_LOG("payment request %s failed: %s", foundation::redactUrl(sent->url).c_str(),
                           response.completed() ? ("HTTP " + std::to_string(response.status)).c_str()
                                                : response.errorText.c_str());
                requestFailed(*sent);
            }
        });
    // The id is known only after start returns, so the completion has to run later than this line;
    // otherwise it would look for an id not yet set.
    sent->id = id;
    inFlight_.push_back(id);
    return id;
}

// Filed under kPayStateKey instead of a product identifier. A repeated call replaces the pending
// entry, but the earlier request still runs and its reply is still reported.
int LMInAppPurchaseManager::getCanRechargeProductList() {
    if (!purchaseNetworkReachable()) return kNoNetwork;
    getCanRechargeRequestList_[kPayStateKey] = post(payStateUrl(), payStateFields(currentPurchaseUserId()));
    return kWaiting;
}

// Returns 1 both for a new request and when one for this product is already pending, in which case
// nothing more is sent. The reply removes the entry, after which the product can be asked about
// again.
int LMInAppPurchaseManager::getCanRechargeWithProductID(const std::string& productID) {
    if (getCanRechargeRequestList_.contains(productID)) return 1;
    if (!purchaseNetworkReachable()) return kNoNetwork;
    getCanRechargeRequestList_[productID] = post(canRechargeUrl(), canRechargeFields(currentPurchaseUserId(), productID));
    return 1;
}

// Does not test the network first; a failure reaches the delegate as OnGetOderDic with nullopt.
void LMInAppPurchaseManager::getEpayOrderNumber(int64_t userId, const std::string& money) {
    char time[64];
    const double now =
        std::chrono::duration<double>(std::chrono::system_clock::now().time_since_epoch()).count();
    // Prints whole seconds since the epoch, rounded by the zero precision: 1700000000.6 becomes
    // "1700000001".
    std::snprintf(time, sizeof time, "%0.f", now);
    post(orderUrl(), orderFields(userId, money, time));
}

// All checks come before anything is saved, so a refused purchase leaves no trace. The product
// must be among those the store returned, which means a product request has to succeed first.
int LMInAppPurchaseManager::addOnePurchase(const std::string& productID) {
    if (!kits::PaymentQueue::canMakePayments()) return kPaymentsDisabled;
    const kits::StoreProduct* product = nullptr;
    for (const kits::StoreProduct& candidate : productList_) {
        if (candidate.productIdentifier == productID) {
            product = &candidate;
            break;
        }
    }
    if (product == nullptr) return kProductUnknown;
    const std::shared_ptr<LMCurrentUserItem> user = LMWebClientManager::defaultWebClient().currentUserItem();
    if (!user) return kNoCurrentUser;
    if (!productSaveList_) productSaveList_.emplace();
    (*productSaveList_)[productID] = purchaseDecimal(user->ID());
    foundation::ArchiveValue::Dictionary archived;
    for (const auto& [identifier, buyer] : *productSaveList_) archived.emplace_back(identifier, buyer);
    // The buyer is saved before the payment is queued, so the record exists by the time the queue
    // starts work on it. There is one buyer for each product identifier: a later purchase of the
    // same product replaces the earlier entry.
    LMUitily::defaultUitily().recodeProductListAtDocuments(foundation::ArchiveValue(std::move(archived)));
    configureStore();
    kits::PaymentQueue::defaultQueue().addPayment(*product);
    return kPaymentQueued;
}

void LMInAppPurchaseManager::alertView(const kits::PresentedAlert& alert, int buttonIndex, int cancelButtonIndex) {
    if (alert.tag != kCopyAlertTag || buttonIndex == cancelButtonIndex) return;
    // Lengths count UTF-16 units, not bytes: a prefix of four common Chinese characters is 4 units
    // but 12 bytes in UTF-8. Messages shorter than the prefix are ignored.
    if (foundation::utf16Length(alert.message) < 4) return;
    kits::ApplicationPresenter::current()->setPasteboardString(foundation::utf16Substring(alert.message, 4));
}

// --- Reply routing ---------------------------------------------------------------------------------

void LMInAppPurchaseManager::removePending(foundation::HttpClient::RequestId id) {
    // Searches by request id because the key may meanwhile belong to a newer request, whose entry
    // must stay. Finding no match is fine.
    std::erase_if(getCanRechargeRequestList_, [id](const auto& entry) { return entry.second == id; });
}

// Picks the handler by the script name inside the URL. The order reply is handed to the delegate
// as raw body text, not parsed here.
void LMInAppPurchaseManager::requestFinished(const PayRequest& request) {
    if (request.url.find("iospayNew.php") != std::string::npos) {
        handleSubmitRecharge(request);
    } else if (request.url.find("getPayState.php") != std::string::npos) {
        hanelGetRechargeList(request, true);
    } else if (request.url.find("getPayReady.php") != std::string::npos) {
        handleGetCanRechargeRequest(request, true);
    } else if (request.url.find("payeco/payecodetail.php") != std::string::npos) {
        if (delegate_) delegate_->OnGetOderDic(request.response.body);
    }
    // Has nothing left to remove for pay-state and pay-ready replies, whose handlers already did
    // so before calling the delegate.
    removePending(request.id);
}

void LMInAppPurchaseManager::requestFailed(const PayRequest& request) {
    if (request.url == receiptUrl()) {
        // The timer is cancelled and the loading flag cleared before afterReceiptAttempt, so that
        // step no longer sees the failed attempt as running.
        foundation::RunLoop::main().cancel(token_, "updateTimeOut");
        islLoading_ = false;
        afterReceiptAttempt();
    } else if (request.url.find("getPayState.php") != std::string::npos) {
        hanelGetRechargeList(request, false);
    } else if (request.url.find("getPayReady.php") != std::string::npos) {
        handleGetCanRechargeRequest(request, false);
    } else if (request.url.find("payeco/payecodetail.php") != std::string::npos) {
        if (delegate_) delegate_->OnGetOderDic(std::nullopt);
    }
    removePending(request.id);
}

namespace {

// The reply body as a JSON object; null for a body that is not UTF-8 JSON text.
foundation::Json purchaseReplyObject(const std::string& body) {
    // Bad UTF-8, a parse error and valid JSON that is not an object, such as an array, all end as
    // null, so callers handle a single failure value.
    if (!foundation::isValidUtf8(body)) return nullptr;
    foundation::Outcome<foundation::Json> parsed = foundation::json::parse(body);
    if (!parsed || !parsed->is_object()) return nullptr;
    return std::move(parsed.value());
}

}  // namespace

void LMInAppPurchaseManager::hanelGetRechargeList(const PayRequest& request, bool result) {
    // Removed before the delegate is told, so a new check started from its callback is not mixed
    // up with this finished one.
    removePending(request.id);
    if (!result) {
        report(std::nullopt);
        return;
    }
    const foundation::Json reply = purchaseReplyObject(request.response.body);
    ProductList effective;
    // A reply without a usable list still reports an empty list, meaning nothing can be bought,
    // whereas nullopt above means the check itself failed.
    if (const foundation::Json* list = foundation::json::member(reply, "list"); list != nullptr && list->is_array()) {
        for (const foundation::Json& identifier : *list) {
            if (!identifier.is_string()) continue;
            // The result follows the order of the server's list, not the catalogue's, and
            // identifiers unknown to the current catalogue are dropped. With products A, B and C,
            // a reply of C, X, A reports C and then A.
            for (const ProductItemPtr& item : inAppPurchaseProductList_) {
                if (item->proIdentifier() == identifier.get<std::string>()) {
                    effective.push_back(item);
                    break;
                }
            }
        }
    }
    report(effective);
}

void LMInAppPurchaseManager::handleGetCanRechargeRequest(const PayRequest& request, bool result) {
    std::string productID = request.field("product_id");
    // Has to run before removePending, which deletes the entry being looked up. The product_id
    // field covers the case where no entry is left.
    for (const auto& [key, id] : getCanRechargeRequestList_) {
        if (id == request.id) productID = key;
    }
    // Clearing the entry before the delegate call lets the delegate ask about the same product
    // again at once; otherwise getCanRechargeWithProductID would still find it pending.
    removePending(request.id);
    bool mayBuy = false;
    // The server-busy text stands when the request failed. It is replaced when the server refuses
    // or sends no reason_type, and then becomes nullopt if there is no reason_content.
    std::optional<std::string> reason = std::string(kServerBusy);
    if (result) {
        const foundation::Json reply = purchaseReplyObject(request.response.body);
        const foundation::Json* content = foundation::json::member(reply, "reason_content");
        const std::optional<std::string> reasonContent =
            (content != nullptr && !content->is_null()) ? std::optional(foundation::json::stringValue(*content))
                                                        : std::nullopt;
        if (const foundation::Json* type = foundation::json::member(reply, "reason_type"); type != nullptr) {
            // Only type 0 permits the purchase. A reply with reason_type 2 and reason_content
            // "limit" gives mayBuy false and the reason "limit"; a reply without reason_type also
            // counts as a refusal.
            mayBuy = foundation::json::intValue(*type) == 0;
            if (!mayBuy) reason = reasonContent;
        } else {
            reason = reasonContent;
        }
    }
    if (delegate_) delegate_->OnResultCanRechangeWithProduct(mayBuy, reason, productID);
}
