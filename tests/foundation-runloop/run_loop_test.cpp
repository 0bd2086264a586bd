/*
 * Checks the order in which a run loop serves posted tasks, timers, descriptors and wait
 * observers, and that other threads and signals can wake it. Tests on the fixture drive the loop
 * from their own thread with runUntilIdle and advance, on a virtual clock, and compare a log of
 * what ran. The real-clock tests call run(), mostly on a second thread, and step along with it
 * through atomics. Those tests call quit() and join that thread before they read plain variables
 * the handlers wrote.
 */
#include "platform/foundation/RunLoop.h"
#include "platform/foundation/SignalPipe.h"

#include <gtest/gtest.h>

#include <sys/resource.h>
#include <sys/eventfd.h>
#include <chrono>
#include <functional>
#include <memory>
#include <atomic>
#include <csignal>
#include <fcntl.h>
#include <poll.h>
#include <string>
#include <thread>
#include <unistd.h>
#include <vector>

using foundation::OwnerToken;
using foundation::RunLoop;

namespace {

// The virtual clock moves when a test calls advance, so delays of seconds cost no real time and
// due times are exact.
class RunLoopTest : public ::testing::Test {
protected:
    RunLoopTest() { loop.useVirtualClock(); }
    RunLoop loop;
    std::vector<std::string> log;
};

// "a" posts "c" while "b" is already queued, so "c" comes last. runUntilIdle still runs it in the
// same call and counts it, which makes 3.
TEST_F(RunLoopTest, PostedTasksRunInOrderAndLaterPostsWaitForTheNextTurn) {
    loop.post([&] {
        log.push_back("a");
        loop.post([&] { log.push_back("c"); });
    });
    loop.post([&] { log.push_back("b"); });
    EXPECT_EQ(loop.runUntilIdle(), 3u);
    EXPECT_EQ(log, (std::vector<std::string>{"a", "b", "c"}));
}

// The clock must stop at each due time on its way. The nested timer is set at 1.0 for 0.5 later
// and so fires at 1.5; had the clock jumped straight to 2.0, it would be due at 2.5 and missed.
// Timers due at the same moment fire in the order they were scheduled.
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

// The third argument is the repeat interval. Advancing by 3.5 passes the due times 1, 2 and 3,
// hence three calls.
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

// Cancelling by owner and key removes every timer under that pair, here both "hide" entries, and
// leaves the owner's other keys alone. cancelAll then drops all keys, so the log stays at one
// entry.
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

// The token's destruction withdraws its work without any cancel call. pendingCount must be 0 too,
// so the dropped entries do not linger in the queue.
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

// The exception has to be caught inside the loop. If it left runUntilIdle, the test would end
// before "after" ran.
TEST_F(RunLoopTest, ATaskThatThrowsDoesNotStopTheLoop) {
    loop.post([] { throw std::runtime_error("boom"); });
    loop.post([&] { log.push_back("after"); });
    loop.runUntilIdle();
    EXPECT_EQ(log, (std::vector<std::string>{"after"}));
}

// Order is promised per thread, not between threads, so each thread has its own list. The lists
// need no lock: the tasks run here on the test's thread, after the join.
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
    // This thread never ran the loop, so the answer differs from the one the posted task got.
    EXPECT_FALSE(loop.isMainThread());
    EXPECT_EQ(timerRuns, 1);
}

// A pipe whose read end the loop watches.
struct Pipe {
    // Non-blocking, because take() reads until nothing is left; on a blocking pipe its last read
    // would hang the loop.
    Pipe() { EXPECT_EQ(pipe2(fds, O_NONBLOCK | O_CLOEXEC), 0); }
    ~Pipe() {
        close(fds[0]);
        close(fds[1]);
    }
    void put(char c) const { EXPECT_EQ(write(fds[1], &c, 1), 1); }
    // Empties the pipe. A handler that left bytes behind would be called again, since poll goes on
    // reporting them.
    std::string take() const {
        std::string got;
        char c;
        while (read(fds[0], &c, 1) == 1) got += c;
        return got;
    }
    int fds[2] = {-1, -1};
};

