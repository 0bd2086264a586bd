// GLib's default context run as a source of the main run loop: sources fire on the loop's
// thread, under run() with either clock and under the virtual clock's runUntilIdle(), GLib's
// own descriptors wake the loop, no thread waits for GLib, and the pump stops cleanly, also
// from inside one of its own dispatches.
#include "platform/ui/webview/webkit/GLibPump.h"

#include "WebViewTestSupport.h"
#include "tests/support/ProcessCounts.h"

#include <glib-unix.h>
#include <glib.h>
#include <gtest/gtest.h>

#include <atomic>
#include <memory>
#include <optional>
#include <string>
#include <thread>

#include <unistd.h>

namespace {

using foundation::RunLoop;
using ui::GLibPump;

// An idle source on GLib's default context that counts its runs into `count`.
void addCountingIdle(int& count) {
    g_idle_add(
        [](gpointer data) -> gboolean {
            ++*static_cast<int*>(data);
            return G_SOURCE_REMOVE;
        },
        &count);
}

// Runs the main loop until a task quits it or `seconds` of real time pass (the limit comes
// from another thread: the virtual clock's timers never come due).
void runAtMost(double seconds) {
    std::atomic<bool> ended{false};
    std::thread limit([&] {
        for (int step = 0; step < static_cast<int>(seconds * 100) && !ended; ++step) g_usleep(10000);
        if (!ended) RunLoop::main().quit();
    });
    RunLoop::main().run();
    ended = true;
    limit.join();
}

class GLibPumpTest : public ::testing::Test {
protected:
    void SetUp() override {
        RunLoop::main().bindToCurrentThread();
        RunLoop::main().useVirtualClock(true);
    }
    void TearDown() override {
        EXPECT_FALSE(GLibPump::running());
        while (g_main_context_iteration(nullptr, FALSE)) {
        }
    }
};

// GLib's timeouts keep real time whatever the loop's clock.
TEST_F(GLibPumpTest, ATimeoutWakesTheRunningLoopOnItsThread) {
    for (const bool virtualClock : {false, true}) {
        SCOPED_TRACE(virtualClock ? "virtual clock" : "real clock");
        GLibPump::Use pump;
        RunLoop::main().useVirtualClock(virtualClock);
        struct Seen {
            bool fired = false;
            std::thread::id thread;
        } seen;
        g_timeout_add(
            20,
            [](gpointer data) -> gboolean {
                auto* s = static_cast<Seen*>(data);
                s->fired = true;
                s->thread = std::this_thread::get_id();
                RunLoop::main().quit();
                return G_SOURCE_REMOVE;
            },
            &seen);
        GLibPump::kick();
        runAtMost(5);
        EXPECT_TRUE(seen.fired);
        EXPECT_EQ(seen.thread, std::this_thread::get_id());
        RunLoop::main().useVirtualClock(true);
    }
}

// A descriptor of a GLib source (a pipe another thread writes to) wakes the loop's run().
TEST_F(GLibPumpTest, ADescriptorOfAGLibSourceWakesTheRunningLoop) {
    GLibPump::Use pump;
    int ends[2];
    ASSERT_EQ(::pipe(ends), 0);
    struct Seen {
        int fd;
        std::string read;
    } seen{ends[0], {}};
    const guint source = g_unix_fd_add(
        ends[0], G_IO_IN,
        [](gint fd, GIOCondition, gpointer data) -> gboolean {
            auto* s = static_cast<Seen*>(data);
            char buffer[16];
            const ssize_t got = ::read(fd, buffer, sizeof buffer);
            if (got > 0) s->read.append(buffer, static_cast<size_t>(got));
            RunLoop::main().quit();
            return G_SOURCE_CONTINUE;
        },
        &seen);
    GLibPump::kick();
    std::thread writer([&] {
        g_usleep(20000);
        [[maybe_unused]] const ssize_t written = ::write(ends[1], "hi", 2);
    });
    runAtMost(5);
    writer.join();
    EXPECT_EQ(seen.read, "hi");
    g_source_remove(source);
    ::close(ends[0]);
    ::close(ends[1]);
}

TEST_F(GLibPumpTest, SourcesFromOtherThreadsRunOnTheLoopUnderTheVirtualClock) {
    GLibPump::Use pump;
    std::atomic<int> ran{0};
    std::optional<std::thread::id> where;
    struct Call {
        std::atomic<int>* ran;
        std::optional<std::thread::id>* where;
    } call{&ran, &where};
    std::thread other([&] {
        for (int i = 0; i < 3; ++i) {
            g_main_context_invoke(
                nullptr,
                [](gpointer data) -> gboolean {
                    auto* c = static_cast<Call*>(data);
                    *c->where = std::this_thread::get_id();
                    ++*c->ran;
                    return G_SOURCE_REMOVE;
                },
                &call);
        }
    });
    other.join();
    ASSERT_TRUE(webtest::waitUntil([&] { return ran == 3; }, 5));
    EXPECT_EQ(*where, std::this_thread::get_id());
    EXPECT_EQ(RunLoop::main().now(), 0) << "the virtual clock did not move";
}

TEST_F(GLibPumpTest, AnIdleAddedOnTheLoopsThreadRunsAfterAKick) {
    GLibPump::Use pump;
    webtest::waitUntil([] { return false; }, 0.05);  // the pump has gone round
    int ran = 0;
    addCountingIdle(ran);
    GLibPump::kick();
    EXPECT_TRUE(webtest::waitUntil([&] { return ran == 1; }, 5));
}

TEST_F(GLibPumpTest, TheLastUseEndingInsideADispatchStopsThePumpAfterIt) {
    auto pump = std::make_unique<GLibPump::Use>();
    struct State {
        std::unique_ptr<GLibPump::Use>* pump;
        bool ran = false;
    } state{&pump};
    g_idle_add(
        [](gpointer data) -> gboolean {
            auto* s = static_cast<State*>(data);
            s->pump->reset();
            s->ran = true;
            return G_SOURCE_REMOVE;
        },
        &state);
    GLibPump::kick();
    ASSERT_TRUE(webtest::waitUntil([&] { return state.ran; }, 5));
    EXPECT_FALSE(GLibPump::running());

    // A source added while stopped runs once a new user starts the pump again.
    int later = 0;
    addCountingIdle(later);
    webtest::waitUntil([] { return false; }, 0.05);
    EXPECT_EQ(later, 0);
    {
        GLibPump::Use again;
        EXPECT_TRUE(GLibPump::running());
        EXPECT_TRUE(webtest::waitUntil([&] { return later == 1; }, 5));
    }
    EXPECT_FALSE(GLibPump::running());
}

TEST_F(GLibPumpTest, NoThreadWaitsForGLib) {
    const int before = process_counts::threadCount();
    GLibPump::Use pump;
    int ran = 0;
    addCountingIdle(ran);
    ASSERT_TRUE(webtest::waitUntil([&] { return ran == 1; }, 5));
    EXPECT_EQ(process_counts::threadCount(), before);
}

TEST_F(GLibPumpTest, UsesAreCounted) {
    {
        GLibPump::Use first;
        {
            GLibPump::Use second;
            EXPECT_TRUE(GLibPump::running());
        }
        EXPECT_TRUE(GLibPump::running());
        int ran = 0;
        addCountingIdle(ran);
        GLibPump::kick();
        EXPECT_TRUE(webtest::waitUntil([&] { return ran == 1; }, 5));
    }
    EXPECT_FALSE(GLibPump::running());
}

}  // namespace
