// Reports to the statistics service: the installation (every launch until the service
// confirms it with "1") and the time a new user spent in rooms (at logout, before a new
// login and at exit). Main thread.
//
//   install:     GET <statistics root>interface/clientlog/e.gig?lumora||0||<version>||install||
//                    <father>||<son>||<device>||<yyyy-MM-dd HH:mm:ss>||<19-digit number>
//   online time: GET <statistics root>extend.php?userid=..&mac=..&ip=..&ontime=<s>&product=12
//                    &qid1=..&qid2=..&version=..&m=<md5 of the same pairs + salt>
//
// Room time is measured on the main run loop's monotonic clock. The synchronous report at
// exit waits at most kExitReportTimeout per attempt and tries again once after a
// transport failure.
#pragma once

#include "LumoraModel/services/LMWebClientManager.h"

#include <chrono>
#include <optional>
#include <string>

class LMPromotionManager : public LMWebClientHTTPDelegate {
public:
    using Date = std::chrono::system_clock::time_point;

    static constexpr const char* kClientVersion = "3.0.814.0";
    static constexpr int kProduct = 12;
    static constexpr double kExitReportTimeout = 2.0;
    static constexpr const char* kSetupDateKey = "PROMOTION_SETUPDATE";

    static LMPromotionManager& defaultManager();

    LMPromotionManager();

    // First launch: the installation time is now (stored).
    void setup();
    // Every launch: the install report while it is not confirmed.
    void sendSetuptime();
    // Room login accepted / room logout: measure the stay of a new user.
    void start();
    void stop();
    // The online-time report; `synchronous` at exit (blocks until it ended).
    void sendPromotion(bool synchronous);

    void receiveData(const foundation::Notification& reply) override;
    void receiveErro(const foundation::Notification& failure) override;

    // The statistics-service synchronous sender: GET/POST `url` (escaped here); one more
    // try without fields after a transport failure. Nothing without a network.
    void API(const std::string& url, std::optional<LMHttpRequest::Fields> parameters, const std::string& method);

    std::optional<Date> setupDate() const { return setupDate_; }
    std::optional<foundation::Seconds> startDate() const { return startDate_; }
    double validTime() const { return validTime_; }

    // The two report URLs for the current values.
    std::string installReportUrl() const;
    std::string onlineTimeReportUrl(int64_t userId, double onlineTime) const;
    std::string installReportPrefix() const;

    void resetForTesting();

private:
    static bool currentUserIsNew();

    std::optional<Date> setupDate_;
    std::optional<foundation::Seconds> startDate_;
    double validTime_ = 0;
};
