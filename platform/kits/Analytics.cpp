/*
 * Reports application events as form posts and fetches a table of remote settings, both through
 * the shared HTTP client. Reporting calls take a snapshot of the settings under the mutex and
 * build their request from it without holding the lock. A fetched configuration replaces the
 * stored one and is then announced by a notification. The service root has to be set first,
 * because with an empty root requests are dropped, not queued.
 */
#include "platform/kits/Analytics.h"

#include "platform/foundation/DeviceIdentity.h"
#include "platform/foundation/Log.h"
#include "platform/foundation/NotificationCenter.h"
#include "platform/foundation/Text.h"

#include <memory>

namespace kits {

Analytics& Analytics::shared() {
    static Analytics* const analytics = new Analytics;  // completions may run until the end
    return *analytics;
}

void Analytics::setServiceRoot(std::string root) {
    std::lock_guard<std::mutex> lock(mutex_);
    settings_.root = std::move(root);
}

void Analytics::setTimeout(double seconds) {
    std::lock_guard<std::mutex> lock(mutex_);
    // Zero, negative and NaN values fail this test and leave the earlier timeout in place.
    if (seconds > 0) settings_.timeout = seconds;
}

Analytics::Settings Analytics::settings() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return settings_;
}

void Analytics::start(const std::string& appKey, int reportPolicy, const std::string& channelId) {
    {
        // The lock ends with this block because postForm locks the same non-recursive mutex
        // through settings(); holding it across that call would deadlock.
        std::lock_guard<std::mutex> lock(mutex_);
        settings_.appKey = appKey;
        settings_.reportPolicy = reportPolicy;
        settings_.channelId = channelId;
    }
    postForm("start", {{"policy", std::to_string(reportPolicy)}});
}

void Analytics::setAppVersion(const std::string& version) {
    std::lock_guard<std::mutex> lock(mutex_);
    settings_.version = version;
}

void Analytics::event(const std::string& eventId) { postForm("event", {{"event", eventId}}); }

void Analytics::event(const std::string& eventId, const std::string& label) {
    postForm("event", {{"event", eventId}, {"label", label}});
}

void Analytics::postForm(const std::string& path, foundation::HttpRequest::Fields fields) {
    const Settings current = settings();
    if (current.root.empty()) return;
    foundation::HttpRequest request;
    // Plain concatenation, so the root must bring its own slash: "R/" and "event" give "R/event".
    // The same holds for the configuration request.
    request.url = current.root + path;
    request.timeout = current.timeout;
    request.formFields = {{"appkey", current.appKey},
                          {"channel", current.channelId},
                          {"version", current.version},
                          {"device", foundation::deviceIdentifier()}};
    // The event's own fields follow the four common ones, which go out with every post; before
    // start or setAppVersion those values are empty texts.
    request.formFields.insert(request.formFields.end(), fields.begin(), fields.end());
    // The empty completion means a failed post is neither retried nor reported to the caller.
    foundation::HttpClient::shared().start(std::move(request), [](const foundation::HttpResponse&) {});
}

void Analytics::updateOnlineConfig() {
    const Settings current = settings();
    if (current.root.empty()) return;
    foundation::HttpRequest request;
    request.url = current.root + "config?appkey=" +
                  foundation::percentEscape(current.appKey, foundation::PercentEscapeSet::Component);
    request.timeout = current.timeout;
    uint64_t generation;
    {
        std::lock_guard<std::mutex> lock(mutex_);
        generation = generation_;
    }
    // The callback keeps a bare this, so the object must outlive its requests; shared() ensures
    // that by never deleting its instance.
    foundation::HttpClient::shared().start(std::move(request), [this, generation](const foundation::HttpResponse& response) {
        if (!response.completed() || response.status < 200 || response.status > 299) return;
        std::optional<foundation::Json> values = parseOnlineConfig(response.body);
        if (!values) {
            foundation::logLine("analytics: the online configuration is not a JSON object");
            return;
        }
        {
            std::lock_guard<std::mutex> lock(mutex_);
            // Drops an answer that a reset has overtaken: a request started at generation 0 finds
            // 1 after reset(), so it neither stores values nor notifies.
            if (generation != generation_) return;
            config_ = *values;
        }
        // Posted after the lock is released, so an observer can call onlineConfig() without
        // deadlocking. The values are moved only here, since config_ took its copy above.
        foundation::NotificationCenter::defaultCenter().post(
            kAnalyticsOnlineConfigNotification, this,
            std::shared_ptr<const foundation::Json>(std::make_shared<const foundation::Json>(std::move(*values))));
    });
}

foundation::Json Analytics::onlineConfig() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return config_;
}

std::optional<std::string> Analytics::onlineConfigValue(std::string_view key) const {
    std::lock_guard<std::mutex> lock(mutex_);
    // The pointer refers into config_, so the text has to be made before the lock is released.
    const foundation::Json* value = foundation::json::member(config_, key);
    if (value == nullptr) return std::nullopt;
    return foundation::json::stringValue(*value);
}

std::optional<foundation::Json> Analytics::parseOnlineConfig(std::string_view body) {
    foundation::Outcome<foundation::Json> parsed = foundation::json::parse(body);
    if (!parsed || !parsed->is_object()) return std::nullopt;
    // Builds a new flat object: {"a": 1, "b": null, "c": [2]} keeps only "a", as text. An empty
    // object is a valid answer and yields an empty configuration, not nullopt.
    foundation::Json values = foundation::Json::object();
    for (auto it = parsed->begin(); it != parsed->end(); ++it) {
        const foundation::Json& value = it.value();
        if (value.is_string() || value.is_number() || value.is_boolean())
            values[it.key()] = foundation::json::stringValue(value);
    }
    return values;
}

void Analytics::reset() {
    std::lock_guard<std::mutex> lock(mutex_);
    // Root and timeout survive the reset; application key, channel, version and policy return to
    // their defaults.
    const std::string root = settings_.root;
    const double timeout = settings_.timeout;
    settings_ = Settings{};
    settings_.root = root;
    settings_.timeout = timeout;
    config_ = foundation::Json::object();
    ++generation_;
}

}  // namespace kits
