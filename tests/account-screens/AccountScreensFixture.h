// The account screens in the launched application (headless, virtual clock) with the real
// account manager and kernel against the simulated gateway and web service.
//
//   class LoginTest : public account_screens::AccountScreensTest {};
//   TEST_F(LoginTest, ...) {
//       launch();                                   // past the splash, guest logged in
//       LMLoginViewController* login = openLogin();
//       typeInto(*login->nameTextField(), "10086");
//       tapButton("登录");
//       ASSERT_TRUE(waitUntil([] { return account().isLogin(); }));
//   }
#pragma once

#include "tests/app-shell/ShellTestSupport.h"
#include "tests/support/ServicesFixture.h"

#include "LumoraModel/services/LMOMGWebClientManager.h"
#include "account/login/LMLoginViewController.h"
#include "screenbase/LMViewUitily.h"
#include "omgSDK/OMGInterface.h"
#include "platform/ui/Button.h"
#include "platform/ui/TestDriver.h"

#include <nlohmann/json.hpp>

#include <memory>
#include <string>

class LMLeftViewController;
class SlideFrameController;

namespace account_screens {

using nlohmann::json;

class AccountScreensTest : public lumora::testing::ServicesTest {
protected:
    void SetUp() override;
    void TearDown() override;

    // Launches the application and lets the splash end and the guest login answer.
    void launch();
    static LMOMGWebClientManager& account() { return LMOMGWebClientManager::defaultWebClient(); }
    LMNavigationController* stack() { return LMViewUitily::defaultUitily().currentNavigationController(); }
    ui::ViewController* top() { return driver->topViewController(); }
    // The stack presented over the visible one (the login screen's, ...), or null.
    ui::NavigationController* presented();

    // Opens the login screen the way the application does, and returns it.
    LMLoginViewController* openLogin(int type = 0);
    // Logs in by the account manager and waits for the answer (the gateway logs in any
    // name; an all-digit name is its own id).
    void logInMember(const std::string& name, const std::string& password);

    // The gateway's commands and its log (entries since the launch's own login).
    json gateway(const std::string& command, const json& args = json::object());
    size_t gatewayCount(const std::string& kind);
    // Logins of that user name since the launch's own login, each counted once however often
    // the kernel resent it (one source and sequence).
    size_t gatewayLogins(const std::string& userName);

    // The side menu and its container; openSideMenu() taps the screen's menu button (the
    // menu takes the account manager's answers while it shows).
    SlideFrameController& container();
    LMLeftViewController& sideMenu();
    void openSideMenu();

    // Views.
    ui::Button* buttonTitled(const std::string& title) const;
    bool tapButton(const std::string& title);
    bool typeInto(ui::View& field, const std::string& text);
    std::string tip() const { return driver->textInViewWithTag(LMBaseViewController::kTipTag); }
    bool fullLoadingShown() const;
    // Writes a snapshot and checks it for content and the texts given.
    void expectSnapshot(const std::string& name, const std::vector<std::string>& texts);

    shell_test::Recorder recorder;
    std::unique_ptr<LMAppDelegate> app;
    std::unique_ptr<ui::TestDriver> driver;

private:
    size_t launchEntries_ = 0;
};

}  // namespace account_screens
