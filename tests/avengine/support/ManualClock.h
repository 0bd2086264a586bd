// A stepped engine clock for tests: Advance(ms) moves time forward deadline by deadline,
// letting every ticking engine thread run what is due, in order, before going on.
#pragma once

#include "avengine/base/AvsKit.h"

#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <map>

namespace avstest {

class ManualClock : public IAvsClock {
public:
    explicit ManualClock(uint32_t start = 100000) : now_(start) {}

    uint32_t NowMs() override;
    void SleepMs(uint32_t ms, const std::atomic<bool>& keepRunning) override;
    void SleepMs(uint32_t ms, const std::atomic<bool>& keepRunning, AvsAlarm& alarm, uint32_t seen) override;
    // A rung sleeper counts as awake at once, so Advance waits for it to sleep again.
    void Ring(AvsAlarm& alarm) override;
    void WakeSleepers() override;
    void ThreadStarting() override;
    void ThreadEnded() override;

    // Runs every tick due up to now + ms, then sets the time to now + ms.
    void Advance(uint32_t ms);
    // Waits until every ticking thread sleeps with a deadline in the future.
    void Quiesce();
    // Sets the time without running anything (no ticking thread may be alive).
    void Set(uint32_t now);
    int Threads();
    // Sleeps that have ended (deadline, ring or stop) since the clock was made: each is
    // a wake-up of a ticking thread.
    uint64_t Wakeups();

private:
    bool QuiescentLocked() const;

    std::mutex mutex_;
    std::condition_variable cond_;
    uint64_t now_;
    // Deadline and the alarm the sleep can be cut short by (null for none).
    std::multimap<uint64_t, AvsAlarm*> sleepers_;
    int threads_ = 0;
    uint64_t generation_ = 0;
    uint64_t wakeups_ = 0;
};

// Installs a manual clock as the engine clock for the life of the object.
class ScopedEngineClock {
public:
    explicit ScopedEngineClock(uint32_t start = 100000) : clock(start) { AvsSetEngineClock(&clock); }
    ~ScopedEngineClock() { AvsSetEngineClock(nullptr); }
    ManualClock clock;
};

}  // namespace avstest
