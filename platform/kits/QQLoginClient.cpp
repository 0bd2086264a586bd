/*
 * Asks the authorization page for a login and keeps the identity it returns. The answer's fields
 * are stored before the delegate is told, so tencentDidLogin can read them from the client.
 */
#include "platform/kits/QQLoginClient.h"

namespace kits {

QQLoginClient::QQLoginClient(std::string appId, QQLoginDelegate* delegate)
    : appId_(std::move(appId)), delegate_(delegate) {}

void QQLoginClient::authorize(const std::vector<std::string>& permissions, bool inSafari) {
    std::string scope;
    // The comma goes before each permission but the first: "a" and "b" give "a,b", and an empty
    // list gives an empty scope.
    for (const std::string& permission : permissions) scope += (scope.empty() ? "" : ",") + permission;
    service_.request(token_, "qq/authorize", {{"appid", appId_}, {"scope", scope}, {"inSafari", inSafari ? "1" : "0"}},
                     [this](const AuthorizationAnswer& answer) {
                         QQLoginDelegate* delegate = delegate_.load();
                         if (answer.outcome == AuthorizationAnswer::Outcome::Success) {
                             openId_ = answer.text("openid");
                             accessToken_ = answer.text("access_token");
                             expiresIn_ = foundation::json::longLongValue(answer.values, "expires_in");
                             if (delegate != nullptr) delegate->tencentDidLogin();
                             return;
                         }
                         // The stored id and token stay untouched here, so an earlier login's
                         // values survive a later cancelled or failed attempt.
                         if (delegate != nullptr)
                             delegate->tencentDidNotLogin(answer.outcome == AuthorizationAnswer::Outcome::Cancelled);
                     });
}

}  // namespace kits
