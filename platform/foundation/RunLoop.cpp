/*
 * Runs posted tasks, timers and descriptor handlers on one thread, with mutex_ guarding the queues
 * so that other threads can add and cancel work. run() and runUntilIdle() take items through
 * takeNext(), release the lock and hand them to runTask(); pollSources() checks the descriptors or
 * sleeps on them. A pending timer sits in timers_ by id and in order_ by (due, sequence), and the
 * two must change together. Changes that may have to cut a sleep short end in wakeLocked(), which
 * writes the eventfd. A process-wide set of live loops lets a dying OwnerToken cancel its timers
 * in each of them.
 */
#include "platform/foundation/RunLoop.h"

#include <atomic>
#include <cerrno>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <exception>
#include <poll.h>
#include <set>
#include <sys/eventfd.h>
#include <unistd.h>
#include <vector>

namespace foundation {

namespace {

std::atomic<uint64_t> nextOwnerId{1};

// Guards liveLoops(). ownerGone() takes it first and a loop's mutex_ second, so the opposite order
// could deadlock.
std::mutex& loopsMutex() {
    static std::mutex m;
    return m;
}
std::set<RunLoop*>& liveLoops() {
    static std::set<RunLoop*> loops;
    return loops;
}

Seconds steadySeconds() {
    using namespace std::chrono;
    return duration<double>(steady_clock::now().time_since_epoch()).count();
}

}  // namespace

OwnerToken::OwnerToken() : alive_(std::make_shared<char>(0)), id_(nextOwnerId++) {}

OwnerToken::~OwnerToken() {
    // Expire the weak pointers before cancelling: a loop that takes one of this owner's timers
    // between the two steps then sees it as expired and skips it.
    alive_.reset();
    RunLoop::ownerGone(id_);
}

RunLoop& RunLoop::main() {
    // The constructor touches the static set and its mutex, so both are complete before this loop
    // is and outlive it at exit, when its destructor needs them.
    static RunLoop loop;
    return loop;
}

RunLoop::RunLoop() : thread_(std::this_thread::get_id()) {
    wakeFd_ = eventfd(0, EFD_NONBLOCK | EFD_CLOEXEC);
    if (wakeFd_ < 0) std::fprintf(stderr, "RunLoop: no eventfd (%d); the loop cannot sleep\n", errno);
    std::lock_guard<std::mutex> lock(loopsMutex());
    liveLoops().insert(this);
}

RunLoop::~RunLoop() {
    {
        // Leave the set first, so that ownerGone() on another thread cannot reach a loop whose
        // members are being destroyed.
        std::lock_guard<std::mutex> lock(loopsMutex());
        liveLoops().erase(this);
    }
    if (wakeFd_ >= 0) close(wakeFd_);
}

// Returns with the lock released, so callers may use only local values afterwards. pollSources()
// sets sleeping_ before it unlocks: a change made earlier is seen before the loop sleeps, and one
// made later leaves the eventfd readable even if poll() has not started yet.
void RunLoop::wakeLocked(std::unique_lock<std::mutex>& lock) {
    const bool sleeping = sleeping_;
    lock.unlock();
    if (sleeping && wakeFd_ >= 0) {
        const uint64_t one = 1;
        // A full counter is already a pending wake-up.
        [[maybe_unused]] ssize_t written = write(wakeFd_, &one, sizeof(one));
    }
}

void RunLoop::wake() {
    std::unique_lock<std::mutex> lock(mutex_);
    wakeLocked(lock);
}

void RunLoop::ownerGone(uint64_t ownerId) {
    std::lock_guard<std::mutex> lock(loopsMutex());
    for (RunLoop* loop : liveLoops()) loop->cancelOwner(ownerId, nullptr);
}

Seconds RunLoop::clockNow() const { return virtualClock_ ? virtualNow_ : steadySeconds(); }

Seconds RunLoop::now() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return clockNow();
}

