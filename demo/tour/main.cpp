// lumora-tour: the headless tour of the application against the simulated service, paced
// for a person to watch (the service configuration comes from $LUMORA_SERVICES).
//   lumora-tour [--control <address line>] [picture folder]
//                                          runs the tour; exit status 0 when every step
//                                          passed (the service's control channel, from its
//                                          address line, lets the push server send a notice)
//   lumora-tour --services <address line> <file>
//                                          writes the service configuration for the
//                                          simulated service's address line and exits
#include "LumoraModel/model/LMServiceConfig.h"
#include "demo/tour/ShellTour.h"
#include "platform/foundation/HttpClient.h"
#include "platform/foundation/Json.h"

#include <cstdio>
#include <cstring>
#include <memory>

namespace {

// The control channel's base address from the service's address line; empty when absent.
std::string ControlOf(const foundation::Json& addresses) {
    if (!addresses.is_object() || !addresses.contains("control")) return "";
    const auto& control = addresses["control"];
    if (!control.is_object() || !control.contains("host") || !control.contains("port") ||
        !control["host"].is_string() || !control["port"].is_number_integer())
        return "";
    return "http://" + control["host"].get<std::string>() + ":" + std::to_string(control["port"].get<int>());
}

// POSTs a JSON body to the control channel; whether it answered with success.
bool PostControl(const std::string& control, const std::string& path, const foundation::Json& body) {
    foundation::HttpRequest request;
    request.url = control + path;
    request.method = "POST";
    request.contentType = "application/json";
    request.body = body.dump();
    request.timeout = 5;
    const auto response = foundation::HttpClient::shared().sendSynchronously(request);
    return response.completed() && response.status >= 200 && response.status < 300;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc == 4 && std::strcmp(argv[1], "--services") == 0) {
        const auto addresses = foundation::Json::parse(argv[2], nullptr, false);
        if (!addresses.is_object()) {
            std::fprintf(stderr, "lumora-tour: the address line is no JSON object\n");
            return 2;
        }
        return LMServiceConfig::write(argv[3], LMServiceConfig::forSimulatedService(addresses)) ? 0 : 1;
    }
    TourOptions options;
    options.paced = true;
    int next = 1;
    if (argc > 2 && std::strcmp(argv[1], "--control") == 0) {
        const std::string control = ControlOf(foundation::Json::parse(argv[2], nullptr, false));
        if (control.empty()) {
            std::fprintf(stderr, "lumora-tour: no control address in the address line\n");
            return 2;
        }
        options.pushNotice = [control](const std::string& text) {
            return PostControl(control, "/push/push",
                               {{"charset", 0},
                                {"text", "<m><msg_type>2</msg_type><msg_text>" + text + "</msg_text></m>"}});
        };
        options.playThreeMicRoom = [control] {
            return PostControl(control, "/chatroom/play", {{"room", "three_mics"}});
        };
        options.openPublicChat = [control] {
            return PostControl(control, "/chatroom/send",
                               {{"type", 5410}, {"fields", {{"room_id", 10001}, {"property_type", 1}, {"value", 1}}}});
        };
        const auto addresses = foundation::Json::parse(argv[2], nullptr, false);
        const int mediaPort = addresses.contains("media") && addresses["media"].is_array() &&
                                      !addresses["media"].empty() && addresses["media"][0].is_object() &&
                                      addresses["media"][0].value("port", 0) > 0
                                  ? addresses["media"][0].value("port", 0)
                                  : 0;
        if (mediaPort > 0) {
            auto named = std::make_shared<bool>(false);
            options.streamThreeMicRoom = [control, mediaPort, named] {
                if (!*named) {
                    const foundation::Json servers = {{{"name", "电信"}, {"address", 0x7F000001}, {"port", mediaPort}}};
                    *named = PostControl(control, "/chatroom/send", {{"messages",
                                                      {{{"type", 5541}, {"fields", {{"change_type", 0}, {"servers", servers}}}}}}});
                    return false;
                }
                // Each singer's picture on the video channel of its microphone.
                const foundation::Json streams = {{{"ssrc", 103}, {"media", "mic1-red"}},
                                                  {{"ssrc", 105}, {"media", "mic2-green"}},
                                                  {{"ssrc", 107}, {"media", "mic3-blue"}}};
                return PostControl(control, "/media/stream", {{"streams", streams}, {"seconds", 120}, {"pace", "wall"}});
            };
        }
        next = 3;
    }
    options.pictures = argc > next ? argv[next] : "tour";
    options.line = [](const std::string& line) {
        std::printf("%s\n", line.c_str());
        std::fflush(stdout);
    };
    return ShellTour(options).run() == 0 ? 0 : 1;
}
