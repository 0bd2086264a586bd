// LMOMGWebClientManager: the kernel bridge, login and logout.
#include "LumoraModel/services/LMOMGWebClientManager.h"

#include "LumoraModel/model/LMCurrentRoomItem.h"
#include "LumoraModel/model/LMCurrentUserItem.h"
#include "LumoraModel/model/LMServices.h"
#include "LumoraModel/model/LMUitily.h"
#include "LumoraModel/model/illegal/LMCheckIllegalManager.h"
#include "LumoraModel/services/LMAccountLinks.h"
#include "LumoraModel/services/LMInAppPurchaseManager.h"
#include "LumoraModel/services/LMManagerReset.h"
#include "LumoraModel/services/LMPromotionManager.h"
#include "LumoraModel/model/LMServiceConfig.h"
#include "LumoraModel/services/OPOMGProcess.h"
#include "omgSDK/OMGInterface.h"
#include "platform/foundation/Localization.h"
#include "platform/foundation/Log.h"
#include "platform/foundation/NotificationCenter.h"
#include "platform/foundation/Text.h"
#include "platform/foundation/UserDefaults.h"

namespace {

// Process-wide: the account kernel's interfaces once asked for (main thread).
IOMGKernel* accountKernel = nullptr;
// Fetched from accountKernel by createOMGObject and cleared by resetForTesting. It stays null
// while no kernel could be made, so each use checks it first.
IOBaseKernel* accountBaseKernel = nullptr;

// The gateway the kernel was last configured with.
struct AppliedGateway {
    // Compared as a whole array, so the same hosts in a different order count as a changed
    // gateway.
    std::array<std::string, 3> hosts;
    int port = 0;
};
// Empty before the first configuration and after resetForTesting; in both cases the next
// createOMGObject configures the kernel, whatever the settings are.
std::optional<AppliedGateway> appliedGateway;

foundation::UserDefaults& accountDefaults() { return foundation::UserDefaults::standard(); }

// Points the process-wide kernel at the configured gateway when that changed.
void configureAccountKernel() {
    // createOMGObject calls this at the start of every login that gets past the network check, so
    // changed settings take effect with the next login, without a restart.
    const AppliedGateway wanted{LMServiceConfig::gatewayHosts(), LMServiceConfig::gatewayPort()};
    if (appliedGateway && appliedGateway->hosts == wanted.hosts && appliedGateway->port == wanted.port) return;
    OMGKernelConfig config;
    for (size_t i = 0; i < wanted.hosts.size(); ++i) config.gatewayHosts[i] = wanted.hosts[i];
    // The kernel takes a 16-bit port, so the configured value must lie within 0 to 65535; 70000
    // would arrive as 4464.
    config.gatewayPort = static_cast<uint16_t>(wanted.port);
    ConfigureOMGKernel(config);
    appliedGateway = wanted;
}

// May return null while no user item exists; callers check before using it.
std::shared_ptr<LMCurrentUserItem> accountCurrentUser() {
    return LMWebClientManager::defaultWebClient().currentUserItem();
}

}  // namespace

LMOMGWebClientManager& LMOMGWebClientManager::defaultWebClient() {
    // Lives until the process ends: the process object and posted work reach it until then.
    static LMOMGWebClientManager* const manager = [] {
        auto* made = new LMOMGWebClientManager;
        // Registered inside the static's initializer, so the hook is added once per process. It
        // captures the object itself because manager has no value yet at this point.
        LMManagerReset::add([made] { made->resetForTesting(); });
        return made;
    }();
    return *manager;
}

LMOMGWebClientManager::LMOMGWebClientManager() {
    // Both keys are marked as secret before makeClients hands this object to the Twitter client as
    // its token store.
    accountDefaults().addSecretKey(kChirpletAuthDataKey);
    accountDefaults().addSecretKey(kTwitterTokenKey);
    makeClients();
    initState();
}

LMOMGWebClientManager::~LMOMGWebClientManager() = default;