void RunLoop::post(Task task) {
    std::unique_lock<std::mutex> lock(mutex_);
    posted_.push_back(Posted{std::move(task), {}, false});
    wakeLocked(lock);
}

void RunLoop::post(const OwnerToken& owner, Task task) {
    std::unique_lock<std::mutex> lock(mutex_);
    posted_.push_back(Posted{std::move(task), owner.weak(), true});
    wakeLocked(lock);
}

// The timer arrives with a delay in its due field, which becomes a deadline here: a delay of 2 at
// clock 10 gives 12. The sequence breaks ties, so equal deadlines run in the order they were
// added.
RunLoop::TimerId RunLoop::addTimer(Timer timer) {
    std::unique_lock<std::mutex> lock(mutex_);
    const TimerId id = nextId_++;
    timer.id = id;
    timer.due += clockNow();
    timer.sequence = sequence_++;
    // Only a timer that comes before every other one changes how long the loop sleeps.
    const bool first = order_.empty() || std::make_pair(timer.due, timer.sequence) < order_.begin()->first;
    order_.emplace(std::make_pair(timer.due, timer.sequence), id);
    timers_.emplace(id, std::move(timer));
    if (first)
        wakeLocked(lock);
    return id;
}

RunLoop::TimerId RunLoop::schedule(Seconds delay, Task task, Seconds interval) {
    return addTimer(Timer{0, delay < 0 ? 0 : delay, 0, interval, std::move(task), {}, false, 0, {}});
}

RunLoop::TimerId RunLoop::schedule(const OwnerToken& owner, const std::string& key, Seconds delay, Task task,
                                   Seconds interval) {
    return addTimer(Timer{0, delay < 0 ? 0 : delay, 0, interval, std::move(task), owner.weak(), true, owner.id(), key});
}

// A one-shot timer is gone from timers_ once it is taken to run, so cancelling it then does
// nothing. A repeating one is still there while its task runs, so the task can end the repeats by
// cancelling its own id.
void RunLoop::cancel(TimerId id) {
    std::lock_guard<std::mutex> lock(mutex_);
    auto it = timers_.find(id);
    if (it == timers_.end()) return;
    order_.erase(std::make_pair(it->second.due, it->second.sequence));
    timers_.erase(it);
}

// A null key matches the owner's timers whatever their key. Posted tasks stay queued; takeNext()
// marks them to be skipped if the owner has expired by then.
void RunLoop::cancelOwner(uint64_t ownerId, const std::string* key) {
    std::lock_guard<std::mutex> lock(mutex_);
    for (auto it = timers_.begin(); it != timers_.end();) {
        const Timer& timer = it->second;
        if (timer.owned && timer.ownerId == ownerId && (key == nullptr || timer.key == *key)) {
            order_.erase(std::make_pair(timer.due, timer.sequence));
            it = timers_.erase(it);
        } else {
            ++it;
        }
    }
}

void RunLoop::cancelAll(const OwnerToken& owner) { cancelOwner(owner.id(), nullptr); }

void RunLoop::cancel(const OwnerToken& owner, const std::string& key) { cancelOwner(owner.id(), &key); }

bool RunLoop::isScheduled(TimerId id) const {
    std::lock_guard<std::mutex> lock(mutex_);
    return timers_.count(id) != 0;
}

RunLoop::SourceId RunLoop::addDescriptor(int fd, short events, DescriptorHandler handler) {
    std::unique_lock<std::mutex> lock(mutex_);
    const SourceId id = nextSourceId_++;
    sources_.emplace(id, std::make_shared<Source>(Source{fd, events, std::move(handler)}));
    // A loop already in poll() waits on the list it built earlier; waking it makes the next turn
    // include this descriptor.
    wakeLocked(lock);
    return id;
}

