/*
 * Gives the engine its locks, clock, threads and periodic timer. CPeriod runs its loop on a
 * CAvsThread and sleeps through the engine clock, which AvsSetEngineClock can replace. Sleeps end
 * early through counters that futexes wait on: whoever wants a sleeper up first changes the state,
 * then raises the counter, then wakes. Thread-local marks record whether the caller is on an
 * engine thread or inside a media callback.
 */
#include "avengine/base/AvsKit.h"

#include <cerrno>
#include <chrono>
#include <climits>
#include <cstdio>
#include <ctime>
#include <linux/futex.h>
#include <poll.h>
#include <sys/syscall.h>
#include <unistd.h>

// Recursive: the owning thread may lock again and must unlock as many times.
CAvsMutex::CAvsMutex()
{
    pthread_mutexattr_t attr;
    pthread_mutexattr_init(&attr);
    pthread_mutexattr_settype(&attr, PTHREAD_MUTEX_RECURSIVE);
    pthread_mutex_init(&mutex_, &attr);
    pthread_mutexattr_destroy(&attr);
}

CAvsMutex::~CAvsMutex() { pthread_mutex_destroy(&mutex_); }

// Nothing is remembered: a Set while nobody waits is lost.
void CAvsEvent::Set()
{
    std::lock_guard<std::mutex> lock(mutex_);
    cond_.notify_all();
}

// Returns -1 on timeout, else 0. A 0 can also be a spurious wakeup, so callers must check their
// own condition. 0xFFFFFFFF waits without limit.
int CAvsEvent::Wait(uint32_t ms)
{
    std::unique_lock<std::mutex> lock(mutex_);
    if (ms == 0xFFFFFFFFu) {
        cond_.wait(lock);
        return 0;
    }
    return cond_.wait_for(lock, std::chrono::milliseconds(ms)) == std::cv_status::timeout ? -1 : 0;
}

// The value wraps after about 49.7 days, so compare times by unsigned subtraction, not by size.
uint32_t CAvsSystemClock::NowMs()
{
    timespec ts{};
    clock_gettime(CLOCK_MONOTONIC, &ts);
    return static_cast<uint32_t>(static_cast<uint64_t>(ts.tv_sec) * 1000u +
                                 static_cast<uint64_t>(ts.tv_nsec) / 1000000u);
}

namespace {
// Nanoseconds are carried into seconds, as the kernel rejects 1000000000 or more: 1500 ms after 10
// s 700000000 ns is 12 s 200000000 ns.
timespec DeadlineAfter(uint32_t ms)
{
    timespec deadline{};
    clock_gettime(CLOCK_MONOTONIC, &deadline);
    deadline.tv_sec += static_cast<time_t>(ms / 1000u);
    deadline.tv_nsec += static_cast<long>(ms % 1000u) * 1000000L;
    if (deadline.tv_nsec >= 1000000000L) {
        ++deadline.tv_sec;
        deadline.tv_nsec -= 1000000000L;
    }
    return deadline;
}
}  // namespace

// WakeSleepers wakes every thread sleeping here; those whose own flag is still set sleep on to the
// same deadline.
void CAvsSystemClock::SleepMs(uint32_t ms, const std::atomic<bool>& keepRunning)
{
    const timespec deadline = DeadlineAfter(ms);
    std::atomic_ref<uint32_t> wakeups(wakeups_);
    for (;;) {
        // The count is read before the flag: a WakeSleepers after this read changes the
        // count, and the wait below then returns at once.
        const uint32_t seen = wakeups.load();
        if (!keepRunning.load())
            return;
        // Absolute deadline on the monotonic clock; woken, interrupted or a changed count
        // go round again.
        if (syscall(SYS_futex, &wakeups_, FUTEX_WAIT_BITSET | FUTEX_PRIVATE_FLAG, seen, &deadline, nullptr,
                    FUTEX_BITSET_MATCH_ANY) != 0 &&
            errno == ETIMEDOUT)
            return;
    }
}

uint32_t AvsAlarm::Seen() const { return std::atomic_ref<uint32_t>(rings_).load(); }


