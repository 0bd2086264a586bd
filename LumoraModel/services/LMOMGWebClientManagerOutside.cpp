// LMOMGWebClientManager: logins through QQ, the microblog (Chirplet), Facebook and Twitter.
// The outside client hands over an identifier and a token; the service's login bridge
// answers the own account's id and password, with which the account kernel logs in as an
// outside account (login type 1).
#include "LumoraModel/model/LMParseChirpletAmountItem.h"
#include "LumoraModel/model/LMStringCategory.h"
#include "LumoraModel/model/LMUitily.h"
#include "LumoraModel/services/LMOMGWebClientManager.h"
#include "LumoraModel/services/LMQueryBuilder.h"
#include "LumoraModel/model/LMServiceConfig.h"
#include "platform/foundation/Log.h"
#include "platform/foundation/UserDefaults.h"
#include "platform/kits/ApplicationPresenter.h"

#include <chrono>

namespace {

// Turns a login at QQ, the microblog, Facebook or Twitter into a login of the own account. A login
// step signs the identifier and token with an MD5 and sends them to that service's bridge; the
// answer comes back later to one of the result methods, which hands the account id and password to
// loginWithUserName. Code 101 means that a step is still under way, while any other code ends the
// attempt and is reported through tellLoginResultNow. The clients need their service root and
// timeout before they start, so the login methods set these first. Microblog and Twitter
// credentials are kept in the user defaults under separate keys.
foundation::UserDefaults& outsideDefaults() { return foundation::UserDefaults::standard(); }

// Network status 0 counts as no connection; the bridge steps then return 1001 before they sign or
// send anything.
bool outsideOffline() { return LMUitily::defaultUitily().examineNetWorkStatus() == 0; }

// A bridge answer as a JSON object; nullopt for anything else.
std::optional<foundation::Json> bridgeObject(const std::optional<std::string>& text) {
    if (!text) return std::nullopt;
    foundation::Outcome<foundation::Json> parsed = foundation::json::parse(*text);
    if (!parsed || !parsed->is_object()) return std::nullopt;
    return std::move(parsed.value());
}

// An absent member and a JSON null both give nullopt, so a report carries a reason only if the
// service really named one.
std::optional<std::string> bridgeReason(const foundation::Json& answer) {
    const foundation::Json* reason = foundation::json::member(answer, "reason");
    if (reason == nullptr || reason->is_null()) return std::nullopt;
    return foundation::json::stringValue(*reason);
}

}  // namespace

// --- Starting an outside login -----------------------------------------------------------------------

void LMOMGWebClientManager::pointClientsAtService() {
    // Root and timeout are read on each call, so a changed configuration reaches the clients at
    // the next login. All four clients are dereferenced whichever login is starting, so all of
    // them must exist by then.
    const std::string root = LMServiceConfig::outsideLoginRoot();
    const double timeout = LMServiceConfig::httpTimeout();
    for (kits::OutsideAuthorization* service :
         {&tencentOAuth_->service(), &nimbrachirplet_->service(), &facebook_->service(), &twitter_->service()}) {
        service->setServiceRoot(root);
        service->setTimeout(timeout);
    }
}

void LMOMGWebClientManager::qqLogin() {
    pointClientsAtService();
    // This only starts the authorization. The outcome comes back through tencentDidLogin, which
    // sends the bridge request, or through tencentDidNotLogin, which reports a code.
    tencentOAuth_->authorize({"get_simple_userinfo"}, false);
}

void LMOMGWebClientManager::nimbrachirpletLogin() {
    // The earlier session is ended first. As the log-out also clears the Facebook token
    // information and the stored Twitter token, starting a microblog login forgets those two as
    // well.
    nimbrachirpletLogOut();
    pointClientsAtService();
    nimbrachirplet_->logIn();
}

// Ends the sessions of three services at once, not just the microblog's. The record under
// kChirpletAuthDataKey is not touched here; chirpletDidLogOut removes it.
void LMOMGWebClientManager::nimbrachirpletLogOut() {
    if (nimbrachirplet_) nimbrachirplet_->logOut();
    facebook_->closeAndClearTokenInformation();
    outsideDefaults().removeObjectForKey(kTwitterTokenKey);
    outsideDefaults().synchronize();
}

