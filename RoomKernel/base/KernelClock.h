// The kernels' clock: milliseconds of the monotonic clock, and every sleep and timed wait
// of a ticking thread. Each kernel takes one clock object; production code uses
// CSystemKernelClock, tests a CManualKernelClock that they step.
//
// Contract for a ticking thread (the network thread of a kernel, a worker):
//   - the starter calls Enter() before the thread is created, the thread calls Leave()
//     as the last thing it does (also on its way out after an exception);
//   - the thread reads time only through NowMs();
//   - the thread pauses only through SleepMs() or Wait() (an event wait, timed or not);
//   - an I/O wait (select/poll) is bounded by IoWaitMs(limit): the real limit on the
//     system clock, 0 (a poll) on the manual clock, so time-driven work never depends
//     on how long a socket wait took.
//
// CManualKernelClock, for tests:
//   - NowMs() is a virtual time that only Advance() moves (it starts at the given value);
//   - Advance(ms) steps the virtual time to each pending deadline in turn (earliest first,
//     up to now + ms), releases the threads whose deadline came, and waits until every
//     entered thread is parked again (sleeping, or waiting for an event that is not set)
//     before taking the next step. So when Advance returns, everything that became due has
//     run, in deadline order; counts and order can be asserted exactly without sleeping.
//   - Settle() waits until every entered thread is parked, without moving time: use it
//     after setting an event or starting work from the test thread.
//   - A thread woken by an event Set (not by time) runs at the current virtual time.
#pragma once

#include "RoomKernel/base/KernelEvent.h"

#include <condition_variable>
#include <cstdint>
#include <list>
#include <mutex>

// Milliseconds of the monotonic clock (intervals only, never a date).
uint64_t GetTickMs();

class IKernelClock {
public:
    static constexpr uint32_t kInfinite = CKernelWaitEvent::kInfinite;

    virtual ~IKernelClock() = default;
    virtual uint64_t NowMs() = 0;
    virtual void Enter() = 0;
    virtual void Leave() = 0;
    virtual void SleepMs(uint32_t milliseconds) = 0;
    // 0 when the event was set, -1 when the time passed first (never with kInfinite).
    virtual int Wait(CKernelWaitEvent& event, uint32_t milliseconds) = 0;
    virtual uint32_t IoWaitMs(uint32_t limitMs) = 0;
};

class CSystemKernelClock final : public IKernelClock {
public:
    uint64_t NowMs() override { return GetTickMs(); }
    void Enter() override {}
    void Leave() override {}
    void SleepMs(uint32_t milliseconds) override;
    int Wait(CKernelWaitEvent& event, uint32_t milliseconds) override { return event.WaitMs(milliseconds); }
    uint32_t IoWaitMs(uint32_t limitMs) override { return limitMs; }
};

class CManualKernelClock final : public IKernelClock, private IKernelEventObserver {
public:
    explicit CManualKernelClock(uint64_t startMs = 1000000);
    ~CManualKernelClock() override;

    uint64_t NowMs() override;
    void Enter() override;
    void Leave() override;
    void SleepMs(uint32_t milliseconds) override;
    int Wait(CKernelWaitEvent& event, uint32_t milliseconds) override;
    uint32_t IoWaitMs(uint32_t) override { return 0; }

    void Advance(uint64_t milliseconds);
    void Settle();
    // Threads entered and not yet left.
    int Participants();

private:
    struct Parked {
        uint64_t deadline;          // kNoDeadline for an untimed event wait
        CKernelWaitEvent* event;    // null for a sleep
        bool released = false;      // released by Advance: it no longer counts as parked
    };
    static constexpr uint64_t kNoDeadline = ~uint64_t{0};

    void OnEventSet() override;
    bool SettledLocked();
    void WaitSettledLocked(std::unique_lock<std::mutex>& lock);
    int ParkLocked(std::unique_lock<std::mutex>& lock, Parked& parked);

    std::mutex m_mutex;
    std::condition_variable m_changed;
    uint64_t m_now;
    int m_participants = 0;
    int m_parkedCount = 0;
    std::list<Parked*> m_parked;
};
