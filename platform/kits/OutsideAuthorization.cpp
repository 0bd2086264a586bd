/*
 * Sends authorization requests to a configurable service and turns the replies into an
 * AuthorizationAnswer. request() and post() copy the settings, build a GET or POST and pass it to
 * start(), which delivers the answer to a completion later; postSynchronously() does the same work
 * in the calling thread and returns it. The replies go through read() and logFailure(), whether
 * they come from the HTTP client or from an installed exchange. The settings belong to one object,
 * while the exchange is shared by all of them, so the two have separate mutexes.
 */
#include "platform/kits/OutsideAuthorization.h"

#include "platform/foundation/Log.h"

namespace kits {

std::string AuthorizationAnswer::text(std::string_view key) const { return foundation::json::stringValue(values, key); }

void OutsideAuthorization::setServiceRoot(std::string root) {
    std::lock_guard<std::mutex> lock(mutex_);
    root_ = std::move(root);
}

void OutsideAuthorization::setTimeout(double seconds) {
    std::lock_guard<std::mutex> lock(mutex_);
    // A value that is not above zero leaves the earlier time-out in force.
    if (seconds > 0) timeout_ = seconds;
}

AuthorizationAnswer OutsideAuthorization::read(const foundation::HttpResponse& response) {
    AuthorizationAnswer answer;
    // Checked from the outside in: transport, HTTP status, JSON. An early return gives only a
    // reason and leaves the answer's other members at their defaults.
    if (!response.completed()) {
        answer.reason = response.errorText.empty() ? "no answer" : response.errorText;
        return answer;
    }
    if (response.status < 200 || response.status > 299) {
        answer.reason = "HTTP " + std::to_string(response.status);
        return answer;
    }
    foundation::Outcome<foundation::Json> parsed = foundation::json::parse(response.body);
    // The test for an object comes before any lookup by key; a valid JSON array or number is
    // turned away here as well.
    if (!parsed || !parsed->is_object()) {
        answer.reason = "the authorization answer is not a JSON object";
        return answer;
    }
    // The values must be in place first, because text() reads from them.
    answer.values = std::move(parsed.value());
    const std::string outcome = answer.text("outcome");
    if (outcome == "success") {
        answer.outcome = AuthorizationAnswer::Outcome::Success;
    } else if (outcome == "cancel") {
        answer.outcome = AuthorizationAnswer::Outcome::Cancelled;
    } else if (outcome == "expired") {
        answer.outcome = AuthorizationAnswer::Outcome::Expired;
    } else if (outcome == "refused") {
        answer.outcome = AuthorizationAnswer::Outcome::Refused;
    } else {
        // The words are matched exactly, so "cancelled", an unknown word or a missing outcome
        // counts as Failed.
        answer.outcome = AuthorizationAnswer::Outcome::Failed;
    }
    answer.code = foundation::json::intValue(answer.values, "code");
    answer.reason = answer.text("reason");
    return answer;
}

std::pair<std::string, double> OutsideAuthorization::settings() const {
    // Both settings are copied under one lock, so the request can be built without holding it.
    std::lock_guard<std::mutex> lock(mutex_);
    return {root_, timeout_};
}

void OutsideAuthorization::logFailure(const AuthorizationAnswer& answer) {
    // Cancelled, refused and expired are ordinary ends of a login and are not logged.
    if (answer.outcome == AuthorizationAnswer::Outcome::Failed && !answer.reason.empty())
        foundation::logLine("outside login: %s", answer.reason.c_str());
}

namespace {

std::mutex& exchangeMutex() {
    static std::mutex mutex;
    return mutex;
}

// Use it only with exchangeMutex() held; the slot has no protection of its own.
OutsideAuthorization::Exchange& exchangeSlot() {
    static OutsideAuthorization::Exchange exchange;
    return exchange;
}

void answerWithoutService(const foundation::OwnerToken& owner, OutsideAuthorization::Completion completion) {
    // Posted instead of called directly, so that the completion runs after the caller has
    // returned, as with a real answer. FacebookLogin::presentShareDialog() relies on this order to
    // return its call before the handler hears of it.
    foundation::RunLoop::main().post(owner, [completion = std::move(completion)] {
        AuthorizationAnswer answer;
        answer.reason = "no authorization service";
        completion(answer);
    });
}
}  // namespace

// Applies to every OutsideAuthorization object; an empty exchange brings the HTTP client back.
void OutsideAuthorization::setExchangeForTesting(Exchange exchange) {
    std::lock_guard<std::mutex> lock(exchangeMutex());
    exchangeSlot() = std::move(exchange);
}

OutsideAuthorization::Exchange OutsideAuthorization::exchange() {
    // A copy is returned, so the exchange itself runs with the mutex released and may replace the
    // slot without a deadlock.
    std::lock_guard<std::mutex> lock(exchangeMutex());
    return exchangeSlot();
}

void OutsideAuthorization::start(const foundation::OwnerToken& owner, foundation::HttpRequest request,
                                 Completion completion) {
    // The shared ending for both routes below. It captures the completion but not this object, so
    // it uses nothing of the object when the answer comes.
    const auto answered = [completion = std::move(completion)](const foundation::HttpResponse& response) {
        const AuthorizationAnswer answer = read(response);
        logFailure(answer);
        completion(answer);
    };
    // The exchange is chosen now but runs from the main run loop, which keeps the completion
    // asynchronous here too.
    if (Exchange given = exchange()) {
        foundation::RunLoop::main().post(owner, [given = std::move(given), request = std::move(request), answered] {
            answered(given(request));
        });
        return;
    }
    foundation::HttpClient::shared().start(owner, std::move(request), answered);
}

void OutsideAuthorization::request(const foundation::OwnerToken& owner, const std::string& path,
                                   const foundation::HttpRequest::Fields& pairs, Completion completion) {
    const auto [root, timeout] = settings();
    if (root.empty()) {
        answerWithoutService(owner, std::move(completion));
        return;
    }
    foundation::HttpRequest request;
    request.url = root + path;
    // The pairs go into the query, and without pairs no "?" is added: root "R/" and path
    // "facebook/me" with one pair a=1 give "R/facebook/me?a=1".
    if (!pairs.empty()) request.url += "?" + foundation::HttpClient::formBody(pairs);
    request.timeout = timeout;
    start(owner, std::move(request), std::move(completion));
}

void OutsideAuthorization::post(const foundation::OwnerToken& owner, const std::string& path,
                                const foundation::HttpRequest::Fields& fields, Completion completion) {
    const auto [root, timeout] = settings();
    if (root.empty()) {
        answerWithoutService(owner, std::move(completion));
        return;
    }
    foundation::HttpRequest request;
    request.url = root + path;
    request.method = "POST";
    // Unlike in request(), the fields travel as form fields and the URL stays bare.
    request.formFields = fields;
    request.timeout = timeout;
    start(owner, std::move(request), std::move(completion));
}

// Needs no owner or completion, since nothing is left pending when it returns. Without a root it
// returns the same reason that the asynchronous calls deliver.
AuthorizationAnswer OutsideAuthorization::postSynchronously(const std::string& path,
                                                            const foundation::HttpRequest::Fields& fields) {
    const auto [root, timeout] = settings();
    if (root.empty()) {
        AuthorizationAnswer answer;
        answer.reason = "no authorization service";
        return answer;
    }
    foundation::HttpRequest request;
    request.url = root + path;
    request.method = "POST";
    request.formFields = fields;
    request.timeout = timeout;
    // Here an installed exchange runs directly in the calling thread, not from the run loop.
    const Exchange given = exchange();
    const AuthorizationAnswer answer =
        read(given ? given(request) : foundation::HttpClient::shared().sendSynchronously(std::move(request)));
    logFailure(answer);
    return answer;
}

}  // namespace kits
