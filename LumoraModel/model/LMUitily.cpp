// LMUitily: singleton, user-default switches, the settings list and the network state.
#include "LumoraModel/model/LMUitily.h"

#include "LumoraModel/model/LMBundleFiles.h"
#include "LumoraModel/model/LMServices.h"
#include "platform/foundation/Localization.h"
#include "platform/foundation/Reachability.h"
#include "platform/foundation/UserDefaults.h"

namespace {

foundation::UserDefaults& defaults() { return foundation::UserDefaults::standard(); }

// Stores the value and calls synchronize before returning, so a caller pays for the write on its
// own thread. A setter that must not wait, such as setUserSwitchViedoIndex, stores directly
// instead.
void setBoolAndSync(const char* key, bool value) {
    defaults().setBool(key, value);
    defaults().synchronize();
}

// Same contract as setBoolAndSync. The on/off switches stored this way pass 1 or 0 and are read
// back through boolForKey.
void setIntegerAndSync(const char* key, int64_t value) {
    defaults().setInteger(key, value);
    defaults().synchronize();
}

std::optional<std::string> stringDefault(const char* key) { return defaults().stringForKey(key); }

// The user default `key` when present, else the settings list's value, then kept under
// the same key.
std::optional<std::string> channelId(const char* key) {
    // A value already kept under the key wins, so a later change in the settings list has no
    // effect while that default exists.
    const foundation::Json cached = defaults().objectForKey(key);
    if (!cached.is_null()) return foundation::json::stringValue(cached);
    // Held in a local because the pointers taken from it below point into this object.
    const foundation::Json settings = LMBundleFiles::lumoraSetting();
    const foundation::Json* setting = foundation::json::member(settings, "setting");
    const foundation::Json* value = setting ? foundation::json::member(*setting, key) : nullptr;
    // Only a non-null value is kept. When the list has none, nothing is stored and the next call
    // looks in the list again.
    if (value != nullptr && !value->is_null()) defaults().setObject(key, *value);
    defaults().synchronize();
    if (value == nullptr || value->is_null()) return std::nullopt;
    return foundation::json::stringValue(*value);
}

// Reads a top-level key of the list, whereas channelId looks inside its "setting" object. Nothing
// is copied to the user defaults, so each call asks for the list anew.
std::string settingText(const char* key) {
    return foundation::json::stringValue(LMBundleFiles::lumoraSetting(), key);
}

}  // namespace

LMUitily& LMUitily::defaultUitily() {
    // Lives for the whole process, past the statics it uses (never destroyed).
    static LMUitily* const utility = new LMUitily;
    return *utility;
}

LMUitily::LMUitily() {
    // Passwords belong in the owner-only secrets file whatever the key names say.
    defaults().addSecretKey("Password");
    defaults().addSecretKey("chirpletPassword");
}

// The observer's callback captures this, so it has to be dropped before the object goes.
LMUitily::~LMUitily() { stopNotifier(); }

// --- Network state ---------------------------------------------------------------------

int LMUitily::examineNetWorkStatus() {
    // Yields only 0 or 1, whatever the kind of connection. The value 2, which marks WWAN, comes in
    // through the change notification instead.
    const int status = foundation::Reachability::shared().isReachable() ? 1 : 0;
    if (networkType() != status) setNetworkType(status);  // every request asks: no store when it holds
    return status;
}

bool LMUitily::detectionReachabilityChanged() { return startNotifier(); }

// Can be called repeatedly: once started, further calls return true without registering a second
// observer. The mutex keeps the flag and the observation in step when start and stop are called
// from different threads.
bool LMUitily::startNotifier() {
    std::lock_guard<std::mutex> lock(notifierMutex_);
    if (notifierStarted_) return true;
    foundation::Reachability& reachability = foundation::Reachability::shared();
    // Registered before the notifier starts, so a change reported right at the start already finds
    // its observer.
    reachabilityObservation_ = foundation::NotificationCenter::defaultCenter().observe(
        foundation::kReachabilityChangedNotification, &reachability,
        [this](const foundation::Notification& notification) { onReachabilityChanged(notification); });
    notifierStarted_ = reachability.startNotifier();
    // After a failed start the observation is dropped and the flag stays false, so a later call
    // can try again from a clean state.
    if (!notifierStarted_) reachabilityObservation_.reset();
    return notifierStarted_;
}

