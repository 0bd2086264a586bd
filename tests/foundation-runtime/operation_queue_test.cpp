/*
 * Checks OperationQueue from the outside: its width limit, cancellation, containment of
 * exceptions, waiting and destruction. Several tests park operations inside Gate::enter(), which
 * holds the queue in a known state: waitForStarted() confirms that the workers are occupied, the
 * test then inspects or cancels, and open() lets everything go on. The gate has to be opened
 * before the queue can drain, and it is declared ahead of the queue so that it outlives the
 * operations that refer to it.
 */
#include "platform/foundation/OperationQueue.h"

#include "tests/support/TestHome.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

using foundation::BlockOperation;
using foundation::Operation;
using foundation::OperationQueue;

namespace {

// Operations that hold until the test opens the gate, counting how many run at once.
class Gate {
public:
    // The wait releases the mutex, so further operations can enter and raise the peak while
    // earlier ones are parked. Once the gate is open, later callers pass straight through.
    void enter() {
        std::unique_lock<std::mutex> lock(mutex_);
        ++running_;
        peak_ = std::max(peak_, running_);
        ++started_;
        // Meant for waitForStarted(). Parked operations share the condition variable and wake too,
        // but their predicate sends them back to waiting.
        changed_.notify_all();
        changed_.wait(lock, [this] { return open_; });
        --running_;
    }
    // Waits (bounded, so a fault fails instead of hanging) until `count` have entered.
    bool waitForStarted(int count) {
        std::unique_lock<std::mutex> lock(mutex_);
        // Returns at once if enough have already entered, and false if the time runs out first.
        return changed_.wait_for(lock, std::chrono::seconds(20), [&] { return started_ >= count; });
    }
    // One-way: nothing sets open_ back to false, so each test case uses a gate of its own.
    void open() {
        std::lock_guard<std::mutex> lock(mutex_);
        open_ = true;
        changed_.notify_all();
    }
    int peak() const {
        std::lock_guard<std::mutex> lock(mutex_);
        return peak_;
    }
    int started() const {
        std::lock_guard<std::mutex> lock(mutex_);
        return started_;
    }

private:
    mutable std::mutex mutex_;
    std::condition_variable changed_;
    // running_ falls again as operations leave; peak_ and started_ only grow, so they can still be
    // checked after the queue has drained.
    int running_ = 0, peak_ = 0, started_ = 0;
    bool open_ = false;
};

// Carries a url so that a test can tell which operation it got back from the queue.
class UrlOperation : public Operation {
public:
    // In the initialiser the outer url is the member and the inner one the parameter. The gate is
    // kept by reference and must outlive the operation.
    UrlOperation(std::string url, Gate& gate) : url(std::move(url)), gate_(gate) {}
    void main() override { gate_.enter(); }
    const std::string url;

private:
    Gate& gate_;
};

TEST(OperationQueue, NeverRunsMoreThanItsWidth) {
    // hardware_concurrency() may return 0 when the count is unknown; the lower bound then gives 2,
    // the least width expected of the default setting.
    int processors = static_cast<int>(std::max(2u, std::thread::hardware_concurrency()));
    struct Case {
        int setting;
        int width;
    };
    for (Case c : {Case{1, 1}, Case{2, 2}, Case{OperationQueue::kDefaultMaxConcurrentOperationCount, processors}}) {
        SCOPED_TRACE(c.setting);
        Gate gate;
        OperationQueue queue;
        queue.setMaxConcurrentOperationCount(c.setting);
        // Leaves work waiting behind the first batch: a width of 2 gives 7 operations, 2 parked
        // and 5 waiting.
        const int total = 3 * c.width + 1;
        for (int i = 0; i < total; ++i) queue.addOperationWithBlock([&] { gate.enter(); });

        ASSERT_TRUE(gate.waitForStarted(c.width));
        // Running and waiting operations both count.
        EXPECT_EQ(queue.operationCount(), static_cast<size_t>(total));
        gate.open();
        queue.waitUntilAllOperationsAreFinished();
        EXPECT_EQ(gate.started(), total);
        // Equality checks both directions: the width was reached while the gate was shut and not
        // exceeded as the rest ran.
        EXPECT_EQ(gate.peak(), c.width);
        EXPECT_EQ(queue.operationCount(), 0u);
    }
}

TEST(OperationQueue, OperationsListsRunningThenWaitingAndCancelAllDropsTheWaiting) {
    Gate gate;
    OperationQueue queue;
    queue.setMaxConcurrentOperationCount(2);
    std::vector<std::shared_ptr<UrlOperation>> added;
    for (const char* url : {"a.png", "b.png", "c.png", "d.png"}) {
        added.push_back(std::make_shared<UrlOperation>(url, gate));
        ASSERT_TRUE(queue.addOperation(added.back()));
    }
    ASSERT_TRUE(gate.waitForStarted(2));

    std::vector<std::string> listed;
    // The queue hands back base pointers, so the cast is needed to read the url. Running a.png and
    // b.png come first, then the waiting pair in the order added.
    for (const auto& operation : queue.operations())
        listed.push_back(std::dynamic_pointer_cast<UrlOperation>(operation)->url);
    EXPECT_EQ(listed, (std::vector<std::string>{"a.png", "b.png", "c.png", "d.png"}));
    EXPECT_TRUE(added[0]->isExecuting());
    EXPECT_FALSE(added[2]->isExecuting());

    queue.cancelAllOperations();
    EXPECT_TRUE(added[0]->isCancelled());  // running: flag only
    EXPECT_TRUE(added[3]->isCancelled());
    EXPECT_EQ(queue.operations().size(), 2u);  // the waiting ones left at once
    gate.open();
    queue.waitUntilAllOperationsAreFinished();
    // c.png and d.png never entered the gate, yet they too count as finished below.
    EXPECT_EQ(gate.started(), 2);
    for (const auto& operation : added) EXPECT_TRUE(operation->isFinished());
}

TEST(OperationQueue, ARunningOperationSeesItsCancelFlag) {
    OperationQueue queue;
    std::atomic<bool> running{false}, sawCancel{false};
    auto operation = std::make_shared<BlockOperation>([&](Operation& self) {
        // The test cancels only after seeing this. An operation cancelled while still waiting
        // would not start, and sawCancel would stay false.
        running = true;
        while (!self.isCancelled()) std::this_thread::yield();
        sawCancel = true;
    });
    queue.addOperation(operation);
    while (!running) std::this_thread::yield();
    operation->cancel();
    queue.waitUntilAllOperationsAreFinished();
    EXPECT_TRUE(sawCancel);
}

TEST(OperationQueue, AWaitingOperationCancelledOnItsOwnNeverStarts) {
    Gate gate;
    OperationQueue queue;
    queue.setMaxConcurrentOperationCount(1);
    std::atomic<int> runs{0};
    // Occupies the only worker, so the two operations added next are still waiting when one is
    // cancelled.
    queue.addOperationWithBlock([&] { gate.enter(); });
    auto waiting = queue.addOperationWithBlock([&] { ++runs; });
    auto next = queue.addOperationWithBlock([&] { ++runs; });
    ASSERT_TRUE(gate.waitForStarted(1));
    waiting->cancel();
    gate.open();
    queue.waitUntilAllOperationsAreFinished();
    // The single run belongs to next; waiting became finished without running.
    EXPECT_EQ(runs, 1);
    EXPECT_TRUE(waiting->isFinished());
    EXPECT_TRUE(next->isFinished());
}

TEST(OperationQueue, ThrowingOperationsAreContainedAndTheQueueGoesOn) {
    lumora::testing::LogCapture log;
    OperationQueue queue;
    queue.setMaxConcurrentOperationCount(1);
    std::atomic<int> after{0};
    queue.addOperationWithBlock([] { throw std::runtime_error("decode failed"); });
    // Not derived from std::exception, so it has no what() text and needs a catch-all to be
    // contained.
    queue.addOperationWithBlock([] { throw 42; });
    queue.addOperationWithBlock([&] { ++after; });
    queue.waitUntilAllOperationsAreFinished();
    // With a width of 1, the third block runs only if the queue got past both exceptions.
    EXPECT_EQ(after, 1);
    EXPECT_TRUE(log.contains("operation threw: decode failed"));
}

TEST(OperationQueue, AnOperationIsQueuedOnlyOnce) {
    lumora::testing::LogCapture log;
    OperationQueue first, second;
    std::atomic<int> runs{0};
    auto operation = std::make_shared<BlockOperation>([&] { ++runs; });
    EXPECT_TRUE(first.addOperation(operation));
    // The operation may already have run by now, so the refusal must not depend on it still being
    // in a queue. The other queue refuses it as well.
    EXPECT_FALSE(first.addOperation(operation));
    EXPECT_FALSE(second.addOperation(operation));
    first.waitUntilAllOperationsAreFinished();
    second.waitUntilAllOperationsAreFinished();
    EXPECT_EQ(runs, 1);
}

TEST(OperationQueue, WaitingFromItsOwnWorkerReturnsInsteadOfHanging) {
    lumora::testing::LogCapture log;
    OperationQueue queue;
    std::atomic<bool> returned{false};
    queue.addOperationWithBlock([&] {
        // The calling operation is itself unfinished, so a real wait here could never end.
        queue.waitUntilAllOperationsAreFinished();
        returned = true;
    });
    queue.waitUntilAllOperationsAreFinished();
    EXPECT_TRUE(returned);
    EXPECT_TRUE(log.contains("on its own worker"));
}

TEST(OperationQueue, DestructionWaitsForRunningOperationsAndDropsWaitingOnes) {
    Gate gate;
    std::atomic<int> laterRuns{0};
    // Held outside the inner scope so that its state can be read after the queue is gone.
    std::shared_ptr<BlockOperation> running;
    std::thread opener;
    {
        OperationQueue queue;
        queue.setMaxConcurrentOperationCount(1);
        running = queue.addOperationWithBlock([&] { gate.enter(); });
        queue.addOperationWithBlock([&] { ++laterRuns; });
        EXPECT_TRUE(gate.waitForStarted(1));
        // Opens the gate only once the destructor is (most likely) waiting.
        opener = std::thread([&] {
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
            gate.open();
        });
    }
    opener.join();
    EXPECT_TRUE(running->isFinished());
    // The waiting block would have run once the gate opened had the destructor drained the queue
    // instead of dropping it.
    EXPECT_EQ(laterRuns, 0);
}

}  // namespace