void LMOMGWebClientManager::makeClients() {
    // The delegate bases are private, so the conversion from this has to happen inside a member;
    // make_unique could not do it from the outside.
    kits::QQLoginDelegate* qqDelegate = this;
    kits::ChirpletLoginDelegate* chirpletDelegate = this;
    kits::TwitterTokenStore* tokenStore = this;
    tencentOAuth_ = std::make_unique<kits::QQLoginClient>(LMServiceConfig::qqAppId(), qqDelegate);
    nimbrachirplet_ = std::make_unique<kits::ChirpletLoginClient>(
        LMServiceConfig::chirpletAppKey(), LMServiceConfig::chirpletAppSecret(), LMServiceConfig::chirpletRedirect(),
        chirpletDelegate);
    facebook_ = std::make_unique<kits::FacebookLogin>();
    twitter_ = std::make_unique<kits::TwitterLoginClient>(LMServiceConfig::twitterConsumerKey(),
                                                          LMServiceConfig::twitterConsumerSecret(), tokenStore);
    // Comes last because the clients must exist before they can be pointed anywhere. After a reset
    // this also covers the new ones.
    pointClientsAtService();
}

// Puts the account state back to the values of a new object. It leaves the outside clients and the
// kernel alone; resetForTesting deals with those itself.
void LMOMGWebClientManager::initState() {
    delegate_ = nullptr;
    currentUserName_.reset();
    currentPassword_.reset();
    currentChirpletUserName_.reset();
    currentChirpletPassword_.reset();
    userLoginType_.store(0);
    isGuest_ = false;
    isLogin_ = false;
    isOutTime_ = false;
    isSwitchAccount_ = false;
    // Forgets the timer id without cancelling the timer, so a caller with a running time-out must
    // cancel timerToken_ first, as resetForTesting does.
    timer_.reset();
    dataIsLoad_ = false;
    currentNickName_.reset();
    currentMood_.reset();
    sexValue_.reset();
    birthdayValue_.reset();
    areCityValue_.reset();
    areProvinceValue_.reset();
    currentPhotoNum_ = 0;
    changeUserInfoType_ = -1;
    changeUserInfoValue_.reset();
    QRLoginUrl_.reset();
}

void LMOMGWebClientManager::resetForTesting() {
    foundation::RunLoop::main().cancelAll(token_);
    foundation::RunLoop::main().cancelAll(timerToken_);
    if (accountKernel != nullptr) {
        // No answer of this test reaches the next one.
        if (accountBaseKernel != nullptr) accountBaseKernel->Logout();
        // The process object is detached before RunTasks drains the queue, so answers still
        // waiting there find no receiver in this manager.
        accountKernel->SetProcess(nullptr);
        accountKernel->RunTasks();
    }
    accountKernel = nullptr;
    accountBaseKernel = nullptr;
    appliedGateway.reset();
    makeClients();
    initState();
}

IOMGKernel* LMOMGWebClientManager::omgKernel() { return accountKernel; }
IOBaseKernel* LMOMGWebClientManager::omgBaseKernel() { return accountBaseKernel; }

// --- Kernel bridge -------------------------------------------------------------------------------

void LMOMGWebClientManager::createOMGObject() {
    configureAccountKernel();
    IOMGKernel* kernel = nullptr;
    CreateOMGKernel(&kernel);
    accountKernel = kernel;
    if (kernel == nullptr) return;
    // Set before login() calls Login, so that the answer has somewhere to go: the process object
    // passes it on to OnLoginRetWithResult.
    kernel->SetProcess(&accountProcessObject().root);
    // Starts as null so that, if the query leaves it untouched, login() sees no base kernel and
    // leaves the report to the time-out.
    void* base = nullptr;
    kernel->QueryInterface(IOMGKernel::kBaseKernelId, &base);
    accountBaseKernel = static_cast<IOBaseKernel*>(base);
}

void LMOMGWebClientManager::switchTheard() {
    // Queued answers run inside this call, so login state, user item and delegate may all have
    // changed when it returns.
    if (accountKernel != nullptr) accountKernel->RunTasks();
}