// Unlike the sleep above, a ring ends this one for good. The caller must take seen before it looks
// for work, so that a ring between the look and the sleep makes this return at once.
void CAvsSystemClock::SleepMs(uint32_t ms, const std::atomic<bool>& keepRunning, AvsAlarm& alarm, uint32_t seen)
{
    const timespec deadline = DeadlineAfter(ms);
    std::atomic_ref<uint32_t> rings(alarm.rings_);
    while (rings.load() == seen && keepRunning.load()) {
        if (syscall(SYS_futex, &alarm.rings_, FUTEX_WAIT_BITSET | FUTEX_PRIVATE_FLAG, seen, &deadline, nullptr,
                    FUTEX_BITSET_MATCH_ANY) != 0 &&
            errno == ETIMEDOUT)
            return;
    }
}

void CAvsSystemClock::Ring(AvsAlarm& alarm)
{
    // Raised before the wake: a sleeper not yet in the kernel then finds a count other than the
    // one it saw and does not block.
    std::atomic_ref<uint32_t>(alarm.rings_).fetch_add(1);
    syscall(SYS_futex, &alarm.rings_, FUTEX_WAKE_PRIVATE, INT_MAX, nullptr, nullptr, 0);
}

void CAvsSystemClock::GatherPause(uint32_t ms, int fd)
{
    // Asking for no event, poll still reports a hang-up: the shutdown that stops the
    // receive thread ends the pause, while arriving datagrams do not.
    pollfd hangUp{fd, 0, 0};
    const timespec deadline = DeadlineAfter(ms);
    for (;;) {
        timespec now{};
        clock_gettime(CLOCK_MONOTONIC, &now);
        // Rounded up, so that 0.2 ms left polls for 1 ms instead of spinning with a timeout of 0.
        const int64_t left = (static_cast<int64_t>(deadline.tv_sec) - now.tv_sec) * 1000 +
                             (deadline.tv_nsec - now.tv_nsec + 999999) / 1000000;
        // Only an interruption by a signal goes round again, with the time that is left; a
        // timeout, a hang-up or another error ends the pause.
        if (left <= 0 || poll(&hangUp, 1, static_cast<int>(left)) >= 0 || errno != EINTR)
            return;
    }
}

void CAvsSystemClock::WakeSleepers()
{
    std::atomic_ref<uint32_t>(wakeups_).fetch_add(1);
    syscall(SYS_futex, &wakeups_, FUTEX_WAKE_PRIVATE, INT_MAX, nullptr, nullptr, 0);
}

namespace {
CAvsSystemClock& SystemClock()
{
    static CAvsSystemClock clock;
    return clock;
}
std::atomic<IAvsClock*> g_engineClock{nullptr};
}  // namespace

IAvsClock& AvsEngineClock()
{
    IAvsClock* c = g_engineClock.load(std::memory_order_acquire);
    return c ? *c : SystemClock();
}

// The clock is not owned and must outlive its use; null brings back the system clock. A running
// CPeriod loop keeps the clock it started with, while Wake and Stop ring the one installed now, so
// change clocks only while no period runs.
void AvsSetEngineClock(IAvsClock* clock) { g_engineClock.store(clock, std::memory_order_release); }

uint32_t AvsTickMs() { return AvsEngineClock().NowMs(); }

namespace {
thread_local int64_t t_arrivalAgeNs = -1;
}

void AvsNoteArrivalAge(int64_t ageNs) { t_arrivalAgeNs = ageNs; }

// Dates a datagram back by the age noted on this thread: at tick 5000 an age of 12700000 ns gives
// 4988. With no positive age, or a clock that does not follow machine time, it is simply now.
uint32_t AvsArrivalTickMs()
{
    IAvsClock& clock = AvsEngineClock();
    const uint32_t now = clock.NowMs();
    if (t_arrivalAgeNs <= 0 || !clock.FollowsMachineTime())
        return now;
    return now - static_cast<uint32_t>(t_arrivalAgeNs / 1000000);
}

// NTP counts seconds from 1900, hence the offset to the 1970 epoch, and the fraction is in units
// of 1/2^32 second: 500000000 ns becomes 2147483648. nsec must be below one second.
void AvsNtpFromTimespec(int64_t sec, int64_t nsec, uint32_t* seconds, uint32_t* fraction)
{
    *seconds = static_cast<uint32_t>(sec + 2208988800LL);
    *fraction = static_cast<uint32_t>((static_cast<uint64_t>(nsec) << 32) / 1000000000ull);
}

