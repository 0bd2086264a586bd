/*
 * Sends a dictation's parameters to a recognition service and turns the answer into delegate
 * calls. start() claims a listening slot shared by all dictations, and finish() or the destructor
 * gives it up. The service's answer, cancel() and deliverEnd() all end in finish(), which posts
 * the results and the end to the main loop. The service's root and timeout are guarded by a lock,
 * but the slot and a dictation's own state are not and rely on the main thread.
 */
#include "platform/kits/SpeechInput.h"

#include "platform/foundation/Log.h"

#include <array>
#include <mutex>

namespace kits {

namespace {

struct Service {
    std::mutex lock;
    std::string root;
    double timeout = 10;
};

Service& service() {
    static Service* const shared = new Service;  // requests may finish until the end
    return *shared;
}

Dictation* listeningNow = nullptr;  // main thread

}  // namespace

Dictation::Dictation(std::string initParameters, DictationDelegate* delegate)
    : init_(std::move(initParameters)), delegate_(delegate) {}

Dictation::~Dictation() {
    // The completion captures this, so the request is cancelled before the members go.
    if (request_) foundation::HttpClient::shared().cancel(*request_);
    // Left set, the slot would dangle and every later start() would find the microphone busy.
    if (listeningNow == this) listeningNow = nullptr;
}

void Dictation::setParameter(const std::string& key, const std::string& value) {
    for (auto& entry : parameters_) {
        if (entry.first == key) {
            entry.second = value;
            return;
        }
    }
    parameters_.emplace_back(key, value);
}

std::optional<std::string> Dictation::parameter(std::string_view key) const {
    for (const auto& entry : parameters_)
        if (entry.first == key) return entry.second;
    return std::nullopt;
}

Dictation* Dictation::listening() { return listeningNow; }

void Dictation::setServiceRoot(std::string root) {
    std::lock_guard<std::mutex> guard(service().lock);
    service().root = std::move(root);
}

std::string Dictation::serviceRoot() {
    std::lock_guard<std::mutex> guard(service().lock);
    return service().root;
}

void Dictation::setTimeout(double seconds) {
    std::lock_guard<std::mutex> guard(service().lock);
    // Zero or a negative number keeps the earlier timeout.
    if (seconds > 0) service().timeout = seconds;
}

bool Dictation::start() {
    if (listening_) return false;
    if (listeningNow != nullptr) {
        // Posted directly instead of through finish(): this dictation never began listening, so
        // there is no state to undo. The delegate hears after start() has returned false.
        foundation::RunLoop::main().post(token_, [this] {
            if (delegate_) delegate_->dictationEnded(*this, {kErrorBusy, "录音设备正忙"});
        });
        return false;
    }
    listening_ = true;
    listeningNow = this;

    std::string root;
    double timeout = 10;
    {
        // Copied in a short scope so that the lock is not held while the request is built and
        // started.
        std::lock_guard<std::mutex> guard(service().lock);
        root = service().root;
        timeout = service().timeout;
    }
    // Listening with no request_ is the state that deliverResults() and deliverEnd() require.
    if (root.empty()) return true;  // fed by the test
    foundation::HttpRequest request;
    request.url = root + "recognize";
    request.timeout = timeout;
    request.formFields.emplace_back("init", init_);
    for (const auto& entry : parameters_) request.formFields.push_back(entry);
    request_ = foundation::HttpClient::shared().start(token_, std::move(request),
                                                      [this](const foundation::HttpResponse& response) {
        // Cleared first because the request is over; a leftover id would make a later cancel() act
        // on a finished request and the deliver calls refuse.
        request_.reset();
        if (!response.completed() || response.status < 200 || response.status > 299) {
            const std::string why =
                response.completed() ? "HTTP " + std::to_string(response.status) : response.errorText;
            foundation::logLine("dictation: no answer from the service (%s)", why.c_str());
            finish({}, {kErrorNetwork, "网络连接异常"});
            return;
        }
        foundation::Outcome<Answer> answer = parseAnswer(response.body);
        if (!answer) {
            foundation::logLine("dictation: %s", answer.error().c_str());
            finish({}, {kErrorBadAnswer, "识别服务应答无效"});
            return;
        }
        finish(std::move(answer->results), std::move(answer->error));
    });
    return true;
}

void Dictation::cancel() {
    if (!listening_) return;
    // The pending request goes first, so its completion cannot report a second end after the one
    // posted below.
    if (request_) {
        foundation::HttpClient::shared().cancel(*request_);
        request_.reset();
    }
    finish({}, {kNoError, ""});
}

bool Dictation::deliverResults(std::vector<foundation::Json> results) {
    // Refused while a request is pending, because the service's answer will bring the results and
    // the end itself.
    if (!listening_ || request_) return false;
    foundation::RunLoop::main().post(token_, [this, results = std::move(results)] {
        if (delegate_) delegate_->dictationResults(*this, results);
    });
    return true;
}

bool Dictation::deliverEnd(DictationError error) {
    if (!listening_ || request_) return false;
    finish({}, std::move(error));
    return true;
}

// Stops listening now; the results (when any) and the end reach the delegate from the loop.
void Dictation::finish(std::vector<foundation::Json> results, DictationError error) {
    // State and slot are released before the post, so this or another dictation can start at once,
    // even from inside dictationEnded.
    listening_ = false;
    if (listeningNow == this) listeningNow = nullptr;
    foundation::RunLoop::main().post(token_, [this, results = std::move(results), error = std::move(error)] {
        if (!results.empty() && delegate_) delegate_->dictationResults(*this, results);
        // The delegate is tested again because dictationResults may have cleared it through
        // setDelegate().
        if (delegate_) delegate_->dictationEnded(*this, error);
    });
}

std::string Dictation::firstResultText(const std::vector<foundation::Json>& results) {
    if (results.empty() || !results.front().is_object()) return "";
    std::string text;
    // The text is in the keys, and the confidences are ignored: {"he": 0.9, "llo": 0.8} gives
    // "hello". Only the first dictionary is read.
    for (auto it = results.front().begin(); it != results.front().end(); ++it) text += it.key();
    return text;
}

foundation::Outcome<Dictation::Answer> Dictation::parseAnswer(std::string_view body) {
    using Out = foundation::Outcome<Answer>;
    foundation::Outcome<foundation::Json> document = foundation::json::parse(body);
    if (!document) return Out::failure("not JSON: " + document.error());
    if (!document->is_object()) return Out::failure("the answer is not an object");
    Answer answer;
    const foundation::Json* code = foundation::json::member(*document, "code");
    // The code may be an integer or a text; a missing one, null or 1.5 fails the whole answer.
    if (code == nullptr || !(code->is_number_integer() || code->is_string()))
        return Out::failure("the answer has no code");
    answer.error.code = foundation::json::intValue(*code);
    answer.error.description = foundation::json::stringValue(*document, "description");
    const foundation::Json* results = foundation::json::member(*document, "results");
    // No results is a valid answer: {"code": 0} succeeds with an empty list, and the delegate then
    // hears just the end.
    if (results == nullptr || results->is_null()) return Out::success(std::move(answer));
    if (!results->is_array()) return Out::failure("the results are not a list");
    // Limits are checked before anything is copied: 32 results pass, 33 fail.
    if (results->size() > kMaxResults) return Out::failure("too many results");
    // Checked whatever the code is, so a malformed list beside a service error ends as
    // kErrorBadAnswer and the service's own code is lost.
    for (const foundation::Json& result : *results) {
        if (!result.is_object()) return Out::failure("a result is not a dictionary");
        if (result.size() > kMaxPieces) return Out::failure("a result has too many pieces");
    }
    // An error carries no text.
    if (answer.error.code == kNoError) answer.results.assign(results->begin(), results->end());
    return Out::success(std::move(answer));
}

// Drops marks wherever they stand, not just at the end: "好。ok!" becomes "好ok", and "3.5" becomes
// "35".
std::string withoutVoiceEndMarks(std::string_view text) {
    static const std::array<std::string_view, 11> marks = {"。", "，", "！", "？", "、", "；", ",", ".", "!", "?", ";"};
    std::string out;
    out.reserve(text.size());
    size_t i = 0;
    while (i < text.size()) {
        bool skipped = false;
        for (std::string_view mark : marks) {
            // substr shortens itself at the end of the text, so a tail shorter than the mark
            // compares unequal instead of reading past the end.
            if (text.substr(i, mark.size()) == mark) {
                i += mark.size();
                skipped = true;
                break;
            }
        }
        // Other text is copied byte by byte. In UTF-8 a mark cannot match in the middle of another
        // character, so multi-byte characters come through whole.
        if (!skipped) out.push_back(text[i++]);
    }
    return out;
}

}  // namespace kits