void RunLoop::setDescriptorEvents(SourceId id, short events) {
    std::unique_lock<std::mutex> lock(mutex_);
    auto it = sources_.find(id);
    if (it == sources_.end() || it->second->events == events) return;
    it->second->events = events;
    wakeLocked(lock);
}

void RunLoop::removeDescriptor(SourceId id) {
    std::unique_lock<std::mutex> lock(mutex_);
    auto it = sources_.find(id);
    if (it == sources_.end()) return;
    // pollSources() may hold this source in its own list for the current turn, so erasing it from
    // the map alone would not stop the call.
    it->second->live = false;
    sources_.erase(it);
    wakeLocked(lock);
}

RunLoop::SourceId RunLoop::addWaitObserver(Task observer) {
    std::lock_guard<std::mutex> lock(mutex_);
    const SourceId id = nextSourceId_++;
    waitObservers_.emplace(id, std::make_shared<Task>(std::move(observer)));
    return id;
}

void RunLoop::removeWaitObserver(SourceId id) {
    std::lock_guard<std::mutex> lock(mutex_);
    waitObservers_.erase(id);
}

// Works on a copy of the shared pointers, since the lock is released for the calls: an observer
// may add or remove observers, itself included, without upsetting the iteration or destroying a
// running closure.
void RunLoop::runWaitObservers(std::unique_lock<std::mutex>& lock) {
    if (waitObservers_.empty()) return;
    std::vector<std::shared_ptr<Task>> observers;
    for (auto& [id, observer] : waitObservers_) observers.push_back(observer);
    lock.unlock();
    for (auto& observer : observers) runTask(*observer);
    lock.lock();
}

bool RunLoop::pollSources(std::unique_lock<std::mutex>& lock, Seconds timeout) {
    std::vector<pollfd> fds;
    std::vector<std::shared_ptr<Source>> watched;
    const bool sleeps = timeout != 0;
    if (sleeps && wakeFd_ >= 0) fds.push_back(pollfd{wakeFd_, POLLIN, 0});
    for (auto& [id, source] : sources_) {
        // poll() reports POLLHUP and POLLERR even for an empty event mask, so a paused source has
        // to be left out of the list.
        if (source->events == 0) continue;
        fds.push_back(pollfd{source->fd, source->events, 0});
        watched.push_back(source);
    }
    if (fds.empty()) {
        // No eventfd: nothing can cut a sleep short, so sleep in short steps.
        if (sleeps) {
            lock.unlock();
            usleep(timeout > 0 && timeout < 0.01 ? useconds_t(timeout * 1e6) : 10000);
            lock.lock();
        }
        return false;
    }
    int milliseconds = -1;
    // Round up: 0.4 ms left would otherwise become 0 and the loop would spin until the timer is
    // due. The cap keeps the value within int; a longer wait goes on in the next turn.
    if (timeout >= 0) milliseconds = int(std::min(std::ceil(timeout * 1000), 86400000.0));
    // Without an eventfd nothing else cuts the wait short: posts and quit() are seen within 10 ms.
    if (sleeps && wakeFd_ < 0 && (milliseconds < 0 || milliseconds > 10)) milliseconds = 10;
    sleeping_ = sleeps;
    lock.unlock();
    int ready = poll(fds.data(), nfds_t(fds.size()), milliseconds);
    if (ready < 0 && errno != EINTR) std::fprintf(stderr, "RunLoop: poll failed (%d)\n", errno);
    size_t first = 0;
    if (sleeps && wakeFd_ >= 0) {
        first = 1;
        if (fds[0].revents & POLLIN) {
            uint64_t count;
            // Reading resets the counter to 0; left unread, it would make later sleeps return at
            // once.
            [[maybe_unused]] ssize_t got = read(wakeFd_, &count, sizeof(count));
        }
    }
    bool served = false;
    for (size_t i = first; ready > 0 && i < fds.size(); ++i) {
        if (fds[i].revents == 0) continue;
        const std::shared_ptr<Source>& source = watched[i - first];
        {
            // A source removed by an earlier handler of this turn is not called.
            std::lock_guard<std::mutex> relock(mutex_);
            if (!source->live) continue;
        }
        const short revents = fds[i].revents;
        // Wrapped in a Task so that runTask() catches what the handler throws. The lock is free
        // here, so the handler may post, schedule or remove sources.
        Task call = [&source, revents] { source->handler(revents); };
        runTask(call);
        served = true;
    }
    lock.lock();
    // Posts made while the handlers ran have written the eventfd although nothing slept; at worst
    // a later sleep ends early and costs one extra turn.
    sleeping_ = false;
    return served;
}

