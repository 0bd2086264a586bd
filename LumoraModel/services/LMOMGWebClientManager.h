// The account manager: the application's side of the account gateway (login as an own
// account, a guest or through an outside account; logout; user information, values,
// saved rooms and profile changes) and the account services that are web requests
// (registration, photo upload, feedback, purchase records, QR login, push token).
//
//   auto& account = LMOMGWebClientManager::defaultWebClient();
//   account.setDelegate(screen);                       // not owned; main thread
//   int code = account.loginWithUserName("10086", "secret");   // 101: the answer follows
//   // screen->OnLoginWithType(1, 10086, "") once the gateway said yes
//
// Threads: everything runs on the main thread. The account kernel's answers arrive
// there through the process object (OPOMGProcess.h), which asks for switchTheard.
// Result codes: 101 request started, 1 done or sent, 1001 no network, 1002 an illegal
// word, 100 empty name or password, 102 empty outside-account credentials or no saved
// account; the delegate's code 1000 is the 20-second login time-out.
//
// Calls into managers built elsewhere go through LMAccountLinks. Whoever makes the web
// manager's logout duties calls logOut() here.
#pragma once

#include "LumoraModel/services/LMWebClientManager.h"
#include "platform/foundation/Json.h"
#include "platform/foundation/RunLoop.h"
#include "platform/kits/ChirpletLoginClient.h"
#include "platform/kits/FacebookLogin.h"
#include "platform/kits/QQLoginClient.h"
#include "platform/kits/TwitterLoginClient.h"

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

class IOBaseKernel;
class IOMGKernel;

// The screen that appeared last (all optional, empty by default; main thread).
class LMOMGWebClientDelegate {
public:
    // The callbacks whose absence changes what the manager does.
    enum class Selector { OnOMGUserValueOfUserLevel, OnRegisterResult };

    virtual ~LMOMGWebClientDelegate() = default;
    virtual bool implements(Selector) const { return false; }

    virtual void OnLoginWithType(int /*code*/, int64_t /*userId*/, const std::optional<std::string>& /*failReason*/) {}
    virtual void OnUserSequeezeLogOut(int64_t /*userId*/) {}
    virtual void OnUserInfo(int64_t /*userId*/) {}
    virtual void OnUserInfoFail(int64_t /*userId*/) {}
    virtual void OnOMGUserValueOfUserLevel(int64_t /*userId*/) {}
    virtual void OnOMGUserBalance() {}
    virtual void OnStoreRoom(int64_t /*roomId*/, int /*type*/, bool /*isSuc*/) {}
    virtual void OnChgUserInfo(bool /*success*/, const std::string& /*reason*/, int /*type*/) {}
    virtual void OnChgUserPhoto(int /*result*/) {}
    virtual void OnRegisterResult(int64_t /*code*/, const std::optional<std::string>& /*errorMessage*/) {}
    virtual void OnRegisterPhoneResult(int64_t /*code*/, const std::optional<std::string>& /*errorMessage*/) {}
    // The parsed answer; nullopt when there was none or it was no JSON.
    virtual void OnSubmitQRLoginResult(const std::optional<foundation::Json>& /*answer*/) {}
    virtual void OnChangePassword(int /*result*/) {}
    virtual void OnRecharge(int /*result*/) {}
    virtual void OnFeedBackResult(bool /*success*/) {}
    virtual void OnGetPurchaseList(bool /*lastPage*/) {}
};

