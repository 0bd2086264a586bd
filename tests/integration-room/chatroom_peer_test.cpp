// The chat-room session of the room kernel against the simulated chat-room server.
#include "tests/integration-room/RoomSessionFixture.h"

#include <atomic>
#include <chrono>
#include <string>
#include <vector>

using namespace room_integration;

namespace {

// Texts as the server sends them (UTF-8 to the control channel) and as the application
// receives them (GB18030).
constexpr const char* kWelcome = "欢迎";
constexpr const char* kWelcomeGb = "\xBB\xB6\xD3\xAD";
constexpr const char* kRoom = "房间";
constexpr const char* kRoomGb = "\xB7\xBF\xBC\xE4";
constexpr const char* kReason = "原因";
constexpr const char* kReasonGb = "\xD4\xAD\xD2\xF2";

// MD5 of "secret" is 5ebe2294ecd0e0f08eab7690d2a6ee69; the login carries characters 5 to 28.
constexpr const char* kSecretDigest = "294ecd0e0f08eab7690d2a6e";

// A login result to send: result and reason only.
json LoginResult(int result, const std::string& reason) {
    return {{"type", 5516}, {"fields", {{"result", result}, {"reason", reason}}}};
}

json Encrypted(json message, const char* key) {
    message["encrypt"] = key;
    return message;
}

json Property(int key, int size, const std::string& text) { return {{"key", key}, {"size", size}, {"text", text}}; }

// Routes the application's sinks to `sinks` but leaves the posted tasks queued until the
// test runs them, as an application busy elsewhere would.
class DeferringProcess final : public ISdkProcess {
public:
    explicit DeferringProcess(RecordingProcess& sinks) : m_sinks(sinks) {}
    bool QueryInterface(int id, void** out) override { return m_sinks.QueryInterface(id, out); }
    void OnTaskPosted() override { posted.fetch_add(1); }
    std::atomic<int> posted{0};

private:
    RecordingProcess& m_sinks;
};

class ChatRoomPeer : public RoomSessionTest {
protected:
    // Sends `messages` in one write on `conn` and waits until the application saw `calls` calls.
    bool SendAndAwait(int conn, const std::vector<json>& messages, size_t calls) {
        Post("/chatroom/send", {{"messages", json(messages)}, {"conn", conn}});
        return Await([&] { return process.Calls().size() >= calls; });
    }
};

TEST_F(ChatRoomPeer, HallLoginResultZeroAndKeyAgreement) {
    Post("/chatroom/login", {{"password", "secret"},
                             {"token", 2882400001u},
                             {"room_state", -3},
                             {"room_property", -(int64_t(1) << 40)},
                             {"topic", std::string(kWelcome) + " to the room"},
                             {"salutatory", "welcome"},
                             {"room_password", std::string(kRoom) + "pw"}});
    const int conn = EnterAndAgree(123);

    // The hall login, field by field as the server decoded it.
    json properties = json::array();
    for (int key = 0; key < 16; ++key)
        properties.push_back(Property(key, 1, ""));
    properties.push_back(Property(16, 6, "iPhone"));
    const json expectedLogin = {{"client_version", "2.41.390"}, {"room_id", 123},        {"user_id", kOwnId},
                                {"user_name", "tester"},        {"photo", 7},            {"room_password", "pw"},
                                {"product", 12},                {"client_flag", 0},      {"digest", kSecretDigest},
                                {"reserved", 0},                {"property_count", 17}, {"properties", properties}};
    const json logins = RoomMessages(5372, conn);
    ASSERT_EQ(logins.size(), 1u);
    EXPECT_EQ(logins[0]["fields"], expectedLogin);
    const json answers = Records("chatroom", "answer");
    ASSERT_GE(answers.size(), 1u);
    EXPECT_EQ(answers[0]["type"], 5516);
    EXPECT_EQ(answers[0]["digest_ok"], true);

    EXPECT_EQ(process.Calls(), std::vector<std::string>{"OnLoginSucc(2882400001,-3,-1099511627776," +
                                                        std::string(kWelcomeGb) + " to the room,welcome," + kRoomGb +
                                                        "pw)"});

    // Step 1 carries the client's prime modulus, step 2 its public value; the server took both.
    const json steps = RoomMessages(5507, conn);
    ASSERT_EQ(steps.size(), 2u);
    const json first = KeyExchanges(conn, 1)[0];
    const json second = KeyExchanges(conn, 2)[0];
    EXPECT_TRUE(first["valid"].get<bool>()) << first.dump();
    EXPECT_TRUE(first["modulus_prime"].get<bool>());
    EXPECT_TRUE(second["valid"].get<bool>()) << second.dump();
    EXPECT_EQ(steps[0]["fields"], json({{"step", 1}, {"user_id", kOwnId}, {"word_count", 4}, {"length", 16},
                                        {"material", first["modulus"]}}));
    EXPECT_EQ(steps[1]["fields"], json({{"step", 2}, {"user_id", kOwnId}, {"word_count", 4}, {"length", 16},
                                        {"material", second["client_public"]}}));
    // Frames of the connection are numbered from 0.
    EXPECT_EQ(logins[0]["seq"], 0);
    EXPECT_EQ(steps[0]["seq"], 1);
    EXPECT_EQ(steps[1]["seq"], 2);

    // Both sides hold the same key: a body the server enciphers with it comes through whole.
    ASSERT_TRUE(SendAndAwait(conn, {Encrypted(LoginResult(3, std::string(kReason) + " enciphered"), "agreed")}, 2));
    EXPECT_EQ(process.Calls().back(), "OnLoginFailed(3," + std::string(kReasonGb) + " enciphered)");
}

TEST_F(ChatRoomPeer, VisitorIdThenLogin) {
    kernel->SetUserInfo(0, "", "", 0);
    Post("/chatroom/login", {{"visitor", {{"visitor_id", 900000123}, {"nickname", "访客"}, {"photo", 5}}}});
    const int conn = EnterAndAgree(31);

    const json messages = Records("chatroom", "message");
    ASSERT_GE(messages.size(), 2u);
    EXPECT_EQ(messages[0]["type"], 5335);
    EXPECT_EQ(messages[0]["fields"], json({{"version", "1.01"}}));
    EXPECT_EQ(messages[1]["type"], 5372);
    const json login = messages[1]["fields"];
    EXPECT_EQ(login["user_id"], 900000123);
    EXPECT_EQ(login["user_name"], "访客");
    EXPECT_EQ(login["photo"], 5);
    EXPECT_EQ(login["room_id"], 31);
    // The digest stays the one of the empty password the user record was given.
    EXPECT_EQ(login["digest"], "cd98f00b204e9800998ecf84");
    EXPECT_EQ(RoomMessages(5507, conn)[0]["fields"]["user_id"], 900000123);

    const std::vector<std::string> calls = process.Calls();
    ASSERT_EQ(calls.size(), 2u);
    EXPECT_EQ(calls[0], "OnVisitorUserInfo(900000123,\xB7\xC3\xBF\xCD,5)");
    EXPECT_EQ(calls[1].rfind("OnLoginSucc(", 0), 0u) << calls[1];
    EXPECT_EQ(kernel->GetUserInfo().userId, 900000123);

    // A nickname as long as its field fails the whole visitor id: no callback, no login.
    ASSERT_TRUE(SendAndAwait(conn,
                             {{{"type", 5336},
                               {"fields", {{"visitor_id", 5}, {"nickname", std::string(21, 'n')}, {"photo", 1}}},
                               {"check", false}},
                              LoginResult(4, "after")},
                             3));
    EXPECT_EQ(process.Calls().back(), "OnLoginFailed(4,after)");
    Mark();
    EXPECT_EQ(RoomMessages(5372, conn).size(), 1u);
    EXPECT_EQ(kernel->GetUserInfo().userId, 900000123);
}

TEST_F(ChatRoomPeer, LoginFailureCodes) {
    const struct {
        int result;
        int code;
    } cases[] = {{1, 2}, {2, 2}, {3, 3}, {4, 4}, {5, 1}, {7, 1}, {255, 1}};
    int room = 200;
    for (const auto& c : cases) {
        SCOPED_TRACE("result " + std::to_string(c.result));
        const std::string reason = std::string(kReason) + " " + std::to_string(c.result);
        Post("/chatroom/login", {{"result", c.result}, {"reason", reason}});
        process.Clear();
        const int conn = Enter(++room);
        ASSERT_TRUE(Await([&] { return process.Calls().size() == 1; }));
        EXPECT_EQ(process.Calls()[0], "OnLoginFailed(" + std::to_string(c.code) + "," + kReasonGb + " " +
                                          std::to_string(c.result) + ")");
        // The connection stays until the application leaves; no key agreement follows.
        Mark();
        EXPECT_TRUE(RoomMessages(5507, conn).empty());
        EXPECT_FALSE(Ended(conn));
        EXPECT_EQ(base->LogoutRoom(room), 1);
        ASSERT_TRUE(Await([&] { return Ended(conn); }));
    }
    EXPECT_EQ(process.Count("OnConnectAborted"), 0u);
}

TEST_F(ChatRoomPeer, HeartbeatsEveryThirtySecondsWhileInTheRoom) {
    const int conn = EnterAndAgree(77);
    auto heartbeats = [&] {
        Mark();
        return RoomMessages(5603, conn).size();
    };
    // Find the first heartbeat to the second, then the second to the pass.
    int seconds = 0;
    while (heartbeats() == 0 && seconds++ < 35)
        clock.Advance(1000);
    ASSERT_EQ(heartbeats(), 1u) << "no heartbeat within 35 s";
    const uint64_t firstBy = clock.NowMs();
    clock.Advance(28000);
    ASSERT_EQ(heartbeats(), 1u) << "a second heartbeat less than 29 s after the first";
    while (heartbeats() == 1 && clock.NowMs() < firstBy + 31000)
        clock.Advance(CKernel::kPauseMs);
    ASSERT_EQ(heartbeats(), 2u);
    const uint64_t second = clock.NowMs();

    // The third goes out on the first pass more than 30000 ms after the second.
    clock.Advance(30000);
    EXPECT_EQ(heartbeats(), 2u);
    clock.Advance(CKernel::kPauseMs);
    EXPECT_EQ(heartbeats(), 3u);
    EXPECT_EQ(clock.NowMs() - second, 30000u + CKernel::kPauseMs);

    for (const auto& heartbeat : RoomMessages(5603, conn))
        EXPECT_EQ(heartbeat["fields"], json({{"user_id", kOwnId}, {"room_id", 77}}));

    // Out of the room: no more.
    base->LogoutRoom(77);
    ASSERT_TRUE(Await([&] { return Ended(conn); }));
    clock.Advance(65000);
    EXPECT_EQ(RoomMessages(5603).size(), 3u);
}

TEST_F(ChatRoomPeer, ServerCloseGivesExactlyOneConnectAborted) {
    const struct {
        const char* when;
        json faults;
        bool agree;  // wait for the key agreement before the server closes
    } cases[] = {
        {"in the room", json::object(), true},
        {"before the login answer", {{"silent", true}}, false},
        {"as the connection opens", {{"close_on_connect", true}}, false},
    };
    int room = 10;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.when);
        process.Clear();
        Post("/chatroom/faults", {{"silent", false}, {"close_on_connect", false}});
        Post("/chatroom/faults", c.faults);
        const int conn = c.agree ? EnterAndAgree(++room) : Enter(++room);
        if (c.agree)
            process.Clear();
        if (!c.faults.contains("close_on_connect")) {
            if (!c.agree) {
                ASSERT_TRUE(Await([&] { return RoomMessages(5372, conn).size() == 1; }));
            }
            Post("/chatroom/drop", {{"conn", conn}});
        }
        ASSERT_TRUE(Await([&] { return process.Count("OnConnectAborted") == 1; }));
        clock.Advance(5000);
        EXPECT_EQ(process.Calls(), std::vector<std::string>{"OnConnectAborted()"});
        EXPECT_EQ(kernel->Room().GetCurrRoomID(), 0);
        EXPECT_EQ(kernel->RoomSocketState(), CNetSocket::kClosed);
    }
}

