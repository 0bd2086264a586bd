#include "platform/foundation/FreedMemory.h"

#include "platform/foundation/OperationQueue.h"
#include "platform/foundation/RunLoop.h"

#include <malloc.h>

#include <mutex>

namespace foundation::FreedMemory {

namespace {

std::mutex& hooksMutex() {
    static std::mutex mutex;
    return mutex;
}

std::function<void()>& releaser() {
    static std::function<void()> function;
    return function;
}

std::function<void()>& trim() {
    static std::function<void()> function;
    return function;
}

// One trim at a time; the worker is joined at exit.
struct TrimQueue {
    OperationQueue queue{"freedMemory"};
    TrimQueue() { queue.setMaxConcurrentOperationCount(1); }
};

OperationQueue& trimQueue() {
    static TrimQueue trims;
    return trims.queue;
}

void runTrim() {
    std::function<void()> custom;
    {
        std::lock_guard<std::mutex> lock(hooksMutex());
        custom = trim();
    }
    if (custom) custom();
    else ::malloc_trim(0);
}

}  // namespace

void release() {
    std::function<void()> custom;
    {
        std::lock_guard<std::mutex> lock(hooksMutex());
        custom = releaser();
    }
    if (custom) {
        try {
            custom();
        } catch (...) {
        }
        return;
    }
    OperationQueue& queue = trimQueue();
    // A trim that has not started yet covers this release too.
    const auto pending = queue.operations();
    if (!pending.empty() && !pending.back()->isExecuting() && !pending.back()->isFinished()) return;
    queue.addOperationWithBlock(runTrim);
}

void releaseAfter(double delay) {
    // Lives as long as the process: a release left pending at exit owns nothing.
    static auto* const owner = new OwnerToken();
    RunLoop::main().cancel(*owner, "release");
    RunLoop::main().schedule(*owner, "release", delay, [] { release(); });
}

void setReleaser(std::function<void()> function) {
    std::lock_guard<std::mutex> lock(hooksMutex());
    releaser() = std::move(function);
}

void setTrim(std::function<void()> function) {
    std::lock_guard<std::mutex> lock(hooksMutex());
    trim() = std::move(function);
}

}  // namespace foundation::FreedMemory
