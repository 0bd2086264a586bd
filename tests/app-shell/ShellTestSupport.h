// Shared by the shell's tests: a window on the virtual clock with its driver (ShellTest),
// and the application launched with its delegate in that clock (LaunchedShellTest); the
// managers, kits and platform singletons back to a new process's state around each test;
// a recorder of the shell's event lines and of process exits.
#pragma once

#include "tests/app-shell/CleanProcess.h"
#include "tests/app-widgets/WidgetTestSupport.h"

#include "LumoraModel/model/LMCurrentUserItem.h"
#include "LumoraModel/services/LMManagerReset.h"
#include "LumoraModel/model/LMServiceConfig.h"
#include "LumoraModel/services/LMServicesImpl.h"
#include "LumoraModel/services/LMWebClientManager.h"
#include "app/LMAppDelegate.h"
#include "screenbase/LMBaseViewController.h"
#include "screenbase/LMHallBaseViewController.h"
#include "screenbase/LMManagerSeam.h"
#include "screenbase/LMNavigationController.h"
#include "screenbase/LMProcessExit.h"
#include "screenbase/LMShellEvents.h"
#include "screenbase/LMViewUitily.h"
#include "screenbase/SlideFrameController.h"
#include "platform/foundation/Reachability.h"
#include "platform/foundation/UserDefaults.h"
#include "platform/kits/Analytics.h"
#include "platform/kits/ApplicationPresenter.h"
#include "platform/kits/ImageScaler.h"
#include "platform/kits/ShareKit.h"
#include "platform/kits/WeChat.h"
#include "platform/ui/AlertView.h"
#include "platform/ui/Label.h"
#include "platform/ui/Application.h"
#include "platform/ui/Screen.h"
#include "platform/ui/TestDriver.h"
#include "platform/ui/Window.h"

#include <algorithm>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace shell_test {

using ui::Point;
using ui::Rect;

// A plain screen of the program that counts its appearance calls.
class CountingScreen : public LMHallBaseViewController {
public:
    explicit CountingScreen(std::string name = "screen") : name_(std::move(name)) {}
    void viewDidLoad() override {
        LMHallBaseViewController::viewDidLoad();
        setTitle(name_);
    }
    void viewWillAppear(bool animated) override {
        LMHallBaseViewController::viewWillAppear(animated);
        ++willAppear;
    }
    int willAppear = 0;

private:
    std::string name_;
};

// A menu that only counts viewWillAppear.
class CountingMenu : public ui::ViewController {
public:
    void viewWillAppear(bool) override { ++willAppear; }
    int willAppear = 0;
};

// Platform and manager state of a new process, around each test.
class CleanProcess {
public:
    CleanProcess() { reset(); }
    ~CleanProcess() { reset(); }
    static void reset() { cleanProcess(); }
};

// Event lines and process exits of the test.
class Recorder {
public:
    Recorder() {
        previousSink_ = LMShellEvents::setSink([this](const std::string& line) { events.push_back(line); });
        previousExit_ = LMProcessExit::setHandler([this](int status) { exits.push_back(status); });
    }
    ~Recorder() {
        LMShellEvents::setSink(previousSink_);
        LMProcessExit::setHandler(previousExit_);
    }
    bool saw(const std::string& line) const { return std::find(events.begin(), events.end(), line) != events.end(); }
    long count(const std::string& line) const { return std::count(events.begin(), events.end(), line); }

    std::vector<std::string> events;
    std::vector<int> exits;

private:
    LMShellEvents::Sink previousSink_;
    LMProcessExit::Handler previousExit_;
};

// The visible alerts of the key window, front last.
inline std::vector<ui::AlertView*> visibleAlerts() {
    std::vector<ui::AlertView*> out;
    if (ui::Window* key = ui::Window::keyWindow())
        for (const auto& sub : key->subviews())
            if (auto* alert = dynamic_cast<ui::AlertView*>(sub.get()); alert && alert->isVisible())
                out.push_back(alert);
    return out;
}

inline int alertsWithTag(int tag) {
    int n = 0;
    for (auto* alert : visibleAlerts()) n += alert->tag() == tag ? 1 : 0;
    return n;
}

// Opens the side menu by the screen's menu button, as a person does; the menu takes the
// account manager's answers as it shows.
inline void openSideMenuByButton(ui::TestDriver& driver, SlideFrameController& container) {
    ui::View* button = driver.findByAccessibilityLabel("menu");
    ASSERT_TRUE(button) << "no menu button";
    ASSERT_TRUE(driver.tap(*button));
    driver.advance(0.5);
    ASSERT_TRUE(container.menuFlags().showingLeftView);
    ASSERT_EQ(LMManagerSeam::accountDelegate(),
              dynamic_cast<LMOMGWebClientDelegate*>(container.leftViewController().get()));
}

