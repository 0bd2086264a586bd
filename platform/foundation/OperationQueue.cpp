/*
 * Runs queued operations on worker threads that are created on demand and kept until the queue is
 * destroyed. addOperation puts an operation in waiting_, a worker moves it to running_, calls
 * main() without the lock and takes it out again. mutex_ guards both lists, the limit and the
 * worker counts; workAvailable_ wakes workers and drained_ wakes those waiting for the queue to
 * empty. Destruction cancels first, waits for running_ to empty, and then stops and joins the
 * workers.
 */
#include "platform/foundation/OperationQueue.h"

#include "platform/foundation/Log.h"

#include <algorithm>
#include <exception>
#include <pthread.h>

namespace foundation {

namespace {

// Set for the lifetime of a worker thread, so that a wait made from inside one of the queue's own
// operations can be recognised.
thread_local const OperationQueue* currentQueue = nullptr;

size_t defaultWidth() {
    unsigned processors = std::thread::hardware_concurrency();
    // hardware_concurrency may return 0 when the number is unknown; the result is then 2.
    return std::max<size_t>(2, processors);
}

}  // namespace

BlockOperation::BlockOperation(std::function<void()> block)
    : block_([block = std::move(block)](Operation&) {
          // Calling an empty std::function throws, so an empty block is treated as no work.
          if (block) block();
      }) {}

BlockOperation::BlockOperation(std::function<void(Operation&)> block) : block_(std::move(block)) {}

void BlockOperation::main() {
    if (block_) block_(*this);
}

// Linux limits a thread name to 16 bytes with its terminator, and pthread_setname_np fails on a
// longer one, hence the cut to 15.
OperationQueue::OperationQueue(std::string name) : name_(name.substr(0, 15)) {}

OperationQueue::~OperationQueue() {
    cancelAllOperations();
    std::vector<std::thread> workers;
    {
        std::unique_lock<std::mutex> lock(mutex_);
        drained_.wait(lock, [this] { return running_.empty(); });
        stopping_ = true;
        // The threads are taken out under the lock but joined after it is released, because a
        // worker needs the mutex to see stopping_ and leave its loop.
        workers.swap(workers_);
    }
    workAvailable_.notify_all();
    for (auto& worker : workers) worker.join();
}

size_t OperationQueue::limitLocked() const {
    return maxConcurrent_ < 1 ? defaultWidth() : static_cast<size_t>(maxConcurrent_);
}

void OperationQueue::setMaxConcurrentOperationCount(int count) {
    {
        std::lock_guard<std::mutex> lock(mutex_);
        maxConcurrent_ = count < 1 ? kDefaultMaxConcurrentOperationCount : count;
        growWorkersLocked();
    }
    // Raising the limit can let several sleeping workers start at once, so all are woken. Lowering
    // it ends no thread: the surplus workers stay asleep on the running_.size() test in
    // workerLoop.
    workAvailable_.notify_all();
}

int OperationQueue::maxConcurrentOperationCount() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return maxConcurrent_;
}

// Adds threads only when the idle ones cannot cover the waiting operations. With a limit of 4, one
// operation running and one newly waiting, wanted is 2; if no worker is idle, a second is started.
// The new thread must take mutex_ before it touches idleWorkers_, so counting it after its
// creation is in time.
void OperationQueue::growWorkersLocked() {
    if (stopping_) return;
    size_t wanted = std::min(limitLocked(), running_.size() + waiting_.size());
    while (workers_.size() < wanted && idleWorkers_ < waiting_.size()) {
        workers_.emplace_back([this] { workerLoop(); });
        ++idleWorkers_;  // counted idle until it takes work
    }
}