TEST_F(ChatRoomPeer, LeavingAndEnteringAnotherRoom) {
    const int first = EnterAndAgree(1);
    EXPECT_EQ(base->LogoutRoom(1), 1);
    ASSERT_TRUE(Await([&] { return Ended(first); }));

    // The second room's answers come one byte at a time; its device text is empty.
    Post("/chatroom/faults", {{"dribble", true}});
    Post("/chatroom/login", {{"topic", "room two"}});
    base->SetClientInfo("2.41.390", 5, 12);
    const int second = EnterAndAgree(2, "");
    const json login = RoomMessages(5372, second);
    ASSERT_EQ(login.size(), 1u);
    EXPECT_EQ(login[0]["fields"]["room_id"], 2);
    EXPECT_EQ(login[0]["fields"]["properties"][16], Property(16, 0, ""));
    EXPECT_EQ(login[0]["fields"]["client_flag"], 1);
    // The frame numbers go on across connections; the modulus stays, the key is new.
    EXPECT_EQ(login[0]["seq"], RoomMessages(5507, first).back()["seq"].get<int>() + 1);
    EXPECT_EQ(KeyExchanges(second, 1)[0]["modulus"], KeyExchanges(first, 1)[0]["modulus"]);
    EXPECT_TRUE(KeyExchanges(second, 2)[0]["valid"].get<bool>());

    // Only the new connection's key opens its bodies.
    ASSERT_TRUE(SendAndAwait(second,
                             {Encrypted(LoginResult(3, "old key"), "previous"),
                              Encrypted(LoginResult(4, "new key"), "agreed")},
                             3));
    const std::vector<std::string> calls = process.Calls();
    ASSERT_EQ(calls.size(), 3u);
    EXPECT_EQ(calls[0], "OnLoginSucc(1,0,0,Welcome to the room,Hello,)");
    EXPECT_EQ(calls[1], "OnLoginSucc(1,0,0,room two,Hello,)");
    EXPECT_EQ(calls[2], "OnLoginFailed(4,new key)");
}