// Works in two asynchronous steps: the session is opened, then the user's own record is requested,
// because the bridge needs the id from that record next to the access token. Both handlers capture
// this, so the manager must still exist when they run.
void LMOMGWebClientManager::fbLogin() {
    pointClientsAtService();
    facebook_->openActiveSession(
        {"status_update", "email"}, true,
        [this](kits::FacebookLogin& login, kits::FacebookLogin::State state,
               const std::optional<kits::FacebookLogin::Error>& error) {
            if (error) {
                LUMORA_LOG("=====%d %s", error->code, error->description.c_str());
                // A refusal of the permissions is reported as -96 and also shown in an alert,
                // which asks the user to check in the settings whether the authorization is
                // allowed.
                if (error->code == kits::FacebookLogin::kPermissionsRefused) {
                    tellLoginResultNow(-96, 0, std::nullopt);
                    kits::ApplicationPresenter::current()->showAlert(
                        {.title = LUMORA_LOCALIZED("ALERT_BUTTON_TITLE", "提示"),
                         .message =
                             LUMORA_LOCALIZED("ALERT_MESSAGE_BAND_ERROR", "授权应用失败，请确定设置中是否允许授权应用"),
                         .buttonTitles = {LUMORA_LOCALIZED("ALERT_BUTTON_OK", "确定")},
                         .tag = 0,
                         .onButton = [](int) {}});
                }
                return;
            }
            // Both the reported state and the client itself must say that the session is open
            // before the user's record is requested with it.
            if (state != kits::FacebookLogin::State::Open || !login.isOpen()) return;
            login.requestForMe(
                [this](const foundation::Json& result, const std::optional<kits::FacebookLogin::Error>& graphError) {
                    if (graphError) {
                        LUMORA_LOG("=====%d %s", graphError->code, graphError->description.c_str());
                        return;
                    }
                    const int code =
                        logInWithFaceBookOpenID(foundation::json::stringValue(result, "id"), facebook_->accessToken());
                    // Reported like the other bridges (an offline bridge step would leave the screen waiting).
                    if (code != 101) tellLoginResultNow(code, 0, std::nullopt);
                });
        });
}

// --- Bridge requests ---------------------------------------------------------------------------

int LMOMGWebClientManager::sendBridgeRequest(const std::string& base, const LMHttpRequest::Fields& pairs) {
    // The login type is set before the request leaves, so it is in place when the bridge's answer
    // starts the kernel login. The pairs go into the address in the order given, which the reply
    // routing relies on for QQ. The returned 101 tells the caller to report nothing yet.
    setUserLoginType(1);
    LMQueryBuilder url(base);
    for (const auto& [key, value] : pairs) url.add(key, value);
    sendAccountRequest({.url = url.url()});
    return 101;
}

int LMOMGWebClientManager::logInWithQQOpenID(const std::string& openId, const std::string& accessToken) {
    if (outsideOffline()) return 1001;
    // The sign covers id, token and salt run together without a separator: id "7" and token "ab"
    // hash "7ab" followed by the salt. QQ has a salt of its own; the microblog token, Facebook and
    // Twitter bridges share another one.
    const std::string sign = LMStringCategory::MD5(openId + accessToken + LMServiceConfig::qqBridgeSalt());
    // openid has to stay the first pair, because receiveData and receiveErro recognise this
    // request by "qqApp/mInterface.php?openid=" in its name.
    return sendBridgeRequest(
        LMServiceConfig::qqBridgeRoot() + "qqApp/mInterface.php",
        {{"openid", openId}, {"access_token", accessToken}, {"sign", sign}, {"keyid", tencentOAuth_->appId()}});
}

// Sends a microblog token, not a typed password; the answer is routed to getChirpletSSOInfoResult.
// A request that fails on the way ends there too, without text, and is reported as 105.
int LMOMGWebClientManager::submitNimbrachirpletLogin(const std::string& userId, const std::string& acessToken) {
    if (outsideOffline()) return 1001;
    const std::string chk = LMStringCategory::MD5(userId + acessToken + LMServiceConfig::outsideLoginSalt());
    return sendBridgeRequest(LMServiceConfig::passportRoot() + "chirplet/IosApi.php",
                             {{"nimbra_uid", userId}, {"nimbra_token", acessToken}, {"chk", chk}});
}

