// The process-wide kernel on the system clock against the simulated gateway.
#include "tests/omgsdk/CountingKernelClock.h"
#include "tests/omgsdk/GatewayFixture.h"
#include "tests/support/ProcessCounts.h"

#include <chrono>

namespace omgtest {
namespace {

// The kernel's configuration aimed at the service's three gateway addresses.
OMGKernelConfig gatewayConfig(const lumora::testing::PeerService& service) {
    OMGKernelConfig config;
    for (int i = 0; i < 3; ++i)
        config.gatewayHosts[i] = service.endpoint("gateway", size_t(i)).host;
    config.gatewayPort = uint16_t(service.endpoint("gateway").port);
    return config;
}

// Runs the main loop until `posted` datagrams have reached the application.
bool RunUntilPosted(foundation::RunLoop& loop, const TestProcess& process, int posted) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    while (process.Posted() < posted && std::chrono::steady_clock::now() < deadline)
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    loop.runUntilIdle();
    return process.Posted() >= posted;
}

TEST(GatewayRealtime, ProcessKernelLogsInAsksAndLogsOutRepeatedly) {
    lumora::testing::PeerService service;
    ASSERT_TRUE(service.started()) << service.error();
    const OMGKernelConfig config = gatewayConfig(service);
    ResetOMGFailoverState();
    ConfigureOMGKernel(config);

    IOMGKernel* kernel = nullptr;
    ASSERT_TRUE(CreateOMGKernel(&kernel));
    void* found = nullptr;
    ASSERT_TRUE(kernel->QueryInterface(IOMGKernel::kBaseKernelId, &found));
    EXPECT_FALSE(kernel->QueryInterface(7, &found));
    EXPECT_EQ(found, nullptr);
    IOBaseKernel* base = nullptr;
    ASSERT_TRUE(kernel->QueryInterface(IOMGKernel::kBaseKernelId, reinterpret_cast<void**>(&base)));

    foundation::RunLoop loop;
    TestProcess process(loop);
    process.Attach(kernel);

    int posted = 0;
    int threads = 0;
    int descriptors = 0;
    for (int cycle = 0; cycle < 20; ++cycle) {
        ASSERT_EQ(base->Login("12345", "secret", "3.0.814.0", "dev-1", "7,8", 12), 1);
        ASSERT_TRUE(RunUntilPosted(loop, process, ++posted)) << "cycle " << cycle;
        ASSERT_EQ(base->GetUserInfo(777), 1);
        ASSERT_TRUE(RunUntilPosted(loop, process, ++posted)) << "cycle " << cycle;
        ASSERT_EQ(base->Logout(), 1);
        if (cycle == 0) {
            threads = process_counts::threadCount();
            descriptors = process_counts::descriptorCount();
        }
    }
    EXPECT_EQ(process.Calls("login").size(), 20u);
    EXPECT_EQ(process.Calls("user_info").size(), 20u);
    EXPECT_EQ(process_counts::threadCountSettledAt(threads), threads);
    EXPECT_EQ(process_counts::descriptorCount(), descriptors);
    kernel->SetProcess(nullptr);
}

// The system clock, counting every pause and timed wait of the kernel's threads.
using CountingSystemClock = CountingKernelClock<CSystemKernelClock>;

TEST(GatewayRealtime, ALoggedInQuietKernelDoesNotSpin) {
    lumora::testing::PeerService service;
    ASSERT_TRUE(service.started()) << service.error();
    const OMGKernelConfig config = gatewayConfig(service);
    ResetOMGFailoverState();
    CountingSystemClock clock;
    {
        COMGKernel kernel(config, &clock);
        foundation::RunLoop loop;
        TestProcess process(loop);
        process.Attach(&kernel);
        ASSERT_EQ(kernel.BaseKernel()->Login("12345", "secret", "3.0.814.0", "dev-1", "7,8", 12), 1);
        ASSERT_TRUE(RunUntilPosted(loop, process, 1));
        ASSERT_EQ(kernel.State(), COMGKernel::kLoggedIn);

        // Logged in, nothing to send and nothing coming: the network thread waits on the
        // socket (up to its 3 s limit) and the reply workers sleep until the login
        // request would have fallen due. Passes every 50 ms would be about 40 in 2 s.
        const int before = clock.waits;
        std::this_thread::sleep_for(std::chrono::seconds(2));
        EXPECT_LE(clock.waits - before, 4);

        // Work still wakes it at once: a request is sent and answered.
        ASSERT_EQ(kernel.BaseKernel()->GetUserInfo(777), 1);
        EXPECT_TRUE(RunUntilPosted(loop, process, 2));
        kernel.SetProcess(nullptr);
    }
}

}  // namespace
}  // namespace omgtest