void LMOMGWebClientManager::changeUserState(uint8_t status, uint8_t newState) {
    // Silently does nothing unless logged in. Whoever wants to report a status on the way out must
    // therefore call this before isLogin_ is cleared.
    if (isLogin_ && accountBaseKernel != nullptr) accountBaseKernel->ChangeStatus(status, newState);
}

void LMOMGWebClientManager::changeUserStateSuc() {
    // The counterpart of the changeUserState(1, 0) that logOutPart3 sends when a session ends.
    if (isLogin_ && accountBaseKernel != nullptr) accountBaseKernel->ChangeStatus(0, 1);
}

// --- Login ---------------------------------------------------------------------------------------

int LMOMGWebClientManager::loginWithUserName(const std::string& name, const std::string& password) {
    return loginWithUserName(name, password, 0);
}

int LMOMGWebClientManager::loginWithUserName(const std::string& name, const std::string& password, int userLogInType) {
    // Checked before anything is stored, so a refused call leaves the previous credentials in
    // place. An empty password gives 102 for type 1 and 100 for type 0.
    if (name.empty() || password.empty()) return userLogInType == 1 ? 102 : 100;
    setUserLoginType(userLogInType);
    isGuest_ = false;
    currentPassword_ = password;
    currentUserName_ = name;
    return login();
}

// Starts a login with the stored credentials and returns 101 without waiting. The outcome comes
// later, either as the kernel's answer in OnLoginRetWithResult or, after 20 seconds, through
// OnLoginOutTime. With no network it returns 1001 and leaves the session as it was.
int LMOMGWebClientManager::login() {
    LMUitily& utility = LMUitily::defaultUitily();
    if (utility.examineNetWorkStatus() == 0) return 1001;
    foundation::RunLoop::main().cancel(token_, "loginWithGuest");
    // Must be false before the answer comes, since OnLoginRetWithResult ignores non-guest answers
    // while it is set. It also keeps logOutPart3 below from sending a status change.
    isLogin_ = false;
    logOutPart3();
    createOMGObject();
    if (accountBaseKernel != nullptr) {
        const std::string name = utility.exchangeC(currentUserName_.value_or(""));
        const std::string password = utility.exchangeC(currentPassword_.value_or(""));
        const std::string device = utility.exchangeC(LMServices::current()->uniqueGlobalDeviceIdentifier());
        const std::string channel = utility.exchangeC(LMWebClientManager::defaultWebClient().getChannelId());
        if (accountBaseKernel->Login(name.c_str(), password.c_str(), kClientVersion, device.c_str(), channel.c_str(),
                                     kProductId) == 0)
            LUMORA_LOG("the account kernel refused the login; the time-out will report it");
    }
    isOutTime_ = false;
    cancelTimer();
    // Runs under timerToken_ because logOutPart3 above has just queued a sweep of token_; under
    // that token the time-out would be cancelled long before its 20 seconds.
    timer_ = foundation::RunLoop::main().schedule(timerToken_, "OnLoginOutTime", kLoginTimeout, [this] {
        // The timer has fired, so its id is dropped before logOut() reaches cancelTimer.
        timer_.reset();
        OnLoginOutTime();
    });
    return 101;
}

void LMOMGWebClientManager::scheduleGuestRetry() {
    // Removes a waiting retry first, so repeated failures keep one retry pending, 60 seconds after
    // the latest of them.
    foundation::RunLoop::main().cancel(token_, "loginWithGuest");
    foundation::RunLoop::main().schedule(token_, "loginWithGuest", kGuestRetryDelay, [this] { loginWithGuest(); });
}

int LMOMGWebClientManager::loginWithGuest() {
    if (LMUitily::defaultUitily().examineNetWorkStatus() == 0) {
        scheduleGuestRetry();
        return 1001;
    }
    setUserLoginType(0);
    isGuest_ = true;
    currentPassword_ = "";
    // The number the gateway gave this guest earlier, stored by OnLoginRetWithResult, so the guest
    // returns under the same identity. Without a stored one the name is empty.
    currentUserName_ = accountDefaults().stringForKey("guestUserName").value_or("");
    currentChirpletUserName_.reset();
    currentChirpletPassword_.reset();
    return login();
}

