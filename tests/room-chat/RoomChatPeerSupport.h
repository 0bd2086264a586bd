// Shared by the room chat's tests against the simulated service: the application launched
// and logged in with the real managers, the scripted room entered through the UI utility
// with its key agreed, the public lines the server plays and the chat lines it received.
#pragma once

#include "tests/room-screen/RoomPeerFixture.h"

#include "LumoraModel/model/LMCurrentRoomItem.h"
#include "LumoraModel/model/LMRoomItem.h"
#include "LumoraModel/services/LMWebClientManager.h"
#include "room/LMNewMediaViewController.h"

#include <string>

namespace room_chat_test {

using nlohmann::json;

inline constexpr int64_t kRoomId = 10001;
inline constexpr int64_t kAnchor = 10001, kGuest = 10002, kFan = 10003;

class RoomChatPeerTest : public room_test::RoomPeerFixture {
protected:
    // The room screen open on the scripted room, its key agreed (nothing played yet).
    void enterRoom() {
        openRoomWithAgreedKey(kRoomId);
        if (HasFatalFailure()) return;
        room = LMWebClientManager::defaultWebClient().currentUserItem()->currentRoomItem();
        ASSERT_TRUE(room);
    }
    // The server plays public lines of these kinds (see peers/roomchat.py).
    void playLines(const json& kinds, int repeat = 1, bool withUsers = true) {
        auto reply = service().post("/chatroom/public_lines",
                                    {{"kinds", kinds}, {"repeat", repeat}, {"with_users", withUsers}});
        ASSERT_TRUE(reply.ok) << reply.error;
    }
    json chatRequests() {
        auto reply = service().post("/chatroom/chat_requests", json::object());
        return reply.ok ? reply.body.value("requests", json::array()) : json::array();
    }
    bool serverGot(int64_t target, int kind, const std::string& text) {
        for (const json& request : chatRequests())
            if (request.value("target", int64_t{-1}) == target && request.value("kind", -1) == kind &&
                request.value("text", "") == text)
                return true;
        return false;
    }

    // The room entered, kept on entering (in place of the fixture's room()).
    std::shared_ptr<LMCurrentRoomItem> room;
};

}  // namespace room_chat_test
