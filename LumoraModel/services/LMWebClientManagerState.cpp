// LMWebClientManager: the shared state, launch, exit and logout duties.
#include "LumoraModel/model/LMBundleFiles.h"
#include "LumoraModel/model/LMCurrentUserItem.h"
#include "LumoraModel/model/LMFlowNumItem.h"
#include "LumoraModel/model/LMSharedArchive.h"
#include "LumoraModel/model/LMUitily.h"
#include "LumoraModel/services/LMOMGWebClientManager.h"
#include "LumoraModel/services/LMInAppPurchaseManager.h"
#include "LumoraModel/services/LMMediaWebclientManger.h"
#include "LumoraModel/services/LMPromotionManager.h"
#include "LumoraModel/model/LMServiceConfig.h"
#include "LumoraModel/services/LMServicesImpl.h"
#include "LumoraModel/services/LMWebClientManager.h"
#include "platform/foundation/AtomicFile.h"
#include "platform/foundation/Log.h"
#include "platform/foundation/Paths.h"
#include "platform/foundation/UserDefaults.h"
#include "platform/kits/Analytics.h"
#include "platform/kits/CardPayment.h"
#include "platform/kits/InstallReporter.h"
#include "platform/kits/PushRegistration.h"

namespace {

// Written by both isNewVersionWithLocal and didFinishLaunching, so whichever runs first settles
// what the next version check finds.
constexpr const char* kLocalVersionKey = "userDefaultsLocalVersion";
constexpr const char* kActivityListFile = "path_activityList";
constexpr int kAnalyticsReportPolicy = 1;

foundation::UserDefaults& stateDefaults() { return foundation::UserDefaults::standard(); }

// Gives an empty string when the Info resource cannot be loaded, so callers get a usable value
// without testing for null.
std::string bundleInfo(const char* key) {
    const std::shared_ptr<const foundation::Json> info = LMBundleFiles::jsonResource("Info");
    return info ? foundation::json::stringValue(*info, key) : std::string();
}

// A bundle text file read whole; null when it cannot be read.
std::shared_ptr<const std::string> bundleText(const char* name, const char* type) {
    const std::optional<std::filesystem::path> path = foundation::paths::pathForResource(name, type);
    if (!path) return nullptr;
    std::string bytes;
    if (foundation::readWholeFile(*path, bytes) != foundation::ReadStatus::Ok) return nullptr;
    return std::make_shared<const std::string>(std::move(bytes));
}

}  // namespace

// --- Creation ----------------------------------------------------------------------------------

void LMWebClientManager::initState() {
    setDelegate(nullptr);
    setCurrentUserItem(nullptr);
    setNetworkType(0);
    setIsGetNerWorkType(false);
    setCurrentVersion(bundleInfo("CFBundleShortVersionString"));
    // Starting equal to the running version makes hasNewVersion false until a different version is
    // set.
    setNnewVersion(currentVersion());
    setUpdateContent(std::nullopt);
    setUpgradeAddress("");
    // Needs currentVersion already set. The check also stores that version, so its answer is kept
    // here; asking again would give false.
    setIsFirstLanuch(isNewVersionWithLocal());
    appList_.reset();
    activityList_ = LMUitily::defaultUitily().localListWithFileName(kActivityListFile).toJson();
    // Both lists start alike, so activities restored from the local file do not count as new; only
    // names arriving later do.
    periousActivityList_ = activityList_;
    popularityAntorList_ = nullptr;
    hotUserDicTheme_.clear();
    setIsEnterBackground(false);
    std::shared_ptr<LMFlowNumItem> counters = LMUitily::defaultUitily().localFlowNumItem().objectAs<LMFlowNumItem>();
    // With no stored counters a fresh item is used, so refreshAllNum and setFlowNumItem always get
    // an object.
    if (!counters) counters = std::make_shared<LMFlowNumItem>();
    counters->refreshAllNum();
    setFlowNumItem(std::move(counters));
    setString_GB(bundleText("gb", "txt"));
    setString_BIG5(bundleText("big5", "txt"));
}