TEST_F(ChatRoomPeer, ReconnectNeverDeliversFramesOfTheOldConnection) {
    const int first = EnterAndAgree(40);
    process.Clear();

    // The application runs nothing for a while: the old connection's frames are queued,
    // then it is lost and the same room entered again.
    DeferringProcess deferring(process);
    kernel->SetProcess(&deferring);
    Post("/chatroom/send", {{"conn", first},
                            {"messages", {LoginResult(3, "old clear"), Encrypted(LoginResult(4, "old enciphered"), "agreed")}}});
    ASSERT_TRUE(Await([&] { return deferring.posted.load() == 4; }));
    Post("/chatroom/drop", {{"conn", first}});
    ASSERT_TRUE(Await([&] { return deferring.posted.load() == 5; }));
    Post("/chatroom/login", {{"topic", "again"}});
    const int second = Enter(40);
    ASSERT_TRUE(Await([&] { return deferring.posted.load() == 7; }));

    kernel->RunTasks();
    EXPECT_EQ(process.Calls(), (std::vector<std::string>{"OnConnectAborted()", "OnLoginSucc(1,0,0,again,Hello,)"}));

    // Back to running tasks at once: the new agreement completes; the old key opens nothing.
    kernel->SetProcess(&process);
    ASSERT_TRUE(Await([&] { return KeyExchanges(second, 2).size() == 1; }));
    ASSERT_TRUE(SendAndAwait(second,
                             {Encrypted(LoginResult(3, "stale key"), "previous"),
                              Encrypted(LoginResult(4, "new key"), "agreed")},
                             3));
    EXPECT_EQ(process.Calls().back(), "OnLoginFailed(4,new key)");
    EXPECT_EQ(process.Calls().size(), 3u);
}

