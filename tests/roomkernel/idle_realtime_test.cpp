/*
 * Holds a kernel connected to two quiet loopback servers and counts its loop passes over two
 * seconds, so that a loop that polls instead of blocking fails the test.
 */
#include "RoomKernel/Kernel.h"
#include "tests/roomkernel/LoopbackServer.h"

#include <gtest/gtest.h>

#include <chrono>
#include <thread>

using namespace roomkernel_test;

namespace {

TEST(RoomKernelIdle, ConnectedButQuietKernelDoesNotSpin) {
    LoopbackServer chat;
    LoopbackServer push;
    CKernel kernel;
    kernel.SetUserInfo(1, "user", "", 0);
    IMpsKernel* mps = nullptr;
    kernel.QueryInterface(400, reinterpret_cast<void**>(&mps));
    kernel.Room().ConnectRoom(1, "127.0.0.1", chat.port());
    mps->Connect("127.0.0.1", push.port());
    const int chatConnection = chat.Accept();
    const int pushConnection = push.Accept();
    ASSERT_GE(chatConnection, 0);
    ASSERT_GE(pushConnection, 0);
    ASSERT_TRUE(push.WaitForBytes(pushConnection, 46));  // the login went out
    // Gives the passes caused by connecting and logging in time to end, so that the count below
    // starts from an idle kernel.
    std::this_thread::sleep_for(std::chrono::milliseconds(200));

    const uint64_t before = kernel.LoopPasses();
    std::this_thread::sleep_for(std::chrono::seconds(2));
    const uint64_t passes = kernel.LoopPasses() - before;
    // One pass per select wait (3 s) and pause (20 ms): at most one full wait fits.
    EXPECT_LE(passes, 2u);
    kernel.Shutdown();
}

}  // namespace
