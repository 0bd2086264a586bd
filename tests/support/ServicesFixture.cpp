/*
 * Gives each test a fresh surrounding while one simulated service stays up for the whole program.
 * SetUp() resets that service, makes a home folder, brings in the bundle resources, puts the main
 * run loop on virtual time and writes the configuration; after that it resets the managers and
 * installs the services, so the configuration is in place by then. TearDown() releases and drains
 * the requests, resets the managers, takes services and configuration away and deletes the home
 * last. The helpers send control commands to the service, filter its log and drive the main loop.
 */
#include "tests/support/ServicesFixture.h"

#include "tests/support/MainLoopWait.h"

#include "LumoraModel/model/LMServices.h"
#include "LumoraModel/services/LMManagerReset.h"
#include "LumoraModel/model/LMServiceConfig.h"
#include "LumoraModel/services/LMWebClientManager.h"
#include "platform/foundation/HttpClient.h"
#include "platform/foundation/Reachability.h"
#include "platform/foundation/RunLoop.h"
#include "platform/kits/Analytics.h"
#include "platform/kits/ApplicationPresenter.h"
#include "platform/kits/PushRegistration.h"
#include "platform/kits/Store.h"

#include <chrono>
#include <filesystem>
#include <thread>

namespace lumora::testing {

PeerService& ServicesTest::service() {
    static PeerService peers;
    return peers;
}

void ServicesTest::SetUp() {
    PeerService& peers = service();
    ASSERT_TRUE(peers.started()) << peers.error();
    ASSERT_TRUE(peers.reset().ok) << peers.logTail();

    home_ = std::make_unique<TestHome>();
    // The bundle's files are copied (tests change some of them); its folders (pictures and
    // fonts, which nothing writes) are linked: their four hundred files, copied for every
    // test, took a good part of each test's set-up on a loaded machine.
    std::error_code error;
    for (const auto& entry : std::filesystem::directory_iterator(std::filesystem::path(sourceDir()) / "resources", error)) {
        const std::filesystem::path to = home_->resources() / entry.path().filename();
        if (entry.is_directory())
            std::filesystem::create_directory_symlink(entry.path(), to, error);
        else
            std::filesystem::copy_file(entry.path(), to, std::filesystem::copy_options::overwrite_existing, error);
        // A later call that succeeds clears the error code, so the loop stops at the first failure
        // and leaves it for the check below.
        if (error) break;
    }
    ASSERT_FALSE(error) << "copying the bundle resources: " << error.message();

    foundation::RunLoop& loop = foundation::RunLoop::main();
    loop.bindToCurrentThread();
    loop.useVirtualClock(true);
    foundation::Reachability::shared().setOverride(foundation::NetworkStatus::ReachableViaWiFi);

    nlohmann::json config = LMServiceConfig::forSimulatedService(peers.addresses());
    config["salts"]["promotion"] = kPromotionSalt;
    config["values"]["promotionInstallNumber"] = kPromotionInstallNumber;
    writeConfig(config);

    LMWebClientManager::defaultWebClient();  // made (and so reset below) in every test
    LMManagerReset::resetAll();
    kits::Analytics::shared().reset();
    kits::ApplicationPresenter::install(nullptr);
    kits::PaymentQueue::defaultQueue().setPaymentSheetPresenter(nullptr);
    if (auto recording = std::dynamic_pointer_cast<kits::RecordingPresenter>(kits::ApplicationPresenter::current()))
        recording->clear();
    LMWebClientManager::installServices();
}

void ServicesTest::TearDown() {
    // A request the test left under way (a stalled answer, or the transport's resend once it
    // is released) ends here, before the next test's reset: it never lands in that test's log.
    service().post("/web/release", nlohmann::json::object());
    // Real time, 5 s at most; the teardown goes on after that either way.
    waitUntil([] { return foundation::HttpClient::shared().pendingCount() == 0; }, 5);
    kits::PushRegistration::shared().setDelegate(nullptr);
    foundation::RunLoop::main().runUntilIdle();
    LMManagerReset::resetAll();
    // The loop is drained again because the reset itself may post work, which should run while the
    // services are still installed.
    foundation::RunLoop::main().runUntilIdle();
    LMServices::install(nullptr);
    LMServiceConfig::useFile(std::nullopt);
    foundation::Reachability::shared().setOverride(std::nullopt);
    // Last, since the folder holds services.json and whatever the managers kept on disk until
    // their reset.
    home_.reset();
}

std::string ServicesTest::root(const std::string& role) const {
    const nlohmann::json& web = service().addresses()["web"];
    // An unknown role, or a service that lists no web address, gives an empty string; the checks
    // come first because the lookup below is on const JSON, where a missing key must not be read.
    if (!web.is_array() || web.empty() || !web[0].contains("roots") || !web[0]["roots"].contains(role)) return {};
    return web[0]["roots"][role].get<std::string>();
}

void ServicesTest::writeConfig(const nlohmann::json& config) {
    config_ = config;
    const std::filesystem::path file = home_->root() / "services.json";
    ASSERT_TRUE(LMServiceConfig::write(file, config_));
    LMServiceConfig::useFile(file);
    // The service checks signatures with the same salts: "salts.<name>" -> "<name>Salt".
    nlohmann::json settings = nlohmann::json::object();
    if (config_.contains("salts") && config_["salts"].is_object()) {
        // A salt named "promotion" is sent as the setting "promotionSalt".
        for (const auto& [name, salt] : config_["salts"].items()) settings[name + "Salt"] = salt;
    }
    ControlReply told = service().post("/web/configure", settings);
    ASSERT_TRUE(told.ok) << told.error;
}

nlohmann::json ServicesTest::webRequests(const std::string& role, const std::string& path) {
    nlohmann::json matching = nlohmann::json::array();
    for (const nlohmann::json& entry : service().received("web")) {
        // The defaults make a record that lacks a field count as not matching. An empty role or
        // path leaves its test out, so with both empty all records of kind "request" are returned.
        if (entry.value("kind", "") != "request") continue;
        if (!role.empty() && entry.value("role", "") != role) continue;
        if (!path.empty() && entry.value("path", "") != path) continue;
        matching.push_back(entry);
    }
    return matching;
}

void ServicesTest::script(const nlohmann::json& args) { webCommand("script", args); }

void ServicesTest::webCommand(const std::string& command, const nlohmann::json& args) {
    ControlReply reply = service().post("/web/" + command, args);
    EXPECT_TRUE(reply.ok) << reply.error;
}

bool ServicesTest::waitUntil(const std::function<bool()>& done, double seconds) {
    return runMainLoopUntil(done, seconds);
}

void ServicesTest::advance(double seconds) { foundation::RunLoop::main().advance(seconds); }

void ServicesTest::settle(double seconds) {
    // The condition can't come true, so the wait lasts its full time; its false result is what is
    // expected here.
    waitUntil([] { return false; }, seconds);
}

}  // namespace lumora::testing
