// HTTP requests on one worker thread (libcurl multi). Completions run on a run loop
// (the main loop by default); sendSynchronously() blocks the calling thread instead.
//
//   HttpRequest request{.url = "http://host/api.php"};
//   request.formFields = {{"user", "12"}, {"name", "小明"}};   // POST, fields in order
//   auto id = HttpClient::shared().start(owner, request, [](const HttpResponse& r) { ... });
//   HttpClient::shared().cancel(id);                            // completion never runs
//
// A request fails with HttpError::Timeout when nothing is sent or received for
// `timeout` seconds (10 by default), counted from its start. Failures are logged with
// secrets redacted from the URL.
//
// Redirects (301, 302, 303, 307, 308) to http and https addresses are followed, at most 5
// (a sixth fails the request). 303, and 301 or 302 after a POST, continue as a GET without
// a body; 307 and 308 repeat the method and body. A redirect to another origin (scheme,
// host and port) than the one first asked is followed only for a GET, without a body, the
// cookie or the Cookie, Authorization and Proxy-Authorization fields; for any other
// method the redirect answer itself is the response.
#pragma once

#include "platform/foundation/RunLoop.h"

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <thread>
#include <utility>
#include <vector>

namespace foundation {

struct HttpCookie {
    std::string name{};
    std::string value{};
};

struct HttpRequest {
    using Fields = std::vector<std::pair<std::string, std::string>>;

    std::string url{};  // already escaped
    // Empty: "POST" when there are form fields or a body, else "GET". A method given
    // here is used as it is, also with fields.
    std::string method{};
    // Sent as "name=value&..." in this order, names and values percent-escaped (UTF-8,
    // everything but RFC 3986 unreserved characters).
    Fields formFields{};
    // An already encoded body (e.g. fields escaped in another encoding); replaces
    // formFields.
    std::optional<std::string> body{};
    std::string contentType = "application/x-www-form-urlencoded; charset=utf-8";
    std::optional<HttpCookie> cookie{};
    // Extra header fields, in order. A name that is not an HTTP token, or a value holding
    // CR, LF or NUL, fails the request before anything is sent.
    Fields headers{};
    double timeout = 10;  // seconds without progress
    size_t maxResponseBytes = 32u << 20;

    std::string effectiveMethod() const;
    bool hasBody() const { return body.has_value() || !formFields.empty() || effectiveMethod() == "POST"; }
};

enum class HttpError { None, Timeout, Cancelled, Connection, InvalidUrl, TooLarge, Other };

struct HttpResponse {
    int status = 0;  // 0 when no response arrived
    // Header fields of the final response, in the order received.
    std::vector<std::pair<std::string, std::string>> headers;
    std::string body;
    HttpError error = HttpError::None;
    std::string errorText;

    // The exchange completed (whatever the status).
    bool completed() const { return error == HttpError::None; }
    // First header field of that name (case-insensitive).
    std::optional<std::string> header(std::string_view name) const;
};

class HttpClient {
public:
    using RequestId = uint64_t;
    using Completion = std::function<void(const HttpResponse&)>;

    // The process's client; completions run on RunLoop::main().
    static HttpClient& shared();

    explicit HttpClient(RunLoop& loop);
    // Cancels every request (no completion runs afterwards) and joins the worker.
    ~HttpClient();
    HttpClient(const HttpClient&) = delete;
    HttpClient& operator=(const HttpClient&) = delete;

    // Starts the request; `completion` runs on the loop unless the request is cancelled
    // first (or, with an owner, the owner is gone).
    RequestId start(HttpRequest request, Completion completion);
    RequestId start(const OwnerToken& owner, HttpRequest request, Completion completion);
    // No completion runs for the request after this returns (when called on the loop's
    // thread; from another thread, unless it is already running).
    void cancel(RequestId id);

    // Blocks until the response or a failure. Not on the loop's thread when the caller
    // also waits for completions there.
    HttpResponse sendSynchronously(HttpRequest request);

    // Requests started and not yet delivered or cancelled.
    size_t pendingCount() const;

    static std::string escapeFormComponent(std::string_view text);
    static std::string formBody(const HttpRequest::Fields& fields);

private:
    struct Shared;
    struct Transfer;
    void workerLoop();

    RunLoop& loop_;
    std::shared_ptr<Shared> shared_;
    std::thread worker_;
};

}  // namespace foundation
