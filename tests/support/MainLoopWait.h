// A bounded real wait on the main run loop: its posted work runs (the virtual clock stands
// still) until `done` holds or `seconds` of real time have passed; whether `done` held.
// For work that arrives in real time from other threads or processes.
#pragma once

#include "platform/foundation/RunLoop.h"

#include <chrono>
#include <functional>
#include <thread>

namespace lumora::testing {

inline bool runMainLoopUntil(const std::function<bool()>& done, double seconds = 30) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
    for (;;) {
        foundation::RunLoop::main().runUntilIdle();
        if (done()) return true;
        if (std::chrono::steady_clock::now() >= deadline) return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
}

}  // namespace lumora::testing
