// The page exchange shared by the outside-login clients (QQ, microblog, Facebook,
// Twitter): where the real kit shows its service's login page, ours asks the service's
// authorization stand-in at a root the application sets:
//
//   GET <root><service>/<page>?<pairs>   ->  {"outcome": "success" | "cancel" | "failure" |
//                                             "expired" | "refused", "code": n,
//                                             "reason": "...", <the service's fields>}
//
// The answer reaches the completion on the main thread. A failed request, a status other
// than 2xx, or an answer that is not such an object is a failure with the reason why.
#pragma once

#include "platform/foundation/HttpClient.h"
#include "platform/foundation/Json.h"
#include "platform/foundation/RunLoop.h"

#include <functional>
#include <mutex>
#include <string>

namespace kits {

struct AuthorizationAnswer {
    enum class Outcome { Success, Cancelled, Failed, Expired, Refused };

    Outcome outcome = Outcome::Failed;
    int code = 0;
    std::string reason;
    // The whole answer object (null when there was none).
    foundation::Json values;

    // A field of the answer as text ("" when absent).
    std::string text(std::string_view key) const;
};

class OutsideAuthorization {
public:
    using Completion = std::function<void(const AuthorizationAnswer&)>;

    // A URL ending in "/".
    void setServiceRoot(std::string root);
    void setTimeout(double seconds);

    // Asks <root><path>?<pairs>; the completion runs on the main thread unless `owner` is
    // gone by then. Without a root the answer is a failure.
    void request(const foundation::OwnerToken& owner, const std::string& path,
                 const foundation::HttpRequest::Fields& pairs, Completion completion);

    // Sends the fields as a form POST to <root><path>; the answer as for request. Posts of
    // shares carry their pictures as bytes in a field.
    void post(const foundation::OwnerToken& owner, const std::string& path,
              const foundation::HttpRequest::Fields& fields, Completion completion);
    // The same POST, blocking the calling thread (any thread) until the answer.
    AuthorizationAnswer postSynchronously(const std::string& path, const foundation::HttpRequest::Fields& fields);

    // What an answer body means (exposed for tests).
    static AuthorizationAnswer read(const foundation::HttpResponse& response);

    // Fuzz targets: every client's requests answered by this function instead of an HTTP
    // exchange (on the main thread, or the caller's for postSynchronously); empty: HTTP.
    using Exchange = std::function<foundation::HttpResponse(const foundation::HttpRequest&)>;
    static void setExchangeForTesting(Exchange exchange);

private:
    // Root and timeout as set now ("" root: none).
    std::pair<std::string, double> settings() const;
    static void logFailure(const AuthorizationAnswer& answer);
    static Exchange exchange();
    // The request's answer reaches the completion on the main thread.
    static void start(const foundation::OwnerToken& owner, foundation::HttpRequest request, Completion completion);

    mutable std::mutex mutex_;
    std::string root_;
    double timeout_ = 10;
};

}  // namespace kits