void LMUitily::stopNotifier() {
    std::lock_guard<std::mutex> lock(notifierMutex_);
    if (!notifierStarted_) return;
    // Released before the notifier stops, the reverse of the order in startNotifier.
    reachabilityObservation_.reset();
    foundation::Reachability::shared().stopNotifier();
    notifierStarted_ = false;
}

void LMUitily::onReachabilityChanged(const foundation::Notification& notification) {
    const auto* status = notification.info<foundation::NetworkStatus>();
    // A notification without a NetworkStatus payload is ignored.
    if (status == nullptr) return;
    const int type = static_cast<int>(*status);
    // The state changes are left to the main loop. The closure carries the number itself, because
    // the status pointer belongs to the notification and may be gone by the time the closure runs.
    foundation::RunLoop::main().post(token_, [this, type] { postReachabilityChangedNotification(type); });
}

void LMUitily::postReachabilityChangedNotification(int type) {
    // Posted before the WWAN flag and the network type are updated; an observer should take the
    // new type from the payload, not from networkType().
    foundation::NotificationCenter::defaultCenter().post(kMYReachabilityChangedNotification, this, type);
    auto services = LMServices::current();
    if (type == 2) {
        // Ends any running WWAN period before a new one begins, so two reports of 2 in a row give
        // end, start, end, start. The end call is also made when no period was started here.
        services->isWWANEnd();
        setIsWWANStatu(true);
        services->isWWANStart();
        if (getSoundTipWhenWWAN()) services->playVibration();
    } else {
        services->isWWANEnd();
        setIsWWANStatu(false);
    }
    // The web delegate hears only of real changes: with 1 stored, a report of 2 stores 2 and then
    // calls it, while a second 2 skips it. Storing first lets the delegate read the new type.
    if (type != networkType()) {
        setNetworkType(type);
        services->webDelegateOnNetWorkStatus(type);
    }
    setNetworkType(type);
}

// --- Switches ----------------------------------------------------------------------------

bool LMUitily::getAppIsFirstLanuch() { return defaults().boolForKey("isFirstLAUNCH"); }
// Only ever stores true, so the getter's true means that this mark has been made, not that it is
// still to come.
void LMUitily::setAppIsFirstLanuch() { setBoolAndSync("isFirstLAUNCH", true); }

bool LMUitily::getUserSwitchViedoIndex() { return defaults().boolForKey("switchVedio"); }
void LMUitily::setUserSwitchViedoIndex(bool on) {
    // Set at every room entry, on the room kernel's thread: kept in memory and written with
    // the next synchronize (or at exit), never waited for there.
    defaults().setInteger("switchVedio", on ? 1 : 0);
}

bool LMUitily::getUserSwitchAudioIndex() { return defaults().boolForKey("switchAudio"); }
// The number is stored as given, but the getter returns just a bool, so it cannot tell which
// number was set.
void LMUitily::setUserSwitchAudioIndex(int value) { setIntegerAndSync("switchAudio", value); }

bool LMUitily::getUserTipUnReadSetting() { return defaults().boolForKey("tipUnread"); }
void LMUitily::setUserTipUnReadSetting(bool on) { setBoolAndSync("tipUnread", on); }

bool LMUitily::getSaveUserLogin() { return defaults().boolForKey("saveUserInfo"); }

// Switching off also removes the stored login entries, and the one synchronize below covers the
// flag and the removals together.
void LMUitily::setSaveUserLogin(bool on) {
    defaults().setBool("saveUserInfo", on);
    if (!on) {
        defaults().removeObjectForKey("UDID");
        defaults().removeObjectForKey("Password");
    }
    defaults().synchronize();
    // Called after the flag has been stored, so the services find it already on if they consult
    // it.
    if (on) LMServices::current()->saveCurrentUserLogIn();
}