bool RunLoop::isMainThread() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return std::this_thread::get_id() == thread_;
}

void RunLoop::bindToCurrentThread() {
    std::lock_guard<std::mutex> lock(mutex_);
    thread_ = std::this_thread::get_id();
    threadBound_ = true;
}

void RunLoop::useVirtualClock(bool on) {
    std::lock_guard<std::mutex> lock(mutex_);
    if (on == virtualClock_) return;
    // Keep pending timers' remaining delays across the switch.
    Seconds from = clockNow();
    virtualClock_ = on;
    Seconds to = clockNow();
    std::multimap<std::pair<Seconds, uint64_t>, TimerId> shifted;
    for (auto& [id, timer] : timers_) {
        // With the real clock at 100, the virtual one at 0 and a timer due at 105, the shift is
        // -100 and the timer is due at 5, still 5 seconds away.
        timer.due += to - from;
        shifted.emplace(std::make_pair(timer.due, timer.sequence), id);
    }
    order_.swap(shifted);
}

bool RunLoop::usesVirtualClock() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return virtualClock_;
}

size_t RunLoop::pendingCount() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return posted_.size() + timers_.size();
}

// Removes one item under the lock and leaves running it to the caller. When skip is set an item
// was taken but its owner is gone: the caller drops it and asks again.
bool RunLoop::takeNext(Seconds now, Task& task, bool& skip, size_t& posts) {
    skip = false;
    if (posts > 0 && !posted_.empty()) {
        --posts;
        Posted item = std::move(posted_.front());
        posted_.pop_front();
        skip = item.owned && item.owner.expired();
        task = std::move(item.task);
        return true;
    }
    if (order_.empty() || order_.begin()->first.first > now) return false;
    TimerId id = order_.begin()->second;
    order_.erase(order_.begin());
    auto it = timers_.find(id);
    Timer& timer = it->second;
    skip = timer.owned && timer.owner.expired();
    if (timer.interval > 0 && !skip) {
        task = timer.task;
        // The next deadline counts from the last one, not from now, so lateness does not add up:
        // due at 10 with interval 2 and taken at 10.3, it comes next at 12. Taken at 15, it is
        // also due for 12 and 14 and catches up.
        timer.due += timer.interval;
        timer.sequence = sequence_++;
        order_.emplace(std::make_pair(timer.due, timer.sequence), id);
    } else {
        task = std::move(timer.task);
        timers_.erase(it);
    }
    return true;
}

void RunLoop::runTask(Task& task) {
    try {
        if (task) task();
    } catch (const std::exception& error) {
        std::fprintf(stderr, "RunLoop: task threw: %s\n", error.what());
    } catch (...) {
        std::fprintf(stderr, "RunLoop: task threw\n");
    }
}

