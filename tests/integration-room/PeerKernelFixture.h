// A room kernel of its own on a stepped clock, talking to the simulated push and chat-room
// servers (one service per test binary, reset before each test) through loopback.
//
// The kernel's network thread only runs when the test steps its clock, while the servers
// answer in wall time: Await steps the clock a pass at a time until a condition holds.
// Where virtual time matters the tests step the clock themselves and wait in wall time
// (WaitWall) for what the servers did, with the kernel parked.
#pragma once

#include "RoomKernel/Kernel.h"
#include "tests/roomkernel/RecordingProcess.h"
#include "tests/support/PeerService.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace room_integration {

using nlohmann::json;
using roomkernel_test::RecordingProcess;

// The service shared by every test of the binary (started before the first test).
lumora::testing::PeerService& Service();

class PeerKernelTest : public ::testing::Test {
protected:
    explicit PeerKernelTest(const RoomKernelSettings& settings = RoomKernelSettings());
    ~PeerKernelTest() override;
    void SetUp() override;
    void TearDown() override;

    // Steps the clock one network pass at a time until `done` holds; false after `wallMs`.
    bool Await(const std::function<bool()>& done, int wallMs = 15000);
    // Wakes the network thread for passes at the current virtual time until `done` holds.
    bool PassUntil(const std::function<bool()>& done, int wallMs = 15000);
    // Waits in wall time, without moving the kernel's clock.
    static bool WaitWall(const std::function<bool()>& done, int wallMs = 15000);

    // A control command; a failed one fails the test and answers null.
    json Post(const std::string& path, const json& body = json::object());
    // What `peer` received, in arrival order, keeping the records of `kind` (all when empty).
    json Records(const std::string& peer, const std::string& kind = "");
    // Messages of `type` the chat-room server received (on connection `conn` when not 0).
    json RoomMessages(int type, int conn = 0);

    lumora::testing::Endpoint Push(size_t listener = 0) { return Service().endpoint("push", listener); }
    lumora::testing::Endpoint ChatRoom() { return Service().endpoint("chatroom"); }

    CManualKernelClock clock{1000000};
    std::unique_ptr<CKernel> kernel;
    RecordingProcess process;
};

// Hex text of bytes, lowercase, as the control channel writes it.
std::string Hex(const std::string& bytes);
// The records' "conn" values, in order.
std::vector<int> Connections(const json& records);

}  // namespace room_integration
