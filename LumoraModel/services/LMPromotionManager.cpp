/*
 * Keeps the installation date in the user defaults until the service confirms it, and adds up a
 * new user's room time in memory until it is reported. setup stores the date, sendSetuptime sends
 * it, and receiveData deletes the stored copy on confirmation. start and stop enclose one stay and
 * add it to validTime_; sendPromotion closes an open stay, sends the sum and sets it back to zero.
 * Normal reports go through LMWebClientManager with this object as delegate, while the synchronous
 * one uses API and blocks the caller.
 */
#include "LumoraModel/services/LMPromotionManager.h"

#include "LumoraModel/model/LMCurrentUserItem.h"
#include "LumoraModel/model/LMServices.h"
#include "LumoraModel/model/LMUitily.h"
#include "LumoraModel/services/LMManagerReset.h"
#include "LumoraModel/services/LMQueryBuilder.h"
#include "LumoraModel/model/LMServiceConfig.h"
#include "platform/foundation/Crypto.h"
#include "platform/foundation/Date.h"
#include "platform/foundation/Log.h"
#include "platform/foundation/Text.h"
#include "platform/foundation/UserDefaults.h"

#include <cstdio>

namespace {

foundation::UserDefaults& promotionDefaults() { return foundation::UserDefaults::standard(); }

std::string orEmpty(const std::optional<std::string>& text) { return text.value_or(""); }

std::string secondsText(double seconds) {
    char text[64];
    // "%.f" means no decimals, rounded to the nearest: 12.6 gives "13".
    std::snprintf(text, sizeof text, "%.f", seconds);
    return text;
}

}  // namespace

// Made on first use and not deleted. The reset hook captures made, because the static manager is
// not yet initialised while the lambda runs.
LMPromotionManager& LMPromotionManager::defaultManager() {
    static LMPromotionManager* const manager = [] {
        auto* made = new LMPromotionManager;
        LMManagerReset::add([made] { made->resetForTesting(); });
        return made;
    }();
    return *manager;
}

// With no stored date setupDate_ stays empty, and sendSetuptime then has nothing to report.
LMPromotionManager::LMPromotionManager() { setupDate_ = promotionDefaults().dateForKey(kSetupDateKey); }

// Restores the state of a new object: the date is read again from the defaults, and room time not
// yet sent is dropped.
void LMPromotionManager::resetForTesting() {
    setupDate_ = promotionDefaults().dateForKey(kSetupDateKey);
    startDate_.reset();
    validTime_ = 0;
}

bool LMPromotionManager::currentUserIsNew() {
    const std::shared_ptr<LMCurrentUserItem> user = LMWebClientManager::defaultWebClient().currentUserItem();
    return user && user->isNew();
}

void LMPromotionManager::setup() {
    setupDate_ = std::chrono::system_clock::now();
    promotionDefaults().setDate(kSetupDateKey, *setupDate_);
    // Written out at once, so that the date is still there on the next launch if no confirmation
    // arrives in this one.
    promotionDefaults().synchronize();
}

// Used both to build the install URL and to recognise its reply in receiveData, so the two cannot
// drift apart.
std::string LMPromotionManager::installReportPrefix() const {
    return LMServiceConfig::statisticsRoot() + "interface/clientlog/e.gig?";
}

std::string LMPromotionManager::installReportUrl() const {
    LMUitily& utility = LMUitily::defaultUitily();
    // Each field is escaped on its own, so no field can end the query or add one.
    const auto field = [](const std::string& text) { return LMQueryBuilder::escapeComponent(text); };
    const std::string installed =
        setupDate_ ? foundation::formatDate(*setupDate_, foundation::date_format::kDateTime) : std::string();
    // The fields are told apart by position. Escaping turns a "|" inside a field into %7C, so it
    // cannot shift those behind it, and an empty channel id still keeps its place between two
    // "||".
    return installReportPrefix() + "lumora||0||" + field(kClientVersion) + "||install||" +
           field(orEmpty(utility.getLumoraFatherChannelID())) + "||" + field(orEmpty(utility.getLumoraSonChannelID())) +
           "||" + field(LMServices::current()->uniqueGlobalDeviceIdentifier()) + "||" + field(installed) + "||" +
           field(LMServiceConfig::promotionInstallNumber());
}

void LMPromotionManager::sendSetuptime() {
    if (!setupDate_) return;
    LMWebClientManager::defaultWebClient().API(installReportUrl(), std::nullopt, this);
}

void LMPromotionManager::start() {
    if (currentUserIsNew()) startDate_ = foundation::RunLoop::main().now();
}

