// Remote-notification registration and delivery, talking to the push registration
// service at a root the application sets.
//
//   auto& push = kits::PushRegistration::shared();
//   push.setDelegate(appDelegate);                 // not owned; main thread
//   push.registerForRemoteNotificationTypes(7);    // POST <root>register -> 32 token bytes
//   push.fetchDeliveries();                        // GET  <root>deliveries?device=<id>
//
// The delegate hears, on the main thread: the 32-byte device token, or why registration
// failed (no root, a failed request, an answer that is not exactly 32 bytes); and every
// delivered notification's payload (a JSON object such as {"aps": {"alert": "...",
// "type": 1}}). deliverRemoteNotification() is the delivery call itself: the platform (or
// a test) hands it a payload, and it reaches the delegate. A delegate cleared before a
// posted call runs is not called.
#pragma once

#include "platform/foundation/Json.h"
#include "platform/foundation/RunLoop.h"

#include <atomic>
#include <cstdint>
#include <mutex>
#include <string>
#include <vector>

namespace kits {

class PushRegistrationDelegate {
public:
    virtual ~PushRegistrationDelegate() = default;
    virtual void didRegisterForRemoteNotificationsWithDeviceToken(const std::vector<uint8_t>& /*token*/) {}
    virtual void didFailToRegisterForRemoteNotificationsWithError(const std::string& /*reason*/) {}
    virtual void didReceiveRemoteNotification(const foundation::Json& /*userInfo*/) {}
};

class PushRegistration {
public:
    static constexpr size_t kTokenBytes = 32;

    static PushRegistration& shared();

    PushRegistration() = default;
    PushRegistration(const PushRegistration&) = delete;
    PushRegistration& operator=(const PushRegistration&) = delete;

    void setServiceRoot(std::string root);
    void setTimeout(double seconds);
    PushRegistrationDelegate* delegate() const { return delegate_.load(); }
    void setDelegate(PushRegistrationDelegate* delegate) { delegate_.store(delegate); }

    void registerForRemoteNotificationTypes(int types);
    // Hands the payload to the delegate on the main thread (posted when called elsewhere).
    void deliverRemoteNotification(foundation::Json userInfo);
    // Asks the service for notifications waiting for this device and delivers each.
    void fetchDeliveries();

private:
    struct Settings {
        std::string root;
        double timeout = 10;
    };
    Settings settings() const;
    void fail(std::string reason);

    mutable std::mutex mutex_;
    Settings settings_;
    std::atomic<PushRegistrationDelegate*> delegate_{nullptr};
    foundation::OwnerToken token_;
};

}  // namespace kits
