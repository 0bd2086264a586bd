#include "avengine/base/AvsKit.h"
#include "tests/avengine/support/ManualClock.h"

#include <gtest/gtest.h>

#include <atomic>
#include <mutex>
#include <thread>
#include <vector>

using avstest::ScopedEngineClock;

TEST(PeriodSleepStep, LargestDivisorUpToNine)
{
    const std::pair<uint32_t, uint32_t> cases[] = {{20, 5}, {50, 5}, {30, 6}, {7, 7}, {1, 1}, {100, 5}, {18, 9}, {11, 1}};
    for (auto [period, step] : cases)
        EXPECT_EQ(CPeriod::SleepStep(period), step) << "period " << period;
}

struct TickLog {
    std::mutex m;
    std::vector<uint32_t> at;
    static void Record(void* self)
    {
        auto* log = static_cast<TickLog*>(self);
        std::lock_guard<std::mutex> l(log->m);
        log->at.push_back(AvsTickMs());
    }
    std::vector<uint32_t> Take()
    {
        std::lock_guard<std::mutex> l(m);
        auto v = at;
        at.clear();
        return v;
    }
};

TEST(Period, CallsBackOnTheScheduleOfTheEngineClock)
{
    ScopedEngineClock engine(1000);
    TickLog log;
    CPeriod period;
    period.SetCallback(&TickLog::Record, &log);
    ASSERT_EQ(period.Start(20), 1);
    engine.clock.Advance(65);
    // Due at elapsed 0, 20, 40, 60; the first one a 5 ms step after the start.
    EXPECT_EQ(log.Take(), (std::vector<uint32_t>{1005, 1020, 1040, 1060}));

    period.Pause();
    engine.clock.Advance(100);
    EXPECT_TRUE(log.Take().empty());
    period.Resume();
    engine.clock.Advance(40);
    // No burst of the ticks skipped while paused.
    EXPECT_EQ(log.Take(), (std::vector<uint32_t>{1180, 1200}));

    period.Stop();
    period.Stop();  // harmless
    EXPECT_EQ(engine.clock.Threads(), 0);
    engine.clock.Advance(100);
    EXPECT_TRUE(log.Take().empty());
}

TEST(Period, FiftyMillisecondPeriod)
{
    ScopedEngineClock engine(0);
    TickLog log;
    CPeriod period;
    period.SetCallback(&TickLog::Record, &log);
    period.Start(50);
    engine.clock.Advance(160);
    period.Stop();
    EXPECT_EQ(log.Take(), (std::vector<uint32_t>{5, 50, 100, 150}));
}

TEST(Period, SleepsWhileIdleAndGoesOnAtItsScheduleWhenWoken)
{
    ScopedEngineClock engine(0);
    struct IdleLog : TickLog {
        std::atomic<bool> idle{false};
        static bool Check(void* self) { return static_cast<IdleLog*>(self)->idle.load(); }
    } log;
    CPeriod period;
    period.SetCallback(&TickLog::Record, &log);
    period.SetIdleCheck(&IdleLog::Check);
    ASSERT_EQ(period.Start(50), 1);
    engine.clock.Advance(60);
    EXPECT_EQ(log.Take(), (std::vector<uint32_t>{5, 50}));

    // Idle from now: the tick already slept toward still comes, then nothing, and the
    // thread stays asleep instead of waking for each due tick.
    log.idle = true;
    const uint64_t before = engine.clock.Wakeups();
    engine.clock.Advance(1000);
    EXPECT_EQ(log.Take(), (std::vector<uint32_t>{100}));
    EXPECT_EQ(engine.clock.Wakeups() - before, 1u);

    // Woken at 1060: the next tick is the one due after the wake, on the old schedule.
    log.idle = false;
    period.Wake();
    engine.clock.Advance(100);
    EXPECT_EQ(log.Take(), (std::vector<uint32_t>{1100, 1150}));

    // A stop ends the idle sleep.
    log.idle = true;
    engine.clock.Advance(100);
    log.Take();
    period.Stop();
    EXPECT_EQ(engine.clock.Threads(), 0);
}