bool OperationQueue::addOperation(std::shared_ptr<Operation> operation) {
    if (!operation) return false;
    // The exchange makes the test and the mark one step, so of two threads adding the same
    // operation only one gets past. The mark is not taken back, so a finished operation cannot be
    // added again either.
    if (operation->enqueued_.exchange(true)) {
        logLine("OperationQueue %s: operation added twice; refused", name_.c_str());
        return false;
    }
    {
        std::lock_guard<std::mutex> lock(mutex_);
        if (stopping_) return false;
        waiting_.push_back(std::move(operation));
        growWorkersLocked();
    }
    workAvailable_.notify_one();
    return true;
}

std::shared_ptr<BlockOperation> OperationQueue::addOperationWithBlock(std::function<void()> block) {
    auto operation = std::make_shared<BlockOperation>(std::move(block));
    return addOperation(operation) ? operation : nullptr;
}

std::vector<std::shared_ptr<Operation>> OperationQueue::operations() const {
    std::lock_guard<std::mutex> lock(mutex_);
    // Running ones were added before every waiting one, since operations start in order.
    std::vector<std::shared_ptr<Operation>> all(running_.begin(), running_.end());
    all.insert(all.end(), waiting_.begin(), waiting_.end());
    return all;
}

size_t OperationQueue::operationCount() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return running_.size() + waiting_.size();
}

void OperationQueue::cancelAllOperations() {
    std::deque<std::shared_ptr<Operation>> dropped;
    {
        std::lock_guard<std::mutex> lock(mutex_);
        for (auto& operation : running_) operation->cancel();
        dropped.swap(waiting_);
        for (auto& operation : dropped) {
            operation->cancel();
            // These operations never reach a worker, so they are marked finished here.
            operation->state_.store(Operation::State::Finished, std::memory_order_release);
        }
        // With nothing running, no worker will come by to signal drained_, and a thread waiting
        // for the queue to empty would sleep on.
        if (running_.empty()) drained_.notify_all();
    }
    // The dropped operations are destroyed here, outside the lock.
}

void OperationQueue::waitUntilAllOperationsAreFinished() {
    // The calling operation is itself in running_, so the wait below could not end.
    if (currentQueue == this) {
        logLine("OperationQueue %s: waitUntilAllOperationsAreFinished on its own worker; refused", name_.c_str());
        return;
    }
    std::unique_lock<std::mutex> lock(mutex_);
    drained_.wait(lock, [this] { return running_.empty() && waiting_.empty(); });
}

void OperationQueue::workerLoop() {
    currentQueue = this;
    pthread_setname_np(pthread_self(), name_.c_str());
    std::unique_lock<std::mutex> lock(mutex_);
    for (;;) {
        workAvailable_.wait(lock, [this] {
            return stopping_ || (!waiting_.empty() && running_.size() < limitLocked());
        });
        if (stopping_) break;
        std::shared_ptr<Operation> operation = std::move(waiting_.front());
        waiting_.pop_front();
        running_.push_back(operation);
        --idleWorkers_;
        lock.unlock();

        // An operation cancelled between being taken and this test skips main() but still becomes
        // Finished.
        if (!operation->isCancelled()) {
            operation->state_.store(Operation::State::Executing, std::memory_order_release);
            try {
                operation->main();
            } catch (const std::exception& error) {
                logLine("OperationQueue %s: operation threw: %s", name_.c_str(), error.what());
            } catch (...) {
                logLine("OperationQueue %s: operation threw", name_.c_str());
            }
        }
        // Stored before the operation leaves running_, so a thread released by drained_ already
        // sees isFinished() as true.
        operation->state_.store(Operation::State::Finished, std::memory_order_release);

        lock.lock();
        running_.erase(std::find(running_.begin(), running_.end(), operation));
        ++idleWorkers_;
        bool more = !waiting_.empty();
        if (running_.empty()) drained_.notify_all();
        // Release our reference outside the lock: an operation's destructor may do work.
        lock.unlock();
        operation.reset();
        // This worker will look at the queue again itself; the signal lets another idle one start
        // too if the limit allows.
        if (more) workAvailable_.notify_one();
        lock.lock();
    }
    currentQueue = nullptr;
}

}  // namespace foundation
