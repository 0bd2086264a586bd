/*
 * Makes time move only when a test says so. Engine threads register their deadlines in sleepers_
 * and block, and Advance() steps now_ from one deadline to the next, waiting in between until all
 * counted threads sleep again.
 */
#include "tests/avengine/support/ManualClock.h"

namespace avstest {

uint32_t ManualClock::NowMs()
{
    std::lock_guard<std::mutex> lock(mutex_);
    // Wraps as a 32-bit tick does, while now_ and the deadlines stay 64-bit and keep their order.
    return static_cast<uint32_t>(now_);
}

void ManualClock::SleepMs(uint32_t ms, const std::atomic<bool>& keepRunning)
{
    std::unique_lock<std::mutex> lock(mutex_);
    const uint64_t deadline = now_ + ms;
    auto it = sleepers_.emplace(deadline, nullptr);
    cond_.notify_all();
    cond_.wait(lock, [&] { return now_ >= deadline || !keepRunning.load(); });
    sleepers_.erase(it);
    ++wakeups_;
    cond_.notify_all();
}

void ManualClock::SleepMs(uint32_t ms, const std::atomic<bool>& keepRunning, AvsAlarm& alarm, uint32_t seen)
{
    std::unique_lock<std::mutex> lock(mutex_);
    auto rings = AvsAlarmAccess::Rings(alarm);
    // Ring() counts under the same mutex, so no ring can slip in between this check and the wait.
    if (rings.load() != seen)
        return;  // rang before the sleep began
    const uint64_t deadline = now_ + ms;
    auto it = sleepers_.emplace(deadline, &alarm);
    cond_.notify_all();
    cond_.wait(lock, [&] { return now_ >= deadline || !keepRunning.load() || rings.load() != seen; });
    if (rings.load() == seen)  // a ring took the entry out already
        sleepers_.erase(it);
    ++wakeups_;
    cond_.notify_all();
}

void ManualClock::Ring(AvsAlarm& alarm)
{
    std::lock_guard<std::mutex> lock(mutex_);
    AvsAlarmAccess::Rings(alarm).fetch_add(1);
    // Entries go at once, or a rung thread would still count as asleep.
    for (auto it = sleepers_.begin(); it != sleepers_.end();)
        it = it->second == &alarm ? sleepers_.erase(it) : std::next(it);
    cond_.notify_all();
}

void ManualClock::WakeSleepers()
{
    std::lock_guard<std::mutex> lock(mutex_);
    ++generation_;
    cond_.notify_all();
}

void ManualClock::ThreadStarting()
{
    std::lock_guard<std::mutex> lock(mutex_);
    ++threads_;
}

void ManualClock::ThreadEnded()
{
    std::lock_guard<std::mutex> lock(mutex_);
    --threads_;
    cond_.notify_all();
}

bool ManualClock::QuiescentLocked() const
{
    if (static_cast<int>(sleepers_.size()) != threads_)
        return false;
    // A deadline already reached means its thread has yet to wake.
    return sleepers_.empty() || sleepers_.begin()->first > now_;
}

void ManualClock::Quiesce()
{
    std::unique_lock<std::mutex> lock(mutex_);
    cond_.wait(lock, [&] { return QuiescentLocked(); });
}

void ManualClock::Advance(uint32_t ms)
{
    std::unique_lock<std::mutex> lock(mutex_);
    const uint64_t target = now_ + ms;
    // With one thread sleeping 20 ms at a time, Advance(50) from 100000 stops at 100020 and
    // 100040, then ends at 100050.
    for (;;) {
        cond_.wait(lock, [&] { return QuiescentLocked(); });
        if (sleepers_.empty() || sleepers_.begin()->first > target)
            break;
        now_ = sleepers_.begin()->first;
        cond_.notify_all();
    }
    now_ = target;
}

void ManualClock::Set(uint32_t now)
{
    std::lock_guard<std::mutex> lock(mutex_);
    now_ = now;
}

uint64_t ManualClock::Wakeups()
{
    std::lock_guard<std::mutex> lock(mutex_);
    return wakeups_;
}

int ManualClock::Threads()
{
    std::lock_guard<std::mutex> lock(mutex_);
    return threads_;
}

}  // namespace avstest
