/*
 * Runs the application for account tests and gives them ways to drive and inspect it. launch()
 * builds the delegate, then the application, then the UI driver on its window; helpers that touch
 * the screen go through that driver, so a test launches first. launch() also sets launchEntries_,
 * the point in the gateway log from which the two login counters read.
 */
#include "tests/account-screens/AccountScreensFixture.h"

#include "tests/app-widgets/WidgetTestSupport.h"

#include "LumoraModel/model/LMUitily.h"
#include "app/LMLeftViewController.h"
#include "screenbase/SlideFrameController.h"

#include <algorithm>
#include <set>
#include <utility>

namespace account_screens {

void AccountScreensTest::SetUp() {
    ServicesTest::SetUp();
    // A fatal failure in the base set-up returns only from that call, so it has to be checked
    // here.
    if (HasFatalFailure()) return;
    shell_test::CleanProcess::reset();
    ResetOMGFailoverState();
}

void AccountScreensTest::TearDown() {
    webCommand("release");
    // The driver is null when a test never launched.
    if (driver) driver->advance(5);
    driver.reset();
    // The application was given a raw pointer, so it is cleared before app is destroyed; the run
    // loop drains in between, while app still exists.
    ui::Application::sharedApplication().setDelegate(nullptr);
    foundation::RunLoop::main().runUntilIdle();
    app.reset();
    shell_test::CleanProcess::reset();
    ServicesTest::TearDown();
}

void AccountScreensTest::launch() {
    // On a second launch the old driver must go before the app whose window it was built on.
    driver.reset();
    app = std::make_unique<LMAppDelegate>();
    ui::Application::sharedApplication().reset();
    ui::Application::sharedApplication().setDelegate(app.get());
    ui::Application::sharedApplication().launch();
    driver = std::make_unique<ui::TestDriver>(app->window());
    driver->settle();
    driver->advance(4);
    // The home screen logs the saved user or a guest in when it first shows; the gateway's
    // counts start after that login.
    launchEntries_ = 0;
    if (LMUitily::defaultUitily().examineNetWorkStatus()) {
        // The result is ignored: without a login the launch still goes on once the wait ends.
        waitUntil([&] { return gatewayCount("login") > 0; });
        // The gateway's next login answer is for the test's own user only once the guest's is
        // in (a test that holds it back, or a saved user's login, waits out the bound).
        waitUntil(shell_test::launchGuestConfirmed, 5);
    }
    launchEntries_ = service().received("gateway").size();
    shell_test::putAwayLaunchLoginPrompt(*driver);
}

ui::NavigationController* AccountScreensTest::presented() {
    LMNavigationController* nav = stack();
    // Null also when the presented controller is not a navigation controller.
    return nav ? dynamic_cast<ui::NavigationController*>(nav->presentedViewController()) : nullptr;
}

LMLoginViewController* AccountScreensTest::openLogin(int type) {
    LMViewUitily::defaultUitily().enterLoginViewWithType(type);
    driver->advance(1);
    return dynamic_cast<LMLoginViewController*>(top());
}

// A failed assertion here ends only this helper; the calling test runs on unless it checks for it.
void AccountScreensTest::logInMember(const std::string& name, const std::string& password) {
    ASSERT_EQ(account().loginWithUserName(name, password), 101);
    ASSERT_TRUE(waitUntil([] { return account().isLogin(); })) << "no login answer";
    driver->advance(1);
}

json AccountScreensTest::gateway(const std::string& command, const json& args) {
    auto reply = service().post("/gateway/" + command, args);
    EXPECT_TRUE(reply.ok) << reply.error;
    return reply.body;
}

size_t AccountScreensTest::gatewayCount(const std::string& kind) {
    size_t n = 0;
    const json entries = service().received("gateway");
    // The clamp covers a log shorter than the mark: with a mark of 5 and 3 entries the loop starts
    // at 3 and counts nothing.
    for (size_t i = std::min(launchEntries_, entries.size()); i < entries.size(); ++i)
        n += entries[i].value("kind", "") == kind ? 1 : 0;
    return n;
}

size_t AccountScreensTest::gatewayLogins(const std::string& userName) {
    // Resends collapse in the set: (a, 7), (a, 7), (a, 8) count as 2.
    std::set<std::pair<std::string, int64_t>> logins;
    const json entries = service().received("gateway");
    for (size_t i = std::min(launchEntries_, entries.size()); i < entries.size(); ++i) {
        const json& entry = entries[i];
        if (entry.value("kind", "") != "login" || !entry.contains("fields") ||
            entry["fields"].value("user_name", "") != userName)
            continue;
        // Entries without a sequence share -1, so those from one source count once.
        logins.emplace(entry.value("source", ""), entry.value("sequence", int64_t{-1}));
    }
    return logins.size();
}

SlideFrameController& AccountScreensTest::container() { return *app->menuController(); }

LMLeftViewController& AccountScreensTest::sideMenu() {
    // A reference cast throws std::bad_cast if the left controller is another type.
    return dynamic_cast<LMLeftViewController&>(*container().leftViewController());
}

void AccountScreensTest::openSideMenu() { shell_test::openSideMenuByButton(*driver, container()); }

ui::Button* AccountScreensTest::buttonTitled(const std::string& title) const {
    for (ui::Button* button : driver->findAll<ui::Button>())
        if (button->displayedTitle() == title) return button;
    return nullptr;
}

bool AccountScreensTest::tapButton(const std::string& title) {
    ui::Button* button = buttonTitled(title);
    // False means either no such button or a tap the driver reported as failed.
    return button && driver->tap(*button);
}

bool AccountScreensTest::typeInto(ui::View& field, const std::string& text) { return driver->typeInto(field, text); }

bool AccountScreensTest::fullLoadingShown() const {
    ui::View* cover = driver->window().viewWithTag(LMBaseViewController::kFullLoadingTag);
    return cover != nullptr && cover != &driver->window();
}

void AccountScreensTest::expectSnapshot(const std::string& name, const std::vector<std::string>& texts) {
    // Non-fatal checks, so each missing text is reported and the snapshot is still taken.
    for (const std::string& text : texts) EXPECT_TRUE(driver->findByText(text)) << name << ": no \"" << text << "\"";
    widget_test::expectSnapshotWithContent(*driver, name);
}

}  // namespace account_screens