int LMOMGWebClientManager::logInWithFaceBookOpenID(const std::string& userId, const std::string& accessToken) {
    if (outsideOffline()) return 1001;
    const std::string chk = LMStringCategory::MD5(userId + accessToken + LMServiceConfig::outsideLoginSalt());
    return sendBridgeRequest(LMServiceConfig::passportRoot() + "facebook/faceb_reg.php",
                             {{"fb_uid", userId}, {"fb_token", accessToken}, {"chk", chk}});
}

int LMOMGWebClientManager::logInWithTwitterAccessToken(const std::string& accessToken, const std::string& tokenSecret,
                                                       const std::optional<std::string>& verifier) {
    if (outsideOffline()) return 1001;
    const size_t dash = accessToken.find('-');
    // Exactly one dash is accepted. The part before it takes the place that the user id has in the
    // other check values: "123-abc" hashes "123123-abc" followed by the salt, while "abc" and
    // "1-2-3" both return 105 and send nothing.
    if (dash == std::string::npos || accessToken.find('-', dash + 1) != std::string::npos) return 105;
    const std::string chk =
        LMStringCategory::MD5(accessToken.substr(0, dash) + accessToken + LMServiceConfig::outsideLoginSalt());
    // A missing verifier is passed on as an empty text, so the list keeps its four pairs.
    return sendBridgeRequest(
        LMServiceConfig::passportRoot() + "twitter/twitter_reg.php",
        {{"token", accessToken}, {"secret", tokenSecret}, {"chk", chk}, {"verifier", verifier.value_or("")}});
}

int LMOMGWebClientManager::logInWithChirpletUserName(const std::string& name, const std::string& password) {
    if (outsideOffline()) return 1001;
    // Name and password are kept only after the offline test, so an attempt without a connection
    // leaves the earlier pair in place.
    currentChirpletUserName_ = name;
    currentChirpletPassword_ = password;
    const std::string chk = LMStringCategory::MD5(name + password + LMServiceConfig::chirpletPasswordSalt());
    return sendBridgeRequest(LMServiceConfig::passportRoot() + "chirplet/clientsso.php",
                             {{"username", name}, {"password", password}, {"chk", chk}});
}

// --- Bridge answers ---------------------------------------------------------------------------------

void LMOMGWebClientManager::getQQLoginInfoResult(const std::optional<std::string>& text) {
    // 107 stands unless the answer is a JSON object. A result of "fail" takes code and reason from
    // the service; any other object is used for a login with its user_id and user_pwd.
    int code = 107;
    std::optional<std::string> reason;
    // An answer that is no JSON object is a failed bridge step, not a login without password.
    if (const std::optional<foundation::Json> answer = bridgeObject(text)) {
        if (foundation::json::stringValue(*answer, "result") == "fail") {
            code = foundation::json::intValue(*answer, "code");
            reason = bridgeReason(*answer);
        } else {
            code = loginWithUserName(foundation::json::stringValue(*answer, "user_id"),
                                     foundation::json::stringValue(*answer, "user_pwd"), 1);
        }
    }
    if (code != 101) tellLoginResultNow(code, 0, reason);
}

// Common reader for the microblog token, Facebook and Twitter bridges. No text at all, as after a
// failed request, gives 105. Unlike the QQ reader it asks for an explicit "succ"; a text that is
// no JSON object is read as an empty one and so takes the failure branch.
void LMOMGWebClientManager::tokenBridgeResult(const std::optional<std::string>& text) {
    int code = 105;
    int64_t userId = 0;
    std::optional<std::string> reason;
    if (text) {
        const foundation::Json answer = bridgeObject(text).value_or(foundation::Json::object());
        if (foundation::json::stringValue(answer, "result") == "succ") {
            // The id is read as a number for the report and as text for the login. It reaches the
            // screen only if the login could not be started; a refusal by the bridge is reported
            // with id 0.
            userId = foundation::json::longLongValue(answer, "user_id");
            code = loginWithUserName(foundation::json::stringValue(answer, "user_id"),
                                     foundation::json::stringValue(answer, "user_pwd"), 1);
        } else {
            code = foundation::json::intValue(answer, "code");
            reason = bridgeReason(answer);
        }
    }
    if (code != 101) tellLoginResultNow(code, userId, reason);
}

