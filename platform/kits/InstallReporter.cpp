/*
 * Asks the store's service about this device and reports an installation to it, blocking the
 * calling thread for the answer. The public calls go through call(), which builds the request from
 * the current settings and gives a body only for a 2xx answer; parseNumber() then reads the number
 * from it. Failures end as plain numbers, not as errors. The mutex guards just the root and the
 * time-out.
 */
#include "platform/kits/InstallReporter.h"

#include "platform/foundation/DeviceIdentity.h"
#include "platform/foundation/HttpClient.h"
#include "platform/foundation/Text.h"

#include <cctype>
#include <charconv>

namespace kits {

InstallReporter& InstallReporter::shared() {
    static InstallReporter reporter;
    return reporter;
}

void InstallReporter::setServiceRoot(std::string root) {
    std::lock_guard<std::mutex> lock(mutex_);
    root_ = std::move(root);
}

void InstallReporter::setTimeout(double seconds) {
    std::lock_guard<std::mutex> lock(mutex_);
    // Zero, negative and NaN values are ignored and the earlier time-out stays.
    if (seconds > 0) timeout_ = seconds;
}

std::optional<std::string> InstallReporter::call(const std::string& path,
                                                 const std::vector<std::pair<std::string, std::string>>& fields,
                                                 bool post) {
    foundation::HttpRequest request;
    {
        // The lock covers only the copying of the settings; held during the exchange, it would
        // make the setters wait for the network.
        std::lock_guard<std::mutex> lock(mutex_);
        if (root_.empty()) return std::nullopt;
        // Joined without a separator, so the root has to bring its own final slash: "R/" and
        // "state" give "R/state".
        request.url = root_ + path;
        request.timeout = timeout_;
    }
    if (post) {
        request.formFields = fields;
        request.method = "POST";
    } else {
        request.url += "?" + foundation::HttpClient::formBody(fields);
    }
    const foundation::HttpResponse response = foundation::HttpClient::shared().sendSynchronously(std::move(request));
    if (!response.completed() || response.status < 200 || response.status > 299) return std::nullopt;
    return response.body;
}

std::optional<int> InstallReporter::parseNumber(std::string_view body) {
    // Blanks are skipped by hand because from_chars does not skip them. The cast is needed since
    // isspace is undefined for negative char values.
    size_t start = 0;
    while (start < body.size() && std::isspace(static_cast<unsigned char>(body[start]))) ++start;
    int value = 0;
    const auto [end, error] = std::from_chars(body.data() + start, body.data() + body.size(), value);
    // Text after the digits is ignored: " 2\n" gives 2 and "1abc" gives 1. An empty body, a
    // leading "+" or a number too big for int gives nullopt.
    if (error != std::errc() || end == body.data() + start) return std::nullopt;
    return value;
}

int InstallReporter::deviceState() {
    const std::optional<std::string> answer = call("state", {{"device", foundation::deviceIdentifier()}}, false);
    const std::optional<int> state = answer ? parseNumber(*answer) : std::nullopt;
    // A number outside 0 to 2, such as 3 or -1, is treated like no answer, so callers see only the
    // three named states.
    if (!state || *state < kNotStoreDevice || *state > kReported) return kNotStoreDevice;
    return *state;
}

int InstallReporter::report(const std::string& bundleIdentifier, const std::string& bundleVersion, int option,
                            const std::string& macAddress, const std::string& advertisingIdentifier) {
    const std::optional<std::string> answer = call("report",
                                                   {{"device", foundation::deviceIdentifier()},
                                                    {"bundle", bundleIdentifier},
                                                    {"version", bundleVersion},
                                                    {"option", std::to_string(option)},
                                                    {"mac", macAddress},
                                                    {"idfa", advertisingIdentifier}},
                                                   true);
    // A missing answer and a body without a number both give 0, but a negative number is passed on
    // as it is; test for above 0, not for nonzero.
    return answer ? parseNumber(*answer).value_or(0) : 0;
}

// The answer is dropped and nothing is remembered here; deviceState() asks the service anew.
void InstallReporter::markReported() { call("mark", {{"device", foundation::deviceIdentifier()}}, true); }

}  // namespace kits
