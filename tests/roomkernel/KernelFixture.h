// A room kernel of its own on a manual clock, with a recording application and loopback
// servers, shut down (thread joined) at the end of each test.
#pragma once

#include "RoomKernel/Kernel.h"
#include "tests/roomkernel/LoopbackServer.h"
#include "tests/roomkernel/RecordingProcess.h"
#include "tests/roomkernel/WireFrames.h"

#include <gtest/gtest.h>

#include <functional>
#include <memory>

namespace roomkernel_test {

class KernelFixture : public ::testing::Test {
protected:
    explicit KernelFixture(const RoomKernelSettings& settings = RoomKernelSettings())
        : kernel(std::make_unique<CKernel>(settings, &clock)), process(kernel.get()) {
        kernel->SetProcess(&process);
    }
    ~KernelFixture() override { kernel->Shutdown(); }

    // Steps the clock by `stepMs` until the condition holds; false after maxSteps.
    bool Pump(const std::function<bool()>& done, int maxSteps = 200, uint64_t stepMs = CKernel::kPauseMs) {
        clock.Settle();
        for (int step = 0; step < maxSteps; ++step) {
            if (done())
                return true;
            clock.Advance(stepMs);
        }
        return done();
    }

    // Accepts the kernel's next connection, stepping the clock while waiting for it.
    int AcceptFrom(LoopbackServer& server, int maxSteps = 200) {
        int connection = -1;
        Pump([&] { return (connection = server.Accept(0)) >= 0; }, maxSteps);
        return connection;
    }

    CManualKernelClock clock{1000000};
    std::unique_ptr<CKernel> kernel;
    RecordingProcess process;
};

}  // namespace roomkernel_test
