// GLib's default context run from the main run loop: sources fire on the loop's thread,
// under run() and under the virtual clock's runUntilIdle(), and the pump stops cleanly,
// also from inside one of its own dispatches.
#include "platform/ui/webview/webkit/GLibPump.h"

#include "WebViewTestSupport.h"

#include <glib.h>
#include <gtest/gtest.h>

#include <atomic>
#include <memory>
#include <optional>
#include <thread>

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

TEST_F(GLibPumpTest, ATimeoutWakesTheRunningLoopOnItsThread) {
    GLibPump::Use pump;
    RunLoop::main().useVirtualClock(false);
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
    foundation::OwnerToken limit;
    RunLoop::main().schedule(limit, "limit", 5, [] { RunLoop::main().quit(); });
    RunLoop::main().run();
    EXPECT_TRUE(seen.fired);
    EXPECT_EQ(seen.thread, std::this_thread::get_id());
    RunLoop::main().useVirtualClock(true);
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
    webtest::waitUntil([] { return false; }, 0.05);  // the poller is waiting now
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