int LMOMGWebClientManager::loginWithGuestPart() {
    if (LMUitily::defaultUitily().examineNetWorkStatus() == 0) return 1001;
    setUserLoginType(0);
    isGuest_ = true;
    currentPassword_ = "";
    currentUserName_ = "";
    currentChirpletUserName_.reset();
    currentChirpletPassword_.reset();
    // Reports a local success without the gateway. User id 0 and isOMG false steer past the
    // gateway's guest branch into the general one, which picks a guest number. The delegate is
    // called before this function returns 101.
    OnLoginRetWithResult(1, 0, std::string("游客手动"), true, false);
    return 101;
}

int LMOMGWebClientManager::loginWithSaveUser() {
    const std::string savedName = accountDefaults().stringForKey("UDID").value_or("");
    const std::string savedPassword = accountDefaults().stringForKey("Password").value_or("");
    // An explicit logout outweighs saved credentials; the flag is cleared again by the next
    // successful login.
    if (accountDefaults().boolForKey("isLogOut")) return 102;
    if (savedName.empty()) {
        // Order matters: login() clears isLogin_ and starts the time-out, then the local step sets
        // isLogin_ and cancels the time-out. The user is a guest at once, while the gateway's
        // answer later fills in the real number.
        loginWithGuest();
        return loginWithGuestPart();
    }
    if (!savedPassword.empty()) {
        isGuest_ = false;
        currentPassword_ = savedPassword;
        currentUserName_ = savedName;
        return login();
    }
    return 102;
}

int LMOMGWebClientManager::switchAccountWithUserName(const std::string& name, const std::string& password) {
    isSwitchAccount_ = true;
    isGuest_ = false;
    LMPromotionManager::defaultManager().sendPromotion(false);
    // Done here while isLogin_ may still be true, so the old account's status change goes out;
    // login() clears the flag before its own logOutPart3. The old session ends before the new
    // credentials are checked, so after a 100 or 1001 isLogin() is false.
    logOutPart3();
    return loginWithUserName(name, password);
}

void LMOMGWebClientManager::OnLoginOutTime() {
    logOut();
    isOutTime_ = true;
    timer_.reset();
    // Called directly, not posted: logOut() has queued a sweep of token_ that would remove a
    // posted report before it ran.
    tellLoginResultNow(1000, 0, LUMORA_LOCALIZED("ERROR_NETWORK_OVER_TIME", "连接服务器超时，请您稍后重新尝试！"));
}

void LMOMGWebClientManager::tellLoginResultNow(int code, int64_t userId, const std::optional<std::string>& reason) {
    // Without a delegate the result is dropped, not kept for a later screen.
    if (LMOMGWebClientDelegate* current = delegate_) current->OnLoginWithType(code, userId, reason);
}

void LMOMGWebClientManager::tellLoginResult(int code, int64_t userId, std::optional<std::string> reason) {
    // The delegate is read when the task runs, so a screen set in the meantime gets the answer.
    // Being owned by token_, the report is lost if cancelAllPerformRequest comes first.
    foundation::RunLoop::main().post(
        token_, [this, code, userId, reason = std::move(reason)] { tellLoginResultNow(code, userId, reason); });
}

