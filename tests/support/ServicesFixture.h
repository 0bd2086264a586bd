// A test fixture for managers and screens against the simulated service.
//
//   class PayTest : public lumora::testing::ServicesTest {};
//   TEST_F(PayTest, AnswersTheDelegate) {
//       script({{"route", "pay/check.php"}, {"body", "<a/>"}, {"type", "xml"}});
//       manager.check();                                   // sends through the request core
//       ASSERT_TRUE(waitUntil([&] { return delegate.answered; }));
//       EXPECT_EQ(webRequests("pay", "check.php").size(), 1u);
//   }
//
// Each test gets: the one simulated service of the binary (started on first use, reset
// before the test), its own application home (LUMORA_HOME) with a copy of the bundle
// resources, a service configuration pointing every role at the service (with the salts
// below; every "salts.<name>" of the configuration is told to the service as the setting
// "<name>Salt"), the real LMServices installed, every manager reset,
// the network reported as Wi-Fi, and the main run loop on its virtual clock.
//
// Waiting: HTTP answers arrive in real time on the HTTP thread and are handed to the main
// run loop; waitUntil() runs the loop's posted work (the virtual clock stands still) until
// the condition holds, sleeping a millisecond between rounds, for at most `seconds` of
// real time. advance() moves the virtual clock, running the timers that fall due.
#pragma once

#include "tests/support/PeerService.h"
#include "tests/support/TestHome.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <functional>
#include <memory>
#include <string>

namespace lumora::testing {

class ServicesTest : public ::testing::Test {
public:
    // The salts written to the configuration and told to the service.
    static constexpr const char* kPromotionSalt = "fixture[salt[0123456";
    static constexpr const char* kPromotionInstallNumber = "9876543210987654321";

    // The binary's simulated service (started on first use).
    static PeerService& service();

protected:
    void SetUp() override;
    void TearDown() override;

    TestHome& home() { return *home_; }

    // The root URL of a role of the web service ("http://127.0.0.1:<port>/<role>/").
    std::string root(const std::string& role) const;
    // The configuration written for this test; writeConfig() replaces it (and re-reads).
    const nlohmann::json& config() const { return config_; }
    void writeConfig(const nlohmann::json& config);

    // The web service's records of kind "request", optionally of one role and path.
    nlohmann::json webRequests(const std::string& role = "", const std::string& path = "");
    // POST /web/script, /web/<command>: adds a gtest failure when refused.
    void script(const nlohmann::json& args);
    void webCommand(const std::string& command, const nlohmann::json& args = nlohmann::json::object());

    // See the header comment.
    bool waitUntil(const std::function<bool()>& done, double seconds = 30);
    void advance(double seconds);
    // Runs the main loop's posted work for `seconds` of real time (to see that nothing
    // more arrives).
    void settle(double seconds);

private:
    std::unique_ptr<TestHome> home_;
    nlohmann::json config_;
};

}  // namespace lumora::testing
