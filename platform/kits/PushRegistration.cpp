/*
 * Registers this device for notifications over HTTP, fetches the payloads waiting for it, and
 * turns each outcome into a delegate call. Both requests start from a locked copy of the settings,
 * because the root and timeout may be set on another thread. A registration answers through one of
 * two delegate calls, while fetched payloads go through deliverRemoteNotification, the same path a
 * directly handed payload takes. The delegate is an atomic pointer read when a callback runs, not
 * when the request is made.
 */
#include "platform/kits/PushRegistration.h"

#include "platform/foundation/DeviceIdentity.h"
#include "platform/foundation/HttpClient.h"
#include "platform/foundation/Log.h"

namespace kits {

PushRegistration& PushRegistration::shared() {
    static PushRegistration* const push = new PushRegistration;  // completions may run until the end
    return *push;
}

void PushRegistration::setServiceRoot(std::string root) {
    std::lock_guard<std::mutex> lock(mutex_);
    settings_.root = std::move(root);
}

void PushRegistration::setTimeout(double seconds) {
    std::lock_guard<std::mutex> lock(mutex_);
    // Zero, a negative number or NaN fails this test and leaves the earlier timeout in force.
    if (seconds > 0) settings_.timeout = seconds;
}

PushRegistration::Settings PushRegistration::settings() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return settings_;
}

void PushRegistration::fail(std::string reason) {
    // Posted even when the caller is on the main thread, so the delegate hears of the failure
    // after the registering call has returned.
    foundation::RunLoop::main().post(token_, [this, reason = std::move(reason)] {
        if (PushRegistrationDelegate* current = delegate()) current->didFailToRegisterForRemoteNotificationsWithError(reason);
    });
}

void PushRegistration::registerForRemoteNotificationTypes(int types) {
    const Settings current = settings();
    if (current.root.empty()) return fail("no push registration service");
    foundation::HttpRequest request;
    request.url = current.root + "register";
    request.timeout = current.timeout;
    request.formFields = {{"device", foundation::deviceIdentifier()}, {"types", std::to_string(types)}};
    foundation::HttpClient::shared().start(token_, std::move(request), [this](const foundation::HttpResponse& response) {
        // Loaded once, so the null check and the calls below use the same pointer even if
        // setDelegate stores another meanwhile.
        PushRegistrationDelegate* current = delegate();
        if (current == nullptr) return;
        if (!response.completed() || response.status < 200 || response.status > 299) {
            current->didFailToRegisterForRemoteNotificationsWithError(
                response.completed() ? "HTTP " + std::to_string(response.status) : response.errorText);
        } else if (response.body.size() != kTokenBytes) {
            current->didFailToRegisterForRemoteNotificationsWithError(
                "a device token of " + std::to_string(response.body.size()) + " bytes");
        } else {
            // The body is the raw token, not its hex text: 32 bytes pass, while 64 hex digits
            // would be reported above as a token of 64 bytes.
            current->didRegisterForRemoteNotificationsWithDeviceToken(
                std::vector<uint8_t>(response.body.begin(), response.body.end()));
        }
    });
}

void PushRegistration::deliverRemoteNotification(foundation::Json userInfo) {
    foundation::RunLoop::main().post(token_, [this, userInfo = std::move(userInfo)] {
        if (PushRegistrationDelegate* current = delegate()) current->didReceiveRemoteNotification(userInfo);
    });
}

void PushRegistration::fetchDeliveries() {
    const Settings current = settings();
    if (current.root.empty()) return;
    foundation::HttpRequest request;
    request.url = current.root + "deliveries?" + foundation::HttpClient::formBody({{"device", foundation::deviceIdentifier()}});
    request.timeout = current.timeout;
    foundation::HttpClient::shared().start(token_, std::move(request), [this](const foundation::HttpResponse& response) {
        // A failed fetch ends quietly, since the delegate has no callback for it; payloads are
        // heard of again only by another fetch.
        if (!response.completed() || response.status < 200 || response.status > 299) return;
        foundation::Outcome<foundation::Json> payloads = foundation::json::parse(response.body);
        if (!payloads || !payloads->is_array()) {
            foundation::logLine("push: the deliveries answer is not a JSON array");
            return;
        }
        for (const foundation::Json& payload : *payloads) {
            // Elements of other types are skipped, so [{"aps": {}}, 3] delivers one payload. Each
            // is posted separately and looks the delegate up again, so clearing it midway stops
            // the rest.
            if (payload.is_object()) deliverRemoteNotification(payload);
        }
    });
}

}  // namespace kits