TEST_F(ChatRoomPeer, EncipheredBodiesNeedThisConnectionsAgreement) {
    // A key agreed on an earlier connection is still held by the client.
    const int earlier = EnterAndAgree(50);
    ASSERT_EQ(KeyExchanges(earlier, 2).size(), 1u);

    const struct {
        const char* agreement;
        bool answered;  // the server sends a 5508 step
    } cases[] = {
        {"none", false},       // step 1 goes unanswered
        {"short", true},       // an 8-byte server value
        {"wrong_step", true},  // answered with step 2
    };
    int room = 50;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.agreement);
        base->LogoutRoom(room);
        process.Clear();
        Post("/chatroom/login", {{"key_agreement", c.agreement}});
        const int conn = Enter(++room);
        ASSERT_TRUE(Await([&] { return RoomMessages(5507, conn).size() == 1; }));
        if (c.answered) {
            ASSERT_TRUE(Await([&] {
                for (auto& answer : Records("chatroom", "answer")) {
                    if (answer["conn"] == conn && answer["type"] == 5508)
                        return true;
                }
                return false;
            }));
        }
        // Enciphered with the earlier connection's key, with a made-up key, then a clear body.
        ASSERT_TRUE(SendAndAwait(conn,
                                 {Encrypted(LoginResult(3, "earlier key"), "previous"),
                                  Encrypted(LoginResult(3, "made-up key"), "00112233445566778899aabbccddeeff"),
                                  LoginResult(4, "clear")},
                                 2));
        EXPECT_EQ(process.Calls().back(), "OnLoginFailed(4,clear)");
        EXPECT_EQ(process.Calls().size(), 2u);
        Mark();
        EXPECT_EQ(RoomMessages(5507, conn).size(), 1u) << "no step 2 without a usable server value";
        EXPECT_FALSE(Ended(conn));
    }
}

