// lumora-tour: the headless tour of the application against the simulated service, paced
// for a person to watch (the service configuration comes from $LUMORA_SERVICES).
//   lumora-tour [picture folder]          runs the tour; exit status 0 when every step passed
//   lumora-tour --services <address line> <file>
//                                          writes the service configuration for the
//                                          simulated service's address line and exits
#include "LumoraModel/services/LMServiceConfig.h"
#include "demo/tour/ShellTour.h"
#include "platform/foundation/Json.h"

#include <cstdio>
#include <cstring>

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
    options.pictures = argc > 1 ? argv[1] : "tour";
    options.line = [](const std::string& line) {
        std::printf("%s\n", line.c_str());
        std::fflush(stdout);
    };
    return ShellTour(options).run() == 0 ? 0 : 1;
}