// The byte is in the pipe before the task is posted, yet the task runs first: descriptors are
// polled after the queued tasks.
TEST_F(RunLoopTest, ReadyDescriptorsAreServedOnceTheTasksRanAndNotAfterRemoval) {
    Pipe pipe;
    auto id = loop.addDescriptor(pipe.fds[0], POLLIN, [&](short events) {
        EXPECT_TRUE(events & POLLIN);
        log.push_back("read " + pipe.take());
    });
    EXPECT_EQ(loop.runUntilIdle(), 0u);  // nothing ready
    pipe.put('x');
    loop.post([&] { log.push_back("posted"); });
    loop.runUntilIdle();
    EXPECT_EQ(log, (std::vector<std::string>{"posted", "read x"}));

    // Not watched while its events are 0; gone once removed.
    loop.setDescriptorEvents(id, 0);
    pipe.put('y');
    loop.runUntilIdle();
    EXPECT_EQ(log.size(), 2u);
    // No new byte is written. The "y" left in the pipe is enough to make the descriptor ready once
    // it is watched again.
    loop.setDescriptorEvents(id, POLLIN);
    loop.runUntilIdle();
    EXPECT_EQ(log.back(), "read y");
    loop.removeDescriptor(id);
    pipe.put('z');
    loop.runUntilIdle();
    EXPECT_EQ(log.size(), 3u);
}

// Both pipes are ready in the same poll, so the second handler's event is already known when the
// first handler removes it. The loop must check that a source still exists before calling it. Zero
// calls also relies on sources being served in the order they were added.
TEST_F(RunLoopTest, AHandlerThatRemovesAnotherReadySourceKeepsItFromBeingCalled) {
    Pipe first, second;
    RunLoop::SourceId secondId = 0;
    int secondCalls = 0;
    // Whichever is polled first removes the other.
    RunLoop::SourceId firstId = loop.addDescriptor(first.fds[0], POLLIN, [&](short) {
        first.take();
        loop.removeDescriptor(secondId);
    });
    secondId = loop.addDescriptor(second.fds[0], POLLIN, [&](short) {
        second.take();
        ++secondCalls;
        loop.removeDescriptor(firstId);
    });
    first.put('a');
    second.put('b');
    loop.runUntilIdle();
    EXPECT_EQ(secondCalls, 0);
}

// `posts` starts at 1, so only the first observer call posts a task. That task makes the loop busy
// again, and the observer is called a second time before the loop goes idle.
TEST_F(RunLoopTest, WaitObserversRunOnceNothingElseIsLeftAndAgainAfterWhatTheyPosted) {
    int posts = 1;
    auto id = loop.addWaitObserver([&] {
        log.push_back("observer");
        if (posts-- > 0) loop.post([&] { log.push_back("posted by the observer"); });
    });
    loop.post([&] { log.push_back("task"); });
    loop.runUntilIdle();
    EXPECT_EQ(log, (std::vector<std::string>{"task", "observer", "posted by the observer", "observer"}));
    log.clear();
    loop.removeWaitObserver(id);
    loop.post([&] { log.push_back("task"); });
    loop.runUntilIdle();
    EXPECT_EQ(log, (std::vector<std::string>{"task"}));
}

