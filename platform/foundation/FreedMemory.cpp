#include "platform/foundation/FreedMemory.h"

#include "platform/foundation/RunLoop.h"

#include <malloc.h>

#include <mutex>

namespace foundation::FreedMemory {

namespace {

std::mutex& releaserMutex() {
    static std::mutex mutex;
    return mutex;
}

std::function<void()>& releaser() {
    static std::function<void()> function;
    return function;
}

}  // namespace

void release() {
    std::function<void()> custom;
    {
        std::lock_guard<std::mutex> lock(releaserMutex());
        custom = releaser();
    }
    if (custom) {
        try {
            custom();
        } catch (...) {
        }
        return;
    }
    ::malloc_trim(0);
}

void releaseAfter(double delay) {
    // Lives as long as the process: a release left pending at exit owns nothing.
    static auto* const owner = new OwnerToken();
    RunLoop::main().cancel(*owner, "release");
    RunLoop::main().schedule(*owner, "release", delay, [] { release(); });
}

void setReleaser(std::function<void()> function) {
    std::lock_guard<std::mutex> lock(releaserMutex());
    releaser() = std::move(function);
}

}  // namespace foundation::FreedMemory