class LMOMGWebClientManager : public LMWebClientHTTPDelegate,
                              private kits::QQLoginDelegate,
                              private kits::ChirpletLoginDelegate,
                              private kits::TwitterTokenStore {
public:
    // Client identity sent with every login.
    static constexpr const char* kClientVersion = "3.0.814.0";
    static constexpr int kProductId = 12;
    static constexpr double kLoginTimeout = 20;
    static constexpr double kGuestRetryDelay = 60;
    static constexpr double kUserInfoTimeout = 5;
    static constexpr double kAfterLoginDelay = 0.5;
    static constexpr int kPhotoSize = 80;
    static constexpr int kPurchasePageSize = 10;
    static constexpr const char* kPurchaseListFile = "account_rechargeList";
    static constexpr const char* kUserInfoFile = "account_prious_info";
    static constexpr const char* kChirpletAuthDataKey = "NimbraChirpletAuthData";
    static constexpr const char* kTwitterTokenKey = "SavedAccessHTTPBody";

    static LMOMGWebClientManager& defaultWebClient();

    LMOMGWebClientManager();
    ~LMOMGWebClientManager() override;
    LMOMGWebClientManager(const LMOMGWebClientManager&) = delete;
    LMOMGWebClientManager& operator=(const LMOMGWebClientManager&) = delete;

    LMOMGWebClientDelegate* delegate() const { return delegate_; }
    void setDelegate(LMOMGWebClientDelegate* delegate) { delegate_ = delegate; }

    // --- State (main thread) ---------------------------------------------------------------

    const std::optional<std::string>& currentUserName() const { return currentUserName_; }
    void setCurrentUserName(std::optional<std::string> value) { currentUserName_ = std::move(value); }
    const std::optional<std::string>& currentPassword() const { return currentPassword_; }
    void setCurrentPassword(std::optional<std::string> value) { currentPassword_ = std::move(value); }
    const std::optional<std::string>& currentChirpletUserName() const { return currentChirpletUserName_; }
    void setCurrentChirpletUserName(std::optional<std::string> value) { currentChirpletUserName_ = std::move(value); }
    const std::optional<std::string>& currentChirpletPassword() const { return currentChirpletPassword_; }
    void setCurrentChirpletPassword(std::optional<std::string> value) { currentChirpletPassword_ = std::move(value); }
    // 0 own account, 1 outside account. Read from any thread.
    int userLoginType() const { return userLoginType_.load(); }
    void setUserLoginType(int value) { userLoginType_.store(value); }
    bool isGuest() const { return isGuest_; }
    void setIsGuest(bool value) { isGuest_ = value; }
    bool isLogin() const { return isLogin_; }
    void setIsLogin(bool value) { isLogin_ = value; }
    bool isOutTime() const { return isOutTime_; }
    bool isSwitchAccount() const { return isSwitchAccount_; }
    // The login time-out is running.
    bool timer() const { return timer_.has_value(); }
    bool dataIsLoad() const { return dataIsLoad_; }
    void setDataIsLoad(bool value) { dataIsLoad_ = value; }
    // The last multi-field profile change.
    const std::optional<std::string>& currentNickName() const { return currentNickName_; }
    const std::optional<std::string>& currentMood() const { return currentMood_; }
    const std::optional<std::string>& sexValue() const { return sexValue_; }
    const std::optional<std::string>& birthdayValue() const { return birthdayValue_; }
    const std::optional<std::string>& areCityValue() const { return areCityValue_; }
    const std::optional<std::string>& areProvinceValue() const { return areProvinceValue_; }
    int currentPhotoNum() const { return currentPhotoNum_; }
    // The profile change in flight: -1 none, 0 the multi-field change.
    int changeUserInfoType() const { return changeUserInfoType_; }
    const std::optional<std::string>& changeUserInfoValue() const { return changeUserInfoValue_; }
    const std::optional<std::string>& QRLoginUrl() const { return QRLoginUrl_; }

    kits::QQLoginClient& tencentOAuth() { return *tencentOAuth_; }
    kits::ChirpletLoginClient& nimbrachirplet() { return *nimbrachirplet_; }
    kits::FacebookLogin& facebook() { return *facebook_; }
    kits::TwitterLoginClient& twitter() { return *twitter_; }
    // Points the outside-login kits at the configured authorization service.
    void pointClientsAtService();

    // The account kernel's interfaces; null until the first createOMGObject.
    static IOMGKernel* omgKernel();
    static IOBaseKernel* omgBaseKernel();

    // --- Login and logout -------------------------------------------------------------------

    int loginWithUserName(const std::string& name, const std::string& password);
    int loginWithUserName(const std::string& name, const std::string& password, int userLogInType);
    int login();
    int loginWithGuest();
    int loginWithGuestPart();
    int loginWithSaveUser();
    int switchAccountWithUserName(const std::string& name, const std::string& password);

    void logOut();
    void logOutPart2();
    void logOutPart3();
    void logOutOfSwitchAccount();
    void cancelLogin();
    void cancelTimer();
    void cancelAllPerformRequest();
    void cancelAllPerformRequestPart();

    // --- Kernel bridge ----------------------------------------------------------------------

    void createOMGObject();
    // Runs the account kernel's queued answers (main thread).
    void switchTheard();
    void changeUserState(uint8_t status, uint8_t newState);
    void changeUserStateSuc();

    // The kernel's answers (through the process object).
    void OnLoginRetWithResult(int result, int64_t userId, const std::optional<std::string>& failReason, bool isNew,
                              bool isOMG);
    void OnLoginOutTime();
    void OnStatusChg(int64_t userId, int type);

    // --- User data, saved rooms, profile ----------------------------------------------------

    void GetCurrentUserInfo();
    void GetUserInfo(int64_t userId);
    void getUserInfoPart(int64_t userId);
    void getUserInfoLogOutTime(int64_t userId);
    void cancelGetUserInfoLogOut(int64_t userId);
    void GetUserValue();
    void GetRoomList();
    void GetAnchors();
    // 1 sent, 2 list full, 4 not logged in (or a room id beyond 32 bits), 1001 offline.
    int switchSaveRoom(bool store, int64_t roomID, const std::string& roomName);
    // 1 sent (when not logged in the delegate hears OnChgUserInfo NO), 1001, 1002.
    int changeUserInfoWithType(int type, const std::string& value);
    int changeUserInfoWithNickName(const std::string& nickName, const std::string& moodContent, int photoNum,
                                   const std::string& sex, const std::string& areCity, const std::string& areProince,
                                   const std::string& birthday);

    void OnUserInfoWithUserID(int64_t userId, const std::string& name, int photoNumber, bool sex, int totalOnlineTime,
                              int birthdayYear, int birthdayMonth, int birthdayDay, int country,
                              const std::string& province, const std::string& city, const std::string& userBloodType,
                              const std::string& userEmotion, const std::string& userIntro);
    void OnUserValueWithUserid(int64_t userId, int valuesum);
    void OnUserValueWithUserid(int64_t userId, int serviceType, int userLevel, int growValue);
    void OnRoomID(int64_t roomId, const std::string& roomName);
    void OnStoreRoomList(int count);
    void OnStoreRoom(int64_t userId, int64_t roomID, uint8_t type, const std::string& roomName);
    void OnChgUserInfoWithResult(int result, int option);

    // --- Outside accounts ---------------------------------------------------------------------

    void qqLogin();
    void nimbrachirpletLogin();
    void nimbrachirpletLogOut();
    void fbLogin();
    int logInWithQQOpenID(const std::string& openId, const std::string& accessToken);
    int submitNimbrachirpletLogin(const std::string& userId, const std::string& acessToken);
    int logInWithFaceBookOpenID(const std::string& userId, const std::string& accessToken);
    int logInWithTwitterAccessToken(const std::string& accessToken, const std::string& tokenSecret,
                                    const std::optional<std::string>& verifier);
    int logInWithChirpletUserName(const std::string& name, const std::string& password);

    // The bridges' answers (nullopt: the request failed).
    void getQQLoginInfoResult(const std::optional<std::string>& text);
    void getChirpletSSOInfoResult(const std::optional<std::string>& text);
    void getFBSSOInfoResult(const std::optional<std::string>& text);
    void getTTLoginInfoResult(const std::optional<std::string>& text);
    void getChirpletInfoResult(const std::optional<std::string>& data);

    // The Twitter client's token store (the text lives in the secrets file).
    void storeAccessToken(const std::string& body) override;
    std::optional<std::string> loadAccessToken() override;

    // --- Web account services ------------------------------------------------------------------

    int userRegisterWithName(const std::string& name, const std::string& password, const std::string& nickName,
                             const std::string& vcode, const foundation::HttpCookie& httpCookie,
                             const std::string& phonenumber);
    int userRegisterWithName(const std::string& name, const std::string& password, const std::string& nickName,
                             const std::string& vcode, const std::string& phonenumber);
    void userRegisterPhone(const std::string& phonenumber);
    void uploadPhotoImageWithData(const std::string& imageData);
    int sendFeedBackContent(const std::string& text);
    int sendReportContent(const std::string& text);
    int getPurchaseRecordList(bool fromFirstPage);
    int submitQRLogin(const std::string& scannedText);
    int submitPushDeviceToken();
    void changePassword(const std::string& newPassword, const std::string& oldPassword);
    void rechargeCardNum(const std::string& cardNum, const std::string& cardPassword, const std::string& amount);

    // Answer handlers of the routing.
    void feedBackResult(const std::optional<std::string>& text, bool isSuc);
    void registerResult(const std::optional<std::string>& text);
    void OnGetPurchaseList(const std::optional<std::string>& text);
    void OnSubmitQRLoginResult(const std::optional<std::string>& text);
    void OnChangePassword(const std::optional<std::string>& text);
    void OnRecharge(const std::optional<std::string>& text);
    void uploadPhotoResult(const std::optional<std::string>& text);

    // The request core's reply routing.
    void receiveData(const foundation::Notification& reply) override;
    void receiveErro(const foundation::Notification& failure) override;

    // Tests: back to a new manager's state; the kernel is logged out and its queue drained.
    void resetForTesting();

private:
    // kits
    void tencentDidLogin() override;
    void tencentDidNotLogin(bool cancelled) override;
    void chirpletDidLogIn() override;
    void chirpletDidLogOut() override;
    void chirpletLogInDidCancel() override;
    void chirpletLogInDidFailWithError(const std::string& reason) override;
    void chirpletAccessTokenInvalidOrExpired() override;

    void initState();
    // The outside clients, pointed at the configured authorization service.
    void makeClients();
    // The delegate's OnLoginWithType, on the main thread after the current call.
    void tellLoginResult(int code, int64_t userId, std::optional<std::string> reason);
    void tellLoginResultNow(int code, int64_t userId, const std::optional<std::string>& reason);
    // A bridge answer of the microblog, Facebook or Twitter kind.
    void tokenBridgeResult(const std::optional<std::string>& text);
    void sendChangeList(const std::vector<std::pair<uint8_t, std::string>>& entries);
    void refuseChange(int type);
    void applyChange(int type, const std::optional<std::string>& value);
    void sendAccountRequest(LMWebRequest request);
    // A login bridge's GET with the pairs escaped; the login becomes an outside one. 101.
    int sendBridgeRequest(const std::string& base, const LMHttpRequest::Fields& pairs);
    void scheduleGuestRetry();

    LMOMGWebClientDelegate* delegate_ = nullptr;

    std::optional<std::string> currentUserName_;
    std::optional<std::string> currentPassword_;
    std::optional<std::string> currentChirpletUserName_;
    std::optional<std::string> currentChirpletPassword_;
    std::atomic<int> userLoginType_{0};
    bool isGuest_ = false;
    bool isLogin_ = false;
    bool isOutTime_ = false;
    bool isSwitchAccount_ = false;
    std::optional<foundation::RunLoop::TimerId> timer_;
    bool dataIsLoad_ = false;
    std::optional<std::string> currentNickName_;
    std::optional<std::string> currentMood_;
    std::optional<std::string> sexValue_;
    std::optional<std::string> birthdayValue_;
    std::optional<std::string> areCityValue_;
    std::optional<std::string> areProvinceValue_;
    int currentPhotoNum_ = 0;
    int changeUserInfoType_ = -1;
    std::optional<std::string> changeUserInfoValue_;
    std::optional<std::string> QRLoginUrl_;

    std::unique_ptr<kits::QQLoginClient> tencentOAuth_;
    std::unique_ptr<kits::ChirpletLoginClient> nimbrachirplet_;
    std::unique_ptr<kits::FacebookLogin> facebook_;
    std::unique_ptr<kits::TwitterLoginClient> twitter_;

    // The login time-out has its own owner: cancelling delayed performs leaves it alone.
    foundation::OwnerToken timerToken_;
    foundation::OwnerToken token_;  // last: posted work for this object dies with it
};
