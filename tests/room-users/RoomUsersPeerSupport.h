// The launched application logged in at the simulated service and inside its scripted room
// (the real account and room managers and kernels), for the room's user list and private
// chats: helpers that make the chat-room server announce users and whisper to the client.
#pragma once

#include "tests/room-screen/RoomPeerFixture.h"
#include "tests/room-screen/RoomScreenTestSupport.h"

#include "LumoraModel/model/LMRoomItem.h"

namespace room_users_test {

using nlohmann::json;
using S = LMNewMediaViewController;

inline constexpr int64_t kRoomId = 10001;  // the directory's unlocked room
inline constexpr int64_t kOwnId = 10086;  // the user the fixture logs in

class RoomUsersPeerTest : public room_test::RoomPeerFixture {
protected:
    // Launched, logged in as 10086, inside the room playing the three-microphone script.
    void enterRoom() {
        launchAndLogIn();
        if (HasFatalFailure()) return;
        openRoomWithAgreedKey(kRoomId);
        if (HasFatalFailure()) return;
        ASSERT_TRUE(service().post("/chatroom/play", {{"room", "three_mics"}}).ok);
        ASSERT_TRUE(waitUntil([&] { return room() && room()->isExistUser(10013); })) << "no users";
        driver->advance(1.1);
    }
    // The server announces a user entering, or leaving.
    void userEnters(int64_t id, const std::string& name) {
        const json user = {{"user_id", id}, {"nickname", name}, {"photo", 2}, {"user_state", 0}, {"power", 0}};
        ASSERT_TRUE(service()
                        .post("/chatroom/send",
                              {{"type", 5591}, {"fields", {{"last", 1}, {"kinds", json::array()}, {"users", {user}}}}})
                        .ok);
    }
    void userLeaves(int64_t id) {
        ASSERT_TRUE(service()
                        .post("/chatroom/send",
                              {{"type", 5382}, {"fields", {{"user_id", id}, {"leave_type", 0}, {"reason", ""}}}})
                        .ok);
    }
    // A whisper from `from` to the client.
    void whisperToMe(int64_t from, const std::string& text) {
        json fields = {{"room_id", kRoomId}, {"mood", ""},         {"control", ""},
                       {"target_id", kOwnId}, {"content", text},   {"inner_sender_id", from},
                       {"inner_target_id", kOwnId}, {"chat_kind", 2}, {"last_sender_id", from}};
        ASSERT_TRUE(service().post("/chatroom/send", {{"type", 5383}, {"fields", fields}, {"encrypt", "agreed"}}).ok);
    }
    // Waits with the main loop turning.
    bool turnUntil(const std::function<bool()>& done, double seconds = 10) {
        return waitUntil([&] {
            driver->advance(0.02);
            return done();
        }, seconds);
    }
};

}  // namespace room_users_test
