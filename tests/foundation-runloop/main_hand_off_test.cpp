#include "platform/foundation/MainHandOff.h"
#include "platform/foundation/RunLoop.h"

#include <gtest/gtest.h>

#include <atomic>
#include <string>
#include <thread>
#include <vector>

using foundation::MainHandOff;
using foundation::OwnerToken;
using foundation::RunLoop;

namespace {

class MainHandOffTest : public ::testing::Test {
protected:
    MainHandOffTest() {
        loop.useVirtualClock();
        loop.bindToCurrentThread();
    }
    // Runs the loop until `done`, while other threads hand work (they may be held meanwhile).
    template <class Done>
    void runUntil(Done done) {
        while (!done()) {
            if (loop.runUntilIdle() == 0) std::this_thread::yield();
        }
    }
    RunLoop loop;
    std::vector<std::string> log;
};

TEST_F(MainHandOffTest, CallsHandedBeforeTheLoopRunsAreOneTaskInTheirOrderAndLaterOnesTheNext) {
    MainHandOff handOff(100, loop);
    for (int i = 0; i < 50; ++i) handOff.hand([&, i] {
        log.push_back(std::to_string(i));
        if (i == 0) handOff.hand([&] { log.push_back("handed by a call"); });
    });
    EXPECT_EQ(loop.pendingCount(), 1u);
    loop.post([&] { log.push_back("posted after"); });
    loop.runUntilIdle();
    ASSERT_EQ(log.size(), 52u);
    for (int i = 0; i < 50; ++i) EXPECT_EQ(log[static_cast<size_t>(i)], std::to_string(i));
    EXPECT_EQ(log[50], "posted after");
    EXPECT_EQ(log[51], "handed by a call");
}

TEST_F(MainHandOffTest, WhatCallsAskForAtTheBatchEndRunsOnceAfterTheLastCall) {
    MainHandOff handOff(100, loop);
    OwnerToken screen, other;
    auto gone = std::make_unique<OwnerToken>();
    EXPECT_FALSE(MainHandOff::atBatchEnd(screen, "reload", [&] { log.push_back("outside"); }));
    for (int i = 0; i < 3; ++i) handOff.hand([&, i] {
        EXPECT_TRUE(MainHandOff::inBatch());
        log.push_back("line " + std::to_string(i));
        EXPECT_TRUE(MainHandOff::atBatchEnd(screen, "reload", [&] {
            EXPECT_FALSE(MainHandOff::inBatch());
            log.push_back("reload");
        }));
        MainHandOff::atBatchEnd(other, "reload", [&] { log.push_back("other reload"); });
        MainHandOff::atBatchEnd(screen, "scroll", [&] { log.push_back("scroll"); });
        MainHandOff::atBatchEnd(*gone, "reload", [&] { log.push_back("gone"); });
    });
    handOff.hand([&] { gone.reset(); });
    loop.runUntilIdle();
    EXPECT_EQ(log, (std::vector<std::string>{"line 0", "line 1", "line 2", "reload", "other reload", "scroll"}));
    EXPECT_FALSE(MainHandOff::inBatch());
}

// A thread that hands with Wait::ForRoom is held while `capacity` calls wait: the calls never
// pile up beyond it, and every one of them runs, in order.
TEST_F(MainHandOffTest, AFloodFromAThreadThatWaitsForRoomStaysWithinTheCapacity) {
    constexpr size_t kCapacity = 8;
    constexpr int kCalls = 2000;
    MainHandOff handOff(kCapacity, loop);
    std::vector<int> ran;
    std::thread flood([&] {
        for (int i = 0; i < kCalls; ++i) handOff.hand([&ran, i] { ran.push_back(i); }, MainHandOff::Wait::ForRoom);
    });
    // Nothing runs until the thread is held at the capacity.
    while (handOff.heldThreads() == 0) std::this_thread::yield();
    EXPECT_EQ(handOff.waiting(), kCapacity);
    EXPECT_LE(loop.pendingCount(), 1u);
    runUntil([&] { return ran.size() == static_cast<size_t>(kCalls); });
    flood.join();
    EXPECT_EQ(handOff.mostWaiting(), kCapacity);
    for (int i = 0; i < kCalls; ++i) ASSERT_EQ(ran[static_cast<size_t>(i)], i);
}

TEST_F(MainHandOffTest, ReservationsTakeRoomAndTheLoopsThreadAndWaitNeverAreNeverHeld) {
    MainHandOff handOff(2, loop);
    MainHandOff::Reservation first = handOff.reserve(MainHandOff::Wait::ForRoom);
    MainHandOff::Reservation second = handOff.reserve();
    EXPECT_EQ(handOff.waiting(), 2u);
    // Beyond the capacity on the loop's thread, and from a thread that does not wait.
    handOff.hand([&] { log.push_back("loop's thread"); }, MainHandOff::Wait::ForRoom);
    std::thread([&] { handOff.hand([&] { log.push_back("never waits"); }); }).join();
    EXPECT_EQ(handOff.waiting(), 4u);
    loop.runUntilIdle();
    EXPECT_EQ(log, (std::vector<std::string>{"loop's thread", "never waits"}));

    std::atomic<bool> handed{false};
    std::thread held([&] {
        handOff.hand([&] { log.push_back("held"); }, MainHandOff::Wait::ForRoom);
        handed = true;
    });
    while (handOff.heldThreads() == 0) std::this_thread::yield();
    EXPECT_FALSE(handed);
    second.reset();  // the work it stood for is done (or dropped)
    held.join();
    EXPECT_TRUE(handed);
    EXPECT_FALSE(second);
    EXPECT_TRUE(first);
}

// A reset drops what was handed and has not run; a reservation stays, and the next call runs.
TEST_F(MainHandOffTest, DiscardedCallsNeverRunAndTheNextOnesDo) {
    MainHandOff handOff(2, loop);
    MainHandOff::Reservation kept = handOff.reserve();
    handOff.hand([&] { log.push_back("dropped"); });
    handOff.discardPending();
    EXPECT_EQ(handOff.waiting(), 1u);
    loop.runUntilIdle();
    handOff.hand([&] { log.push_back("after"); });
    loop.runUntilIdle();
    EXPECT_EQ(log, (std::vector<std::string>{"after"}));
    EXPECT_TRUE(kept);
}

// A loop thread about to wait for a thread that may be held opens the hand-off: the held
// thread goes on, and no thread waits until the next batch begins; then the capacity holds
// again. Once open for good, nothing ever waits.
TEST_F(MainHandOffTest, OpenLetsHeldThreadsOnUntilTheNextBatch) {
    MainHandOff handOff(1, loop);
    handOff.hand([&] { log.push_back("first"); });
    std::thread held([&] {
        handOff.hand([&] { log.push_back("second"); }, MainHandOff::Wait::ForRoom);
        handOff.hand([&] { log.push_back("third"); }, MainHandOff::Wait::ForRoom);
    });
    while (handOff.heldThreads() == 0) std::this_thread::yield();
    EXPECT_FALSE(handOff.isOpen());
    handOff.open();
    EXPECT_TRUE(handOff.isOpen());
    held.join();  // would never return if it waited for the loop
    EXPECT_EQ(handOff.waiting(), 3u);
    loop.runUntilIdle();
    EXPECT_EQ(log, (std::vector<std::string>{"first", "second", "third"}));
    EXPECT_FALSE(handOff.isOpen()) << "open only until the next batch";

    handOff.hand([&] { log.push_back("fourth"); });
    std::thread heldAgain([&] { handOff.hand([&] { log.push_back("fifth"); }, MainHandOff::Wait::ForRoom); });
    while (handOff.heldThreads() == 0) std::this_thread::yield();
    handOff.openForGood();
    EXPECT_TRUE(handOff.isOpen());
    heldAgain.join();
    std::thread([&] {
        for (int i = 0; i < 5; ++i) handOff.hand([] {}, MainHandOff::Wait::ForRoom);
    }).join();
    EXPECT_EQ(handOff.waiting(), 7u);
    loop.runUntilIdle();
    EXPECT_EQ(log.back(), "fifth");
    EXPECT_TRUE(handOff.isOpen()) << "for good";
}

}  // namespace
