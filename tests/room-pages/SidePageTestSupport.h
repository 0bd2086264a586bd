// The room's side pages against the simulated service: a key window with the program's
// navigation controller on the virtual clock, the real managers, and a logged-in user in
// room 10001.
#pragma once

#include "tests/app-shell/ShellTestSupport.h"
#include "tests/services-directory/DirectoryTestSupport.h"

#include "platform/ui/TestDriver.h"

#include <memory>

namespace side_page_test {

class SidePageTest : public directory_test::DirectoryTest {
protected:
    void SetUp() override {
        shell_test::CleanProcess::reset();
        DirectoryTest::SetUp();
        if (HasFatalFailure()) return;
        other().setDelegate(nullptr);
        user = logIn(true);
        window = std::make_shared<ui::Window>(ui::Screen::mainScreen().bounds());
        window->makeKeyAndVisible();
        hall = std::make_shared<shell_test::CountingScreen>("hall");
        nav = std::make_shared<LMNavigationController>(hall);
        window->setRootViewController(nav);
        driver = std::make_unique<ui::TestDriver>(window);
        driver->settle();
    }
    void TearDown() override {
        if (driver) driver->advance(5);
        driver.reset();
        nav.reset();
        hall.reset();
        window.reset();
        foundation::RunLoop::main().runUntilIdle();
        shell_test::CleanProcess::reset();
        DirectoryTest::TearDown();
    }

    void push(const std::shared_ptr<ui::ViewController>& page) {
        nav->pushViewController(page, true);
        driver->advance(0.5);
    }
    void popPage() {
        nav->popViewControllerAnimated(true);
        driver->advance(0.5);
    }
    // Waits for the service's answer to reach the screen on the main loop (wall-clock bound for a loaded machine).
    bool waitFor(const std::function<bool()>& done, double seconds = 30) { return waitUntil(done, seconds); }

    std::shared_ptr<LMCurrentUserItem> user;
    std::shared_ptr<ui::Window> window;
    std::shared_ptr<shell_test::CountingScreen> hall;
    std::shared_ptr<LMNavigationController> nav;
    std::unique_ptr<ui::TestDriver> driver;
};

}  // namespace side_page_test
