/*
 * Drives the push client over loopback sockets and virtual time, checking its login bytes, its
 * message callbacks and its rules for reconnecting. The helpers build big-endian bodies, MpsFrame
 * wraps them and a LoopbackServer sends them; the kernel's reaction is read from the bytes the
 * server received or from the calls recorded in `process`. A user has to be set before Connect, so
 * the fixture does that first, and tests that need a finished login go through ConnectAndLogin.
 * Pump steps the kernel until a condition holds, so a check that something did not happen needs
 * extra turns or a clock advance before it.
 */
#include "RoomKernel/messages/MpsMessages.h"
#include "tests/roomkernel/KernelFixture.h"

#include <string>
#include <vector>

using namespace roomkernel_test;

namespace {

// Writes the lowest `bytes` bytes of the value, highest first; a value too large for the width
// loses its upper part. With value 26 and 2 bytes, i = 1 appends 0x00 and i = 0 appends 0x1A.
void AppendBe(ByteVector& out, uint64_t value, int bytes) {
    for (int i = bytes - 1; i >= 0; --i)
        out.push_back(uint8_t(value >> (8 * i)));
}

// Ten bytes: 2 of type, 4 of zero and 4 holding a fixed number. The first field after them is
// therefore at body offset 10, which the slices in the tests rely on.
ByteVector Base(uint16_t type) {
    ByteVector body;
    AppendBe(body, type, 2);
    AppendBe(body, 0, 4);
    AppendBe(body, 1700000000, 4);
    return body;
}

ByteVector PushMessage(uint8_t charset, const std::string& text) {
    ByteVector body = Base(0x0002);
    body.push_back(charset);
    // The length counts bytes, not characters, and has 16 bits, so it matches the text only up to
    // 65535 bytes.
    AppendBe(body, text.size(), 2);
    body.insert(body.end(), text.begin(), text.end());
    return MpsFrame(body);
}

// Without data the length field is still there, as 0, which gives a body of 10 + 2 + 1 + 2 = 15
// bytes.
ByteVector LoginAnswer(uint16_t result, const ByteVector& data = {}) {
    ByteVector body = Base(0x8001);
    AppendBe(body, result, 2);
    body.push_back(0);
    AppendBe(body, data.size(), 2);
    body.insert(body.end(), data.begin(), data.end());
    return MpsFrame(body);
}

// The login request after its base fields: user id, application type, login kind, flags.
ByteVector ExpectedLoginTail(int64_t userId, uint16_t appType) {
    ByteVector tail;
    AppendBe(tail, uint64_t(userId), 8);
    AppendBe(tail, appType, 2);
    AppendBe(tail, 8194, 4);
    tail.push_back(1);
    tail.push_back(1);
    // 8 + 2 + 4 + 1 + 1 + 14 = 30 bytes, which with the 10 base bytes makes the 40-byte login
    // body.
    tail.insert(tail.end(), 14, 0);
    return tail;
}

class PushClient : public KernelFixture {
protected:
    PushClient() {
        kernel->SetUserInfo(1, "user", "secret", 3);
        kernel->QueryInterface(400, reinterpret_cast<void**>(&mps));
    }

    // Connects to `server`, accepts, checks the login and sends `answer` (none when empty).
    int ConnectAndLogin(LoopbackServer& server, const ByteVector& answer = LoginAnswer(0)) {
        mps->Connect("127.0.0.1", server.port());
        const int connection = AcceptFrom(server);
        EXPECT_GE(connection, 0);
        // EXPECT does not leave the function, so a failed accept is passed on as -1 for the caller
        // to stop on.
        if (connection < 0)
            return -1;
        EXPECT_TRUE(Pump([&] { return LoginsOn(server, connection) == 1; })) << "no login arrived";
        if (!answer.empty())
            server.Send(connection, answer);
        return connection;
    }

    // Cuts everything received so far on each call, so the count is cumulative for the connection
    // and a second login on it would break a check for exactly 1. A login is a body that starts
    // with the type bytes 0, 1.
    int LoginsOn(LoopbackServer& server, int connection) {
        ByteVector stream = server.Received(connection);
        std::vector<ByteVector> bodies;
        EXPECT_TRUE(CutMpsFrames(stream, &bodies));
        int logins = 0;
        for (const auto& body : bodies) {
            if (body.size() >= 2 && body[0] == 0 && body[1] == 1)
                ++logins;
        }
        return logins;
    }