TEST_F(ChatRoomPeer, BrokenFramesCloseTheConnectionAndBadEnvelopesAreDropped) {
    const struct {
        const char* kind;
        bool closes;
    } cases[] = {
        {"unknown_envelope", false}, {"envelope_overrun", false}, {"bad_start", true}, {"bad_end", true},
        {"trailer", true},           {"bad_cipher", true},        {"oversize", true},
    };
    int room = 60;
    int conn = EnterAndAgree(++room);
    std::vector<std::string> expected = {"OnLoginSucc(1,0,0,Welcome to the room,Hello,)"};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.kind);
        Post("/chatroom/malformed", {{"kind", c.kind}, {"conn", conn}});
        const std::string behind = std::string("behind ") + c.kind;
        Post("/chatroom/send", {{"conn", conn}, {"messages", {LoginResult(4, behind)}}});
        if (c.closes) {
            // The rest of the stream goes with the connection, reported once.
            expected.push_back("OnConnectAborted()");
            ASSERT_TRUE(Await([&] { return process.Calls().size() == expected.size(); }));
            ASSERT_TRUE(Await([&] { return Ended(conn); }));
            conn = EnterAndAgree(++room);
            expected.push_back("OnLoginSucc(1,0,0,Welcome to the room,Hello,)");
        } else {
            expected.push_back("OnLoginFailed(4," + behind + ")");
        }
        ASSERT_TRUE(Await([&] { return process.Calls().size() == expected.size(); }));
        EXPECT_EQ(process.Calls(), expected);
    }
}

// Needs the dispatcher of received room messages (5383 to OnChatMessage).
TEST_F(ChatRoomPeer, EncipheredChatLinesReachTheApplication) {
    const int conn = EnterAndAgree(80);
    process.Clear();
    const json publicLine = {{"type", 5383},
                             {"fields",
                              {{"room_id", 80},
                               {"target_id", 0},
                               {"mood", "开心"},
                               {"control", "ff:,B,0,0|"},
                               {"content", "大家好 hello"},
                               {"inner_sender_id", 10001},
                               {"inner_target_id", 0},
                               {"chat_kind", 0},
                               {"last_sender_id", 10001}}}};
    const json whisper = {{"type", 5383},
                          {"fields",
                           {{"room_id", 80},
                            {"target_id", kOwnId},
                            {"content", "悄悄话"},
                            {"inner_sender_id", 10002},
                            {"inner_target_id", kOwnId},
                            {"chat_kind", 2},
                            {"last_sender_id", 10002}}}};
    // Enciphered, and the same lines in clear: the application cannot tell them apart.
    ASSERT_TRUE(SendAndAwait(conn, {Encrypted(publicLine, "agreed"), Encrypted(whisper, "agreed"), publicLine, whisper},
                             4));
    const std::string publicCall = "OnChatMessage(0,10001,0,\xBF\xAA\xD0\xC4,ff:,B,0,0|,\xB4\xF3\xBC\xD2\xBA\xC3 hello)";
    const std::string whisperCall = "OnChatMessage(2,10002,88,,,\xC7\xC4\xC7\xC4\xBB\xB0)";
    EXPECT_EQ(process.Calls(), (std::vector<std::string>{publicCall, whisperCall, publicCall, whisperCall}));
    for (const auto& thread : process.Threads())
        EXPECT_EQ(thread, "NetWorkThread");
}

