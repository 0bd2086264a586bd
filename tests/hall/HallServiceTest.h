// The hall screens in the launched application, with the real managers and kernels against
// the simulated service and its hall data set: three themes out of display order (the one
// shown first, "人气主播", holds 25 anchors; every third one is not live), activities on the
// service's own site, elsewhere, without an address and without a picture.
#pragma once

#include "platform/foundation/UserDefaults.h"

#include "tests/app-shell/ShellTestSupport.h"

#include "LumoraModel/model/LMHotUserItem.h"
#include "LumoraModel/model/LMRoomItem.h"
#include "LumoraModel/services/LMOMGWebClientManager.h"
#include "LumoraModel/services/LMRoomWebClientManager.h"
#include "app/LMLeftViewController.h"
#include "widgets/WebImageLoader.h"
#include "hall/LMMainViewController.h"
#include "platform/ui/TestDriver.h"
#include "tests/support/ServicesFixture.h"

#include <algorithm>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

namespace hall_test {

using nlohmann::json;
using shell_test::CleanProcess;
using shell_test::Recorder;

inline constexpr const char* kFirstTheme = "人气主播";
inline constexpr const char* kFirstThemeId = "32";

class HallServiceTest : public lumora::testing::ServicesTest {
protected:
    void SetUp() override {
        ServicesTest::SetUp();
        if (HasFatalFailure()) return;
        CleanProcess::reset();
        ui::Screen::mainScreen().configure(480, 1);
        ui::Device::currentDevice().setSystemVersion("7.0");
        auto reply = service().post("/web/hallDirectory");
        ASSERT_TRUE(reply.ok) << reply.error;
    }
    void TearDown() override {
        if (driver) driver->advance(25);
        driver.reset();
        ui::Application::sharedApplication().setDelegate(nullptr);
        foundation::RunLoop::main().runUntilIdle();
        WebImageLoader::shared().waitUntilIdle();
        WebImageLoader::shared().resetForTesting();
        app.reset();
        CleanProcess::reset();
        ServicesTest::TearDown();
    }

    // Launches the application and lets the splash end.
    void launch() {
        driver.reset();
        app = std::make_unique<LMAppDelegate>();
        ui::Application::sharedApplication().reset();
        ui::Application::sharedApplication().setDelegate(app.get());
        ui::Application::sharedApplication().launch();
        driver = std::make_unique<ui::TestDriver>(app->window());
        driver->settle();
        driver->advance(4);
    }
    // Launches, and waits for the guest login and the first theme's first page.
    void launchToHome() {
        launch();
        ASSERT_TRUE(waitUntil([] { return LMOMGWebClientManager::defaultWebClient().isLogin(); })) << "no login";
        ASSERT_TRUE(waitUntil(shell_test::launchGuestConfirmed)) << "no guest confirmation";
        ASSERT_TRUE(waitUntil(shell_test::onlineConfigApplied)) << "no online configuration";
        ASSERT_TRUE(waitUntil([&] { return mainScreen() && mainScreen()->listData().size() == 10; })) << "no first page";
        driver->settle();
        // A guest is invited to log in when the splash ends.
        loginPromptShown = driver->visibleAlert() && driver->visibleAlert()->message() == "登录后体验更多精彩,还等什么?";
        if (loginPromptShown) driver->tapAlertButton("稍等一下");
        driver->settle();
    }

    LMNavigationController* stack() { return LMViewUitily::defaultUitily().currentNavigationController(); }
    SlideFrameController& container() { return *app->menuController(); }
    LMLeftViewController& menu() {
        return *std::dynamic_pointer_cast<LMLeftViewController>(container().leftViewController());
    }
    template <class Screen>
    Screen* top() {
        return stack() ? dynamic_cast<Screen*>(stack()->topViewController()) : nullptr;
    }
    LMMainViewController* mainScreen() { return top<LMMainViewController>(); }

    // Pushes a screen of the hall on the visible stack and lets it come on.
    template <class Screen>
    std::shared_ptr<Screen> push(std::shared_ptr<Screen> screen) {
        stack()->pushViewController(screen, false);
        driver->advance(0.5);
        return screen;
    }

    // The web service's requests of a role and path, in arrival order.
    std::vector<json> requests(const std::string& role, const std::string& path) {
        std::vector<json> out;
        for (const json& r : webRequests(role, path)) out.push_back(r);
        return out;
    }
    // A form or query value of a request ("" when missing).
    static std::string arg(const json& request, const std::string& name) {
        for (const char* part : {"form", "query"})
            if (request.contains(part))
                for (const json& pair : request[part])
                    if (pair.size() == 2 && pair[0] == name) return pair[1].get<std::string>();
        return "";
    }
    // Requests of a kind the gateway received, a datagram sent again counted once.
    size_t gatewayCount(const std::string& kind) {
        std::vector<int64_t> sequences;
        for (const json& entry : service().received("gateway"))
            if (entry.value("kind", "") == kind) {
                const int64_t sequence = entry.value("sequence", int64_t{-1});
                if (std::find(sequences.begin(), sequences.end(), sequence) == sequences.end())
                    sequences.push_back(sequence);
            }
        return sequences.size();
    }
    // The requests for anchor pages, as (class, index, max).
    std::vector<std::string> pagesAsked() {
        std::vector<std::string> out;
        for (const json& r : requests("anchor", "fcgi_bin/get_anchors_info.fcgi"))
            out.push_back(arg(r, "class_id") + " " + arg(r, "index") + " " + arg(r, "max"));
        return out;
    }
    // The URLs the application asked the platform to open.
    static std::vector<std::string> openedURLs() {
        auto services = LMServicesImpl::installed();
        return services ? services->openedURLs() : std::vector<std::string>{};
    }
    // Writes a snapshot and checks that it is not blank and that the texts are on screen.
    void snapshotWithTexts(const std::string& name, const std::vector<std::string>& texts) {
        driver->settle();
        for (const auto& text : texts) EXPECT_TRUE(driver->findByText(text)) << name << ": no \"" << text << "\"";
        const std::string path = driver->snapshot(name);
        ASSERT_FALSE(path.empty()) << name;
        auto image = ui::Image::fromFile(path);
        ASSERT_TRUE(image) << path;
        EXPECT_GT(distinctColours(*image), 8) << name << " looks blank";
    }
    static int distinctColours(const ui::Image& image) {
        std::vector<uint32_t> seen;
        for (int y = 0; y < image.pixelHeight(); y += 7)
            for (int x = 0; x < image.pixelWidth(); x += 7) {
                const uint32_t p = image.pixel(x, y);
                if (std::find(seen.begin(), seen.end(), p) == seen.end()) seen.push_back(p);
                if (seen.size() > 64) return static_cast<int>(seen.size());
            }
        return static_cast<int>(seen.size());
    }

    Recorder recorder;
    bool loginPromptShown = false;  // "alertLogin" when the splash ended
    std::unique_ptr<LMAppDelegate> app;
    std::unique_ptr<ui::TestDriver> driver;
};

}  // namespace hall_test
