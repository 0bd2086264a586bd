#include "platform/foundation/RunLoop.h"

#include <atomic>
#include <chrono>
#include <cstdio>
#include <exception>
#include <set>

namespace foundation {

namespace {

std::atomic<uint64_t> nextOwnerId{1};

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
    alive_.reset();
    RunLoop::ownerGone(id_);
}

RunLoop& RunLoop::main() {
    static RunLoop loop;
    return loop;
}

RunLoop::RunLoop() : thread_(std::this_thread::get_id()) {
    std::lock_guard<std::mutex> lock(loopsMutex());
    liveLoops().insert(this);
}

RunLoop::~RunLoop() {
    std::lock_guard<std::mutex> lock(loopsMutex());
    liveLoops().erase(this);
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
    {
        std::lock_guard<std::mutex> lock(mutex_);
        posted_.push_back(Posted{std::move(task), {}, false});
    }
    wake_.notify_all();
}

void RunLoop::post(const OwnerToken& owner, Task task) {
    {
        std::lock_guard<std::mutex> lock(mutex_);
        posted_.push_back(Posted{std::move(task), owner.weak(), true});
    }
    wake_.notify_all();
}

RunLoop::TimerId RunLoop::addTimer(Timer timer) {
    TimerId id;
    {
        std::lock_guard<std::mutex> lock(mutex_);
        id = nextId_++;
        timer.id = id;
        timer.due += clockNow();
        timer.sequence = sequence_++;
        order_.emplace(std::make_pair(timer.due, timer.sequence), id);
        timers_.emplace(id, std::move(timer));
    }
    wake_.notify_all();
    return id;
}

RunLoop::TimerId RunLoop::schedule(Seconds delay, Task task, Seconds interval) {
    return addTimer(Timer{0, delay < 0 ? 0 : delay, 0, interval, std::move(task), {}, false, 0, {}});
}

RunLoop::TimerId RunLoop::schedule(const OwnerToken& owner, const std::string& key, Seconds delay, Task task,
                                   Seconds interval) {
    return addTimer(Timer{0, delay < 0 ? 0 : delay, 0, interval, std::move(task), owner.weak(), true, owner.id(), key});
}

void RunLoop::cancel(TimerId id) {
    std::lock_guard<std::mutex> lock(mutex_);
    auto it = timers_.find(id);
    if (it == timers_.end()) return;
    order_.erase(std::make_pair(it->second.due, it->second.sequence));
    timers_.erase(it);
}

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

bool RunLoop::takeNext(Seconds now, Task& task, bool& skip) {
    skip = false;
    if (!posted_.empty()) {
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
    for (;;) {
        Task task;
        bool skip = false;
        {
            std::lock_guard<std::mutex> lock(mutex_);
            if (!takeNext(clockNow(), task, skip)) return ran;
        }
        if (!skip) {
            runTask(task);
            ++ran;
        }
    }
}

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
    int quitTarget = quitRequests_;
    while (quitRequests_ == quitTarget) {
        Task task;
        bool skip = false;
        if (takeNext(clockNow(), task, skip)) {
            lock.unlock();
            if (!skip) runTask(task);
            task = nullptr;
            lock.lock();
            continue;
        }
        if (!order_.empty() && !virtualClock_) {
            Seconds wait = order_.begin()->first.first - clockNow();
            wake_.wait_for(lock, std::chrono::duration<double>(wait > 0 ? wait : 0));
        } else {
            wake_.wait(lock);
        }
    }
}

void RunLoop::quit() {
    {
        std::lock_guard<std::mutex> lock(mutex_);
        ++quitRequests_;
    }
    wake_.notify_all();
}

}  // namespace foundation
