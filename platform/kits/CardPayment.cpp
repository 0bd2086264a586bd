/*
 * Carries one payment from an order document to a result document for the delegate. startPay()
 * wraps the order in a session and gives it to the installed card screen; the session's pay() or
 * cancel() comes back through send(). That posts a form to the service, or makes up a local result
 * when no service root is set, and both ways end in finish(). Root, timeout and presenter are
 * shared by all plug-ins behind one mutex.
 */
#include "platform/kits/CardPayment.h"

#include "platform/foundation/HttpClient.h"
#include "platform/foundation/Log.h"

#include <mutex>

namespace kits {

namespace {

struct Settings {
    std::mutex mutex;
    std::string root;
    double timeout = 10;
    CardPayment::ScreenPresenter presenter;
};

Settings& settings() {
    // Never deleted, so the settings stay usable while other static objects are destroyed at exit.
    static Settings* const shared = new Settings;
    return *shared;
}

// Works in one pass over the input, so the ampersand of an entity it has just written is not
// escaped again.
std::string xmlEscaped(const std::string& text) {
    std::string out;
    for (char c : text) {
        switch (c) {
            case '&': out += "&amp;"; break;
            case '<': out += "&lt;"; break;
            case '>': out += "&gt;"; break;
            case '"': out += "&quot;"; break;
            default: out += c;
        }
    }
    return out;
}

// The plug-in's own result codes.
constexpr const char* kCodeCancelled = "0003";
constexpr const char* kCodeNoAnswer = "9999";

}  // namespace

void CardPaymentSession::pay(const std::string& cardNumber) {
    if (finished_) return;
    // Set before sending, so a second pay() or cancel() does nothing. The session holds the
    // plug-in weakly; if that is gone, the call still finishes the session but sends nothing.
    finished_ = true;
    if (auto plugin = plugin_.lock()) plugin->send(order_, "pay", cardNumber);
}

void CardPaymentSession::cancel() {
    if (finished_) return;
    finished_ = true;
    if (auto plugin = plugin_.lock()) plugin->send(order_, "cancel", "");
}

void CardPayment::setServiceRoot(std::string root) {
    std::lock_guard<std::mutex> lock(settings().mutex);
    settings().root = std::move(root);
}

std::string CardPayment::serviceRoot() {
    std::lock_guard<std::mutex> lock(settings().mutex);
    return settings().root;
}

void CardPayment::setTimeout(double seconds) {
    std::lock_guard<std::mutex> lock(settings().mutex);
    // Zero, negative and NaN values are ignored and the previous timeout stays.
    if (seconds > 0) settings().timeout = seconds;
}

void CardPayment::setScreenPresenter(ScreenPresenter presenter) {
    std::lock_guard<std::mutex> lock(settings().mutex);
    settings().presenter = std::move(presenter);
}

std::string CardPayment::resultDocument(const std::string& code, const std::string& description) {
    return "<?xml version=\"1.0\" encoding=\"UTF-8\"?><response><respCode>" + xmlEscaped(code) +
           "</respCode><respDesc>" + xmlEscaped(description) + "</respDesc></response>";
}

void CardPayment::startPay(const std::string& orderDocument, ui::ViewController* presenting,
                           CardPaymentDelegate* delegate) {
    delegate_ = delegate;
    ScreenPresenter presenter;
    {
        std::lock_guard<std::mutex> lock(settings().mutex);
        // Copied so that the presenter runs without the lock; one that called a setter here would
        // otherwise deadlock on the non-recursive mutex.
        presenter = settings().presenter;
    }
    // The plug-in must be owned by a shared_ptr: without one weak_from_this() is empty and the
    // session could send nothing.
    auto session = std::shared_ptr<CardPaymentSession>(new CardPaymentSession(weak_from_this(), orderDocument));
    if (!presenter) {
        LUMORA_LOG("card payment: no card screen installed");
        // Takes the same path as a cancel from the card screen.
        session->cancel();
        return;
    }
    presenter(session, presenting);
}

void CardPayment::send(const std::string& order, const std::string& action, const std::string& card) {
    foundation::HttpRequest request;
    {
        std::lock_guard<std::mutex> lock(settings().mutex);
        // The path is appended as it is, so the root has to end in a slash.
        if (!settings().root.empty()) request.url = settings().root + "payeco/pay.php";
        request.timeout = settings().timeout;
    }
    if (request.url.empty()) {
        const bool cancelled = action == "cancel";
        // Posted to the run loop instead of calling finish() from inside send().
        foundation::RunLoop::main().post(token_, [this, cancelled] {
            finish("local", cancelled ? resultDocument(kCodeCancelled, "用户取消支付")
                                      : resultDocument(kCodeNoAnswer, "支付服务不可用"));
        });
        return;
    }
    request.method = "POST";
    request.formFields = {{"order", order}, {"mode", mode_}, {"action", action}};
    if (action == "pay") request.formFields.emplace_back("card", card);
    foundation::HttpClient::shared().start(token_, std::move(request), [this](const foundation::HttpResponse& response) {
        // Only a completed answer with a status from 200 to 299 passes its body on; a 302 or 500
        // becomes the local 9999 document. The first argument of finish() tells the two apart:
        // "local" or "service".
        if (!response.completed() || response.status < 200 || response.status > 299) {
            finish("local", resultDocument(kCodeNoAnswer, "网络连接失败"));
            return;
        }
        finish("service", response.body);
    });
}

void CardPayment::finish(const std::string& info, const std::string& document) {
    // Reads delegate_ at delivery, so a delegate set or cleared while the request ran is the one
    // that counts.
    if (CardPaymentDelegate* delegate = delegate_) delegate->cardPaymentResult(info, document);
}

}  // namespace kits
