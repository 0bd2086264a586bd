// The push client of the room kernel against the simulated push servers.
#include "tests/integration-room/PeerKernelFixture.h"

#include <cstdio>
#include <ctime>
#include <string>
#include <vector>

using namespace room_integration;

namespace {

class PushPeer : public PeerKernelTest {
protected:
    PushPeer() {
        kernel->SetUserInfo(1, "user", "secret", 3);
        kernel->QueryInterface(400, reinterpret_cast<void**>(&mps));
    }

    void ConnectTo(size_t listener) { mps->Connect(Push(listener).host.c_str(), Push(listener).port); }

    // Waits until `count` logins were answered.
    bool AwaitAnswers(size_t count) {
        return Await([&] { return Records("push", "answer").size() >= count; });
    }

    // Pushes `text` on the newest logged-in connection and waits for its delivery.
    bool PushAndAwait(const std::string& text) {
        const size_t before = process.Count("OnMpsMessage");
        Post("/push/push", {{"text", text}});
        return Await([&] { return process.Count("OnMpsMessage") > before; }) &&
               process.Calls().back() == "OnMpsMessage(0," + text + "," + std::to_string(text.size()) + ",1)";
    }

    // Whatever the test did, the client sent only well-formed, valid logins.
    void TearDown() override {
        for (const auto& login : Records("push", "login"))
            EXPECT_TRUE(login["valid"].get<bool>()) << login.dump();
        EXPECT_TRUE(Records("push", "message").empty());
        EXPECT_TRUE(Records("push", "frame_error").empty());
        PeerKernelTest::TearDown();
    }

