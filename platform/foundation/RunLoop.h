// The main run loop: one thread runs posted tasks, timers and descriptor sources in order.
// Any thread may post, schedule and cancel. Tests switch it to a virtual clock and drive it
// with advance()/runUntilIdle() instead of sleeping.
//
// The loop sleeps in poll() until it has work: a post, a timer's deadline, a watched
// descriptor becoming ready (an X connection, GLib's descriptors, the signal pipe) or a
// quit. It is woken through an eventfd only when it actually sleeps.
#pragma once

#include <cstdint>
#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <unordered_map>

namespace foundation {

using Seconds = double;

// Liveness of an object that posts work for itself: work posted with a token does not
// run once the token is destroyed, and its timers are cancelled. Keep it as a member
// (usually the last, so it dies first).
class OwnerToken {
public:
    OwnerToken();
    ~OwnerToken();
    OwnerToken(const OwnerToken&) = delete;
    OwnerToken& operator=(const OwnerToken&) = delete;

    std::weak_ptr<void> weak() const { return alive_; }
    uint64_t id() const { return id_; }

private:
    std::shared_ptr<void> alive_;
    uint64_t id_;
};

class RunLoop {
public:
    using Task = std::function<void()>;
    using TimerId = uint64_t;
    using SourceId = uint64_t;
    // Called on the loop's thread with the poll() events the descriptor reported.
    using DescriptorHandler = std::function<void(short revents)>;

    // The process's main loop. Its thread is the one that drives it (run, advance,
    // runUntilIdle), or else the first thread that asked for it.
    static RunLoop& main();

    RunLoop();
    ~RunLoop();
    RunLoop(const RunLoop&) = delete;
    RunLoop& operator=(const RunLoop&) = delete;

    // Runs `task` on the loop's thread after everything posted before it (FIFO).
    void post(Task task);
    // As post(), skipped when `owner` is gone by then.
    void post(const OwnerToken& owner, Task task);

    // One-shot timer after `delay` seconds; repeats every `interval` when interval > 0.
    TimerId schedule(Seconds delay, Task task, Seconds interval = 0);
    // "Perform after delay" for an owner with a key; cancellable by owner (and key).
    TimerId schedule(const OwnerToken& owner, const std::string& key, Seconds delay, Task task,
                     Seconds interval = 0);
    void cancel(TimerId id);
    void cancelAll(const OwnerToken& owner);
    void cancel(const OwnerToken& owner, const std::string& key);
    bool isScheduled(TimerId id) const;

    // Watches `fd` for `events` (POLLIN, POLLOUT): `handler` runs on the loop's thread each
    // turn the descriptor is ready (level-triggered, so it must consume what made it ready),
    // also with POLLHUP/POLLERR. The descriptor stays the caller's; remove the source before
    // closing it. Callable from any thread.
    SourceId addDescriptor(int fd, short events, DescriptorHandler handler);
    // Changes the events watched (0: none, the source stays).
    void setDescriptorEvents(SourceId id, short events);
    // After this returns on the loop's thread the handler is not called again.
    void removeDescriptor(SourceId id);
    // `observer` runs on the loop's thread after each turn of run()'s tasks, before the loop
    // looks at its descriptors or sleeps (under runUntilIdle, once nothing else is left): a
    // host flushes its output there, or takes events its library already read. Work it posts
    // is run before the loop sleeps.
    SourceId addWaitObserver(Task observer);
    void removeWaitObserver(SourceId id);

    bool isMainThread() const;
    // Makes the calling thread the loop's thread.
    void bindToCurrentThread();

    // Runs until quit(); quit() from any thread (or a task) ends the current run(). Each turn
    // runs the tasks posted before it began and the timers then due, then the wait observers,
    // then serves the ready descriptors (sleeping for them, or for the next timer, when
    // nothing else is left), so input and signals are served however fast tasks are posted.
    void run();
    void quit();

    // Virtual clock for tests: time stands still until advance().
    void useVirtualClock(bool on = true);
    bool usesVirtualClock() const;
    Seconds now() const;
    // Runs everything that becomes due within `seconds`, in time order, then moves the
    // clock to the end of the interval.
    void advance(Seconds seconds);
    // Runs posted tasks and due timers until none is left; returns how many ran. Ready
    // descriptor sources are served once, when nothing else is left; then the wait
    // observers run (again after anything that ran since they last did).
    size_t runUntilIdle();
    // Pending posted tasks plus scheduled timers.
    size_t pendingCount() const;

private:
    struct Timer {
        TimerId id;
        Seconds due;
        uint64_t sequence;
        Seconds interval;
        Task task;
        std::weak_ptr<void> owner;
        bool owned;
        uint64_t ownerId;
        std::string key;
    };
    struct Posted {
        Task task;
        std::weak_ptr<void> owner;
        bool owned;
    };

    friend class OwnerToken;
    static void ownerGone(uint64_t ownerId);
    void cancelOwner(uint64_t ownerId, const std::string* key);

    Seconds clockNow() const;  // lock held
    TimerId addTimer(Timer timer);
    // Takes one runnable item: a posted task while `posts` allows (counted down), else a timer
    // due by `now`; false when none.
    bool takeNext(Seconds now, Task& task, bool& skip, size_t& posts);
    void runTask(Task& task);
    // Wakes a loop that sleeps (or is about to) in poll().
    void wakeLocked(std::unique_lock<std::mutex>& lock);
    void wake();
    // Sleeps until a descriptor is ready or `timeout` (seconds, < 0: no limit) passed, then
    // serves the ready sources; false when none was ready. Lock held on entry and exit.
    bool pollSources(std::unique_lock<std::mutex>& lock, Seconds timeout);
    void runWaitObservers(std::unique_lock<std::mutex>& lock);

    struct Source {
        int fd;
        short events;
        DescriptorHandler handler;
        bool live = true;
    };

    mutable std::mutex mutex_;
    int wakeFd_ = -1;
    bool sleeping_ = false;  // in or about to enter poll(): posts write wakeFd_
    uint64_t nextSourceId_ = 1;
    std::map<SourceId, std::shared_ptr<Source>> sources_;
    std::map<SourceId, std::shared_ptr<Task>> waitObservers_;
    std::deque<Posted> posted_;
    std::multimap<std::pair<Seconds, uint64_t>, TimerId> order_;  // (due, sequence) -> id
    std::unordered_map<TimerId, Timer> timers_;
    uint64_t nextId_ = 1;
    uint64_t sequence_ = 0;
    bool virtualClock_ = false;
    Seconds virtualNow_ = 0;
    int quitRequests_ = 0;
    std::thread::id thread_;
    bool threadBound_ = false;
};

}  // namespace foundation
