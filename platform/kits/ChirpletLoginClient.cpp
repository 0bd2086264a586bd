#include "platform/kits/ChirpletLoginClient.h"

namespace kits {

ChirpletLoginClient::ChirpletLoginClient(std::string appKey, std::string appSecret, std::string redirectURI,
                                         ChirpletLoginDelegate* delegate)
    : appKey_(std::move(appKey)),
      appSecret_(std::move(appSecret)),
      redirectURI_(std::move(redirectURI)),
      delegate_(delegate) {}

void ChirpletLoginClient::logIn() {
    service_.request(token_, "chirplet/authorize",
                     {{"client_id", appKey_}, {"client_secret", appSecret_}, {"redirect_uri", redirectURI_}},
                     [this](const AuthorizationAnswer& answer) {
                         ChirpletLoginDelegate* delegate = delegate_.load();
                         switch (answer.outcome) {
                             case AuthorizationAnswer::Outcome::Success: {
                                 userID_ = answer.text("uid");
                                 accessToken_ = answer.text("access_token");
                                 refreshToken_ = answer.text("refresh_token");
                                 const long long seconds = foundation::json::longLongValue(answer.values, "expires_in");
                                 expirationDate_ = std::chrono::system_clock::now() + std::chrono::seconds(seconds);
                                 if (delegate != nullptr) delegate->chirpletDidLogIn();
                                 return;
                             }
                             case AuthorizationAnswer::Outcome::Cancelled:
                                 if (delegate != nullptr) delegate->chirpletLogInDidCancel();
                                 return;
                             case AuthorizationAnswer::Outcome::Expired:
                                 if (delegate != nullptr) delegate->chirpletAccessTokenInvalidOrExpired();
                                 return;
                             case AuthorizationAnswer::Outcome::Refused:
                             case AuthorizationAnswer::Outcome::Failed:
                                 if (delegate != nullptr) delegate->chirpletLogInDidFailWithError(answer.reason);
                                 return;
                         }
                     });
}

void ChirpletLoginClient::logOut() {
    const bool wasLoggedIn = isLoggedIn();
    userID_.clear();
    accessToken_.clear();
    refreshToken_.clear();
    expirationDate_.reset();
    if (!wasLoggedIn) return;
    foundation::RunLoop::main().post(token_, [this] {
        if (ChirpletLoginDelegate* delegate = delegate_.load()) delegate->chirpletDidLogOut();
    });
}

}  // namespace kits
