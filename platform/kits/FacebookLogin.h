// The Facebook login: opening the active login with read permissions on Facebook's page
// (the service's stand-in, OutsideAuthorization.h, page "facebook/authorize"), closing it,
// and the graph request "me" (page "facebook/me") for the user's id.
//
//   kits::FacebookLogin facebook;
//   facebook.openActiveSession({"status_update", "email"}, true,
//       [](kits::FacebookLogin& login, kits::FacebookLogin::State state,
//          const std::optional<kits::FacebookLogin::Error>& error) { ... });
//   facebook.requestForMe([](const foundation::Json& result, const std::optional<Error>& error) {
//       result["id"] ...
//   });
//
// Completions run on the main thread. Error codes: the page's "code" when it gives one,
// else kLoginFailed, kPermissionsRefused (the user refused the permissions), kCancelled,
// kSessionExpired.
#pragma once

#include "platform/kits/OutsideAuthorization.h"

#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace kits {

class FacebookLogin {
public:
    enum class State { Created, Open, ClosedLoginFailed, Closed };
    struct Error {
        int code = 0;
        std::string description;
    };
    using SessionCompletion = std::function<void(FacebookLogin&, State, const std::optional<Error>&)>;
    using GraphCompletion = std::function<void(const foundation::Json& result, const std::optional<Error>&)>;

    static constexpr int kLoginFailed = 1;
    static constexpr int kPermissionsRefused = 2;
    static constexpr int kCancelled = 3;
    static constexpr int kSessionExpired = 4;

    FacebookLogin() = default;
    FacebookLogin(const FacebookLogin&) = delete;
    FacebookLogin& operator=(const FacebookLogin&) = delete;

    OutsideAuthorization& service() { return service_; }

    // `allowLoginUI`: the page may be shown (recorded by the stand-in).
    void openActiveSession(const std::vector<std::string>& readPermissions, bool allowLoginUI,
                           SessionCompletion completion);
    // Closes the login and forgets its token.
    void closeAndClearTokenInformation();
    // The graph path "me" with the login's token.
    void requestForMe(GraphCompletion completion);

    // Main thread.
    State state() const { return state_; }
    bool isOpen() const { return state_ == State::Open; }
    const std::string& accessToken() const { return accessToken_; }

private:
    OutsideAuthorization service_;
    State state_ = State::Created;
    std::string accessToken_;
    foundation::OwnerToken token_;
};

}  // namespace kits
