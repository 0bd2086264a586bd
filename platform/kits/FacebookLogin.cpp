#include "platform/kits/FacebookLogin.h"

namespace kits {

namespace {

FacebookLogin::Error errorOf(const AuthorizationAnswer& answer) {
    FacebookLogin::Error error;
    error.description = answer.reason;
    if (answer.code != 0) {
        error.code = answer.code;
        return error;
    }
    switch (answer.outcome) {
        case AuthorizationAnswer::Outcome::Refused: error.code = FacebookLogin::kPermissionsRefused; break;
        case AuthorizationAnswer::Outcome::Cancelled: error.code = FacebookLogin::kCancelled; break;
        case AuthorizationAnswer::Outcome::Expired: error.code = FacebookLogin::kSessionExpired; break;
        default: error.code = FacebookLogin::kLoginFailed; break;
    }
    return error;
}

}  // namespace

void FacebookLogin::openActiveSession(const std::vector<std::string>& readPermissions, bool allowLoginUI,
                                      SessionCompletion completion) {
    std::string scope;
    for (const std::string& permission : readPermissions) scope += (scope.empty() ? "" : ",") + permission;
    service_.request(token_, "facebook/authorize", {{"scope", scope}, {"allowLoginUI", allowLoginUI ? "1" : "0"}},
                     [this, completion = std::move(completion)](const AuthorizationAnswer& answer) {
                         if (answer.outcome == AuthorizationAnswer::Outcome::Success) {
                             state_ = State::Open;
                             accessToken_ = answer.text("access_token");
                             completion(*this, state_, std::nullopt);
                             return;
                         }
                         state_ = State::ClosedLoginFailed;
                         accessToken_.clear();
                         completion(*this, state_, errorOf(answer));
                     });
}

void FacebookLogin::closeAndClearTokenInformation() {
    if (state_ == State::Open) state_ = State::Closed;
    accessToken_.clear();
}

void FacebookLogin::requestForMe(GraphCompletion completion) {
    service_.request(token_, "facebook/me", {{"access_token", accessToken_}},
                     [completion = std::move(completion)](const AuthorizationAnswer& answer) {
                         if (answer.outcome == AuthorizationAnswer::Outcome::Success) {
                             completion(answer.values, std::nullopt);
                         } else {
                             completion(foundation::Json(), errorOf(answer));
                         }
                     });
}

}  // namespace kits
