// The application as a bench starts it against the simulated service: a home of its own
// and a service configuration in a temporary folder, the service told the configuration's
// salts. The folder goes with the object.
#pragma once

#include "LumoraModel/model/LMServiceConfig.h"
#include "tests/support/PeerService.h"

#include <nlohmann/json.hpp>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <system_error>
#include <vector>

namespace lumora_bench {

class AppAgainstService {
public:
    explicit AppAgainstService(lumora::testing::PeerService& service) {
        char pattern[] = "/tmp/lumora-bench-XXXXXX";
        if (::mkdtemp(pattern) == nullptr) return;
        root_ = pattern;
        std::error_code error;
        std::filesystem::create_directories(root_ / "home", error);
        nlohmann::json config = LMServiceConfig::forSimulatedService(service.addresses());
        if (error || !LMServiceConfig::write(root_ / "services.json", config)) return;
        nlohmann::json salts = nlohmann::json::object();
        if (config.contains("salts") && config["salts"].is_object())
            for (const auto& [name, salt] : config["salts"].items()) salts[name + "Salt"] = salt;
        service.post("/web/configure", salts);
        ready_ = true;
    }
    ~AppAgainstService() {
        std::error_code error;
        if (!root_.empty()) std::filesystem::remove_all(root_, error);
    }
    AppAgainstService(const AppAgainstService&) = delete;
    AppAgainstService& operator=(const AppAgainstService&) = delete;

    bool ready() const { return ready_; }
    // The application's environment (headless unless DISPLAY is added).
    std::vector<std::string> environment() const {
        return {"LUMORA_HOME=" + (root_ / "home").string(), "LUMORA_SERVICES=" + (root_ / "services.json").string(),
                "ALSOFT_DRIVERS=null"};
    }
    // For the application in this process: that environment set here, and LP_NUM_THREADS as
    // the program sets it for itself (LMProcessEntry) unless it is set already.
    void setInThisProcess() const {
        ::setenv("LP_NUM_THREADS", "0", 0);
        for (const std::string& variable : environment()) {
            const size_t equals = variable.find('=');
            ::setenv(variable.substr(0, equals).c_str(), variable.substr(equals + 1).c_str(), 1);
        }
    }

private:
    std::filesystem::path root_;
    bool ready_ = false;
};

}  // namespace lumora_bench
