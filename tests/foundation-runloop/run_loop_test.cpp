#include "platform/foundation/RunLoop.h"

#include <gtest/gtest.h>

#include <atomic>
#include <string>
#include <thread>
#include <vector>

using foundation::OwnerToken;
using foundation::RunLoop;

namespace {

class RunLoopTest : public ::testing::Test {
protected:
    RunLoopTest() { loop.useVirtualClock(); }
    RunLoop loop;
    std::vector<std::string> log;
};

TEST_F(RunLoopTest, PostedTasksRunInOrderAndLaterPostsWaitForTheNextTurn) {
    loop.post([&] {
        log.push_back("a");
        loop.post([&] { log.push_back("c"); });
    });
    loop.post([&] { log.push_back("b"); });
    EXPECT_EQ(loop.runUntilIdle(), 3u);
    EXPECT_EQ(log, (std::vector<std::string>{"a", "b", "c"}));
}

TEST_F(RunLoopTest, TimersFireInDueOrderOnTheVirtualClock) {
    loop.schedule(2.0, [&] { log.push_back("2s"); });
    loop.schedule(0.5, [&] { log.push_back("0.5s"); });
    loop.schedule(0.5, [&] { log.push_back("0.5s second"); });
    loop.schedule(1.0, [&] {
        log.push_back("1s");
        loop.schedule(0.5, [&] { log.push_back("1.5s nested"); });
    });
    loop.advance(0.49);
    EXPECT_TRUE(log.empty());
    loop.advance(1.51);
    EXPECT_EQ(log, (std::vector<std::string>{"0.5s", "0.5s second", "1s", "1.5s nested", "2s"}));
    EXPECT_DOUBLE_EQ(loop.now(), 2.0);
}

TEST_F(RunLoopTest, RepeatingTimerFiresOncePerIntervalUntilCancelled) {
    int fired = 0;
    auto id = loop.schedule(1.0, [&] { ++fired; }, 1.0);
    loop.advance(3.5);
    EXPECT_EQ(fired, 3);
    loop.cancel(id);
    EXPECT_FALSE(loop.isScheduled(id));
    loop.advance(5);
    EXPECT_EQ(fired, 3);
}

TEST_F(RunLoopTest, PerformAfterDelayIsCancelledByOwnerAndKey) {
    OwnerToken owner;
    loop.schedule(owner, "hide", 1.0, [&] { log.push_back("hide"); });
    loop.schedule(owner, "show", 1.0, [&] { log.push_back("show"); });
    loop.schedule(owner, "hide", 2.0, [&] { log.push_back("hide again"); });
    loop.cancel(owner, "hide");
    loop.advance(3);
    EXPECT_EQ(log, (std::vector<std::string>{"show"}));

    loop.schedule(owner, "a", 1.0, [&] { log.push_back("a"); });
    loop.schedule(owner, "b", 1.0, [&] { log.push_back("b"); });
    loop.cancelAll(owner);
    loop.advance(2);
    EXPECT_EQ(log.size(), 1u);
}

TEST_F(RunLoopTest, NothingPostedForADestroyedOwnerRuns) {
    auto owner = std::make_unique<OwnerToken>();
    loop.post(*owner, [&] { log.push_back("posted"); });
    loop.schedule(*owner, "k", 1.0, [&] { log.push_back("timer"); });
    loop.post([&] { log.push_back("unowned"); });
    owner.reset();
    loop.advance(2);
    EXPECT_EQ(log, (std::vector<std::string>{"unowned"}));
    EXPECT_EQ(loop.pendingCount(), 0u);
}

TEST_F(RunLoopTest, ATaskThatThrowsDoesNotStopTheLoop) {
    loop.post([] { throw std::runtime_error("boom"); });
    loop.post([&] { log.push_back("after"); });
    loop.runUntilIdle();
    EXPECT_EQ(log, (std::vector<std::string>{"after"}));
}

TEST_F(RunLoopTest, PostsFromOtherThreadsKeepEachThreadsOrder) {
    constexpr int kThreads = 4, kPerThread = 500;
    std::vector<std::vector<int>> seen(kThreads);
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t) {
        threads.emplace_back([&, t] {
            for (int i = 0; i < kPerThread; ++i) loop.post([&, t, i] { seen[t].push_back(i); });
        });
    }
    for (auto& thread : threads) thread.join();
    loop.runUntilIdle();
    for (int t = 0; t < kThreads; ++t) {
        ASSERT_EQ(seen[t].size(), static_cast<size_t>(kPerThread));
        for (int i = 0; i < kPerThread; ++i) EXPECT_EQ(seen[t][i], i);
    }
}

TEST(RunLoopRealClock, RunServesPostsAndTimersUntilQuitFromAnotherThread) {
    RunLoop loop;
    std::atomic<bool> onLoopThread{false};
    std::atomic<int> timerRuns{0};
    std::thread driver([&] {
        loop.run();
    });
    // Wait until run() has bound its thread before asking isMainThread on it.
    std::atomic<bool> done{false};
    loop.post([&] {
        onLoopThread = loop.isMainThread();
        loop.schedule(0.001, [&] {
            ++timerRuns;
            done = true;
        });
    });
    while (!done) std::this_thread::yield();
    loop.quit();
    driver.join();
    EXPECT_TRUE(onLoopThread);
    EXPECT_FALSE(loop.isMainThread());
    EXPECT_EQ(timerRuns, 1);
}

}  // namespace
