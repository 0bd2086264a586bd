// The application in a bench's own process, its window in a headless host, on the main run
// loop at the wall clock; driven as a person drives it, by touches on what the window shows.
// A bench's driver builds on it.
#pragma once

#include "app/LMAppDelegate.h"
#include "platform/foundation/RunLoop.h"
#include "platform/ui/Application.h"
#include "platform/ui/HeadlessHost.h"
#include "platform/ui/TestDriver.h"
#include "platform/ui/View.h"
#include "platform/ui/Window.h"
#include "screenbase/LMNavigationController.h"
#include "screenbase/LMViewUitily.h"

#include <chrono>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace lumora_bench {

class InProcessApp {
public:
    // `pollEvery`: seconds the loop runs between two looks of waitFor.
    explicit InProcessApp(double pollEvery) : pollEvery_(pollEvery) {}

    // The application launched, its window in the headless host.
    void start() {
        loop_.bindToCurrentThread();
        loop_.useVirtualClock(false);
        auto& application = ui::Application::sharedApplication();
        application.setDelegate(&app_);
        application.launch();
        host_ = std::make_unique<ui::HeadlessHost>(app_.window());
    }

    // The splash and the launch's requests let pass, then the guest's login prompt left by its
    // 稍等一下 when it shows.
    void passLoginPrompt() {
        pass(5.0);
        if (ui::View* later = find("稍等一下")) touch(centre(*later));
    }

    void finish() {
        ui::Application::sharedApplication().terminate();
        loop_.runUntilIdle();
        ui::Application::sharedApplication().setDelegate(nullptr);
    }

    // The main loop run for `seconds`.
    void pass(double seconds) {
        foundation::OwnerToken token;
        loop_.schedule(token, "pass", seconds, [this] { loop_.quit(); });
        loop_.run();
    }
    // The loop run until `done`; false when `limit` seconds passed first.
    bool waitFor(const std::function<bool()>& done, double limit) {
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::duration<double>(limit);
        while (!done()) {
            if (std::chrono::steady_clock::now() > deadline) return false;
            pass(pollEvery_);
        }
        return true;
    }
    void touch(ui::Point at) {
        host_->touchDown(at);
        pass(0.05);
        host_->touchUp(at);
        pass(0.05);
    }
    static ui::Point centre(const ui::View& view) {
        return view.convertPoint(ui::Point{view.bounds().midX(), view.bounds().midY()}, nullptr);
    }
    // The first visible view under `root` (the window's own views when null) that `matches`,
    // the pending layout done first.
    ui::View* findFirst(const std::function<bool(const ui::View&)>& matches, ui::View* root = nullptr) const {
        window().layoutAndDisplayIfNeeded();
        std::vector<ui::View*> pending{root ? root : &window()};
        while (!pending.empty()) {
            ui::View* view = pending.back();
            pending.pop_back();
            if (view != &window() && ui::TestDriver::isVisible(*view) && matches(*view)) return view;
            for (const auto& sub : view->subviews()) pending.push_back(sub.get());
        }
        return nullptr;
    }
    // The first visible view that shows `what` as its text or title, or has it as its
    // accessibility label.
    ui::View* find(const std::string& what) const {
        return findFirst([&](const ui::View& view) {
            return view.displayedText() == what || view.displayedTitle() == what || view.accessibilityLabel() == what;
        });
    }

    LMNavigationController* stack() const { return LMViewUitily::defaultUitily().currentNavigationController(); }
    foundation::RunLoop& loop() const { return loop_; }
    ui::HeadlessHost& host() const { return *host_; }
    ui::Window& window() const { return host_->window(); }

private:
    const double pollEvery_;
    foundation::RunLoop& loop_ = foundation::RunLoop::main();
    LMAppDelegate app_;
    std::unique_ptr<ui::HeadlessHost> host_;
};

}  // namespace lumora_bench
