/*
 * Pins down how the kernel's events, thread group and clocks behave. The event tests separate a
 * kind that remembers an early Set from one that loses it. The manual clock is driven through
 * Ticker, whose thread records the virtual time and then waits on the clock, so that the passes
 * run by Advance can be compared with exact times and no real delay is needed.
 */
#include "RoomKernel/base/KernelClock.h"
#include "RoomKernel/base/KernelEvent.h"
#include "RoomKernel/base/ThreadGroup.h"

#include <gtest/gtest.h>

#include <atomic>
#include <mutex>
#include <thread>
#include <vector>

namespace {

TEST(KernelEvent, RemembersASetMadeBeforeTheWait) {
    CRoomKernelEvent event;
    event.Create();
    event.Set();
    EXPECT_EQ(event.Wait(CRoomKernelEvent::kInfinite), 0);
    EXPECT_EQ(event.Wait(20), -1) << "an automatic event forgets the Set it delivered";

    // The Set may come before or after this wait begins; because it is remembered, the wait
    // returns 0 either way.
    std::thread setter([&] { event.Set(); });
    EXPECT_EQ(event.Wait(CRoomKernelEvent::kInfinite), 0);
    setter.join();
}

TEST(KernelEvent, ManualEventLetsEveryWaitThroughUntilReset) {
    CKernelEvent event;
    event.Create(true);
    event.Set();
    EXPECT_EQ(event.Wait(), 0);
    EXPECT_EQ(event.Wait(), 0);
    event.Reset();
    EXPECT_EQ(event.Wait(10), -1);
}

TEST(KernelEvent, TheKitsAutomaticEventLosesASetWithNobodyWaiting) {
    CKernelEvent event;
    event.Create(false);
    event.Set();
    EXPECT_EQ(event.Wait(20), -1) << "the Set came before anybody waited";
}

TEST(KernelEvent, AutomaticSetReleasesEveryThreadWaitingThen) {
    CKernelEvent event;
    event.Create(false);
    std::atomic<int> released{0};
    std::vector<std::thread> waiters;
    for (int i = 0; i < 3; ++i)
        waiters.emplace_back([&] {
            event.Wait();
            ++released;
        });
    // Keep setting until all three passed; a Set made before a thread waits does not reach it.
    while (released.load() < 3) {
        event.Set();
        std::this_thread::yield();
    }
    for (auto& waiter : waiters)
        waiter.join();
    EXPECT_EQ(released.load(), 3);
}

// A ticking thread as the kernels run one: a pause of `period` ms per pass, recording the
// virtual time of each pass, until stopped through its event.
struct Ticker {
    IKernelClock& clock;
    CKernelWaitEvent wake;
    std::atomic<bool> stop{false};
    std::mutex mutex;
    std::vector<uint64_t> passes;
    uint32_t period;
    CThreadGroup threads;

    Ticker(IKernelClock& c, uint32_t p) : clock(c), period(p) {
        // Entered here and not in Body, so the clock knows of the thread before the constructor
        // returns and a following Settle can take its first pass into account. Body makes the
        // matching Leave.
        clock.Enter();
        threads.Start(&Ticker::Body, this, 1, "Ticker", 0);
    }
    ~Ticker() {
        // The order matters: a thread woken before stop is set could record another pass and wait
        // again.
        stop = true;
        wake.Set();
        threads.JoinAll();
    }
    static void Body(void* argument) {
        auto* self = static_cast<Ticker*>(argument);
        while (!self->stop) {
            {
                // Held only for the push, so Passes can read while the thread is waiting.
                std::lock_guard<std::mutex> lock(self->mutex);
                self->passes.push_back(self->clock.NowMs());
            }
            self->clock.Wait(self->wake, self->period);
        }
        self->clock.Leave();
    }
    std::vector<uint64_t> Passes() {
        std::lock_guard<std::mutex> lock(mutex);
        return passes;
    }
};

TEST(ThreadGroup, RoomThreadLabelsCarryTheirIndex) {
    // A thread body that fails reports its record's label: "<index>号<name>", 号 in GB18030.
    CThreadGroup threads;
    testing::internal::CaptureStderr();
    ASSERT_EQ(threads.Start([](void*) { throw 1; }, nullptr, 3, "NetWorkThread", 0), 3u);
    threads.JoinAll();
    const std::string out = testing::internal::GetCapturedStderr();
    // The escape \xC5 ends at the N because N is not a hexadecimal digit; a name starting with A
    // to F would be read as part of it.
    for (const char* label : {"0\xBA\xC5NetWorkThread", "1\xBA\xC5NetWorkThread", "2\xBA\xC5NetWorkThread"})
        EXPECT_NE(out.find(std::string("thread ") + label + " ended by an exception"), std::string::npos) << out;
}

TEST(ManualClock, AdvanceRunsEveryDuePassInOrder) {
    CManualKernelClock clock(0);
    Ticker fast(clock, 20);
    Ticker slow(clock, 50);
    clock.Settle();
    EXPECT_EQ(fast.Passes(), (std::vector<uint64_t>{0}));
    // A pass due exactly at the end still runs, so 100 is in both lists. After 19 more the time is
    // 119 and the fast thread is next due at 120, which the following 1 ms reaches.
    clock.Advance(100);
    EXPECT_EQ(fast.Passes(), (std::vector<uint64_t>{0, 20, 40, 60, 80, 100}));
    EXPECT_EQ(slow.Passes(), (std::vector<uint64_t>{0, 50, 100}));
    clock.Advance(19);
    EXPECT_EQ(fast.Passes().size(), 6u);
    clock.Advance(1);
    EXPECT_EQ(fast.Passes().back(), 120u);
    EXPECT_EQ(clock.NowMs(), 120u);
}

TEST(ManualClock, AnEventSetCutsAWaitShortAtTheCurrentTime) {
    CManualKernelClock clock(500);
    Ticker ticker(clock, 1000);
    clock.Settle();
    ticker.wake.Set();
    clock.Settle();
    EXPECT_EQ(ticker.Passes(), (std::vector<uint64_t>{500, 500}));
    // The early pass at 500 starts a new period, so the next is due at 500 + 1000 = 1500.
    clock.Advance(1000);
    EXPECT_EQ(ticker.Passes(), (std::vector<uint64_t>{500, 500, 1500}));
}

TEST(ManualClock, UntimedWaitIsNotReleasedByTime) {
    CManualKernelClock clock(0);
    CKernelWaitEvent event;
    // The tests expect 0 or -1 from Wait, so a remaining 99 shows that the waiter has not
    // returned.
    std::atomic<int> result{99};
    clock.Enter();
    std::thread waiter([&] {
        result = clock.Wait(event, IKernelClock::kInfinite);
        clock.Leave();
    });
    clock.Advance(1000000);
    EXPECT_EQ(result.load(), 99);
    event.Set();
    waiter.join();
    EXPECT_EQ(result.load(), 0);
}

TEST(SystemClock, MonotonicMilliseconds) {
    CSystemKernelClock clock;
    const uint64_t before = clock.NowMs();
    CKernelWaitEvent event;
    EXPECT_EQ(clock.Wait(event, 5), -1);
    EXPECT_GE(clock.NowMs(), before);
    EXPECT_EQ(clock.IoWaitMs(3000), 3000u);
}

}  // namespace
