// Operations run on a queue's worker threads, at most maxConcurrentOperationCount at a
// time, started in the order they were added.
//
//   OperationQueue downloads;
//   downloads.setMaxConcurrentOperationCount(2);
//   downloads.addOperation(std::make_shared<MyOperation>(url));
//   downloads.addOperationWithBlock([] { ... });
//
// Cancelling an operation only sets its flag: a waiting operation is then never started,
// a running one checks isCancelled() itself. Exceptions leaving main() are caught and
// logged. Destroying the queue drops the waiting operations, waits for the running ones
// and joins the workers (so it must not be destroyed by one of its own operations).
#pragma once

#include <atomic>
#include <condition_variable>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace foundation {

class Operation {
public:
    Operation() = default;
    virtual ~Operation() = default;
    Operation(const Operation&) = delete;
    Operation& operator=(const Operation&) = delete;

    // The work; runs on a worker thread.
    virtual void main() = 0;

    void cancel() { cancelled_.store(true, std::memory_order_release); }
    bool isCancelled() const { return cancelled_.load(std::memory_order_acquire); }
    bool isExecuting() const { return state_.load(std::memory_order_acquire) == State::Executing; }
    bool isFinished() const { return state_.load(std::memory_order_acquire) == State::Finished; }

private:
    friend class OperationQueue;
    enum class State { Ready, Executing, Finished };
    std::atomic<bool> cancelled_{false};
    std::atomic<State> state_{State::Ready};
    std::atomic<bool> enqueued_{false};
};

class BlockOperation : public Operation {
public:
    explicit BlockOperation(std::function<void()> block);
    // The block gets its operation, to test isCancelled() while it works.
    explicit BlockOperation(std::function<void(Operation&)> block);
    void main() override;

private:
    std::function<void(Operation&)> block_;
};

class OperationQueue {
public:
    static constexpr int kDefaultMaxConcurrentOperationCount = -1;

    explicit OperationQueue(std::string name = "opqueue");
    ~OperationQueue();
    OperationQueue(const OperationQueue&) = delete;
    OperationQueue& operator=(const OperationQueue&) = delete;

    // Values below 1 mean the default: the number of processors, at least 2.
    void setMaxConcurrentOperationCount(int count);
    int maxConcurrentOperationCount() const;

    // An operation runs on one queue once; adding it again is refused (false).
    bool addOperation(std::shared_ptr<Operation> operation);
    std::shared_ptr<BlockOperation> addOperationWithBlock(std::function<void()> block);

    // Waiting and running operations, in the order they were added.
    std::vector<std::shared_ptr<Operation>> operations() const;
    size_t operationCount() const;

    // Cancels every operation; waiting ones leave the queue at once.
    void cancelAllOperations();
    // Blocks until no operation waits or runs. Refused (returns at once, with a log
    // line) on one of this queue's own workers, where it could never return.
    void waitUntilAllOperationsAreFinished();

private:
    size_t limitLocked() const;
    void growWorkersLocked();
    void workerLoop();

    const std::string name_;
    mutable std::mutex mutex_;
    std::condition_variable workAvailable_;
    std::condition_variable drained_;
    std::deque<std::shared_ptr<Operation>> waiting_;
    std::vector<std::shared_ptr<Operation>> running_;
    std::vector<std::thread> workers_;
    size_t idleWorkers_ = 0;
    int maxConcurrent_ = kDefaultMaxConcurrentOperationCount;
    bool stopping_ = false;
};

}  // namespace foundation