// Adds the stay since start and clears startDate_, so a second stop adds nothing. Stays from 100
// to 160 and from 200 to 230 make validTime_ 90. The user is checked again here, so stop has to
// run while currentUserItem still returns the new user.
void LMPromotionManager::stop() {
    if (!currentUserIsNew() || !startDate_) return;
    validTime_ += foundation::RunLoop::main().now() - *startDate_;
    startDate_.reset();
}

std::string LMPromotionManager::onlineTimeReportUrl(int64_t userId, double onlineTime) const {
    LMUitily& utility = LMUitily::defaultUitily();
    const std::string device = LMServices::current()->uniqueGlobalDeviceIdentifier();
    const std::string father = orEmpty(utility.getLumoraFatherChannelID());
    const std::string son = orEmpty(utility.getLumoraSonChannelID());
    const std::string ontime = secondsText(onlineTime);
    const std::string product = std::to_string(kProduct);
    // The digest covers the raw values, while the query below carries them escaped. Names, order
    // and values must match the query, with the salt directly behind the version; a change to one
    // of the two lists needs the same change in the other.
    const std::string signed_ = "userid=" + std::to_string(userId) + "&mac=" + device + "&ip=" + device +
                                "&ontime=" + ontime + "&product=" + product + "&qid1=" + father + "&qid2=" + son +
                                "&version=" + kClientVersion + LMServiceConfig::promotionSalt();
    return LMQueryBuilder(LMServiceConfig::statisticsRoot() + "extend.php")
        .add("userid", userId)
        .add("mac", device)
        .add("ip", device)
        .add("ontime", ontime)
        .add("product", product)
        .add("qid1", father)
        .add("qid2", son)
        .add("version", kClientVersion)
        .add("m", foundation::md5Hex(signed_))
        .url();
}

void LMPromotionManager::sendPromotion(bool synchronous) {
    // Comes first so that a stay still open, as at exit, counts in this report.
    stop();
    if (validTime_ <= 0) {
        validTime_ = 0;
        return;
    }
    const std::shared_ptr<LMCurrentUserItem> user = LMWebClientManager::defaultWebClient().currentUserItem();
    // Without a current user the report goes out under user id 0.
    const std::string url = onlineTimeReportUrl(user ? user->ID() : 0, validTime_);
    if (synchronous) {
        API(url, std::nullopt, "GET");
    } else {
        LMWebClientManager::defaultWebClient().send(LMWebRequest{.url = url, .method = "GET"}, this);
    }
    // Cleared without waiting for an answer, so the next report holds only later stays.
    validTime_ = 0;
}

void LMPromotionManager::API(const std::string& url, std::optional<LMHttpRequest::Fields> parameters,
                             const std::string& method) {
    // Status 0 ends the call before a request is made, so an exit without a network does not wait
    // for the timeouts.
    if (LMUitily::defaultUitily().examineNetWorkStatus() == 0) return;
    foundation::HttpRequest request;
    request.url = LMQueryBuilder::escapeUrlText(url);
    request.method = method;
    if (parameters) request.formFields = *parameters;
    request.timeout = kExitReportTimeout;
    const foundation::HttpResponse answer = foundation::HttpClient::shared().sendSynchronously(request);
    // Any completed answer ends the call, whatever its HTTP status; only a transport failure leads
    // to the second try. Two attempts of kExitReportTimeout block for about 4 seconds at most.
    if (answer.completed()) return;
    // One more try, without the fields, and no more: the exit must not hang on a bad network.
    request.formFields.clear();
    foundation::HttpClient::shared().sendSynchronously(std::move(request));
}

void LMPromotionManager::receiveData(const foundation::Notification& reply) {
    const std::shared_ptr<const LMHttpRequest> request = LMHttpRequest::of(reply);
    if (!request) return;
    // Only the install reply is evaluated. Replies to online-time reports skip this part and are
    // just removed from the web client.
    if (reply.name.find(installReportPrefix()) != std::string::npos) {
        const std::optional<std::string> text = request->responseString(LMUitily::defaultUitily().encGB());
        if (text && foundation::intValue(*text) == 1) {
            // Only the stored date goes; setupDate_ keeps its value in this run. The next launch
            // finds no date and sends no install report.
            promotionDefaults().removeObjectForKey(kSetupDateKey);
            promotionDefaults().synchronize();
        }
    }
    LMWebClientManager::defaultWebClient().removeRequest(request);
}

// Nothing to undo for the install report: its stored date remains, so a later launch can send it
// again.
void LMPromotionManager::receiveErro(const foundation::Notification&) {}
