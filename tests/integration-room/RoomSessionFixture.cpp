/*
 * Logs the kernel in to the simulated chat room and turns traffic in both directions into steps a
 * test can wait for. Enter yields the connection number by which the other helpers select records.
 * Mark and Deliver both rely on stream order: a numbered marker goes last, and once it has
 * arrived, what went before it on that stream has too. TearDown then checks how the server decoded
 * the test's messages.
 */
#include "tests/integration-room/RoomSessionFixture.h"

#include <iconv.h>

namespace room_integration {

std::string Gb(const std::string& utf8) {
    iconv_t converter = iconv_open("GB18030", "UTF-8");
    if (converter == iconv_t(-1)) {
        ADD_FAILURE() << "no GB18030 converter";
        return utf8;
    }
    std::string in = utf8;
    // A GB18030 character takes at most four bytes, so four per input byte are always enough.
    std::string out(utf8.size() * 4 + 4, '\0');
    char* source = in.data();
    char* target = out.data();
    size_t left = in.size();
    size_t room = out.size();
    if (iconv(converter, &source, &left, &target, &room) == size_t(-1))
        ADD_FAILURE() << "cannot convert " << utf8;
    iconv_close(converter);
    // iconv lowers room by what it wrote: "欢迎" is 6 bytes, out starts at 28, 4 are written, room
    // ends at 24 and out shrinks to 4.
    out.resize(out.size() - room);
    return out;
}

json Message(int type, json fields) { return {{"type", type}, {"fields", std::move(fields)}}; }

json Encrypted(json message) {
    message["encrypt"] = "agreed";
    return message;
}

RoomSessionTest::RoomSessionTest(const RoomKernelSettings& settings) : PeerKernelTest(settings) {
    kernel->SetUserInfo(kOwnId, "tester", "secret", 7);
    kernel->QueryInterface(100, reinterpret_cast<void**>(&base));
    kernel->QueryInterface(200, reinterpret_cast<void**>(&media));
    kernel->QueryInterface(300, reinterpret_cast<void**>(&valueAdded));
    base->SetClientInfo("2.41.390", 0, 12);
}

void RoomSessionTest::TearDown() {
    // Whatever the test did, every message the client sent decoded cleanly on the server.
    for (const auto& message : Records("chatroom", "message")) {
        if (message["type"] == kProbeType)
            continue;
        for (const char* flag : {"short", "oversize", "unfit", "unknown", "trailing", "before_login"})
            EXPECT_FALSE(message.contains(flag)) << message.dump();
    }
    EXPECT_TRUE(Records("chatroom", "frame_error").empty());
    PeerKernelTest::TearDown();
}

int RoomSessionTest::Enter(int roomId, const char* device) {
    // Counted before LoginRoom, so that a session of an earlier room is not taken for the new one.
    // If none appears, conn stays 0, which RoomMessages reads as every connection.
    const size_t before = Records("chatroom", "session").size();
    base->LoginRoom(roomId, ChatRoom().host.c_str(), ChatRoom().port, "pw", device);
    int conn = 0;
    EXPECT_TRUE(Await([&] {
        const json sessions = Records("chatroom", "session");
        if (sessions.size() <= before)
            return false;
        conn = sessions.back()["conn"];
        return true;
    })) << "room " << roomId << " not entered";
    return conn;
}

int RoomSessionTest::EnterAndAgree(int roomId, const char* device) {
    const int conn = Enter(roomId, device);
    EXPECT_TRUE(Await([&] { return KeyExchanges(conn, 2).size() == 1; })) << "no key agreement on " << conn;
    return conn;
}

json RoomSessionTest::KeyExchanges(int conn, int step) {
    json kept = json::array();
    for (auto& record : Records("chatroom", "key_exchange")) {
        if (record["conn"] == conn && record["step"] == step)
            kept.push_back(record);
    }
    return kept;
}

bool RoomSessionTest::Ended(int conn) {
    for (auto& record : Records("chatroom", "session_end")) {
        if (record["conn"] == conn)
            return true;
    }
    return false;
}

void RoomSessionTest::Mark() {
    std::string body(6, '\0');
    // Low byte first, for the type and the number alike: 60000 is 0xEA60, so the body starts 60
    // EA, followed by 01 00 00 00 for the second marker.
    body[0] = char(kProbeType & 0xFF);
    body[1] = char(kProbeType >> 8);
    const uint32_t number = m_markers++;
    for (int i = 0; i < 4; ++i)
        body[2 + i] = char(number >> (8 * i));
    ASSERT_EQ(kernel->SendRoomData(body.data(), uint16_t(body.size()), nullptr), 1);
    // The count spans all connections and must match exactly, so bodies of kProbeType sent by the
    // test itself would make this wait fail.
    ASSERT_TRUE(PassUntil([&] { return RoomMessages(kProbeType).size() == m_markers; }));
}

json RoomSessionTest::ClientMessages(int conn) {
    json kept = json::array();
    for (auto& record : Records("chatroom", "message")) {
        if (record["conn"] == conn && record["type"] != kProbeType)
            kept.push_back(record);
    }
    return kept;
}

std::vector<std::string> RoomSessionTest::Deliver(int conn, const std::vector<json>& messages) {
    // The marker is a user value of user -1 numbered in delivery order.
    const int number = ++m_delivered;
    std::vector<json> all = messages;
    all.push_back(Message(5533, {{"user_id", -1}, {"value", number}}));
    Post("/chatroom/send", {{"messages", json(all)}, {"conn", conn}});
    const std::string marker = "OnUserValue(-1," + std::to_string(number) + ")";
    EXPECT_TRUE(Await([&] { return process.Count(marker) == 1; })) << "marker " << number << " not delivered";
    // Calls recorded before Deliver and not yet cleared are returned too; a test wanting only its
    // own clears process first.
    std::vector<std::string> calls = process.Calls();
    for (const auto& thread : process.Threads())
        EXPECT_EQ(thread, "NetWorkThread");
    process.Clear();
    if (!calls.empty() && calls.back() == marker)
        calls.pop_back();
    return calls;
}

}  // namespace room_integration