// Turns a login answer into account state. A gateway answer for a guest updates the user item
// quietly; another success builds a new item and starts the follow-up work; a failure leaves a
// connected room. The last two report to the delegate.
void LMOMGWebClientManager::OnLoginRetWithResult(int result, int64_t userId,
                                                 const std::optional<std::string>& failReason, bool isNew, bool isOMG) {
    // An answer of either kind ends the wait, so the time-out must not log the user out
    // afterwards.
    cancelTimer();
    LMCheckIllegalManager::checkIllegalManager();
    LUMORA_LOG("%d-%lld-%s---%d", result, static_cast<long long>(userId), failReason.value_or("(null)").c_str(),
               isOMG ? 1 : 0);
    LMWebClientManager& web = LMWebClientManager::defaultWebClient();
    const std::shared_ptr<LMAccountLinks> links = LMAccountLinks::current();

    // Stands before the isLogin_ check because loginWithGuestPart may already have set that flag;
    // the gateway's number must still be taken over. The delegate is not called in this branch: a
    // failure just leads to another try in 60 seconds.
    if (isGuest_ && isOMG) {
        if (result != 1) {
            scheduleGuestRetry();
            return;
        }
        isLogin_ = true;
        accountDefaults().setBool("isLogOut", false);
        accountDefaults().setString("guestUserName", std::to_string(userId));
        accountDefaults().synchronize();
        std::shared_ptr<LMCurrentUserItem> item = web.currentUserItem();
        if (!item) {
            // A guest confirmed without the local guest step (it was offline then): the
            // guest still gets its user item.
            item = std::make_shared<LMCurrentUserItem>();
            web.setCurrentUserItem(item);
        }
        // An existing item is changed in place, so holders of the shared item see the confirmed
        // number too.
        item->setID(userId);
        item->setName(std::string("游客"));
        item->setUserName(std::to_string(userId));
        item->setPassword(currentPassword_);
        item->setChirpletUserName(currentChirpletUserName_);
        item->setChirpletPassword(currentChirpletPassword_);
        item->setIsGuest(true);
        item->setIsNew(isNew);
        foundation::RunLoop::main().post([links] { links->createRoomObject(); });
        return;
    }

    if (isLogin_) return;  // a later answer (the gateway's own re-login) changes nothing

    if (result == 1) {
        isLogin_ = true;
        accountDefaults().setBool("isLogOut", false);
        accountDefaults().synchronize();

        auto item = std::make_shared<LMCurrentUserItem>();
        if (userId != 0) {
            item->setID(userId);
            item->setName(std::nullopt);
        } else {
            const std::optional<std::string> guestName = accountDefaults().stringForKey("guestUserName");
            // For the local guest, who comes with user id 0: a stored "10086" gives ID 10086, and
            // with nothing stored a guest number is generated.
            item->setID(guestName ? foundation::longLongValue(*guestName) : LMCurrentUserItem::getOneGuestUserID());
            item->setName(LUMORA_LOCALIZED("USER_IS_GEUST", "游客"));
        }
        item->setUserName(currentUserName_);
        item->setPassword(currentPassword_);
        item->setChirpletUserName(currentChirpletUserName_);
        item->setChirpletPassword(currentChirpletPassword_);
        item->setIsGuest(isGuest_);
        item->setIsNew(isNew);

        if (const std::shared_ptr<LMCurrentUserItem> previous = web.currentUserItem()) {
            // The new item starts empty, so room, room lists and display settings move over from
            // the previous user; the room then drops what belonged to that user.
            item->setHostIP(previous->hostIP());
            item->setThemeDic(previous->themeDic());
            item->setHideRoomList(previous->hideRoomList());
            item->setCurrentRoomItem(previous->currentRoomItem());
            if (const std::shared_ptr<LMCurrentRoomItem> room = item->currentRoomItem())
                room->clearUserDataForSwitchUser();
            item->setRoomListLoaded(previous->roomListLoaded());
            item->setIsHasHidden(previous->isHasHidden());
            item->setRecentEnterRoomList(previous->recentEnterRoomList());
            item->setRecommentRoomList(previous->recommentRoomList());
            item->setShouldRefreshAnyamicInfo(previous->shouldRefreshAnyamicInfo());
        }
        web.setCurrentUserItem(item);

        // Posted without token_, so the sweep that login() may still have queued cannot remove it.
        // It is queued ahead of the reconnect below, which needs the room object.
        foundation::RunLoop::main().post([links] { links->createRoomObject(); });
        if (links->isSuc()) foundation::RunLoop::main().post([links] { links->reConnectionRoom1(1.0); });

        if (!isGuest_) {
            foundation::RunLoop::main().post([links] { links->ConnectMps(); });
            item->saveCurrentUserLogIn();
            if (userLoginType() == 1) item->saveCurrentUserChirpletLogIn();
            // Owned by token_, like the requests below, so a logout before they run cancels them
            // and nothing is asked for a user who has left.
            foundation::RunLoop::main().post(token_, [this] { changeUserStateSuc(); });
            submitPushDeviceToken();
            foundation::RunLoop& loop = foundation::RunLoop::main();
            loop.schedule(token_, "GetRoomList", kAfterLoginDelay, [this] { GetRoomList(); });
            loop.schedule(token_, "GetAnchors", kAfterLoginDelay, [this] { GetAnchors(); });
            loop.schedule(token_, "GetUserValue", kAfterLoginDelay, [this] { GetUserValue(); });
            loop.schedule(token_, "GetCurrentUserInfo", kAfterLoginDelay, [this] { GetCurrentUserInfo(); });
            LMInAppPurchaseManager::defaultManager().restoreTransactionObserver();
        }
    } else if (links->isSuc()) {
        foundation::RunLoop::main().post([links] { links->LogOutRoom(); });
    }

    const std::shared_ptr<LMCurrentUserItem> current = web.currentUserItem();
    // Reports the item's ID, not the userId argument: a local guest arrives as 0 but is reported
    // with the chosen number. After a failure it is the ID of the item already in place, or 0
    // without one.
    tellLoginResultNow(result, current ? current->ID() : 0, failReason);
}