// The text of the tips (views of `tag`: the text tip, or the picture tip) as a person reads
// them on the window: the texts of their labels that lie wholly inside the window with
// nothing drawn in front of them; "" when none does.
inline std::string tipReadOnWindow(const ui::TestDriver& driver, int tag = LMBaseViewController::kTipTag) {
    std::string text;
    const std::vector<ui::View*> drawn = driver.findAll([](const ui::View&) { return true; });  // back to front
    for (size_t i = 0; i < drawn.size(); ++i) {
        auto* label = dynamic_cast<ui::Label*>(drawn[i]);
        if (!label || label->text().empty()) continue;
        bool inTip = false;
        for (const ui::View* up = label->superview(); up && !inTip; up = up->superview()) inTip = up->tag() == tag;
        const ui::Rect frame = label->convertRect(label->bounds(), nullptr);
        if (!inTip || !driver.window().bounds().contains(frame)) continue;
        bool covered = false;
        for (size_t j = i + 1; j < drawn.size() && !covered; ++j) {
            if (drawn[j]->isDescendantOf(label)) continue;
            const ui::Rect both = frame.intersection(drawn[j]->convertRect(drawn[j]->bounds(), nullptr));
            covered = !both.isNull() && both.width() > 1 && both.height() > 1;
        }
        if (!covered) text += label->text();
    }
    return text;
}

// The launch's guest login ends with a second answer that fills the current user in place
// and saves the guest's name: a test that logs its own user in waits for this first.
inline bool launchGuestConfirmed() {
    return foundation::UserDefaults::standard().stringForKey("guestUserName").has_value();
}

// The launch asks for the online configuration, whose answer overwrites the room and pay
// flags in the defaults: a test that sets those flags itself waits for it first.
inline bool onlineConfigApplied() {
    return !foundation::UserDefaults::standard().objectForKey("CURRENT_PAY_NUMBER").is_null();
}

// A guest's launch ends with the home screen's login prompt over everything; tests of other
// screens answer it "later" so that it covers nothing.
inline void putAwayLaunchLoginPrompt(ui::TestDriver& driver) {
    ui::AlertView* alert = driver.visibleAlert();
    if (alert && alert->tag() == LMViewUitily::kLoginAlertTag) driver.tapAlertButton("稍等一下");
}

// A logged-in user as the web manager holds it.
inline std::shared_ptr<LMCurrentUserItem> logInUser(int64_t id, const std::string& name, bool guest = false) {
    auto user = std::make_shared<LMCurrentUserItem>();
    user->setID(id);
    user->setName(name);
    user->setIsGuest(guest);
    LMWebClientManager::defaultWebClient().setCurrentUserItem(user);
    return user;
}

// A window on the virtual clock, no network, a fresh home.
class ShellTest : public ::testing::Test {
protected:
    void SetUp() override {
        uitest::virtualMainLoop();
        foundation::Reachability::shared().setOverride(foundation::NetworkStatus::NotReachable);
        window = std::make_shared<ui::Window>(ui::Rect(0, 0, 320, 480));
        window->makeKeyWindow();
        driver = std::make_unique<ui::TestDriver>(window);
    }
    void TearDown() override {
        driver->advance(5);
        window.reset();
        foundation::RunLoop::main().runUntilIdle();
        foundation::Reachability::shared().setOverride(std::nullopt);
    }

    model_test::TestHome home;
    CleanProcess process;
    Recorder recorder;
    std::shared_ptr<ui::Window> window;
    std::unique_ptr<ui::TestDriver> driver;
};

// The application launched with its delegate: window, side-menu container, home screen,
// left menu and splash, all on the virtual clock. `prepare` runs before the launch.
class LaunchedShellTest : public ::testing::Test {
protected:
    void SetUp() override {
        uitest::virtualMainLoop();
        foundation::Reachability::shared().setOverride(foundation::NetworkStatus::NotReachable);
        // No service: every root empty, nothing is sent.
        const auto config = home.root() / "services.json";
        lumora::testing::writeFile(config, "{}");
        LMServiceConfig::useFile(config);
    }
    void launch(double screenHeight = 480, const std::string& systemVersion = "7.0") {
        ui::Screen::mainScreen().configure(screenHeight, 1);
        ui::Device::currentDevice().setSystemVersion(systemVersion);
        ui::Application::sharedApplication().setDelegate(&app);
        ui::Application::sharedApplication().launch();
        driver = std::make_unique<ui::TestDriver>(app.window());
        driver->settle();
    }
    // Launches and lets the splash run to its end.
    void launchPastSplash(double screenHeight = 480, const std::string& systemVersion = "7.0") {
        launch(screenHeight, systemVersion);
        driver->advance(4);
    }
    void TearDown() override {
        if (driver) driver->advance(5);
        driver.reset();
        ui::Application::sharedApplication().setDelegate(nullptr);
        foundation::RunLoop::main().runUntilIdle();
        foundation::Reachability::shared().setOverride(std::nullopt);
        LMServiceConfig::useFile(std::nullopt);
    }
    // The URLs the application asked the platform to open.
    static std::vector<std::string> openedURLs() {
        auto services = LMServicesImpl::installed();
        return services ? services->openedURLs() : std::vector<std::string>{};
    }
    // A screen of the program pushed on the visible stack.
    std::shared_ptr<CountingScreen> pushScreen(const std::string& name = "pushed") {
        auto screen = std::make_shared<CountingScreen>(name);
        stack()->pushViewController(screen, false);
        driver->advance(0.5);
        return screen;
    }

    SlideFrameController& container() { return *app.menuController(); }
    LMNavigationController* stack() { return LMViewUitily::defaultUitily().currentNavigationController(); }
    ui::ViewController* top() { return driver->topViewController(); }

    model_test::TestHome home;
    CleanProcess process;
    Recorder recorder;
    LMAppDelegate app;
    std::unique_ptr<ui::TestDriver> driver;
};

}  // namespace shell_test
