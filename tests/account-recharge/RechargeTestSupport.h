// Shared by the recharge, purse and in-app page tests: the application launched in the
// headless host on the virtual clock, the real managers against the simulated service, a
// member logged in through the simulated gateway, and the recording web engine in every
// web view (screens push onto the visible stack).
#pragma once

#include "tests/app-shell/ShellTestSupport.h"
#include "tests/support/ServicesFixture.h"

#include "LumoraModel/model/LMCurrentUserItem.h"
#include "LumoraModel/model/LMUitily.h"
#include "LumoraModel/services/LMInAppPurchaseManager.h"
#include "LumoraModel/services/LMOMGWebClientManager.h"
#include "LumoraModel/services/LMRoomWebClientManager.h"
#include "LumoraModel/services/LMWebClientManager.h"
#include "account/purse/LMCardPaymentScreen.h"
#include "screenbase/LMBaseViewController.h"
#include "omgSDK/OMGInterface.h"
#include "platform/foundation/HttpClient.h"
#include "platform/foundation/Reachability.h"
#include "platform/foundation/Text.h"
#include "platform/foundation/UserDefaults.h"
#include "platform/kits/CardPayment.h"
#include "platform/kits/Store.h"
#include "platform/ui/Label.h"
#include "platform/ui/TableView.h"
#include "platform/ui/webview/RecordingWebEngine.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <memory>
#include <string>
#include <vector>

namespace recharge_test {

using nlohmann::json;
using shell_test::CleanProcess;
using shell_test::Recorder;

// The value of the first pair with that key in a recorded [[key, value], ...] list.
inline std::string pairValue(const json& pairs, const std::string& key) {
    for (const json& pair : pairs)
        if (pair.is_array() && pair.size() == 2 && pair[0] == key) return pair[1].get<std::string>();
    return "";
}

class ScreenServiceTest : public lumora::testing::ServicesTest {
protected:
    void SetUp() override {
        ServicesTest::SetUp();
        if (HasFatalFailure()) return;
        CleanProcess::reset();
        ResetOMGFailoverState();
        kits::PaymentQueue::setCanMakePayments(true);
        ui::RecordingWebEngine::install();
    }
    void TearDown() override {
        LMRoomWebClientManager::defaultWebClient().closeConnectMPS();
        if (driver) driver->advance(5);
        driver.reset();
        ui::Application::sharedApplication().setDelegate(nullptr);
        foundation::RunLoop::main().runUntilIdle();
        app.reset();
        ui::WebView::setEngineFactory({});
        kits::CardPayment::setScreenPresenter({});
        kits::PaymentQueue::setCanMakePayments(true);
        CleanProcess::reset();
        ServicesTest::TearDown();
    }

    // Launches on a screen of that height, lets the splash end and the online configuration
    // arrive.
    void launch(double screenHeight = 480) {
        driver.reset();
        app = std::make_unique<LMAppDelegate>();
        ui::Application::sharedApplication().reset();
        ui::Screen::mainScreen().configure(screenHeight, 1);
        ui::Application::sharedApplication().setDelegate(app.get());
        ui::Application::sharedApplication().launch();
        driver = std::make_unique<ui::TestDriver>(app->window());
        driver->advance(4);
        shell_test::putAwayLaunchLoginPrompt(*driver);
        if (LMUitily::defaultUitily().examineNetWorkStatus()) {
            ASSERT_TRUE(waitUntil(shell_test::onlineConfigApplied)) << "no online configuration";
            // The delegate and the web manager each ask for it: the later answer sets the flags again.
            waitUntil([] { return foundation::HttpClient::shared().pendingCount() == 0; }, 5);
        }
    }

    // A member logs in through the simulated gateway (user 10086, "tester").
    void logIn() {
        // Bounded: a test may be offline, with no guest login.
        if (LMUitily::defaultUitily().examineNetWorkStatus()) waitUntil(shell_test::launchGuestConfirmed, 5);
        ASSERT_TRUE(LMViewUitily::defaultUitily().loginWithUserName("10086", "secret", true, 0));
        ASSERT_TRUE(waitUntil([] { return LMOMGWebClientManager::defaultWebClient().isLogin(); })) << "no login";
        ASSERT_TRUE(waitUntil([] { return LMWebClientManager::defaultWebClient().currentUserItem() != nullptr; }));
        // The member's name comes with the user details asked shortly after the login.
        driver->advance(LMOMGWebClientManager::kAfterLoginDelay);
        ASSERT_TRUE(waitUntil([] { return user()->name().has_value(); })) << "no user details";
    }
    static std::shared_ptr<LMCurrentUserItem> user() { return LMWebClientManager::defaultWebClient().currentUserItem(); }

    // The balance questions the gateway has received (603) and the answers it has sent (604).
    struct BalanceQuestions {
        size_t asked = 0, answered = 0;
    };
    BalanceQuestions gatewayBalanceQuestions() {
        BalanceQuestions counts;
        for (const json& entry : service().get("/received?peer=gateway").body) {
            const std::string kind = entry.value("kind", "");
            if (kind == "get_user_value_info") ++counts.asked;
            if (kind == "sent" && entry.value("type", json()) == 604) ++counts.answered;
        }
        return counts;
    }

    LMNavigationController* stack() { return LMViewUitily::defaultUitily().currentNavigationController(); }
    template <class Screen>
    std::shared_ptr<Screen> push(std::shared_ptr<Screen> screen) {
        stack()->pushViewController(screen, false);
        driver->advance(0.5);
        return screen;
    }
    ui::ViewController* top() { return driver->topViewController(); }

    // Waits for the store's sheet and answers it through the store, as a press on its
    // button would.
    bool answerStoreSheet(kits::PaymentSheetAnswer answer) {
        kits::PaymentQueue& queue = kits::PaymentQueue::defaultQueue();
        return waitUntil([&] { return queue.paymentSheet().has_value(); }) && queue.answerPaymentSheet(answer);
    }

    // The transient tip of the screen on top ("" when none shows).
    std::string tip() const { return driver->textInViewWithTag(LMBaseViewController::kTipTag); }
    bool showsTip(const std::string& text) { return waitUntil([&] { return tip() == text; }); }
    // Whether a view with the tag is inside the screen's view.
    static bool has(ui::ViewController& screen, int tag) {
        ui::View* found = screen.view().viewWithTag(tag);
        return found && found != &screen.view();
    }

    static void setOffline(bool offline) {
        foundation::Reachability::shared().setOverride(offline ? foundation::NetworkStatus::NotReachable
                                                               : foundation::NetworkStatus::ReachableViaWiFi);
    }

    // The texts of the labels inside a view, in drawing order.
    static std::vector<std::string> labelTexts(ui::View& view) {
        std::vector<std::string> texts;
        for (const auto& sub : view.subviews()) {
            if (auto* label = dynamic_cast<ui::Label*>(sub.get()); label && !label->text().empty())
                texts.push_back(label->text());
            for (const std::string& inner : labelTexts(*sub)) texts.push_back(inner);
        }
        return texts;
    }

    Recorder recorder;
    std::unique_ptr<LMAppDelegate> app;
    std::unique_ptr<ui::TestDriver> driver;
};

}  // namespace recharge_test