void LMOMGWebClientManager::OnStatusChg(int64_t userId, int type) {
    const std::shared_ptr<LMCurrentUserItem> current = accountCurrentUser();
    // Acts on type 0 for the current user alone; other types and other users' changes are ignored.
    if (type != 0 || !current || current->ID() != userId) return;
    // The screen hears of it before logOut() changes the state; observers of the notification are
    // told after the logout.
    if (LMOMGWebClientDelegate* screen = delegate_) screen->OnUserSequeezeLogOut(userId);
    logOut();
    foundation::NotificationCenter::defaultCenter().post("OnUserSequeezeLogOut", nullptr);
}

// --- Logout ------------------------------------------------------------------------------------

void LMOMGWebClientManager::logOut() {
    nimbrachirpletLogOut();
    LMAccountLinks::current()->LogOutRoom();
    // The push connection would log in again as this user whenever it dropped.
    LMAccountLinks::current()->closeConnectMPS();
    logOutPart2();
}

void LMOMGWebClientManager::logOutPart2() {
    // Needed here as well because logOutPart3 runs only when there is a base kernel; pending work
    // is dropped either way.
    cancelAllPerformRequest();
    if (accountBaseKernel != nullptr) {
        // Must precede Logout: it sends the final status change, which needs a session that is
        // still open.
        logOutPart3();
        accountBaseKernel->Logout();
    }
}

void LMOMGWebClientManager::logOutPart3() {
    cancelAllPerformRequest();
    cancelTimer();
    if (accountBaseKernel != nullptr) {
        LMPromotionManager::defaultManager().sendPromotion(false);
        // Has to come before isLogin_ is cleared below, since changeUserState sends nothing once
        // the flag is false.
        changeUserState(1, 0);
    }
    isLogin_ = false;
}

// Leaves the room and ends the local session but, unlike logOut(), sends the kernel no Logout and
// keeps the push connection.
void LMOMGWebClientManager::logOutOfSwitchAccount() {
    LMPromotionManager::defaultManager().sendPromotion(false);
    LMAccountLinks::current()->roomLogOut();
    logOutPart3();
}

void LMOMGWebClientManager::cancelLogin() {
    cancelTimer();
    logOutPart3();
}

void LMOMGWebClientManager::cancelTimer() {
    // timer_ holds a value just while a time-out is pending, so calling this twice, as cancelLogin
    // does through logOutPart3, is harmless.
    if (timer_) foundation::RunLoop::main().cancel(*timer_);
    timer_.reset();
}

void LMOMGWebClientManager::cancelAllPerformRequest() {
    // Sweeps twice: now, and again when the posted task runs. Work added under token_ in between
    // is dropped too, so anything that must survive a logout or a new login needs another owner or
    // none.
    foundation::RunLoop::main().cancelAll(token_);
    foundation::RunLoop::main().post(token_, [this] { cancelAllPerformRequestPart(); });
}

void LMOMGWebClientManager::cancelAllPerformRequestPart() { foundation::RunLoop::main().cancelAll(token_); }
