/*
 * Signs a user in on the microblog's page and holds the resulting login until it is dropped.
 * logIn() sends the application's credentials through service_; the answer arrives later, fills
 * the login fields and then tells the delegate. logOut() empties the same fields at once and posts
 * its notice to the main run loop. isLoggedIn() goes by the access token alone, so that field
 * decides whether a login exists.
 */
#include "platform/kits/ChirpletLoginClient.h"

#include <algorithm>

namespace kits {

namespace {

// The end of a token's lifetime: one the clock cannot hold ends at its last second, a
// negative one now.
ChirpletLoginClient::Date expirationAfter(long long seconds) {
    // The clock is read once so that the limit and the result share one instant. The cast to
    // seconds rounds down, so now plus longest cannot pass Date::max(). For example, 3600 gives an
    // hour from now and -5 gives now.
    const ChirpletLoginClient::Date now = std::chrono::system_clock::now();
    const long long longest = std::chrono::duration_cast<std::chrono::seconds>(ChirpletLoginClient::Date::max() - now).count();
    return now + std::chrono::seconds(std::clamp(seconds, 0LL, longest));
}

}  // namespace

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
                         // Loaded when the answer arrives, so a delegate set while the page was
                         // open gets the call; the one loaded pointer is both tested and used.
                         ChirpletLoginDelegate* delegate = delegate_.load();
                         switch (answer.outcome) {
                             case AuthorizationAnswer::Outcome::Success: {
                                 // The fields are stored before the delegate is called, so
                                 // chirpletDidLogIn() can already read them.
                                 userID_ = answer.text("uid");
                                 accessToken_ = answer.text("access_token");
                                 refreshToken_ = answer.text("refresh_token");
                                 expirationDate_ =
                                     expirationAfter(foundation::json::longLongValue(answer.values, "expires_in"));
                                 if (delegate != nullptr) delegate->chirpletDidLogIn();
                                 return;
                             }
                             // The outcomes from here on leave the login fields untouched.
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
    // Must be read before the clearing below, which empties the token that isLoggedIn() tests.
    const bool wasLoggedIn = isLoggedIn();
    userID_.clear();
    accessToken_.clear();
    refreshToken_.clear();
    expirationDate_.reset();
    if (!wasLoggedIn) return;
    // The notice runs from the run loop after logOut() has returned, and looks up the delegate
    // only then. A second logOut() in a row posts nothing.
    foundation::RunLoop::main().post(token_, [this] {
        if (ChirpletLoginDelegate* delegate = delegate_.load()) delegate->chirpletDidLogOut();
    });
}

}  // namespace kits

namespace kits {

bool ChirpletLoginClient::handleOpenURL(const std::string& url) {
    if (url.rfind("chirplet" + appKey_ + "://", 0) != 0) return false;
    openedURLs_.push_back(url);
    return true;
}

}  // namespace kits
