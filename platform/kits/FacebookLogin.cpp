/*
 * Keeps one login's state and token, and sends the login, graph and sharing calls through
 * service_. Opening a login sets the token that later graph requests and the share dialog send
 * along; closing either keeps or clears it. The answers come back as an AuthorizationAnswer, which
 * the callbacks turn into either a result or an Error made by errorOf(). The flag opening_ links
 * the login to handleOpenURL(), which treats an incoming URL differently while a login is under
 * way.
 */
#include "platform/kits/FacebookLogin.h"

namespace kits {

namespace {

// The page's own code wins and 0 counts as none: a refusal with code 200 gives 200, while a
// cancellation with code 0 gives kCancelled, 3. Callers use it only for answers that are not a
// success. The description is copied in both cases.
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

// The completion is called without a test for an empty function, so it must be callable.
void FacebookLogin::openActiveSession(const std::vector<std::string>& readPermissions, bool allowLoginUI,
                                      SessionCompletion completion) {
    // Permissions are joined by commas with none in front: {"status_update", "email"} becomes
    // "status_update,email", and an empty list gives an empty scope.
    std::string scope;
    for (const std::string& permission : readPermissions) scope += (scope.empty() ? "" : ",") + permission;
    // Set before the request goes out, so a URL that arrives before the answer is taken as part of
    // the login and not handed to the fallback.
    opening_ = true;
    service_.request(token_, "facebook/authorize", {{"scope", scope}, {"allowLoginUI", allowLoginUI ? "1" : "0"}},
                     [this, completion = std::move(completion)](const AuthorizationAnswer& answer) {
                         // Flag, state and token are all updated before the completion runs,
                         // because it receives this object and may query it or start the next
                         // request.
                         opening_ = false;
                         if (answer.outcome == AuthorizationAnswer::Outcome::Success) {
                             state_ = State::Open;
                             accessToken_ = answer.text("access_token");
                             completion(*this, state_, std::nullopt);
                             return;
                         }
                         // A failed attempt also ends a login that was open before: its state and
                         // token are replaced here.
                         state_ = State::ClosedLoginFailed;
                         accessToken_.clear();
                         completion(*this, state_, errorOf(answer));
                     });
}

void FacebookLogin::closeAndClearTokenInformation() {
    // Only an open login becomes Closed; Created and ClosedLoginFailed stay, so a failed login can
    // still be told from a closed one. The token goes in every state.
    if (state_ == State::Open) state_ = State::Closed;
    accessToken_.clear();
}

// The token stays, so graph requests made after this still send it; use
// closeAndClearTokenInformation() to drop it.
void FacebookLogin::close() {
    if (state_ == State::Open) state_ = State::Closed;
}

bool FacebookLogin::handleOpenURL(const std::string& url, const std::string&,
                                  const std::function<void(const std::string&)>& fallback) {
    const size_t scheme = url.find("://");
    if (url.rfind("fb", 0) != 0 || scheme == std::string::npos || scheme <= 2) return false;
    openedURLs_.push_back(url);
    // The result is true even when the fallback is not called, since the URL has been recognised
    // and kept.
    if (!opening_ && fallback) fallback(url);
    return true;
}

// The token is read when the request is made, so closing the login afterwards does not change a
// request already sent.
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

std::optional<FacebookLogin::PendingCall> FacebookLogin::presentShareDialog(const ShareParams& params,
                                                                            DialogHandler handler) {
    // Returns before a call number is used up, so numbers count only dialogs shown.
    if (!dialogAvailable_) return std::nullopt;
    // Incremented first, so the first call is "call-1". The same id goes to the service, to the
    // handler and back to the caller, which lets the caller match the result with its call.
    PendingCall call{"call-" + std::to_string(++calls_)};
    service_.post(token_, "facebook/dialog/share",
                  {{"call_id", call.callId},
                   {"link", params.link},
                   {"name", params.name},
                   {"caption", params.caption},
                   {"description", params.description},
                   {"picture", params.picture},
                   {"client_state", params.clientState},
                   {"access_token", accessToken_}},
                  [call, handler = std::move(handler)](const AuthorizationAnswer& answer) {
                      if (answer.outcome == AuthorizationAnswer::Outcome::Success) {
                          handler(call, answer.values, std::nullopt);
                      } else {
                          // A cancelled dialog also comes here, with kCancelled unless the page
                          // gave a code; the sheet below reports cancelling without an error.
                          handler(call, foundation::Json(), errorOf(answer));
                      }
                  });
    return call;
}

bool FacebookLogin::presentShareSheet(const std::string& initialText, const std::string& image, const std::string& url,
                                      SheetHandler handler) {
    if (!sheetAvailable_) return false;
    service_.post(token_, "facebook/sheet/share", {{"text", initialText}, {"image", image}, {"url", url}},
                  [handler = std::move(handler)](const AuthorizationAnswer& answer) {
                      switch (answer.outcome) {
                          case AuthorizationAnswer::Outcome::Success: handler(kSheetDone, std::nullopt); break;
                          case AuthorizationAnswer::Outcome::Cancelled: handler(kSheetCancelled, std::nullopt); break;
                          // Refused, expired and failed answers share the number of a cancelled
                          // sheet, so the handler must look at the error to tell them apart.
                          default: handler(kSheetCancelled, errorOf(answer)); break;
                      }
                  });
    return true;
}

void FacebookLogin::startGraphRequest(const std::string& path, const foundation::HttpRequest::Fields& parameters,
                                      const std::string& httpMethod, GraphCompletion completion) {
    foundation::HttpRequest::Fields fields = parameters;
    // The HTTP method travels as a form field, because service_.post() itself sends a POST
    // whatever is asked: "GET" on path "me" becomes a POST to "facebook/graph/me" with method=GET.
    // Both extra fields follow the caller's own, in a copy.
    fields.emplace_back("method", httpMethod);
    fields.emplace_back("access_token", accessToken_);
    service_.post(token_, "facebook/graph/" + path, fields,
                  [completion = std::move(completion)](const AuthorizationAnswer& answer) {
                      if (answer.outcome == AuthorizationAnswer::Outcome::Success) {
                          completion(answer.values, std::nullopt);
                      } else {
                          completion(foundation::Json(), errorOf(answer));
                      }
                  });
}

}  // namespace kits