void LMOMGWebClientManager::getChirpletSSOInfoResult(const std::optional<std::string>& text) {
    tokenBridgeResult(text);
}
void LMOMGWebClientManager::getFBSSOInfoResult(const std::optional<std::string>& text) { tokenBridgeResult(text); }
void LMOMGWebClientManager::getTTLoginInfoResult(const std::optional<std::string>& text) { tokenBridgeResult(text); }

// Takes the raw response data, not the decoded text, because the parser item does the reading
// itself. A missing name or password is handed to the login as an empty text.
void LMOMGWebClientManager::getChirpletInfoResult(const std::optional<std::string>& data) {
    LMParseChirpletAmountItem parsed(data);
    parsed.parse();
    const int code = loginWithUserName(parsed.userName.value_or(""), parsed.password.value_or(""), 1);
    if (code != 101) tellLoginResultNow(code, 0, std::nullopt);
}

// --- Outside clients' callbacks -------------------------------------------------------------------

void LMOMGWebClientManager::tencentDidLogin() {
    // On 101 the screen goes on waiting for getQQLoginInfoResult; a step that sent nothing, such
    // as 1001 when offline, has to be reported here.
    const int code = logInWithQQOpenID(tencentOAuth_->openId(), tencentOAuth_->accessToken());
    if (code != 101) tellLoginResultNow(code, 0, std::nullopt);
}

// 106 is a login the user cancelled and 107 any other failure, the code an unreadable QQ bridge
// answer gets as well.
void LMOMGWebClientManager::tencentDidNotLogin(bool cancelled) {
    tellLoginResultNow(cancelled ? 106 : 107, 0, std::nullopt);
}

void LMOMGWebClientManager::chirpletDidLogIn() {
    const int code = submitNimbrachirpletLogin(nimbrachirplet_->userID(), nimbrachirplet_->accessToken());
    if (code != 101) tellLoginResultNow(code, 0, std::nullopt);
    // The microblog credentials are stored whatever code the bridge step returned, even when it
    // was offline.
    foundation::Json authData = foundation::Json::object();
    authData["AccessTokenKey"] = nimbrachirplet_->accessToken();
    // Without an expiry date the key is left out. With one, whole seconds since the clock's epoch
    // are stored and the fraction is cut off: 1000.9 becomes 1000.
    if (const auto expiration = nimbrachirplet_->expirationDate())
        authData["ExpirationDateKey"] =
            std::chrono::duration_cast<std::chrono::seconds>(expiration->time_since_epoch()).count();
    authData["UserIDKey"] = nimbrachirplet_->userID();
    authData["refresh_token"] = nimbrachirplet_->refreshToken();
    outsideDefaults().setObject(kChirpletAuthDataKey, std::move(authData));
    outsideDefaults().synchronize();
}

void LMOMGWebClientManager::chirpletDidLogOut() {
    outsideDefaults().removeObjectForKey(kChirpletAuthDataKey);
    outsideDefaults().synchronize();
}

void LMOMGWebClientManager::chirpletLogInDidCancel() { tellLoginResultNow(104, 0, std::nullopt); }

// The reason goes to the log only; the screen gets 105 without a text, where a cancelled login
// gives 104.
void LMOMGWebClientManager::chirpletLogInDidFailWithError(const std::string& reason) {
    LUMORA_LOG("microblog login failed: %s", reason.c_str());
    tellLoginResultNow(105, 0, std::nullopt);
}

void LMOMGWebClientManager::chirpletAccessTokenInvalidOrExpired() {
    // The record is dropped before the screen is told, so a new attempt begun from that report
    // finds no outdated token in the defaults.
    outsideDefaults().removeObjectForKey(kChirpletAuthDataKey);
    outsideDefaults().synchronize();
    tellLoginResultNow(105, 0, std::nullopt);
}

// --- Twitter token store ----------------------------------------------------------------------------

void LMOMGWebClientManager::storeAccessToken(const std::string& body) {
    // The text is stored as it is handed over. loadAccessToken gives it back unparsed, until
    // nimbrachirpletLogOut removes the key.
    outsideDefaults().setString(kTwitterTokenKey, body);
    outsideDefaults().synchronize();
}

std::optional<std::string> LMOMGWebClientManager::loadAccessToken() {
    return outsideDefaults().stringForKey(kTwitterTokenKey);
}