// Tasks that keep posting more (a flood handed on a task at a time) leave each turn of run()
// after those posted before it began: a ready descriptor (input, the signal pipe), a due
// timer and the wait observers are served within a turn or two, and quit() from the
// descriptor's handler ends run() while the posts still come.
TEST(RunLoopRealClock, PostsThatKeepComingLeaveTurnsForDescriptorsTimersAndObservers) {
    RunLoop loop;
    Pipe pipe;
    constexpr int kMostLinks = 100000;  // ends the chain where nothing else would
    int links = 0;
    int descriptorAt = -1, timerAt = -1, observerAt = -1;
    // The task posts itself again through a reference to this variable, so `link` has to outlive
    // the run.
    std::function<void()> link = [&] {
        if (++links < kMostLinks) loop.post(link);
    };
    // Two chains run side by side, so each turn adds two links. The limit of 4 in the checks below
    // therefore means served by the end of the second turn.
    loop.post(link);
    loop.post(link);
    loop.schedule(0, [&] { timerAt = links; });
    auto observer = loop.addWaitObserver([&] {
        // Keeps only the first call, since later ones would overwrite the number being checked.
        if (observerAt < 0) observerAt = links;
    });
    loop.addDescriptor(pipe.fds[0], POLLIN, [&](short) {
        pipe.take();
        descriptorAt = links;
        loop.quit();
    });
    pipe.put('x');
    loop.run();
    loop.removeWaitObserver(observer);
    EXPECT_GE(descriptorAt, 0);
    EXPECT_LE(descriptorAt, 4) << "the descriptor waited for the posts to end";
    EXPECT_GE(timerAt, 0);
    EXPECT_LE(timerAt, 4) << "the timer waited for the posts to end";
    EXPECT_GE(observerAt, 0);
    EXPECT_LE(observerAt, 4) << "the observers waited for the posts to end";
    // Shows that quit() ended the run, not the chain running out of links.
    EXPECT_LT(links, kMostLinks);
}

TEST(RunLoopRealClock, ASleepingLoopWakesForADescriptorAPostAndATimerAhead) {
    RunLoop loop;
    Pipe pipe;
    std::atomic<int> step{0};
    std::vector<std::string> log;  // loop thread only until join
    loop.addDescriptor(pipe.fds[0], POLLIN, [&](short) {
        log.push_back("descriptor " + pipe.take());
        step = 1;
    });
    auto observer = loop.addWaitObserver([&] { log.push_back("about to sleep"); });
    std::thread driver([&] { loop.run(); });
    pipe.put('1');
    while (step != 1) std::this_thread::yield();
    loop.post([&] {
        log.push_back("posted");
        // A timer far ahead, then one sooner: the sleep is cut short for the sooner one.
        loop.schedule(3600, [&] { log.push_back("late timer"); });
        step = 2;
    });
    while (step != 2) std::this_thread::yield();
    // Scheduled from the test's thread while the loop may be sleeping towards the timer an hour
    // ahead. Unless schedule wakes it to work out a shorter sleep, step never reaches 3.
    loop.schedule(0.001, [&] {
        log.push_back("timer");
        step = 3;
    });
    while (step != 3) std::this_thread::yield();
    loop.removeWaitObserver(observer);
    loop.quit();
    driver.join();
    // How often the loop goes to sleep depends on timing, so those lines are left out before the
    // order is compared.
    std::vector<std::string> events;
    for (const auto& line : log)
        if (line != "about to sleep") events.push_back(line);
    EXPECT_EQ(events, (std::vector<std::string>{"descriptor 1", "posted", "timer"}));
    EXPECT_EQ(log.front(), "about to sleep");  // it slept before the descriptor woke it
}

// Atomic because the handler writes it on one thread and the test reads it on another. It shows
// that the handler itself ran, apart from what came through the pipe.
std::atomic<int> gNotedSignal{0};
extern "C" void noteSignal(int signal) {
    gNotedSignal = signal;
    foundation::SignalPipe::note(signal);
}