TEST(Period, SleepsThroughQuietTicksOnItsSchedule)
{
    ScopedEngineClock engine(0);
    struct QuietLog : TickLog {
        std::atomic<uint32_t> quiet{0};
        static uint32_t Check(void* self) { return static_cast<QuietLog*>(self)->quiet.exchange(0); }
    } log;
    CPeriod period;
    period.SetCallback(&TickLog::Record, &log);
    period.SetQuietCheck(&QuietLog::Check);
    ASSERT_EQ(period.Start(50), 1);
    engine.clock.Advance(60);
    EXPECT_EQ(log.Take(), (std::vector<uint32_t>{5, 50}));

    // Asked after the tick at 100: nothing to do for 120 ms. The ticks at 150 and 200 are
    // slept through, the next is the one due at 250; one wake-up per tick that runs.
    log.quiet = 120;
    const uint64_t before = engine.clock.Wakeups();
    engine.clock.Advance(300);
    EXPECT_EQ(log.Take(), (std::vector<uint32_t>{100, 250, 300, 350}));
    EXPECT_EQ(engine.clock.Wakeups() - before, 4u);

    // Quiet for 500 ms after the tick at 400; a Wake at 460 ends that sleep, and the
    // next tick is the first one due after the wake.
    log.quiet = 500;
    engine.clock.Advance(100);
    EXPECT_EQ(log.Take(), (std::vector<uint32_t>{400}));
    period.Wake();
    engine.clock.Advance(100);
    EXPECT_EQ(log.Take(), (std::vector<uint32_t>{500, 550}));
    period.Stop();
    EXPECT_EQ(engine.clock.Threads(), 0);
}

TEST(Tick, DifferencesSurviveTheWrap)
{
    ScopedEngineClock engine(0xFFFFFFF0u);
    const uint32_t before = AvsTickMs();
    engine.clock.Set(0x10);
    EXPECT_EQ(AvsTickMs() - before, 0x20u);
}

TEST(Ntp, ConvertsTheEpochAndFraction)
{
    uint32_t sec = 0, frac = 0;
    AvsNtpFromTimespec(0, 500000000, &sec, &frac);
    EXPECT_EQ(sec, 2208988800u);
    EXPECT_EQ(frac, 0x80000000u);
    AvsNtpNow(&sec, &frac);
    EXPECT_GT(sec, 2208988800u + 1600000000u);
}

TEST(TimevalDiff, BorrowsASecond)
{
    AvsTimeval r{};
    AvsTimevalDiff(&r, {10, 200}, {8, 500});
    EXPECT_EQ(r.sec, 1);
    EXPECT_EQ(r.usec, 999700);
    AvsTimevalDiff(&r, {10, 700}, {8, 500});
    EXPECT_EQ(r.sec, 2);
    EXPECT_EQ(r.usec, 200);
}

TEST(AvsEvent, WaitsForASetIssuedWhileWaiting)
{
    CAvsEvent ev;
    ev.Create();
    EXPECT_EQ(ev.Wait(10), -1);
    std::atomic<bool> woke{false};
    std::thread t([&] {
        EXPECT_EQ(ev.Wait(0xFFFFFFFFu), 0);
        woke = true;
    });
    while (!woke) {
        ev.Set();
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    t.join();
}

TEST(AvsMutex, IsRecursive)
{
    // Try-locks never wait: a mutex that is not recursive fails here instead of hanging.
    CAvsMutex m;
    CAvsAutoLock a(m);
    ASSERT_TRUE(m.TryLock()) << "the owning thread takes the mutex again";
    bool otherGotIt = true;
    std::thread([&] { otherGotIt = m.TryLock(); }).join();
    EXPECT_FALSE(otherGotIt) << "held twice, the mutex is still the owner's";
    m.Unlock();
    std::thread([&] { otherGotIt = m.TryLock(); }).join();
    EXPECT_FALSE(otherGotIt) << "one unlock of two leaves it held";
}

TEST(AvsThread, UnprivilegedProcessStillStartsThreads)
{
    CAvsThread t;
    std::atomic<bool> ran{false};
    ASSERT_EQ(t.Start("test", false, [&] { ran = true; }), 0);
    t.Join();
    EXPECT_TRUE(ran);
}