TEST_F(ChatRoomPeer, ABurstOfFramesInOneWriteIsCutWholeAndInOrder) {
    const int conn = EnterAndAgree(65);
    // About 60 KB in one write: frames straddle every read.
    std::vector<json> burst;
    for (int n = 0; n < 300; ++n)
        burst.push_back(LoginResult(n % 2 ? 3 : 4, std::to_string(n) + std::string(150 + n % 100, 'r')));
    burst[7] = Encrypted(burst[7], "agreed");
    ASSERT_TRUE(SendAndAwait(conn, burst, 301));
    const std::vector<std::string> calls = process.Calls();
    ASSERT_EQ(calls.size(), 301u);
    for (int n = 0; n < 300; ++n) {
        ASSERT_EQ(calls[1 + n], "OnLoginFailed(" + std::string(n % 2 ? "3" : "4") + "," + std::to_string(n) +
                                    std::string(150 + n % 100, 'r') + ")");
    }
    EXPECT_FALSE(Ended(conn));
}

TEST_F(ChatRoomPeer, TwoMegabytesReachASlowReaderWholeAndInOrder) {
    const int conn = EnterAndAgree(70);
    Post("/chatroom/faults", {{"slow_read", {{"chunk", 4096}, {"pause_ms", 1}}}});

    // At least 2 MiB in bodies of every size from 6 bytes to the largest a frame carries
    // (2542): type, number, then bytes that depend on both.
    constexpr size_t kTotal = 2 * 1024 * 1024;
    std::vector<std::string> bodies;
    size_t total = 0;
    for (uint32_t n = 0; total < kTotal; ++n) {
        const size_t size = n == 0 ? 2542 : 6 + (n * 997) % 2537;
        std::string body(size, '\0');
        body[0] = char(kProbeType & 0xFF);
        body[1] = char(kProbeType >> 8);
        for (int i = 0; i < 4; ++i)
            body[2 + i] = char(n >> (8 * i));
        for (size_t i = 6; i < size; ++i)
            body[i] = char((n * 131 + i * 7) & 0xFF);
        ASSERT_EQ(kernel->SendRoomData(body.data(), uint16_t(body.size()), nullptr), 1);
        bodies.push_back(std::move(body));
        total += size;
    }
    const std::string tooLong(2543, 'x');
    EXPECT_EQ(kernel->SendRoomData(tooLong.data(), uint16_t(tooLong.size()), nullptr), 0) << "no frame carries 2543 bytes";
    // The record list grows large and reading it holds up the transfer: look once a second.
    json received;
    auto lastLook = std::chrono::steady_clock::now();
    ASSERT_TRUE(Await([&] {
        if (std::chrono::steady_clock::now() - lastLook < std::chrono::seconds(1))
            return false;
        received = RoomMessages(kProbeType, conn);
        lastLook = std::chrono::steady_clock::now();
        return received.size() >= bodies.size();
    }, 45000));
    ASSERT_EQ(received.size(), bodies.size());
    const int firstSeq = received[0]["seq"];
    for (size_t n = 0; n < bodies.size(); ++n) {
        ASSERT_EQ(received[n]["hex"], Hex(bodies[n])) << "body " << n;
        ASSERT_EQ(received[n]["seq"], (firstSeq + int(n)) & 0xFFFF) << "body " << n;
    }
    EXPECT_FALSE(Ended(conn));
}

}  // namespace