// Gives the kits their roots and one shared timeout. didFinishLaunching calls it first because
// analytics and the install reporter are used later in the same launch.
void LMWebClientManager::installServices() {
    // An implementation already in place is kept, so a repeated call does not replace it.
    if (!LMServicesImpl::installed()) LMServices::install(std::make_shared<LMServicesImpl>());
    const double timeout = LMServiceConfig::httpTimeout();
    kits::Analytics::shared().setServiceRoot(LMServiceConfig::analyticsRoot());
    kits::Analytics::shared().setTimeout(timeout);
    kits::InstallReporter::shared().setServiceRoot(LMServiceConfig::installRoot());
    kits::InstallReporter::shared().setTimeout(timeout);
    kits::PushRegistration::shared().setServiceRoot(LMServiceConfig::pushRegistrationRoot());
    kits::PushRegistration::shared().setTimeout(timeout);
    kits::CardPayment::setServiceRoot(LMServiceConfig::paymentRoot());
    kits::CardPayment::setTimeout(timeout);
}

// --- Versions and defaults ---------------------------------------------------------------------

bool LMWebClientManager::isNewVersionWithLocal() {
    const std::string version = currentVersion();
    const std::optional<std::string> launched = stateDefaults().stringForKey(kLocalVersionKey);
    if (launched && *launched == version) return false;
    stateDefaults().setString(kLocalVersionKey, version);
    stateDefaults().synchronize();
    return true;
}

// Tests for difference, not order: a lower version number also counts as new.
bool LMWebClientManager::hasNewVersion() { return currentVersion() != nnewVersion(); }

bool LMWebClientManager::getUserIsLogOut() { return stateDefaults().boolForKey("isLogOut"); }

// Joins father and son channel with a comma, in that order. The comma stays even when a part is
// missing: "7" with no son gives "7,", and neither gives ",".
std::string LMWebClientManager::getChannelId() {
    LMUitily& utility = LMUitily::defaultUitily();
    return utility.getLumoraFatherChannelID().value_or("") + "," + utility.getLumoraSonChannelID().value_or("");
}

void LMWebClientManager::saveDeviceToken(const std::optional<std::vector<uint8_t>>& token) {
    // No token means no change: one saved earlier stays in place.
    if (!token) return;
    stateDefaults().setData("token", *token);
    stateDefaults().synchronize();
}

std::optional<std::vector<uint8_t>> LMWebClientManager::getDeviceToken() {
    stateDefaults().synchronize();
    return stateDefaults().dataForKey("token");
}

// --- Launch and exit ----------------------------------------------------------------------------

void LMWebClientManager::didFinishLaunching() {
    installServices();
    LUMORA_LOG("%s-%d", LMPromotionManager::kClientVersion, LMPromotionManager::kProduct);
    LUMORA_LOG("show model 版本号：1.0.2.01");
    LMUitily& utility = LMUitily::defaultUitily();
    utility.loadLocalizedString();
    LMInAppPurchaseManager::defaultManager().addTransactionObserver();

    // These defaults are written only while the flag is unset, and the flag is set first. Later
    // launches skip the block, so choices the user has made since are not overwritten.
    if (!utility.getAppIsFirstLanuch()) {
        utility.setAppIsFirstLanuch();
        utility.setSaveUserLogin(true);
        utility.setUserTipUnReadSetting(false);
        utility.setSoundTipWhenWWAN(true);
        utility.setMessageTipWhenWWAN(true);
        utility.setStopReceiveVideoWhenWWAN(false);
        LMPromotionManager::defaultManager().setup();
    }
    // Records the running version whatever the earlier check found, so from here on
    // isNewVersionWithLocal returns false for it.
    stateDefaults().setString(kLocalVersionKey, currentVersion());
    stateDefaults().synchronize();
    // Outside the block above, so it is reset on every launch.
    utility.setUserSwitchAudioIndex(1);
    LMPromotionManager::defaultManager().sendSetuptime();
    // Also done on exit; doing it here clears what a run that ended without reaching
    // applicationWillTerminate left behind.
    utility.deleteFileAtTemporary();

    kits::Analytics& analytics = kits::Analytics::shared();
    analytics.start(utility.trackingAppKey(), kAnalyticsReportPolicy, getChannelId());
    analytics.updateOnlineConfig();
    analytics.setAppVersion(currentVersion());
    updateKuaiYongData();
}

