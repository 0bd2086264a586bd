// `lumora` in its X11 window on a bench's private Xvfb against the simulated service, with a
// person's pointer on the window (XTest): launched, its window found, the splash waited for and
// the guest's login prompt left by 稍等一下, as a person leaves it.
#pragma once

#include "bench/support/AppAgainstService.h"
#include "tests/app-shell/ChildProcess.h"
#include "tests/window/support/XClient.h"
#include "tests/window/support/XServer.h"

#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <string>
#include <thread>
#include <vector>

namespace lumora_bench {

// Where the window shows what is clicked (window pixels, 320x480 at scale 1).
constexpr ui::Point kLaterButton{88, 277};  // 稍等一下 of the guest's login prompt
constexpr ui::Point kFirstTile{83, 215};    // the hall's first anchor tile

class AppInWindow {
public:
    // `clickHold`: how long a click rests on its place before the press, and holds the button.
    explicit AppInWindow(std::chrono::milliseconds clickHold) : hold_(clickHold) {}

    // `program` started on `x` with `setup`'s environment and `extra`, URLs kept in the window;
    // once its splash ended and the login prompt is gone, "". Else why not.
    std::string open(const char* program, const window_test::XServer& x, const AppAgainstService& setup,
                     const std::vector<std::string>& extra = {}) {
        std::vector<std::string> environment = setup.environment();
        environment.push_back("DISPLAY=" + x.display());
        environment.insert(environment.end(), extra.begin(), extra.end());
        environment.push_back("LUMORA_OPEN_URLS=0");
        app_ = std::make_unique<shell_test::ChildProcess>(program, environment);
        if (!app_->started() || !app_->waitForLine("window ", 60, true))
            return "the application opened no window: " + app_->output();
        unsigned long windowId = 0;
        for (const std::string& line : app_->lines())
            if (line.rfind("window ", 0) == 0) windowId = std::strtoul(line.c_str() + 7, nullptr, 10);
        std::string why;
        if (!pointer_.open(x.display(), windowId, why)) return "X client: " + why;
        if (!app_->waitForLine("splash ended", 60)) return "the splash did not end";
        const auto promptBy = std::chrono::steady_clock::now() + std::chrono::seconds(30);
        while (!promptShows() && std::chrono::steady_clock::now() < promptBy)
            std::this_thread::sleep_for(std::chrono::milliseconds(200));
        // The prompt takes no touch while it comes in: clicked until it goes.
        for (int attempt = 0; attempt < 5 && promptShows(); ++attempt) {
            std::this_thread::sleep_for(std::chrono::seconds(1));
            if (promptShows()) click(kLaterButton);  // gone meanwhile: the hall is under it
        }
        std::this_thread::sleep_for(std::chrono::seconds(1));
        if (promptShows()) return "the login prompt stayed";
        return {};
    }

    // The application's process; after an open that started it.
    shell_test::ChildProcess& process() { return *app_; }
    window_test::XClient& pointer() { return pointer_; }

    // A click as a person makes it.
    void click(ui::Point at) {
        pointer_.moveTo(at);
        std::this_thread::sleep_for(hold_);
        pointer_.press();
        std::this_thread::sleep_for(hold_);
        pointer_.release();
    }

    // Whether the guest's login prompt shows: its white panel at four points.
    bool promptShows() {
        const ui::ImagePtr picture = pointer_.picture();
        if (!picture) return false;
        for (const ui::Point p : {ui::Point{30, 190}, ui::Point{290, 190}, ui::Point{30, 292}, ui::Point{290, 292}}) {
            const uint32_t pixel = picture->pixel(static_cast<int>(p.x), static_cast<int>(p.y));
            for (int shift : {0, 8, 16})
                if (((pixel >> shift) & 0xFF) < 235) return false;
        }
        return true;
    }

private:
    std::chrono::milliseconds hold_;
    std::unique_ptr<shell_test::ChildProcess> app_;  // before the pointer: the client closes first
    window_test::XClient pointer_;
};

}  // namespace lumora_bench
