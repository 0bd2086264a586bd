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
    // The numbers are the kit's state values (513: open).
    enum class State : int { Created = 0, Open = 513, ClosedLoginFailed = 257, Closed = 258 };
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

    // Sharing. The native share dialog and the system's integrated sheet can each be
    // available or not (the device decides; tests script it); a shown one posts to the
    // service's stand-in ("facebook/dialog/share", "facebook/sheet/share") and reports
    // there. Graph requests go to "facebook/graph/<path>" with the login's token.
    struct ShareParams {
        std::string link, name, caption, description, picture, clientState;
    };
    struct PendingCall {
        std::string callId;
    };
    using DialogHandler =
        std::function<void(const PendingCall&, const foundation::Json& results, const std::optional<Error>&)>;
    // The sheet's results: 0 posted, 1 cancelled.
    static constexpr int kSheetDone = 0;
    static constexpr int kSheetCancelled = 1;
    using SheetHandler = std::function<void(int result, const std::optional<Error>&)>;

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

    void setShareDialogAvailable(bool available) { dialogAvailable_ = available; }
    void setShareSheetAvailable(bool available) { sheetAvailable_ = available; }
    // The pending call when the dialog is shown (its handler follows on the main thread),
    // none when it cannot be shown (the handler is never called).
    std::optional<PendingCall> presentShareDialog(const ShareParams& params, DialogHandler handler);
    // True when the sheet is shown (its handler follows on the main thread). The image is
    // the picture's bytes ("" none).
    bool presentShareSheet(const std::string& initialText, const std::string& image, const std::string& url,
                           SheetHandler handler);
    // A Graph API request; parameters are sent as form fields, byte values as they are.
    void startGraphRequest(const std::string& path, const foundation::HttpRequest::Fields& parameters,
                           const std::string& httpMethod, GraphCompletion completion);

    // An URL opened by Facebook for this application ("fb<app id>://..."): true when it is
    // one; it is kept in openedURLs(). When no login is being opened the URL is an
    // application call, handed to `fallback` (when given).
    bool handleOpenURL(const std::string& url, const std::string& sourceApplication,
                       const std::function<void(const std::string& url)>& fallback = {});
    const std::vector<std::string>& openedURLs() const { return openedURLs_; }
    // The application became active (counted), and closing the active login without
    // forgetting its token.
    void handleDidBecomeActive() { ++activations_; }
    int activations() const { return activations_; }
    void close();

    // Main thread.
    State state() const { return state_; }
    bool isOpen() const { return state_ == State::Open; }
    const std::string& accessToken() const { return accessToken_; }

private:
    OutsideAuthorization service_;
    State state_ = State::Created;
    std::string accessToken_;
    std::vector<std::string> openedURLs_;
    int activations_ = 0;
    bool opening_ = false;
    bool dialogAvailable_ = false;
    bool sheetAvailable_ = false;
    int calls_ = 0;
    foundation::OwnerToken token_;
};

}  // namespace kits