void LMWebClientManager::applicationWillTerminate() {
    // Sent before logOutLumora, while the current user item is still set.
    LMPromotionManager::defaultManager().sendPromotion(true);
    logOutLumora();
    // At once: a close queued for the main loop may never run after this.
    LMMediaWebclientManger::defaultWebClient().closePlayerPart();
    LMUitily::defaultUitily().deleteFileAtTemporary();
}

// Settles the iS_KUAIYONG flag. It is false when KUAIYONG_IS_OK is off or the device state is
// neither of the two known ones; otherwise it copies KUAIYONG_IS_PAY. A report goes out only for a
// device not yet reported and with pay on.
void LMWebClientManager::updateKuaiYongData() {
    if (!stateDefaults().boolForKey("KUAIYONG_IS_OK")) {
        stateDefaults().setBool("iS_KUAIYONG", false);
        stateDefaults().synchronize();
        LUMORA_LOG("停止上传数据");
        return;
    }
    kits::InstallReporter& reporter = kits::InstallReporter::shared();
    const int state = reporter.deviceState();
    const bool pay = stateDefaults().boolForKey("KUAIYONG_IS_PAY");
    const char* described = "非快用设备";
    if (state == kits::InstallReporter::kReported) {
        stateDefaults().setBool("iS_KUAIYONG", pay);
        described = "快用设备 已汇报";
    } else if (state == kits::InstallReporter::kNotReported) {
        stateDefaults().setBool("iS_KUAIYONG", pay);
        if (pay) {
            LMUitily& utility = LMUitily::defaultUitily();
            const int answer = reporter.report(bundleInfo("CFBundleIdentifier"), bundleInfo("CFBundleVersion"), 0,
                                               utility.macaddress().value_or(""), utility.getDeviceIDFA());
            // Only a positive answer marks the device; with 0 or a negative one it stays unmarked.
            if (answer > 0) reporter.markReported();
        }
        described = "快用设备";
    } else {
        stateDefaults().setBool("iS_KUAIYONG", false);
    }
    stateDefaults().synchronize();
    LUMORA_LOG("快用==%s", described);
}

void LMWebClientManager::setCurrentUserItem(std::shared_ptr<LMCurrentUserItem> item) {
    const std::shared_ptr<LMCurrentUserItem> previous = currentUserItem_.exchange(item);
    // The replaced item gives up its room. Setting the same item again is excluded, or the user
    // still in use would lose the current room.
    if (previous && previous != item) previous->setCurrentRoomItem(nullptr);
}

void LMWebClientManager::receiveRemoteNotification(const foundation::Json& userInfo) {
    const foundation::Json* aps = foundation::json::member(userInfo, "aps");
    // The checks run in this order because aps may be absent or not an object; the type is read
    // only once both are ruled out.
    if (aps != nullptr && aps->is_object() && foundation::json::intValue(*aps, "type") == 1)
        getLumoraVersionIsCheckNetWork(true);
}

// --- Logout ------------------------------------------------------------------------------------

void LMWebClientManager::clearData() {
    setCurrentUserItem(nullptr);
    setHttpDelegate(nullptr);
    downImageQueue_.cancelAllOperations();
}

// Shared by exit and explicit logout. It changes neither isLogOut nor the saved password, so
// quitting the app does not by itself forget the account.
void LMWebClientManager::logOutLumora() {
    stateDefaults().synchronize();
    LMOMGWebClientManager::defaultWebClient().logOut();
    setCurrentUserItem(nullptr);
}

