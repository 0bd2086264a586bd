// A room kernel logged in to the simulated chat-room server: entering a room, delivering
// server-built messages to the application, and reading back what the server decoded.
#pragma once

#include "tests/integration-room/PeerKernelFixture.h"

#include "RoomKernel/RoomRequests.h"

#include <cstdint>
#include <string>
#include <vector>

namespace room_integration {

constexpr int64_t kOwnId = 88;
// Bodies of a type no server knows: markers in the client's stream, and bulk data.
constexpr int kProbeType = 60000;

// GB18030 bytes of a UTF-8 text (iconv), as the kernel hands texts to the application.
std::string Gb(const std::string& utf8);

// A message for /chatroom/send.
json Message(int type, json fields);
json Encrypted(json message);

class RoomSessionTest : public PeerKernelTest {
protected:
    explicit RoomSessionTest(const RoomKernelSettings& settings = RoomKernelSettings());
    void TearDown() override;

    // Enters `roomId` and waits until the server took the connection; returns its number.
    int Enter(int roomId, const char* device = "iPhone");
    // Enters `roomId` with the standing answers and waits for the completed key agreement.
    int EnterAndAgree(int roomId, const char* device = "iPhone");
    json KeyExchanges(int conn, int step);
    bool Ended(int conn);

    // Sends a marker through the kernel and passes, without moving the clock, until the
    // server has it: everything the kernel sent before has then arrived too.
    void Mark();
    // What the kernel sent on `conn`, markers left out, in arrival order.
    json ClientMessages(int conn);

    // Sends `messages` on `conn` in one write, then a marker message; returns the calls the
    // application saw before the marker's, and forgets them.
    std::vector<std::string> Deliver(int conn, const std::vector<json>& messages);

    IBaseKernel* base = nullptr;
    IMediaKernel* media = nullptr;
    IValueAddedKernel* valueAdded = nullptr;

private:
    uint32_t m_markers = 0;
    int m_delivered = 0;
};

}  // namespace room_integration