size_t RunLoop::runUntilIdle() {
    {
        std::lock_guard<std::mutex> lock(mutex_);
        if (!threadBound_) {
            thread_ = std::this_thread::get_id();
            threadBound_ = true;
        }
    }
    size_t ran = 0;
    // Poll once per call: a descriptor that its handler leaves ready would otherwise keep this
    // loop from ending.
    bool polled = false;
    // The wait observers run when nothing else is left, as before a sleep of run(), and
    // again after anything that ran since.
    size_t observedAt = 0;
    bool observed = false;
    for (;;) {
        Task task;
        bool skip = false;
        {
            std::unique_lock<std::mutex> lock(mutex_);
            // Counted afresh for each item, so tasks posted by tasks also run in this call, ahead
            // of due timers.
            size_t posts = posted_.size();
            if (!takeNext(clockNow(), task, skip, posts)) {
                if (!polled && !sources_.empty()) {
                    polled = true;
                    if (pollSources(lock, 0)) ++ran;
                    continue;
                }
                // If one task ran, the observers run with observedAt at 1. When they post nothing,
                // ran is still 1 and the call returns; when they post a task, ran becomes 2 and
                // they get another pass.
                if (waitObservers_.empty() || (observed && observedAt == ran)) return ran;
                observed = true;
                observedAt = ran;
                runWaitObservers(lock);
                continue;
            }
        }
        if (!skip) {
            runTask(task);
            ++ran;
        }
    }
}

// Steps from deadline to deadline, so that timers a task adds count from its own due time. From 0
// with timers due at 1 and 3, advance(2) runs the first at 1, ends at 2 and leaves the second; one
// due exactly at the target still runs. A negative argument counts as 0.
void RunLoop::advance(Seconds seconds) {
    Seconds target;
    {
        std::lock_guard<std::mutex> lock(mutex_);
        virtualClock_ = true;
        target = virtualNow_ + (seconds > 0 ? seconds : 0);
    }
    for (;;) {
        runUntilIdle();
        std::lock_guard<std::mutex> lock(mutex_);
        if (order_.empty() || order_.begin()->first.first > target) {
            virtualNow_ = target;
            break;
        }
        virtualNow_ = std::max(virtualNow_, order_.begin()->first.first);
    }
    runUntilIdle();
}

void RunLoop::run() {
    std::unique_lock<std::mutex> lock(mutex_);
    thread_ = std::this_thread::get_id();
    threadBound_ = true;
    // A count needs no reset between runs, unlike a flag. Nested runs end together, and a quit()
    // made before this point does not end this run.
    const int quitTarget = quitRequests_;
    while (quitRequests_ == quitTarget) {
        // One turn: the tasks posted before it began, then the timers due when it began. What
        // they post, and what other threads post meanwhile, waits for the next turn, after the
        // wait observers and the ready descriptors had theirs: a stream of posts never keeps
        // input, a signal or a timer waiting.
        size_t posts = posted_.size();
        const Seconds turnStart = clockNow();
        Task task;
        bool skip = false;
        while (quitRequests_ == quitTarget && takeNext(turnStart, task, skip, posts)) {
            lock.unlock();
            if (!skip) runTask(task);
            // Destroy the closure while the lock is free: a captured object's destructor may call
            // back into the loop, and mutex_ is not recursive.
            task = nullptr;
            lock.lock();
        }
        if (quitRequests_ != quitTarget) break;
        runWaitObservers(lock);
        // The observers ran unlocked with sleeping_ false, so a quit() made then wrote no eventfd;
        // without this check the loop could sleep through it.
        if (quitRequests_ != quitTarget) break;
        const Seconds now = clockNow();
        const bool due = !order_.empty() && order_.begin()->first.first <= now;
        // No limit, which also stands when timers are pending on the virtual clock: sleeping does
        // not move that clock, so a deadline could not be waited for.
        Seconds wait = -1;
        if (!posted_.empty() || due) {
            wait = 0;  // more to do: the descriptors are only looked at
        } else if (!order_.empty() && !virtualClock_) {
            wait = order_.begin()->first.first - now;  // above 0: no timer is due
        }
        pollSources(lock, wait);
    }
}

void RunLoop::quit() {
    std::unique_lock<std::mutex> lock(mutex_);
    ++quitRequests_;
    wakeLocked(lock);
}

}  // namespace foundation
