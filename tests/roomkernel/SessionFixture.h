// A room kernel with a chat-room server on loopback: entering a room, the login result
// and the key agreement, for the tests of the chat-room session, dispatch and requests.
#pragma once

#include "tests/roomkernel/ChatRoomPeer.h"
#include "tests/roomkernel/KernelFixture.h"

#include <memory>
#include <string>

namespace roomkernel_test {

inline std::string LoginResult(uint8_t result, const std::string& reason = "", uint32_t token = 0,
                        const std::string& topic = "", const std::string& salutatory = "",
                        const std::string& password = "", int32_t roomState = 0, int64_t roomProperty = 0) {
    Le body;
    body.u16(5516).u32(token).u8(result).u32(0).u32(0).text(reason).text("").u16(0);
    body.text(topic).text(salutatory).text(password).text("").u32(uint32_t(roomState)).u8(0).text("").i64(roomProperty);
    return body.str();
}

class SessionFixture : public KernelFixture {
protected:
    explicit SessionFixture(const RoomKernelSettings& settings = RoomKernelSettings()) : KernelFixture(settings) {
        kernel->SetUserInfo(88, "tester", "secret", 7);
        kernel->QueryInterface(100, reinterpret_cast<void**>(&base));
        base->SetClientInfo("2.41.390", 0, 12);
    }

    // Enters `roomId` on `server` and returns the server's side of the connection.
    std::unique_ptr<ChatRoomPeer> Enter(LoopbackServer& server, int roomId, const char* device = "iPhone") {
        base->LoginRoom(roomId, "127.0.0.1", server.port(), "pw", device);
        const int connection = AcceptFrom(server);
        EXPECT_GE(connection, 0);
        return std::make_unique<ChatRoomPeer>(server, connection);
    }

    bool WaitForBody(ChatRoomPeer& peer, uint16_t type, size_t count = 1) {
        return Pump([&] { return peer.BodiesOfType(type).size() >= count; });
    }

    // Login result 0 and a complete key agreement.
    void LogIn(ChatRoomPeer& peer) {
        ASSERT_TRUE(WaitForBody(peer, 5372));
        peer.Send(LoginResult(0));
        ASSERT_TRUE(WaitForBody(peer, 5507));
        ASSERT_TRUE(peer.AnswerModulus(peer.BodiesOfType(5507).back()));
        ASSERT_TRUE(WaitForBody(peer, 5507, 2));
        ASSERT_TRUE(peer.TakePublicValue(peer.BodiesOfType(5507).back()));
    }

    IBaseKernel* base = nullptr;
};

}  // namespace roomkernel_test
