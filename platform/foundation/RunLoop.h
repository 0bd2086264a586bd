// The main run loop: one thread runs posted tasks and timers in order. Any thread may
// post, schedule and cancel. Tests switch it to a virtual clock and drive it with
// advance()/runUntilIdle() instead of sleeping.
#pragma once

#include <condition_variable>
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

    bool isMainThread() const;
    // Makes the calling thread the loop's thread.
    void bindToCurrentThread();

    // Runs until quit(); quit() from any thread (or a task) ends the current run().
    void run();
    void quit();

    // Virtual clock for tests: time stands still until advance().
    void useVirtualClock(bool on = true);
    bool usesVirtualClock() const;
    Seconds now() const;
    // Runs everything that becomes due within `seconds`, in time order, then moves the
    // clock to the end of the interval.
    void advance(Seconds seconds);
    // Runs posted tasks and due timers until none is left; returns how many ran.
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
    // Takes one runnable item (posted first, then a due timer); false when none.
    bool takeNext(Seconds now, Task& task, bool& skip);
    void runTask(Task& task);

    mutable std::mutex mutex_;
    std::condition_variable wake_;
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
