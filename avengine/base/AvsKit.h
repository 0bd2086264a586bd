// Engine time and lock kit: recursive mutex, scoped lock, event, the engine clock,
// joinable worker threads and the periodic worker CPeriod.
#pragma once

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <mutex>
#include <pthread.h>
#include <string>

class CAvsMutex {
public:
    CAvsMutex();
    ~CAvsMutex();
    CAvsMutex(const CAvsMutex&) = delete;
    CAvsMutex& operator=(const CAvsMutex&) = delete;
    void Lock() { pthread_mutex_lock(&mutex_); }
    void Unlock() { pthread_mutex_unlock(&mutex_); }
    bool TryLock() { return pthread_mutex_trylock(&mutex_) == 0; }

private:
    pthread_mutex_t mutex_;
};

class CAvsAutoLock {
public:
    explicit CAvsAutoLock(CAvsMutex& m) : mutex_(m) { mutex_.Lock(); }
    ~CAvsAutoLock() { mutex_.Unlock(); }
    CAvsAutoLock(const CAvsAutoLock&) = delete;
    CAvsAutoLock& operator=(const CAvsAutoLock&) = delete;

private:
    CAvsMutex& mutex_;
};

// Condition without a stored signal: Set wakes only the threads waiting at that moment.
class CAvsEvent {
public:
    int Create() { return 1; }
    void Destroy() {}
    void Set();
    // 0xFFFFFFFF waits without limit. Returns 0 when woken, -1 on time-out.
    int Wait(uint32_t ms);

private:
    std::mutex mutex_;
    std::condition_variable cond_;
};

// Lets another thread cut a ticking thread's sleep short when there is work before its
// deadline. The sleeper reads Seen() before it decides how long to sleep and hands that
// to SleepMs; a Ring of the clock after that read ends the sleep (at once when it came
// before the sleep began), so no ring is lost in between.
class AvsAlarm {
public:
    uint32_t Seen() const;

private:
    friend class CAvsSystemClock;
    friend class AvsAlarmAccess;
    alignas(4) mutable uint32_t rings_ = 0;  // futex word, used through std::atomic_ref
};

// The clock every ticking thread of the engine reads and sleeps on. Ticks are
// milliseconds in 32 bits; compare two ticks by unsigned subtraction only.
class IAvsClock {
public:
    virtual ~IAvsClock() = default;
    virtual uint32_t NowMs() = 0;
    // Sleeps ms milliseconds of this clock; returns early once keepRunning is false
    // and WakeSleepers was called.
    virtual void SleepMs(uint32_t ms, const std::atomic<bool>& keepRunning) = 0;
    // The same, also returning once `alarm` rang after its Seen() was `seen`. A thread
    // sleeping on an alarm is stopped by clearing keepRunning and ringing the alarm.
    virtual void SleepMs(uint32_t ms, const std::atomic<bool>& keepRunning, AvsAlarm& alarm, uint32_t seen) = 0;
    virtual void Ring(AvsAlarm& alarm) = 0;
    virtual void WakeSleepers() = 0;
    // A ticking thread is counted from before its creation until it ends, so a
    // stepped clock can wait for every ticking thread to reach its next sleep.
    virtual void ThreadStarting() {}
    virtual void ThreadEnded() {}
    // Whether the ticks follow the machine's monotonic clock (the system clock does, a
    // stepped test clock does not): only then do kernel timestamps convert to ticks.
    virtual bool FollowsMachineTime() const { return false; }
    // Waits ms of machine time on a clock that follows it, so that datagrams gather for
    // one wake-up instead of one each, or until the socket `fd` is shut down (both ways);
    // returns at once on a stepped clock. Not a tick: the receive thread that pauses here
    // is not a ticking thread.
    virtual void GatherPause(uint32_t ms, int fd)
    {
        (void)ms;
        (void)fd;
    }
};

// Monotonic clock of the machine. Sleepers share no lock: each waits on the wake-up
// count with its own deadline, so threads waking at the same moment do not queue for
// a mutex (every extra wake-up of a ticking thread costs a context switch).
class CAvsSystemClock : public IAvsClock {
public:
    uint32_t NowMs() override;
    void SleepMs(uint32_t ms, const std::atomic<bool>& keepRunning) override;
    void SleepMs(uint32_t ms, const std::atomic<bool>& keepRunning, AvsAlarm& alarm, uint32_t seen) override;
    void Ring(AvsAlarm& alarm) override;
    void WakeSleepers() override;
    bool FollowsMachineTime() const override { return true; }
    void GatherPause(uint32_t ms, int fd) override;

private:
    alignas(4) uint32_t wakeups_ = 0;  // futex word, used through std::atomic_ref
};

// For clocks other than the system clock (test clocks): the alarm's ring count.
class AvsAlarmAccess {
public:
    static std::atomic_ref<uint32_t> Rings(AvsAlarm& alarm) { return std::atomic_ref<uint32_t>(alarm.rings_); }
};