void AvsNtpNow(uint32_t* seconds, uint32_t* fraction)
{
    timespec ts{};
    clock_gettime(CLOCK_REALTIME, &ts);
    AvsNtpFromTimespec(ts.tv_sec, ts.tv_nsec, seconds, fraction);
}

void AvsTimevalDiff(AvsTimeval* result, const AvsTimeval& a, const AvsTimeval& b)
{
    // Borrows a second so that usec stays non-negative: 5.2 s minus 3.7 s gives 1 and 500000. If a
    // is earlier, only sec is negative: 1.0 minus 1.3 gives -1 and 700000.
    if (a.usec < b.usec) {
        result->sec = a.sec - b.sec - 1;
        result->usec = a.usec + 1000000 - b.usec;
    } else {
        result->sec = a.sec - b.sec;
        result->usec = a.usec - b.usec;
    }
}

namespace {
thread_local bool t_engineThread = false;
// A count rather than a flag, so leaving a nested scope does not end the outer one.
thread_local int t_mediaCallback = 0;
}

AvsMediaCallbackScope::AvsMediaCallbackScope() { ++t_mediaCallback; }
AvsMediaCallbackScope::~AvsMediaCallbackScope() { --t_mediaCallback; }
bool AvsInMediaCallback() { return t_mediaCallback > 0; }

bool AvsOnEngineThread() { return t_engineThread; }

CAvsThread::~CAvsThread() { Join(); }

void* CAvsThread::Entry(void* arg)
{
    t_engineThread = true;
    auto* self = static_cast<CAvsThread*>(arg);
    // An exception leaving a thread's entry would end the process; caught here, it also cannot
    // skip the ThreadEnded that balances ThreadStarting.
    try {
        self->body_();
    } catch (...) {
    }
    if (self->ticking_)
        self->clock_->ThreadEnded();
    return nullptr;
}

int CAvsThread::Start(const char* name, bool ticking, std::function<void()> body)
{
    if (started_)
        return EBUSY;
    body_ = std::move(body);
    ticking_ = ticking;
    name_ = name ? name : "";
    clock_ = &AvsEngineClock();
    // Announced before the thread exists, so the clock knows of it before its body can run; if
    // creation fails, ThreadEnded takes it back.
    if (ticking_)
        clock_->ThreadStarting();
    pthread_attr_t attr;
    pthread_attr_init(&attr);
    // Without this the new thread inherits its creator's policy and the attributes set below are
    // ignored.
    pthread_attr_setinheritsched(&attr, PTHREAD_EXPLICIT_SCHED);
    pthread_attr_setschedpolicy(&attr, SCHED_RR);
    sched_param param{};
    param.sched_priority = sched_get_priority_min(SCHED_RR);
    pthread_attr_setschedparam(&attr, &param);
    int rc = pthread_create(&handle_, &attr, &CAvsThread::Entry, this);
    pthread_attr_destroy(&attr);
    if (rc != 0)  // the round-robin policy is refused to an unprivileged process
        rc = pthread_create(&handle_, nullptr, &CAvsThread::Entry, this);
    if (rc != 0) {
        if (ticking_)
            clock_->ThreadEnded();
        return rc;
    }
    if (!name_.empty()) {
        // Linux limits a thread name to 15 characters plus the terminator and refuses longer ones.
        std::string shortName = name_.substr(0, 15);
        pthread_setname_np(handle_, shortName.c_str());
    }
    started_ = true;
    return 0;
}

// Called from the thread itself it returns with started_ still true, so another thread can still
// join later.
void CAvsThread::Join()
{
    if (!started_)
        return;
    if (pthread_equal(handle_, pthread_self()))
        return;  // a thread cannot wait for itself
    pthread_join(handle_, nullptr);
    started_ = false;
}

bool CAvsThread::IsCurrent() const { return started_ && pthread_equal(handle_, pthread_self()); }

void CPeriod::SetCallback(Callback cb, void* user)
{
    user_ = user;
    callback_ = cb;
}

// The largest divisor of the period from 9 down, so that whole steps land on every tick: 20 gives
// 5, 7 gives 7, 11 gives 1.
uint32_t CPeriod::SleepStep(uint32_t period)
{
    for (uint32_t n = 9; n >= 1; --n)
        if (n <= period && period % n == 0)
            return n;
    return 1;
}

