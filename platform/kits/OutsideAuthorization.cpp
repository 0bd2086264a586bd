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
    if (seconds > 0) timeout_ = seconds;
}

AuthorizationAnswer OutsideAuthorization::read(const foundation::HttpResponse& response) {
    AuthorizationAnswer answer;
    if (!response.completed()) {
        answer.reason = response.errorText.empty() ? "no answer" : response.errorText;
        return answer;
    }
    if (response.status < 200 || response.status > 299) {
        answer.reason = "HTTP " + std::to_string(response.status);
        return answer;
    }
    foundation::Outcome<foundation::Json> parsed = foundation::json::parse(response.body);
    if (!parsed || !parsed->is_object()) {
        answer.reason = "the authorization answer is not a JSON object";
        return answer;
    }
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
        answer.outcome = AuthorizationAnswer::Outcome::Failed;
    }
    answer.code = foundation::json::intValue(answer.values, "code");
    answer.reason = answer.text("reason");
    return answer;
}

std::pair<std::string, double> OutsideAuthorization::settings() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return {root_, timeout_};
}

void OutsideAuthorization::logFailure(const AuthorizationAnswer& answer) {
    if (answer.outcome == AuthorizationAnswer::Outcome::Failed && !answer.reason.empty())
        foundation::logLine("outside login: %s", answer.reason.c_str());
}

namespace {
void answerWithoutService(const foundation::OwnerToken& owner, OutsideAuthorization::Completion completion) {
    foundation::RunLoop::main().post(owner, [completion = std::move(completion)] {
        AuthorizationAnswer answer;
        answer.reason = "no authorization service";
        completion(answer);
    });
}
}  // namespace

void OutsideAuthorization::request(const foundation::OwnerToken& owner, const std::string& path,
                                   const foundation::HttpRequest::Fields& pairs, Completion completion) {
    const auto [root, timeout] = settings();
    if (root.empty()) {
        answerWithoutService(owner, std::move(completion));
        return;
    }
    foundation::HttpRequest request;
    request.url = root + path;
    if (!pairs.empty()) request.url += "?" + foundation::HttpClient::formBody(pairs);
    request.timeout = timeout;
    foundation::HttpClient::shared().start(
        owner, std::move(request), [completion = std::move(completion)](const foundation::HttpResponse& response) {
            const AuthorizationAnswer answer = read(response);
            logFailure(answer);
            completion(answer);
        });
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
    request.formFields = fields;
    request.timeout = timeout;
    foundation::HttpClient::shared().start(
        owner, std::move(request), [completion = std::move(completion)](const foundation::HttpResponse& response) {
            const AuthorizationAnswer answer = read(response);
            logFailure(answer);
            completion(answer);
        });
}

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
    const AuthorizationAnswer answer = read(foundation::HttpClient::shared().sendSynchronously(std::move(request)));
    logFailure(answer);
    return answer;
}

}  // namespace kits