    IMpsKernel* mps = nullptr;
};

TEST_F(PushClient, LogsInWithTheExactBytesAndDeliversMessagesOnTheNetworkThread) {
    LoopbackServer server;
    const int connection = ConnectAndLogin(server);
    ASSERT_GE(connection, 0);
    ByteVector stream = server.Received(connection);
    std::vector<ByteVector> bodies;
    ASSERT_TRUE(CutMpsFrames(stream, &bodies));
    ASSERT_EQ(bodies.size(), 1u);
    const ByteVector& login = bodies[0];
    ASSERT_EQ(login.size(), 40u);
    // Body bytes 6 to 9 belong to neither comparison, so their value is left open.
    EXPECT_EQ(ByteVector(login.begin(), login.begin() + 6), (ByteVector{0, 1, 0, 0, 0, 0}));
    EXPECT_EQ(ByteVector(login.begin() + 10, login.end()), ExpectedLoginTail(1, 26));

    server.Send(connection, PushMessage(0, "abc"));
    server.Send(connection, PushMessage(1, "\xC4\xE3\xBA\xC3"));
    server.Send(connection, PushMessage(2, ""));
    ASSERT_TRUE(Pump([&] { return process.Count("OnMpsMessage") == 3; }));
    // The third callback argument is the byte count, 4 for the four-byte text, and an empty text
    // still gives a callback, with 0.
    EXPECT_EQ(process.CallsStartingWith("OnMpsMessage"),
              (std::vector<std::string>{"OnMpsMessage(0,abc,3,1)", "OnMpsMessage(1,\xC4\xE3\xBA\xC3,4,1)",
                                        "OnMpsMessage(2,,0,1)"}));
    for (const auto& thread : process.Threads())
        EXPECT_EQ(thread, "NetWorkThread");
}

TEST_F(PushClient, NothingConnectsWithoutAUserUntilConnectIsCalledAgain) {
    LoopbackServer server;
    // Replaces the fixture's user by id 0, with which Connect returns 0 and opens nothing.
    kernel->SetUserInfo(0, "", "", 0);
    EXPECT_EQ(mps->Connect("127.0.0.1", server.port()), 0);
    // Five seconds give a delayed attempt the chance to appear before Accept looks for one.
    clock.Advance(5000);
    EXPECT_EQ(server.Accept(50), -1);
    EXPECT_EQ(kernel->MpsSocketState(), CNetSocket::kClosed);

    kernel->SetUserInfo(42, "user", "", 0);
    mps->Connect("127.0.0.1", server.port());
    const int connection = AcceptFrom(server);
    ASSERT_GE(connection, 0);
    // A login frame is 46 bytes, 40 of body and 6 around it; waiting for all of them keeps the
    // slice below inside the data.
    ASSERT_TRUE(Pump([&] { return server.Received(connection).size() >= 46; }));
    EXPECT_EQ(ByteVector(server.Received(connection).begin() + 15, server.Received(connection).begin() + 23),
              (ByteVector{0, 0, 0, 0, 0, 0, 0, 42}));
    // Connect while connected only changes the stored server.
    LoopbackServer other;
    EXPECT_EQ(mps->Connect("127.0.0.1", other.port()), CNetSocket::kConnected);
    clock.Advance(1000);
    EXPECT_EQ(other.Accept(50), -1);
}

TEST_F(PushClient, ConnectAfterTheUserChangedLogsInAgainAsTheNewUser) {
    LoopbackServer server;
    const int first = ConnectAndLogin(server);
    ASSERT_GE(first, 0);
    // Another account logs in: the connection is made again and names it.
    kernel->SetUserInfo(77, "other", "secret", 0);
    // Server and port are the same as before, so the changed user alone causes the new connection.
    mps->Connect("127.0.0.1", server.port());
    const int second = AcceptFrom(server);
    ASSERT_GE(second, 0);
    ASSERT_TRUE(Pump([&] { return LoginsOn(server, second) == 1; })) << "no login for the new user";
    const ByteVector stream = server.Received(second);
    ASSERT_GE(stream.size(), 46u);
    // Five frame bytes precede the body, so body offset 10 is stream offset 15. The user id is
    // big-endian and 77 stands in its last byte.
    EXPECT_EQ(ByteVector(stream.begin() + 15, stream.begin() + 23), (ByteVector{0, 0, 0, 0, 0, 0, 0, 77}));
    EXPECT_EQ(LoginsOn(server, first), 1);
    // The same user again: the connection stays.
    server.Send(second, LoginAnswer(0));
    mps->Connect("127.0.0.1", server.port());
    clock.Advance(1000);
    EXPECT_EQ(server.Accept(50), -1);
}

TEST_F(PushClient, AnswersMoveRefuseOrRetry) {
    LoopbackServer first;
    LoopbackServer second;
    // The empty answer makes the helper send nothing, which leaves the login open for the answers
    // this test sends itself.
    const int connection = ConnectAndLogin(first, {});

    // Answer 1 with the second server's address: 127.0.0.1 in order, port little-endian.
    first.Send(connection, LoginAnswer(1, ByteVector{127, 0, 0, 1, uint8_t(second.port() & 0xff),
                                                     uint8_t(second.port() >> 8)}));
    // The port just sent is low byte first, so 8080 (0x1F90) would travel as 0x90, 0x1F, unlike
    // the big-endian result field. Read the other way round, it would lead the client elsewhere
    // and nothing would arrive here.
    const int moved = AcceptFrom(second);
    ASSERT_GE(moved, 0);
    EXPECT_TRUE(Pump([&] { return first.PeerClosed(connection); }));
    EXPECT_TRUE(Pump([&] { return LoginsOn(second, moved) == 1; }));

    // Answer 2: closed for good, also after a long time.
    second.Send(moved, LoginAnswer(2));
    EXPECT_TRUE(Pump([&] { return second.PeerClosed(moved); }));
    // Ten minutes is far beyond the longest retry delay of 30 s, so a retry that was only
    // postponed would show on one of the two servers.
    clock.Advance(10 * 60 * 1000);
    EXPECT_EQ(second.Accept(50), -1);
    EXPECT_EQ(first.Accept(50), -1);
    EXPECT_EQ(kernel->MpsSocketState(), CNetSocket::kClosed);
}

TEST_F(PushClient, ShortRedirectAndOtherAnswersReconnectToTheSameServer) {
    // Five data bytes are one short of address plus port, so this answer 1 names no usable server
    // and ends like result 7: close, then connect to the stored server.
    for (const ByteVector& answer : {LoginAnswer(1, ByteVector{127, 0, 0, 1, 9}), LoginAnswer(7)}) {
        LoopbackServer server;
        const int connection = ConnectAndLogin(server);
        ASSERT_GE(connection, 0);
        server.Send(connection, answer);
        EXPECT_TRUE(Pump([&] { return server.PeerClosed(connection); }));
        const int again = AcceptFrom(server);
        ASSERT_GE(again, 0) << "reconnects to the stored server";
        EXPECT_TRUE(Pump([&] { return LoginsOn(server, again) == 1; }));
        // Connect on an open connection only stores the new server, so this one is closed before
        // the next round brings its own.
        mps->Close();
        clock.Advance(100);
    }
}

TEST_F(PushClient, DroppedConnectionRetriesAtOnceThenBacksOff) {
    LoopbackServer server;
    const int connection = ConnectAndLogin(server);
    ASSERT_GE(connection, 0);
    Pump([&] { return false; }, 2);  // let the answer be read

    // The server goes away: every attempt is refused. Record the virtual times at which
    // the kernel started a connection (each attempt takes a new connection serial).
    server.StopListening();
    server.Close(connection);
    std::vector<uint64_t> attempts;
    // Starting from the present count keeps the first, successful connect out of the record.
    uint64_t seen = kernel->MpsConnectAttempts();
    clock.Settle();
    for (int step = 0; step < 5000; ++step) {  // 100 s of virtual time
        clock.Advance(CKernel::kPauseMs);
        for (; seen < kernel->MpsConnectAttempts(); ++seen)
            attempts.push_back(clock.NowMs());
    }
    ASSERT_GE(attempts.size(), 8u);
    std::vector<uint64_t> gaps;
    for (size_t i = 1; i < attempts.size(); ++i)
        gaps.push_back(attempts[i] - attempts[i - 1]);
    // The delay doubles from 1000 ms and is held at 30000 where doubling would give 32000. These
    // seven gaps add up to 91 s, so the 100 s stepped above have room for the eight attempts
    // needed.
    EXPECT_EQ(std::vector<uint64_t>(gaps.begin(), gaps.begin() + 7),
              (std::vector<uint64_t>{1000, 2000, 4000, 8000, 16000, 30000, 30000}));

    // Back again: the next attempt connects and an accepted login resets the back-off.
    server.Listen();
    // The next attempt can be up to 30 s of virtual time away, hence the larger second argument.
    const int back = AcceptFrom(server, 2000);
    ASSERT_GE(back, 0);
    EXPECT_TRUE(Pump([&] { return LoginsOn(server, back) == 1; }));
    server.Send(back, LoginAnswer(0));
    // The accepted login has to be read before the close, since it is what resets the delay.
    Pump([&] { return false; }, 2);
    server.Close(back);
    EXPECT_GE(AcceptFrom(server), 0) << "first retry after a good session is immediate";
}

TEST_F(PushClient, MalformedInputIsDroppedAndTheClientKeepsWorking) {
    LoopbackServer server;
    const int connection = ConnectAndLogin(server);
    ASSERT_GE(connection, 0);

    // A well-framed body that does not decode: dropped, the connection goes on.
    ByteVector truncated = Base(0x0002);
    truncated.insert(truncated.end(), {0, 0, 50, 'x'});  // declares 50 bytes, carries 1
    server.Send(connection, MpsFrame(truncated));
    server.Send(connection, MpsFrame(ByteVector{0, 3, 1, 2}));  // unknown type: ignored
    server.Send(connection, PushMessage(0, "still here"));
    // Bytes arrive in order, so once the third message is delivered the two before it have been
    // handled, and a count of exactly 1 shows that neither reached the application.
    ASSERT_TRUE(Pump([&] { return process.Count("OnMpsMessage") == 1; }));
    EXPECT_EQ(process.Calls().back(), "OnMpsMessage(0,still here,10,1)");
    EXPECT_FALSE(server.PeerClosed(connection));

    // A broken frame closes the connection; the client reconnects and works again.
    server.Send(connection, ByteVector{3, 0, 2, 0, 0, 7});  // length below 6
    // With a wrong length there is no telling where the next frame starts, so unlike a bad body
    // this costs the connection.
    EXPECT_TRUE(Pump([&] { return server.PeerClosed(connection); }));
    const int again = AcceptFrom(server);
    ASSERT_GE(again, 0);
    EXPECT_TRUE(Pump([&] { return LoginsOn(server, again) == 1; }));
    server.Send(again, PushMessage(0, "abc"));
    // The count runs over both connections: one message before the break and one after it.
    ASSERT_TRUE(Pump([&] { return process.Count("OnMpsMessage") == 2; }));
    EXPECT_EQ(process.Calls().back(), "OnMpsMessage(0,abc,3,1)");
}

TEST_F(PushClient, MessageArrivingWithTheConnectIsDelivered) {
    LoopbackServer server;
    mps->Connect("127.0.0.1", server.port());
    // Accept and send before the kernel takes its next pass.
    const int connection = server.Accept();
    ASSERT_GE(connection, 0);
    server.Send(connection, PushMessage(0, "early"));
    // The message is delivered although no login answer is ever sent, and the login must still go
    // out afterwards: early data may not replace the step taken when the connect completes.
    ASSERT_TRUE(Pump([&] { return process.Count("OnMpsMessage") == 1; }));
    EXPECT_TRUE(Pump([&] { return LoginsOn(server, connection) == 1; }));
    EXPECT_FALSE(server.PeerClosed(connection));
}

}  // namespace
