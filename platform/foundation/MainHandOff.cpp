#include "platform/foundation/MainHandOff.h"

#include <cstdio>
#include <exception>
#include <utility>

namespace foundation {

// The batch running on this thread (the loop's), with what is to run at its end.
struct MainHandOff::Batch {
    struct AtEnd {
        std::weak_ptr<void> owner;
        uint64_t ownerId;
        std::string key;
        RunLoop::Task task;
    };
    std::vector<AtEnd> atEnd;
};

MainHandOff::Batch*& MainHandOff::running() {
    thread_local Batch* batch = nullptr;
    return batch;
}

namespace {

void runGuarded(const std::function<void()>& call) {
    try {
        if (call) call();
    } catch (const std::exception& error) {
        std::fprintf(stderr, "MainHandOff: a call threw: %s\n", error.what());
    } catch (...) {
        std::fprintf(stderr, "MainHandOff: a call threw\n");
    }
}

}  // namespace

MainHandOff::Reservation& MainHandOff::Reservation::operator=(Reservation&& other) noexcept {
    if (this != &other) {
        reset();
        owner_ = std::exchange(other.owner_, nullptr);
    }
    return *this;
}

void MainHandOff::Reservation::reset() {
    MainHandOff* owner = std::exchange(owner_, nullptr);
    if (!owner) return;
    std::lock_guard<std::mutex> lock(owner->mutex_);
    --owner->reserved_;
    owner->room_.notify_all();
}

MainHandOff::MainHandOff(size_t capacity, RunLoop& loop) : capacity_(capacity > 0 ? capacity : 1), loop_(loop) {}

MainHandOff::~MainHandOff() { openForGood(); }

bool MainHandOff::fullLocked() const {
    return calls_.size() + reserved_ >= capacity_ && !open_ && !openForGood_;
}

void MainHandOff::waitForRoom(std::unique_lock<std::mutex>& lock) {
    if (!fullLocked()) return;
    // The loop's own thread would wait for itself.
    lock.unlock();
    const bool loopThread = loop_.isMainThread();
    lock.lock();
    if (loopThread) return;
    ++held_;
    room_.wait(lock, [this] { return !fullLocked(); });
    --held_;
}

void MainHandOff::notedLocked() { most_ = std::max(most_, calls_.size() + reserved_); }

void MainHandOff::hand(Call call, Wait wait) {
    std::unique_lock<std::mutex> lock(mutex_);
    if (wait == Wait::ForRoom) waitForRoom(lock);
    calls_.push_back(std::move(call));
    notedLocked();
    if (scheduled_) return;
    scheduled_ = true;
    lock.unlock();
    loop_.post(token_, [this] { runBatch(); });
}

MainHandOff::Reservation MainHandOff::reserve(Wait wait) {
    std::unique_lock<std::mutex> lock(mutex_);
    if (wait == Wait::ForRoom) waitForRoom(lock);
    ++reserved_;
    notedLocked();
    return Reservation(this);
}

void MainHandOff::open() {
    std::lock_guard<std::mutex> lock(mutex_);
    open_ = true;
    room_.notify_all();
}

void MainHandOff::openForGood() {
    std::lock_guard<std::mutex> lock(mutex_);
    openForGood_ = true;
    room_.notify_all();
}

bool MainHandOff::isOpen() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return open_ || openForGood_;
}

void MainHandOff::discardPending() {
    std::deque<Call> dropped;  // what the calls hold goes outside the lock
    std::lock_guard<std::mutex> lock(mutex_);
    dropped.swap(calls_);
    room_.notify_all();
}

size_t MainHandOff::waiting() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return calls_.size() + reserved_;
}

size_t MainHandOff::mostWaiting() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return most_;
}

size_t MainHandOff::heldThreads() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return held_;
}

bool MainHandOff::inBatch() { return running() != nullptr; }

bool MainHandOff::atBatchEnd(const OwnerToken& owner, const std::string& key, RunLoop::Task task) {
    Batch* batch = running();
    if (!batch) return false;
    for (const Batch::AtEnd& kept : batch->atEnd)
        if (kept.ownerId == owner.id() && kept.key == key) return true;
    batch->atEnd.push_back(Batch::AtEnd{owner.weak(), owner.id(), key, std::move(task)});
    return true;
}

void MainHandOff::runBatch() {
    std::deque<Call> calls;
    {
        std::lock_guard<std::mutex> lock(mutex_);
        calls.swap(calls_);
        scheduled_ = false;
        open_ = false;
        room_.notify_all();
    }
    Batch batch;
    Batch* outer = std::exchange(running(), &batch);
    for (Call& call : calls) {
        runGuarded(call);
        call = nullptr;  // what it holds goes as it ran
    }
    running() = outer;
    for (Batch::AtEnd& end : batch.atEnd)
        if (!end.owner.expired()) runGuarded(end.task);
}

}  // namespace foundation
