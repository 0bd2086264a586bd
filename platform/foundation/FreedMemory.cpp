#include "platform/foundation/FreedMemory.h"

#include "platform/foundation/OperationQueue.h"
#include "platform/foundation/RunLoop.h"

#include <dlfcn.h>
#include <malloc.h>

#include <chrono>
#include <mutex>
#include <thread>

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

// gperftools' tcmalloc, when the malloc this process calls is tcmalloc's (one object exports
// it and these).
struct Tcmalloc {
    void (*releaseToSystem)(size_t bytes) = nullptr;
    int (*numericProperty)(const char* name, size_t* value) = nullptr;

    size_t property(const char* name) const {
        size_t value = 0;
        return numericProperty(name, &value) ? value : 0;
    }
};

const Tcmalloc* tcmalloc() {
    static const Tcmalloc found = [] {
        Tcmalloc entries;
        void* const allocate = ::dlsym(RTLD_DEFAULT, "malloc");
        void* const release = ::dlsym(RTLD_DEFAULT, "MallocExtension_ReleaseToSystem");
        void* const property = ::dlsym(RTLD_DEFAULT, "MallocExtension_GetNumericProperty");
        Dl_info allocateObject{}, releaseObject{}, propertyObject{};
        if (allocate && release && property && ::dladdr(allocate, &allocateObject) &&
            ::dladdr(release, &releaseObject) && ::dladdr(property, &propertyObject) &&
            allocateObject.dli_fbase == releaseObject.dli_fbase &&
            allocateObject.dli_fbase == propertyObject.dli_fbase) {
            entries.releaseToSystem = reinterpret_cast<void (*)(size_t)>(release);
            entries.numericProperty = reinterpret_cast<int (*)(const char*, size_t*)>(property);
        }
        return entries;
    }();
    return found.releaseToSystem ? &found : nullptr;
}

void runTrim() {
    std::function<void()> custom;
    {
        std::lock_guard<std::mutex> lock(state().hooksMutex);
        custom = state().trim;
    }
    if (custom) custom();
    else trimNow();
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

void trimNow() {
    const Tcmalloc* const heap = tcmalloc();
    if (!heap) {
        ::malloc_trim(0);
        return;
    }
    // One tcmalloc page: a step releases one free span. Each span is a madvise of its own,
    // and its TLB flush costs about as much for a page as for a megabyte (a megabyte of small
    // spans in one step held the lock up to 11 ms). What a span released beyond the step's ask is
    // credited to the next steps, which then release nothing; so the free bytes are released
    // or credited within twice their number of steps.
    constexpr size_t kStepBytes = 8 << 10;
    constexpr auto kPause = std::chrono::microseconds(100);
    size_t free = heap->property("tcmalloc.pageheap_free_bytes");
    for (size_t step = 0, steps = 2 * (free / kStepBytes) + 2; free > 0 && step < steps; ++step) {
        heap->releaseToSystem(kStepBytes);
        const size_t left = heap->property("tcmalloc.pageheap_free_bytes");
        if (left < free) std::this_thread::sleep_for(kPause);
        free = left;
    }
}

bool runsOnTcmalloc() {
    return tcmalloc() != nullptr;
}

HeapFigures heapFigures() {
    HeapFigures figures;
    if (const Tcmalloc* heap = tcmalloc()) {
        const size_t allocated = heap->property("generic.current_allocated_bytes");
        const size_t size = heap->property("generic.heap_size");
        figures.inUse = allocated;
        figures.free = size > allocated ? size - allocated : 0;
        figures.released = heap->property("tcmalloc.pageheap_unmapped_bytes");
        figures.cached = heap->property("tcmalloc.thread_cache_free_bytes");
        figures.centralCached = heap->property("tcmalloc.central_cache_free_bytes") +
                                heap->property("tcmalloc.transfer_cache_free_bytes");
        return figures;
    }
    const struct mallinfo2 heap = ::mallinfo2();
    figures.inUse = heap.uordblks + heap.hblkhd;
    figures.free = heap.fordblks;
    return figures;
}

}  // namespace foundation::FreedMemory
