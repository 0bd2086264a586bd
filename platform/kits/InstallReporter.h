// The distribution store's install reporter, talking to the store's service at a root the
// application sets. Each call waits for its answer (at most the time-out); it must not be
// called from the main run loop's own completions.
//
//   auto& reporter = kits::InstallReporter::shared();
//   switch (reporter.deviceState()) {        // GET  <root>state?device=<id>
//   case kits::InstallReporter::kNotReported:
//       if (reporter.report(bundleId, version, 0, mac, idfa) > 0)   // POST <root>report
//           reporter.markReported();                                // POST <root>mark
//   }
//
// Without a root, or when the service fails or answers something else than a number, the
// device counts as no store device (state 0) and a report returns 0.
#pragma once

#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace kits {

class InstallReporter {
public:
    static constexpr int kNotStoreDevice = 0;
    static constexpr int kNotReported = 1;
    static constexpr int kReported = 2;

    static InstallReporter& shared();

    InstallReporter() = default;
    InstallReporter(const InstallReporter&) = delete;
    InstallReporter& operator=(const InstallReporter&) = delete;

    void setServiceRoot(std::string root);
    void setTimeout(double seconds);

    // 0 not a store device, 1 store device not yet reported, 2 already reported.
    int deviceState();
    // The store's answer, a number (above 0: accepted).
    int report(const std::string& bundleIdentifier, const std::string& bundleVersion, int option,
               const std::string& macAddress, const std::string& advertisingIdentifier);
    void markReported();

    // The leading integer of an answer body, nullopt when it does not start with one.
    static std::optional<int> parseNumber(std::string_view body);

private:
    std::optional<std::string> call(const std::string& path,
                                    const std::vector<std::pair<std::string, std::string>>& fields, bool post);

    std::mutex mutex_;
    std::string root_;
    double timeout_ = 10;
};

}  // namespace kits