// The engine clock: the system clock unless a test installed another one. Install it
// before the engine opens and keep it alive until the engine is closed.
IAvsClock& AvsEngineClock();
void AvsSetEngineClock(IAvsClock* clock);  // null restores the system clock

uint32_t AvsTickMs();

// When the datagram the calling thread is handling reached the machine, in engine-clock
// ticks: a receive that takes datagrams in batches notes each one's age (from the
// kernel's receive stamp) before handing it on, so arrival statistics stay those of the
// arrival rather than of the batch. Without a noted age (or on a stepped clock) it is
// the engine clock's now.
uint32_t AvsArrivalTickMs();
// Notes the age of the datagram about to be handled on this thread; a negative age
// forgets it.
void AvsNoteArrivalAge(int64_t ageNs);
// Wall clock in NTP format.
void AvsNtpNow(uint32_t* seconds, uint32_t* fraction);
void AvsNtpFromTimespec(int64_t sec, int64_t nsec, uint32_t* seconds, uint32_t* fraction);

struct AvsTimeval {
    int64_t sec;
    int64_t usec;
};
void AvsTimevalDiff(AvsTimeval* result, const AvsTimeval& a, const AvsTimeval& b);

// True on any thread the engine started (playout, mixer, receive, timers).
bool AvsOnEngineThread();

// Marks the current thread as running an application video or audio callback; entries
// that would wait for that thread are deferred while it is set.
class AvsMediaCallbackScope {
public:
    AvsMediaCallbackScope();
    ~AvsMediaCallbackScope();
    AvsMediaCallbackScope(const AvsMediaCallbackScope&) = delete;
    AvsMediaCallbackScope& operator=(const AvsMediaCallbackScope&) = delete;
};
bool AvsInMediaCallback();

// A joinable engine thread. The requested policy is round-robin; an unprivileged
// process gets the default policy instead. A ticking thread is known to the clock.
class CAvsThread {
public:
    CAvsThread() = default;
    ~CAvsThread();
    CAvsThread(const CAvsThread&) = delete;
    CAvsThread& operator=(const CAvsThread&) = delete;

    // Returns 0 on success or the error of pthread_create.
    int Start(const char* name, bool ticking, std::function<void()> body);
    void Join();
    bool Running() const { return started_; }
    bool IsCurrent() const;

private:
    static void* Entry(void* arg);
    pthread_t handle_{};
    bool started_ = false;
    bool ticking_ = false;
    IAvsClock* clock_ = nullptr;  // the clock a ticking thread registered with
    std::string name_;
    std::function<void()> body_;
};

// Periodic worker: calls the callback at elapsed times 0, period, 2 x period, ...
// of the engine clock, sleeping in steps that divide the period.
class CPeriod {
public:
    using Callback = void (*)(void* user);
    // Asked before each sleep: true when the ticks from now on would do nothing until
    // Wake is called. The thread then sleeps until Wake; the ticks it slept through
    // are consumed as while paused, and it goes on at the next tick due after the
    // wake, at the time it would have had without the sleep.
    using IdleCheck = bool (*)(void* user);
    static constexpr uint32_t kIdleSleepMs = 60000;  // looks again after this long anyway
    // Asked before each sleep: for how many milliseconds from now the ticks would find
    // nothing to do (0 when work may be due at the next one). Those ticks are slept
    // through; the thread wakes at the first tick due after them, on its schedule, or
    // on Wake, and then goes on at the next tick due.
    using QuietCheck = uint32_t (*)(void* user);

    CPeriod() = default;
    virtual ~CPeriod() = default;

    void SetCallback(Callback cb, void* user);
    void SetIdleCheck(IdleCheck check) { idleCheck_ = check; }
    void SetQuietCheck(QuietCheck check) { quietCheck_ = check; }
    // Work arrived for an idle period: it resumes ticking.
    void Wake();
    // 1 started, -1 when the thread could not be created.
    int Start(uint32_t periodMs);
    void Stop();
    void Pause() { paused_ = 1; }
    int Resume() { paused_ = 0; return 1; }
    void SetPeriod(uint32_t ms) { period_ = ms ? ms : 1; }
    bool IsIdle() const { return idle_ != 0; }
    bool IsPeriodThread() const { return thread_.IsCurrent(); }

    static uint32_t SleepStep(uint32_t period);

private:
    void Loop();
    std::atomic<int> idle_{1};
    std::atomic<uint32_t> period_{1};
    void* user_ = nullptr;
    std::atomic<Callback> callback_{nullptr};
    std::atomic<IdleCheck> idleCheck_{nullptr};
    std::atomic<QuietCheck> quietCheck_{nullptr};
    std::atomic<int> paused_{0};
    std::atomic<bool> keepRunning_{false};
    AvsAlarm alarm_;
    CAvsThread thread_;
};