    IMpsKernel* mps = nullptr;
};

TEST_F(PushPeer, LogsInWithTheExampleBytesAndDeliversPushedTextsOnTheNetworkThread) {
    ConnectTo(0);
    ASSERT_TRUE(AwaitAnswers(1));
    const json logins = Records("push", "login");
    ASSERT_EQ(logins.size(), 1u);
    EXPECT_TRUE(logins[0]["valid"].get<bool>()) << logins[0]["problems"].dump();
    // Type 00 01, reserved 0, the time, then user 1, application type 26, kind 8194, flags 01 01.
    const std::string hex = logins[0]["hex"];
    ASSERT_EQ(hex.size(), 80u);
    EXPECT_EQ(hex.substr(0, 12), "000100000000");
    EXPECT_EQ(hex.substr(20), "0000000000000001" "001a" "00002002" "0101" + std::string(28, '0'));
    // The time in between is the send time in seconds since 1970, big-endian like the rest.
    EXPECT_NEAR(double(logins[0]["time"].get<int64_t>()), double(std::time(nullptr)), 3600.0);

    const struct {
        int charset;
        std::string text;
        std::string expected;  // the bytes the callback gets
    } pushes[] = {
        {0, "abc", "abc"},
        {0, "你好", "你好"},
        {1, "你好", "\xC4\xE3\xBA\xC3"},
        {2, "你好", "\xC4\xE3\xBA\xC3"},
        {0, "", ""},
        {7, "abc", "abc"},  // an unknown charset is passed on as it came
        {0, std::string(2547, 'x'), std::string(2547, 'x')},  // the largest body, 2560 bytes
    };
    std::vector<std::string> expected;
    for (const auto& push : pushes) {
        Post("/push/push", {{"charset", push.charset}, {"text", push.text}});
        expected.push_back("OnMpsMessage(" + std::to_string(push.charset) + "," + push.expected + "," +
                           std::to_string(push.expected.size()) + ",1)");
    }
    // Several frames in one write, and frames dribbled a byte at a time.
    Post("/push/push", {{"text", "again"}, {"repeat", 3}});
    expected.insert(expected.end(), 3, "OnMpsMessage(0,again,5,1)");
    Post("/push/faults", {{"dribble", true}});
    Post("/push/push", {{"text", "one byte at a time"}});
    expected.push_back("OnMpsMessage(0,one byte at a time,18,1)");

    ASSERT_TRUE(Await([&] { return process.Count("OnMpsMessage") >= expected.size(); }));
    EXPECT_EQ(process.Calls(), expected);
    for (const auto& thread : process.Threads())
        EXPECT_EQ(thread, "NetWorkThread");
    EXPECT_TRUE(Records("push", "session_end").empty());
}

TEST_F(PushPeer, RedirectMovesToTheSecondServerAndRefusalClosesForGood) {
    // The first server redirects; the second accepts once, then refuses.
    Post("/push/answer", {{"listener", 0}, {"result", 1}});
    Post("/push/answer", {{"listener", 1}, {"result", 2}});
    Post("/push/answer", {{"listener", 1}, {"result", 0}, {"count", 1}});
    ConnectTo(0);
    ASSERT_TRUE(AwaitAnswers(2));
    EXPECT_TRUE(PushAndAwait("on the second server"));
    // A drop now reconnects to the server moved to, which refuses.
    Post("/push/drop");
    ASSERT_TRUE(AwaitAnswers(3));
    ASSERT_TRUE(Await([&] { return Records("push", "session_end").size() == 3; }));

    const json sessions = Records("push", "session");
    ASSERT_EQ(sessions.size(), 3u);
    EXPECT_EQ(sessions[0]["listener"], 0);
    EXPECT_EQ(sessions[1]["listener"], 1);
    EXPECT_EQ(sessions[2]["listener"], 1);
    const json logins = Records("push", "login");
    ASSERT_EQ(logins.size(), 3u);
    for (const auto& login : logins)
        EXPECT_EQ(login["user_id"], 1);
    // The redirect names the second listener: 127.0.0.1 in order, the port little-endian.
    const json answers = Records("push", "answer");
    const int port = Push(1).port;
    char redirect[13];
    std::snprintf(redirect, sizeof redirect, "7f000001%02x%02x", port & 0xff, port >> 8);
    EXPECT_EQ(answers[0]["result"], 1);
    EXPECT_EQ(answers[0]["data"], redirect);
    EXPECT_EQ(answers[1]["result"], 0);
    EXPECT_EQ(answers[2]["result"], 2);

    // Refused: nothing is tried again, however long the kernel runs.
    const uint64_t attempts = kernel->MpsConnectAttempts();
    EXPECT_EQ(attempts, 3u);
    clock.Advance(10 * 60 * 1000);
    EXPECT_EQ(kernel->MpsConnectAttempts(), attempts);
    EXPECT_EQ(kernel->MpsSocketState(), CNetSocket::kClosed);
    EXPECT_EQ(Records("push", "session").size(), 3u);
}

TEST_F(PushPeer, OtherAnswersAndAShortRedirectReconnectToTheSameServer) {
    const struct {
        const char* what;
        int result;
        json data;
    } cases[] = {
        {"answer 7", 7, nullptr},
        {"redirect of 5 bytes", 1, "7f00000109"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        mps->Close();
        clock.Advance(CKernel::kPauseMs);
        ASSERT_TRUE(Service().reset().ok);
        Post("/push/answer", {{"listener", 0}, {"result", c.result}, {"data", c.data}, {"count", 1}});
        ConnectTo(0);
        ASSERT_TRUE(AwaitAnswers(2));
        const json sessions = Records("push", "session");
        ASSERT_EQ(sessions.size(), 2u);
        EXPECT_EQ(sessions[1]["listener"], 0);
        const json answers = Records("push", "answer");
        EXPECT_EQ(answers[0]["result"], c.result);
        EXPECT_EQ(answers[1]["result"], 0);
        EXPECT_EQ(Connections(Records("push", "session_end")), std::vector<int>{sessions[0]["conn"].get<int>()});
        EXPECT_TRUE(PushAndAwait("after " + std::string(c.what)));
    }
}

TEST_F(PushPeer, DroppedConnectionReconnectsAtOnceThenOnTheBackOff) {
    ConnectTo(0);
    ASSERT_TRUE(AwaitAnswers(1));

    // A dropped session is tried again as soon as the drop is seen, without the clock moving.
    uint64_t attempts = kernel->MpsConnectAttempts();
    Post("/push/drop");
    ASSERT_TRUE(PassUntil([&] { return kernel->MpsConnectAttempts() == attempts + 1; }));
    ASSERT_TRUE(AwaitAnswers(2));
    EXPECT_TRUE(PushAndAwait("reconnected"));

    // Now every connection is closed at once: the retries space out up to the cap.
    Post("/push/faults", {{"close_on_connect", true}});
    attempts = kernel->MpsConnectAttempts();
    Post("/push/drop");
    ASSERT_TRUE(PassUntil([&] { return kernel->MpsConnectAttempts() == attempts + 1; }));
    for (uint64_t backoff : {1000u, 2000u, 4000u, 8000u, 16000u, 30000u, 30000u}) {
        SCOPED_TRACE("back-off " + std::to_string(backoff));
        // The server closes this attempt; the kernel sees it at the current virtual time.
        ASSERT_TRUE(PassUntil([&] { return kernel->MpsSocketState() == CNetSocket::kClosed; }));
        attempts = kernel->MpsConnectAttempts();
        clock.Advance(backoff - 1);
        EXPECT_EQ(kernel->MpsConnectAttempts(), attempts) << "no attempt before the back-off has passed";
        clock.Advance(1);
        EXPECT_EQ(kernel->MpsConnectAttempts(), attempts + 1) << "one attempt when it has";
    }
    ASSERT_TRUE(PassUntil([&] { return kernel->MpsSocketState() == CNetSocket::kClosed; }));
    EXPECT_EQ(Records("push", "session").size(), kernel->MpsConnectAttempts()) << "every attempt reached the server";

    // The server takes connections again: the next retry logs in, and a good login makes
    // the retry after the next drop immediate again.
    Post("/push/faults", {{"close_on_connect", false}});
    clock.Advance(30000);
    ASSERT_TRUE(AwaitAnswers(3));
    attempts = kernel->MpsConnectAttempts();
    Post("/push/drop");
    ASSERT_TRUE(PassUntil([&] { return kernel->MpsConnectAttempts() == attempts + 1; }));
    ASSERT_TRUE(AwaitAnswers(4));
    EXPECT_TRUE(PushAndAwait("back on line"));
}

TEST_F(PushPeer, MalformedInputIsDroppedAndTheClientKeepsWorking) {
    const struct {
        const char* kind;
        bool closes;  // a framing error ends the connection; a bad body is only dropped
    } cases[] = {
        {"unknown_type", false}, {"short_push", false}, {"bad_start", true},
        {"bad_end", true},       {"short_length", true}, {"long_length", true},
    };
    ConnectTo(0);
    ASSERT_TRUE(AwaitAnswers(1));
    size_t ended = 0;
    size_t answered = 1;
    std::vector<std::string> expected;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.kind);
        // A message right behind the broken one: lost with the connection, else delivered.
        Post("/push/malformed", {{"kind", c.kind}});
        const std::string behind = std::string("behind ") + c.kind;
        Post("/push/push", {{"text", behind}});
        if (c.closes) {
            ++ended;
            ++answered;
            ASSERT_TRUE(Await([&] { return Records("push", "session_end").size() == ended; }));
            ASSERT_TRUE(AwaitAnswers(answered)) << "logs in again";
        } else {
            expected.push_back("OnMpsMessage(0," + behind + "," + std::to_string(behind.size()) + ",1)");
        }
        const std::string after = std::string("after ") + c.kind;
        EXPECT_TRUE(PushAndAwait(after));
        expected.push_back("OnMpsMessage(0," + after + "," + std::to_string(after.size()) + ",1)");
        EXPECT_EQ(Records("push", "session_end").size(), ended);
    }
    EXPECT_EQ(process.Calls(), expected);
}

}  // namespace