// Explicit logout: besides ending the session it forgets the saved account named by UDID. With
// accounts a, b, c and UDID "b", a and c are kept and b's saved password is erased. Without a UDID
// only the flag, the Password entry and the session are dealt with.
void LMWebClientManager::logOutCurrentUser() {
    stateDefaults().setBool("isLogOut", true);
    // Copied out up front, because the stored UDID may be emptied further down while the name is
    // still needed.
    const std::optional<std::string> account = stateDefaults().stringForKey("UDID");
    stateDefaults().removeObjectForKey("Password");
    if (account) {
        LMSharedArchive::update(LMCurrentUserItem::kSavedAccountsFile, [&](foundation::ArchiveValue& stored) {
            const foundation::ArchiveValue::Dictionary* accounts = stored.dictionary();
            if (accounts == nullptr) return false;
            foundation::ArchiveValue::Dictionary kept;
            std::optional<foundation::ArchiveValue> removed;
            for (const auto& [name, entry] : *accounts) {
                // Only the first match is taken out; a second entry with the same name would be
                // kept.
                if (!removed && name == *account) {
                    removed = entry;
                } else {
                    kept.emplace_back(name, entry);
                }
            }
            // Leaves before the passwords or the archive value are changed when the account is not
            // in the list.
            if (!removed) return false;
            // The saved password leaves with its account.
            foundation::Json passwords = stateDefaults()
                                             .dictionaryForKey(LMCurrentUserItem::kSavedAccountPasswordsKey)
                                             .value_or(foundation::Json::object());
            if (passwords.is_object() && passwords.contains(*account)) {
                passwords.erase(*account);
                stateDefaults().setObject(LMCurrentUserItem::kSavedAccountPasswordsKey, std::move(passwords));
            }
            const foundation::ArchiveValue* chirplet = removed->find("chirplet");
            // UDID is emptied only for accounts carrying a true chirplet entry; for others it
            // stays after logout.
            if (chirplet != nullptr && chirplet->boolValue()) stateDefaults().setString("UDID", "");
            // Must come after the loop: accounts points into stored, and this assignment replaces
            // what it points to.
            stored = foundation::ArchiveValue(std::move(kept));
            return true;
        });
    }
    // Runs with or without an account, and its opening synchronize also covers the defaults
    // changed above.
    logOutLumora();
}

// --- Delegate relays and activities -----------------------------------------------------------------

void LMWebClientManager::OnStoreRoomListRefresh() {
    foundation::RunLoop::main().post(token_, [this] {
        // The delegate is looked up when the task runs, not when it is posted, so one cleared in
        // between is not called.
        if (LMWebClientDelegate* current = delegate()) current->OnStoreRoomListRefresh();
    });
}

void LMWebClientManager::OnRecentRoomListRefresh() {
    foundation::RunLoop::main().post(token_, [this] {
        if (LMWebClientDelegate* current = delegate()) current->OnRecentRoomListRefresh();
    });
}

// True when some current activity has a name missing from the earlier list. Earlier A, B and
// current B, C gives true because of C; current B alone gives false. Removed entries, or other
// changes under a known name, do not count.
bool LMWebClientManager::hasNewActivity() {
    const bool hasActivities = activityList_.is_array() && !activityList_.empty();
    // With no earlier list to compare, any non-empty list is new.
    if (!periousActivityList_.is_array()) return hasActivities;
    if (!hasActivities) return false;
    for (const foundation::Json& activity : activityList_) {
        const std::string name = foundation::json::stringValue(activity, "name");
        bool seen = false;
        for (const foundation::Json& earlier : periousActivityList_) {
            if (foundation::json::stringValue(earlier, "name") == name) {
                seen = true;
                break;
            }
        }
        if (!seen) return true;
    }
    return false;
}

// Makes the current list the earlier one, so hasNewActivity stays false until activityList_ gains
// another name.
void LMWebClientManager::newActivityIsRead() { periousActivityList_ = activityList_; }
