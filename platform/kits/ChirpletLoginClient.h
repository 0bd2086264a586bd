// The microblog (Chirplet) login client: single sign-on on the microblog's page (the
// service's stand-in, OutsideAuthorization.h, page "chirplet/authorize"), which hands back
// the user id, an access token, its expiration date and a refresh token.
//
//   kits::ChirpletLoginClient client(appKey, appSecret, redirectURI, &delegate);
//   client.logIn();     // delegate: chirpletDidLogIn, chirpletLogInDidCancel,
//                       // chirpletLogInDidFailWithError, chirpletAccessTokenInvalidOrExpired
//   client.logOut();    // forgets the login; delegate: chirpletDidLogOut when there was one
//
// The delegate is not owned and hears everything on the main thread.
#pragma once

#include "platform/kits/OutsideAuthorization.h"

#include <atomic>
#include <chrono>
#include <optional>
#include <string>

namespace kits {

class ChirpletLoginDelegate {
public:
    virtual ~ChirpletLoginDelegate() = default;
    virtual void chirpletDidLogIn() {}
    virtual void chirpletDidLogOut() {}
    virtual void chirpletLogInDidCancel() {}
    virtual void chirpletLogInDidFailWithError(const std::string& /*reason*/) {}
    virtual void chirpletAccessTokenInvalidOrExpired() {}
};

class ChirpletLoginClient {
public:
    using Date = std::chrono::system_clock::time_point;

    ChirpletLoginClient(std::string appKey, std::string appSecret, std::string redirectURI,
                        ChirpletLoginDelegate* delegate);
    ChirpletLoginClient(const ChirpletLoginClient&) = delete;
    ChirpletLoginClient& operator=(const ChirpletLoginClient&) = delete;

    OutsideAuthorization& service() { return service_; }
    void setDelegate(ChirpletLoginDelegate* delegate) { delegate_.store(delegate); }

    void logIn();
    void logOut();

    // Main thread.
    bool isLoggedIn() const { return !accessToken_.empty(); }
    const std::string& userID() const { return userID_; }
    const std::string& accessToken() const { return accessToken_; }
    std::optional<Date> expirationDate() const { return expirationDate_; }
    const std::string& refreshToken() const { return refreshToken_; }

private:
    std::string appKey_;
    std::string appSecret_;
    std::string redirectURI_;
    std::atomic<ChirpletLoginDelegate*> delegate_;
    OutsideAuthorization service_;
    std::string userID_;
    std::string accessToken_;
    std::optional<Date> expirationDate_;
    std::string refreshToken_;
    foundation::OwnerToken token_;
};

}  // namespace kits
