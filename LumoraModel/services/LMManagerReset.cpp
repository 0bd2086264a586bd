/*
 * Collects reset callbacks in one mutex-guarded list and runs them last added first.
 */
#include "LumoraModel/services/LMManagerReset.h"

#include <mutex>
#include <vector>

namespace LMManagerReset {

namespace {

std::mutex& resetsMutex() {
    static std::mutex mutex;
    return mutex;
}

std::vector<std::function<void()>>& resets() {
    static std::vector<std::function<void()>> list;
    return list;
}

}  // namespace

void add(std::function<void()> reset) {
    std::lock_guard<std::mutex> lock(resetsMutex());
    resets().push_back(std::move(reset));
}

void resetAll() {
    std::vector<std::function<void()>> list;
    {
        // Copied under the lock and run after its release, so a callback may call add without
        // deadlocking; what it adds runs at the next resetAll.
        std::lock_guard<std::mutex> lock(resetsMutex());
        list = resets();
    }
    for (auto it = list.rbegin(); it != list.rend(); ++it) (*it)();
}

}  // namespace LMManagerReset