// The handler only notes the signal into the pipe; the loop hears of it as a ready descriptor and
// does the real work on its own thread.
TEST(RunLoopRealClock, ASignalOnAnotherThreadWakesTheLoopThroughThePipe) {
    ASSERT_TRUE(foundation::SignalPipe::open());
    // Discards signals noted earlier in this process, so that `heard` holds just the one raised
    // here.
    foundation::SignalPipe::drain();
    struct sigaction action {}, previous{};
    action.sa_handler = noteSignal;
    sigemptyset(&action.sa_mask);
    action.sa_flags = SA_RESTART;
    ASSERT_EQ(sigaction(SIGUSR1, &action, &previous), 0);

    RunLoop loop;
    std::vector<int> heard;
    bool onLoopThread = false;
    loop.addDescriptor(foundation::SignalPipe::descriptor(), POLLIN, [&](short) {
        for (int signal : foundation::SignalPipe::drain()) heard.push_back(signal);
        onLoopThread = loop.isMainThread();
        loop.quit();
    });
    std::thread driver([&] { loop.run(); });
    // The signal goes to a thread that is not the loop's, as one sent to the process may.
    std::thread([] { pthread_kill(pthread_self(), SIGUSR1); }).join();
    driver.join();
    EXPECT_EQ(heard, (std::vector<int>{SIGUSR1}));
    EXPECT_TRUE(onLoopThread);
    EXPECT_EQ(gNotedSignal, SIGUSR1);
    // Puts back the earlier action, as later tests run in the same process.
    sigaction(SIGUSR1, &previous, nullptr);
}

// With every descriptor in use the loop gets no eventfd; a loop watching a descriptor that
// stays quiet must still see posts and quit() from another thread.
TEST(RunLoopRealClock, WithoutAnEventfdPostsAndQuitStillReachALoopWatchingADescriptor) {
    Pipe pipe;
    rlimit previous{};
    ASSERT_EQ(getrlimit(RLIMIT_NOFILE, &previous), 0);
    int highest = 0;
    for (int fd = 0; fd < 4096; ++fd)
        if (fcntl(fd, F_GETFD) != -1) highest = fd;
    rlimit tight = previous;
    // The limit is one above the highest number in use, so no higher descriptor can be opened.
    // With 9 as the highest it becomes 10, and only gaps among 0 to 9 remain for the fillers.
    tight.rlim_cur = rlim_t(highest + 1);
    ASSERT_EQ(setrlimit(RLIMIT_NOFILE, &tight), 0);
    std::vector<int> fillers;  // the free numbers below the limit
    for (int fd; (fd = dup(pipe.fds[1])) >= 0;) fillers.push_back(fd);
    // Built while no descriptor is free, so the loop has to choose its way of waking without an
    // eventfd.
    std::unique_ptr<RunLoop> made = std::make_unique<RunLoop>();
    // Tries what the loop would have tried. A failure here proves that the shortage was real when
    // the loop was made.
    const int withoutEventfd = eventfd(0, 0);
    for (int fd : fillers) close(fd);
    // Restored before the check below, which may leave the test early; the rest of the process
    // needs its usual limit.
    ASSERT_EQ(setrlimit(RLIMIT_NOFILE, &previous), 0);
    ASSERT_LT(withoutEventfd, 0) << "the limit left a descriptor free";
    RunLoop& loop = *made;
    loop.addDescriptor(pipe.fds[0], POLLIN, [&](short) { pipe.take(); });
    std::atomic<bool> posted{false};
    std::atomic<bool> asleep{false};
    // Tells the test that the loop has run out of work and is about to wait, so the post has to
    // reach a waiting loop and not one still starting up.
    auto observer = loop.addWaitObserver([&] { asleep = true; });
    std::thread driver([&] { loop.run(); });
    while (!asleep) std::this_thread::yield();
    loop.post([&] { posted = true; });
    // Generous: without the fix neither ever comes.
    for (int i = 0; i < 5000 && !posted; ++i) std::this_thread::sleep_for(std::chrono::milliseconds(1));
    EXPECT_TRUE(posted);
    loop.removeWaitObserver(observer);
    loop.quit();
    pipe.put('x');  // wakes a loop that would sleep through quit()
    driver.join();
}

}  // namespace