// Returns 1 when already running, leaving the old period in place, and -1 when no thread can be
// made.
int CPeriod::Start(uint32_t periodMs)
{
    if (thread_.Running())
        return 1;
    SetPeriod(periodMs);
    idle_ = 0;
    // Set before the thread starts, because the loop tests it at once.
    keepRunning_ = true;
    if (thread_.Start("CPeriod", true, [this] { Loop(); }) != 0) {
        keepRunning_ = false;
        return -1;
    }
    return 1;
}

// Tick number count is due at start + count * period, so a slow callback delays a tick without
// shifting the later ones. The first fires one step after the start: with period 20, at about 5
// ms, then at 20 and 40.
void CPeriod::Loop()
{
    IAvsClock& clock = AvsEngineClock();
    const uint32_t start = clock.NowMs();
    uint64_t count = 0;
    uint32_t elapsed = 0;
    bool offGrid = false;  // woken from an idle sleep between two steps
    while (keepRunning_) {
        const uint32_t period = period_;
        const uint32_t step = SleepStep(period);
        // Read before the idle and quiet checks, so a Wake that comes after them still cuts the
        // sleep short.
        const uint32_t seen = alarm_.Seen();
        const IdleCheck idle = idleCheck_;
        if (idle && !paused_ && idle(user_)) {
            clock.SleepMs(kIdleSleepMs, keepRunning_, alarm_, seen);
            if (!keepRunning_)
                break;
            // The ticks due until now had nothing to do: consumed. The next is the first
            // one due after now.
            elapsed = clock.NowMs() - start;
            // With period 20, waking at 47 gives 3, the tick due at 60.
            count = elapsed / period + 1;
            offGrid = true;
            continue;
        }
        // Ticks that would find nothing to do are consumed unslept: the next is the first
        // one due once the quiet time is over. A Wake meanwhile (work the check could not
        // see) ends that sleep.
        bool quietSleep = false;
        if (const QuietCheck quiet = quietCheck_; quiet && !paused_) {
            if (const uint32_t q = quiet(user_); q > 0) {
                const uint32_t now = clock.NowMs() - start;
                // Rounds up to the first tick at or after the quiet time's end: at 47 with 30 ms
                // of quiet and period 20, tick 4, due at 80.
                const uint64_t first = (static_cast<uint64_t>(now) + q + period - 1) / period;
                if (first > count) {
                    count = first;
                    elapsed = now;
                    offGrid = true;
                    quietSleep = true;
                }
            }
        }
        // Sleep straight to the step at which the next tick is due (one step when it is
        // due already): the same schedule as stepping, without the idle wake-ups.
        const uint64_t due = count * period;
        uint32_t sleep = step;
        if (due > elapsed)
            sleep = static_cast<uint32_t>(offGrid ? due - elapsed : (due - elapsed + step - 1) / step * step);
        offGrid = false;
        if (quietSleep)
            clock.SleepMs(sleep, keepRunning_, alarm_, seen);
        else
            clock.SleepMs(sleep, keepRunning_);
        if (!keepRunning_)
            break;
        elapsed = clock.NowMs() - start;
        if (elapsed < count * period) {
            if (quietSleep) {  // woken: the next tick is the first one due after now
                count = elapsed / period + 1;
                offGrid = true;
            }
            continue;
        }
        // Counted even while paused, so ticks missed in a pause are dropped and not made up
        // afterwards.
        ++count;
        if (paused_)
            continue;
        Callback cb = callback_;
        if (cb) {
            // A throwing callback loses only its own tick; the timer goes on.
            try {
                cb(user_);
            } catch (...) {
            }
        }
    }
}

// Ends an idle or quiet sleep only; the ordinary sleep towards a tick does not watch the alarm.
void CPeriod::Wake() { AvsEngineClock().Ring(alarm_); }

void CPeriod::Stop()
{
    if (!thread_.Running())
        return;
    // The flag falls before either wake, so a woken loop sees it. Both wakes are needed, since the
    // loop may be in either kind of sleep. From inside the callback, Join returns at once and the
    // loop ends after the callback does.
    keepRunning_ = false;
    AvsEngineClock().WakeSleepers();
    AvsEngineClock().Ring(alarm_);
    thread_.Join();
}
