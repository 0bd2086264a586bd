// A kernel clock that counts the waits of the threads ticking on it (one per pass) and
// otherwise is the clock it wraps.
#pragma once

#include "RoomKernel/base/KernelClock.h"

#include <atomic>

namespace omgtest {

template <class Inner>
class CountingKernelClock final : public IKernelClock {
public:
    uint64_t NowMs() override { return inner.NowMs(); }
    void Enter() override { inner.Enter(); }
    void Leave() override { inner.Leave(); }
    void SleepMs(uint32_t milliseconds) override {
        ++waits;
        inner.SleepMs(milliseconds);
    }
    int Wait(CKernelWaitEvent& event, uint32_t milliseconds) override {
        ++waits;
        return inner.Wait(event, milliseconds);
    }
    uint32_t IoWaitMs(uint32_t limitMs) override { return inner.IoWaitMs(limitMs); }

    Inner inner;
    std::atomic<int> waits{0};
};

}  // namespace omgtest
