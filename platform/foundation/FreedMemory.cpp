#include "platform/foundation/FreedMemory.h"

#include "platform/foundation/OperationQueue.h"
#include "platform/foundation/RunLoop.h"

#include <malloc.h>

#include <mutex>

namespace foundation::FreedMemory {

namespace {

// The hooks and the trim worker in one object: members are destroyed in reverse order, so
// at exit the worker (last declared) is joined before the hooks it reads go.
struct State {
    std::mutex hooksMutex;
    std::function<void()> releaser;
    std::function<void()> trim;
    OperationQueue trims{"freedMemory"};  // one trim at a time
    State() { trims.setMaxConcurrentOperationCount(1); }
};

State& state() {
    static State shared;
    return shared;
}

void runTrim() {
    std::function<void()> custom;
    {
        std::lock_guard<std::mutex> lock(state().hooksMutex);
        custom = state().trim;
    }
    if (custom) custom();
    else ::malloc_trim(0);
}

}  // namespace

void release() {
    std::function<void()> custom;
    {
        std::lock_guard<std::mutex> lock(state().hooksMutex);
        custom = state().releaser;
    }
    if (custom) {
        try {
            custom();
        } catch (...) {
        }
        return;
    }
    OperationQueue& queue = state().trims;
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
    std::lock_guard<std::mutex> lock(state().hooksMutex);
    state().releaser = std::move(function);
}

void setTrim(std::function<void()> function) {
    std::lock_guard<std::mutex> lock(state().hooksMutex);
    state().trim = std::move(function);
}

}  // namespace foundation::FreedMemory
