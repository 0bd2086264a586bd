// Analytics reporter with online configuration, talking to the analytics service at a
// root the application sets (nothing is sent while it is empty).
//
//   auto& analytics = kits::Analytics::shared();
//   analytics.setServiceRoot(root);
//   analytics.start(trackingKey, 1, channelId);      // POST <root>start
//   analytics.updateOnlineConfig();                  // GET  <root>config?appkey=...
//   analytics.setAppVersion("3.0.814");
//   analytics.event("ROOM_FULL_VIDEO");               // POST <root>event
//
// When the configuration arrives, kAnalyticsOnlineConfigNotification is posted on the
// main thread with the values as userInfo (std::shared_ptr<const foundation::Json>, an
// object of texts). A failed or malformed answer keeps the previous values and posts
// nothing. Calls may come from any thread; requests complete on the main run loop.
#pragma once

#include "platform/foundation/HttpClient.h"
#include "platform/foundation/Json.h"

#include <mutex>
#include <optional>
#include <string>
#include <string_view>

namespace kits {

inline constexpr const char* kAnalyticsOnlineConfigNotification = "AnalyticsOnlineConfigDidFinish";

class Analytics {
public:
    static Analytics& shared();

    Analytics() = default;
    Analytics(const Analytics&) = delete;
    Analytics& operator=(const Analytics&) = delete;

    // A URL ending in "/".
    void setServiceRoot(std::string root);
    void setTimeout(double seconds);

    void start(const std::string& appKey, int reportPolicy, const std::string& channelId);
    void setAppVersion(const std::string& version);
    void updateOnlineConfig();
    void event(const std::string& eventId);
    void event(const std::string& eventId, const std::string& label);

    // The last configuration received (an empty object before any).
    foundation::Json onlineConfig() const;
    // One value of it as text; nullopt when absent.
    std::optional<std::string> onlineConfigValue(std::string_view key) const;

    // The configuration an answer body holds: a JSON object whose values are texts,
    // numbers or booleans (other values are left out; numbers and booleans become their
    // text); nullopt for anything else.
    static std::optional<foundation::Json> parseOnlineConfig(std::string_view body);

    // Back to the state before start (tests).
    void reset();

private:
    struct Settings {
        std::string root;
        double timeout = 10;
        std::string appKey;
        std::string channelId;
        std::string version;
        int reportPolicy = 0;
    };
    Settings settings() const;
    void postForm(const std::string& path, foundation::HttpRequest::Fields fields);

    mutable std::mutex mutex_;
    Settings settings_;
    foundation::Json config_ = foundation::Json::object();
    uint64_t generation_ = 0;
};

}  // namespace kits