bool LMUitily::getSoundTipWhenWWAN() { return defaults().boolForKey("soundTipWhenWWAN"); }
void LMUitily::setSoundTipWhenWWAN(bool on) { setIntegerAndSync("soundTipWhenWWAN", on ? 1 : 0); }

bool LMUitily::getMessageTipWhenWWAN() { return defaults().boolForKey("messageTipWhenWWAN"); }
void LMUitily::setMessageTipWhenWWAN(bool on) { setIntegerAndSync("messageTipWhenWWAN", on ? 1 : 0); }

bool LMUitily::getStopReceiveVideoWhenWWAN() { return defaults().boolForKey("stopReceiveVideoWhenWWAN"); }
void LMUitily::setStopReceiveVideoWhenWWAN(bool on) { setIntegerAndSync("stopReceiveVideoWhenWWAN", on ? 1 : 0); }

bool LMUitily::getLimitGiftShow() { return defaults().boolForKey("limitGiftShow"); }
void LMUitily::setLimitGiftShow(bool on) { setIntegerAndSync("limitGiftShow", on ? 1 : 0); }

void LMUitily::loadLocalizedString() {
    // The list of languages must not be empty, as front() has no fallback. The script converters
    // compare this default with "zh-Hans" and "zh-Hant" exactly; "en", for instance, leaves texts
    // unchanged.
    defaults().setString("localizedString", foundation::Localization::preferredLanguages().front());
    defaults().synchronize();
}

std::optional<std::string> LMUitily::getSaveChirpletUserName() { return stringDefault("chirpletUserName"); }
std::optional<std::string> LMUitily::getSaveChirpletUserPassword() { return stringDefault("chirpletPassword"); }

// --- Settings list -------------------------------------------------------------------------

std::optional<std::string> LMUitily::getLumoraFatherChannelID() { return channelId("fatherChannelID"); }
std::optional<std::string> LMUitily::getLumoraSonChannelID() { return channelId("sonChannelID"); }

bool LMUitily::getLumoraIsCrack() {
    // When this default is on, the second default alone decides and the settings list is not read.
    // Otherwise the list decides, and a list without "setting" gives false.
    if (defaults().boolForKey("iS_KUAIYONG")) return defaults().boolForKey("KUAIYONG_IS_PAY");
    const foundation::Json settings = LMBundleFiles::lumoraSetting();
    const foundation::Json* setting = foundation::json::member(settings, "setting");
    return setting != nullptr && foundation::json::boolValue(*setting, "isCrack");
}

RoomKernelSettings LMUitily::roomKernelSettings() {
    // Starts from the struct's own defaults, which remain when the list has no usable prefix.
    RoomKernelSettings settings;
    const foundation::Json list = LMBundleFiles::lumoraSetting();
    // A text only: a number read as text would take broadcasts holding its digits.
    if (const foundation::Json* prefix = foundation::json::member(list, "verifyLinkPrefix"); prefix && prefix->is_string())
        settings.verifyLinkPrefix = prefix->get<std::string>();
    return settings;
}

std::string LMUitily::trackingAppKey() { return settingText("trackingAppKey"); }
std::string LMUitily::shareAppKey() { return settingText("shareAppKey"); }

// With a storeIdentifier of 42 the path ends in "/cn/app/id42?mt=8".
std::string LMUitily::appLicationURL() {
    return "https://" + settingText("storeHost") + "/cn/app/id" + settingText("storeIdentifier") + "?mt=8";
}

bool LMUitily::upgradeApplication() {
    // The itms-apps scheme makes the platform open the App Store application rather than a web
    // page.
    return openApplicationURL("itms-apps://" + settingText("storeHost") + "/cn/app//id" +
                              settingText("storeIdentifier") + "?mt=8");
}

bool LMUitily::openAppStoreScoreURL() {
    return openApplicationURL("itms-apps://ax." + settingText("storeHost") +
                              "/WebObjects/MZStore.woa/wa/viewContentsUserReviews?type=Purple+Software&id=" +
                              settingText("storeIdentifier"));
}

bool LMUitily::openApplicationURL(const std::string& url) { return LMServices::current()->openURL(url); }
