// The QQ login client: the user authorizes this application on QQ's page (the service's
// stand-in, OutsideAuthorization.h, page "qq/authorize"), which hands back an open id and
// an access token.
//
//   kits::QQLoginClient qq(appId, &delegate);
//   qq.authorize({"get_simple_userinfo"}, false);   // delegate: tencentDidLogin() or
//                                                     // tencentDidNotLogin(cancelled)
//   qq.openId(); qq.accessToken();                    // after tencentDidLogin
//
// The delegate is not owned and hears the outcome on the main thread; a failed, expired
// or refused authorization is a login that did not happen without being cancelled.
#pragma once

#include "platform/kits/OutsideAuthorization.h"

#include <atomic>
#include <string>
#include <vector>

namespace kits {

class QQLoginDelegate {
public:
    virtual ~QQLoginDelegate() = default;
    virtual void tencentDidLogin() {}
    virtual void tencentDidNotLogin(bool /*cancelled*/) {}
};

class QQLoginClient {
public:
    QQLoginClient(std::string appId, QQLoginDelegate* delegate);
    QQLoginClient(const QQLoginClient&) = delete;
    QQLoginClient& operator=(const QQLoginClient&) = delete;

    const std::string& appId() const { return appId_; }
    OutsideAuthorization& service() { return service_; }
    void setDelegate(QQLoginDelegate* delegate) { delegate_.store(delegate); }

    // `inSafari`: the page in the browser instead of the application (recorded by the
    // stand-in).
    void authorize(const std::vector<std::string>& permissions, bool inSafari);

    // Main thread; empty until an authorization succeeded.
    const std::string& openId() const { return openId_; }
    const std::string& accessToken() const { return accessToken_; }
    // Seconds the token is valid, as the page said (0 when it did not).
    long long expiresIn() const { return expiresIn_; }

private:
    std::string appId_;
    std::atomic<QQLoginDelegate*> delegate_;
    OutsideAuthorization service_;
    std::string openId_;
    std::string accessToken_;
    long long expiresIn_ = 0;
    foundation::OwnerToken token_;
};

}  // namespace kits
