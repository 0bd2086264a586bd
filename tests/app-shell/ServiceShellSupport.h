// The application launched with its delegate against the simulated service: the real
// managers, the virtual clock, and helpers for the account gateway and the chat room.
#pragma once

#include "ShellTestSupport.h"

#include "LumoraModel/services/LMOMGWebClientManager.h"
#include "LumoraModel/services/LMRoomWebClientManager.h"
#include "app/LMLeftViewController.h"
#include "omgSDK/OMGInterface.h"
#include "tests/support/ServicesFixture.h"

#include <memory>
#include <string>

namespace shell_test {

// Runs the whole application against the base fixture's test service. SetUp only wipes the process
// state, so a test calls launch() before it uses driver, stack(), container() or menu(). The
// gateway and chat room helpers post commands to the service and count the records it received.
// TearDown undoes things in a fixed order: connection, driver, delegate, queued main-loop work,
// process state, and last the base fixture.
class ServiceShellTest : public lumora::testing::ServicesTest {
protected:
    void SetUp() override {
        ServicesTest::SetUp();
        // A fatal assertion in the base set-up returns only from that function, so it has to be
        // checked for here.
        if (HasFatalFailure()) return;
        CleanProcess::reset();
        ResetOMGFailoverState();
    }
    void TearDown() override {
        // Closed while the driver still exists, so that whatever the close leaves on the clock can
        // run in the five seconds below.
        LMRoomWebClientManager::defaultWebClient().closeConnectMPS();
        if (driver) driver->advance(5);
        driver.reset();
        // The application was given a plain pointer to `app`, so it must let go of it before `app`
        // is destroyed.
        ui::Application::sharedApplication().setDelegate(nullptr);
        foundation::RunLoop::main().runUntilIdle();
        app.reset();
        CleanProcess::reset();
        ServicesTest::TearDown();
    }
    void launch() {
        driver.reset();
        app = std::make_unique<LMAppDelegate>();
        ui::Application::sharedApplication().reset();
        ui::Application::sharedApplication().setDelegate(app.get());
        ui::Application::sharedApplication().launch();
        driver = std::make_unique<ui::TestDriver>(app->window());
        driver->settle();
    }
    LMNavigationController* stack() { return LMViewUitily::defaultUitily().currentNavigationController(); }
    SlideFrameController& container() { return *app->menuController(); }
    LMLeftViewController& menu() {
        return *std::dynamic_pointer_cast<LMLeftViewController>(container().leftViewController());
    }
    static LMOMGWebClientManager& account() { return LMOMGWebClientManager::defaultWebClient(); }
    nlohmann::json gateway(const std::string& command, const nlohmann::json& args = nlohmann::json::object()) {
        auto reply = service().post("/gateway/" + command, args);
        EXPECT_TRUE(reply.ok) << reply.error;
        return reply.body;
    }
    size_t gatewayCount(const std::string& kind) {
        size_t n = 0;
        for (const nlohmann::json& entry : service().received("gateway")) n += entry.value("kind", "") == kind ? 1 : 0;
        return n;
    }
    // Logs in through the UI utility and waits for the account manager's answer (and the
    // room kernel's set-up that follows it).
    void logIn() {
        ASSERT_TRUE(LMViewUitily::defaultUitily().loginWithUserName("10086", "secret", true, 0));
        // A failed ASSERT leaves only this helper; the calling test goes on.
        ASSERT_TRUE(waitUntil([] { return account().isLogin(); })) << "no login";
        settle(0.1);
    }
    static LMRoomWebClientManager& room() { return LMRoomWebClientManager::defaultWebClient(); }
    // POST /chatroom/<command>.
    void chatroom(const std::string& command, const nlohmann::json& args = nlohmann::json::object()) {
        auto reply = service().post("/chatroom/" + command, args);
        EXPECT_TRUE(reply.ok) << reply.error;
    }
    // Room logins (5372) the chat room received.
    size_t roomLogins() {
        size_t n = 0;
        // A record without a kind or a type takes the defaults "" and 0 and so is not counted.
        for (const nlohmann::json& record : service().received("chatroom"))
            n += record.value("kind", "") == "message" && record.value("type", 0) == 5372 ? 1 : 0;
        return n;
    }

    Recorder recorder;
    std::unique_ptr<LMAppDelegate> app;
    std::unique_ptr<ui::TestDriver> driver;
};

}  // namespace shell_test
