// Shared by the web view's tests.
#pragma once

#include "platform/foundation/RunLoop.h"

#include <chrono>
#include <functional>
#include <thread>

namespace webtest {

// Runs the main loop's posted work (GLib's dispatches among it) until `done` or until
// `seconds` of real time have passed; whether `done` was met. The virtual clock stays.
inline bool waitUntil(const std::function<bool()>& done, double seconds = 10) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
    for (;;) {
        foundation::RunLoop::main().runUntilIdle();
        if (done()) return true;
        if (std::chrono::steady_clock::now() >= deadline) return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
}

}  // namespace webtest
