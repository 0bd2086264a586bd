/*
 * Checks how chat-room and push connections open, fail, close and share the kernel's network
 * thread, over real loopback sockets. The fixture tests step virtual time with Pump or
 * clock.Advance and read the outcome from recorded callbacks, from the server's end of the socket
 * or from the kernel's counters. The two stress tests work outside the fixture with a CKernel of
 * their own and call Shutdown themselves. The current room id is the state that ties the tests
 * together: it decides whether a connect or a leave does anything, and it returns to 0 when the
 * connection is lost.
 */
#include "tests/roomkernel/KernelFixture.h"

#include <arpa/inet.h>
#include <dirent.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/socket.h>

#include <cstdlib>
#include <thread>

using namespace roomkernel_test;

namespace {

// A chat-room frame carrying one envelope around `body`.
ByteVector EnvelopeFrame(const std::string& body, uint16_t sequence = 0) {
    // Fields are low byte first: 5326 is 0x14CE and goes out as 0xCE, 0x14. For "abc" the payload
    // is 2 + 4 + 2 + 3 = 11 bytes, with 3, 0 as its length.
    std::string payload;
    payload += char(5326 & 0xff);
    payload += char(5326 >> 8);
    payload += std::string(4, '\0');
    payload += char(body.size() & 0xff);
    payload += char(body.size() >> 8);
    payload += body;
    return CrsFrame(payload, sequence);
}

class RoomConnection : public KernelFixture {
protected:
    // The id must not be 0, because the push side opens no connection without a user.
    RoomConnection() { kernel->SetUserInfo(5, "user", "pw", 1); }
    CRoomKernel& room() { return kernel->Room(); }
    // A chat-room connection to `chat` and a push connection to `push`, both accepted.
    void ConnectBoth(LoopbackServer& chat, LoopbackServer& push, IMpsKernel*& mps) {
        // A failing ASSERT leaves only this function, so callers wrap the call in
        // ASSERT_NO_FATAL_FAILURE to stop as well.
        kernel->QueryInterface(400, reinterpret_cast<void**>(&mps));
        ASSERT_TRUE(mps);
        room().ConnectRoom(1, "127.0.0.1", chat.port());
        mps->Connect("127.0.0.1", push.port());
        ASSERT_GE(AcceptFrom(chat), 0);
        ASSERT_GE(AcceptFrom(push), 0);
    }
};

TEST_F(RoomConnection, ServerCloseAndBrokenFrameEachGiveOneConnectAborted) {
    const ByteVector brokenFrames[] = {
        {},                                  // orderly close by the server
        {9, 9, 9, 9, 9, 9, 9, 9, 9, 9, 9, 9, 9, 9},  // bad start marker
        [] {
            ByteVector frame = EnvelopeFrame("abc");
            // Flipping one bit of the last byte leaves everything before it intact, so the
            // mismatch shows only when the trailer is compared.
            frame[frame.size() - 1] ^= 1;  // trailer length differs
            return frame;
        }(),
    };
    int roomId = 100;
    for (const ByteVector& broken : brokenFrames) {
        LoopbackServer server;
        // The check below compares the whole list of calls, so each round has to start with an
        // empty one.
        process.Clear();
        ++roomId;
        room().ConnectRoom(roomId, "127.0.0.1", server.port());
        // The room is current as soon as ConnectRoom returns, before the server has accepted.
        EXPECT_EQ(room().GetCurrRoomID(), roomId);
        const int connection = AcceptFrom(server);
        ASSERT_GE(connection, 0);
        // A few turns let the client complete its connect, so that the break hits an open
        // connection.
        Pump([] { return false; }, 3);
        if (broken.empty())
            server.Close(connection);
        else
            server.Send(connection, broken);
        ASSERT_TRUE(Pump([&] { return process.Count("OnConnectAborted") > 0; }));
        // The wait above ends at the first callback; ten more turns give a second one time to show
        // up.
        Pump([] { return false; }, 10);
        EXPECT_EQ(process.Calls(), std::vector<std::string>{"OnConnectAborted()"});
        EXPECT_EQ(room().GetCurrRoomID(), 0);
        EXPECT_EQ(kernel->RoomSocketState(), CNetSocket::kClosed);
    }
}

TEST_F(RoomConnection, RefusedConnectIsReportedOnceAndLeavingIsNotReported) {
    int refusedPort;
    {
        // The server lives only in this block. Once it is gone nobody listens on the port, and a
        // connect to it is refused.
        LoopbackServer gone;
        refusedPort = gone.port();
    }
    room().ConnectRoom(7, "127.0.0.1", refusedPort);
    ASSERT_TRUE(Pump([&] { return process.Count("OnConnectAborted") > 0; }));
    Pump([] { return false; }, 5);
    EXPECT_EQ(process.Count("OnConnectAborted"), 1u);

    LoopbackServer server;
    room().ConnectRoom(8, "127.0.0.1", server.port());
    EXPECT_EQ(room().ConnectRoom(8, "127.0.0.1", server.port()), 8) << "same room: nothing new";
    const int connection = AcceptFrom(server);
    ASSERT_GE(connection, 0);
    // No further connection is waiting, so the repeated ConnectRoom opened no second socket.
    EXPECT_EQ(server.Accept(50), -1);
    room().DisconnectRoom(9);  // not the current room: stays connected
    Pump([] { return false; }, 3);
    EXPECT_FALSE(server.PeerClosed(connection));
    // Leaving closes the socket without a callback: the count below stays at the 1 that came from
    // the refused connect.
    room().DisconnectRoom(8);
    EXPECT_TRUE(Pump([&] { return server.PeerClosed(connection); }));
    Pump([] { return false; }, 5);
    EXPECT_EQ(process.Count("OnConnectAborted"), 1u);
}

TEST_F(RoomConnection, CallbacksMayConnectSendAndCloseFromAnotherThread) {
    // A callback that waits for another thread using the kernel would hang if the
    // network thread held a socket or control lock while calling it.
    LoopbackServer push;
    LoopbackServer chat;
    IMpsKernel* mps = nullptr;
    kernel->QueryInterface(400, reinterpret_cast<void**>(&mps));
    std::atomic<int> helperRuns{0};
    process.SetAfterCall([&](const std::string& call) {
        // Only a push message starts the helper; callbacks that follow from the helper's own calls
        // must not start another.
        if (call.rfind("OnMpsMessage", 0) != 0)
            return;
        // A second thread is needed because calls made on the network thread itself could pass a
        // recursive lock, and a lock held during the callback would go unnoticed.
        std::thread helper([&] {
            kernel->Room().ConnectRoom(3, "127.0.0.1", chat.port());
            kernel->SendRoomData("x", 1, nullptr);
            kernel->SendMpsData("y", 1);
            mps->Close();
            ++helperRuns;
        });
        // Joining keeps the callback running until the kernel calls are done, which is what turns
        // a held lock into a hang.
        helper.join();
    });
    mps->Connect("127.0.0.1", push.port());
    const int connection = AcceptFrom(push);
    ASSERT_GE(connection, 0);
    // Ten base bytes with type 2, then charset 0, the two-byte length 1 and the text.
    ByteVector body = {0, 2, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 1, 'z'};
    push.Send(connection, MpsFrame(body));
    ASSERT_TRUE(Pump([&] { return helperRuns.load() == 1; }));
    EXPECT_GE(AcceptFrom(chat), 0);
}

TEST_F(RoomConnection, ThreadRunsWhileAConnectionIsOpenAndWaitsWhenNoneIs) {
    LoopbackServer chat, push;
    IMpsKernel* mps = nullptr;
    ASSERT_NO_FATAL_FAILURE(ConnectBoth(chat, push, mps));

    // With the room left, the push socket alone has to keep the loop turning: 1000 ms / 20 ms = 50
    // passes.
    room().DisconnectRoom(1);
    uint64_t passes = kernel->LoopPasses();
    clock.Advance(1000);
    EXPECT_EQ(kernel->LoopPasses() - passes, 50u) << "one pass per 20 ms pause with the push socket open";

    mps->Close();
    // One pause lets the thread notice the close and come to rest before the count is taken.
    clock.Advance(20);
    passes = kernel->LoopPasses();
    // A loop that kept running at 20 ms a pass would add 3000 passes here.
    clock.Advance(60000);
    EXPECT_EQ(kernel->LoopPasses(), passes) << "idle: no passes without a connection";

    room().ConnectRoom(2, "127.0.0.1", chat.port());
    ASSERT_GE(AcceptFrom(chat), 0);
    EXPECT_GT(kernel->LoopPasses(), passes);
}

// The client end of this process's connection to a loopback port, or -1.
int ClientDescriptorTo(int port) {
    int found = -1;
    if (DIR* dir = opendir("/proc/self/fd")) {
        while (dirent* entry = readdir(dir)) {
            const int fd = std::atoi(entry->d_name);
            sockaddr_in peer{};
            socklen_t length = sizeof(peer);
            // The client end has the server's port as its peer, while the accepted end in this
            // same process has the client's port there and does not match. Descriptors that are
            // not connected sockets fail getpeername, and the entries "." and ".." become 0
            // through atoi and fail the first test.
            if (fd > 2 && getpeername(fd, reinterpret_cast<sockaddr*>(&peer), &length) == 0 &&
                peer.sin_family == AF_INET && ntohs(peer.sin_port) == port)
                found = fd;
        }
        closedir(dir);
    }
    // With several matches the last one read wins, so the result is definite only with one
    // connection to the port.
    return found;
}

TEST_F(RoomConnection, ChatRoomAndPushSocketsCarryTheDeadPeerTimings) {
    LoopbackServer chat, push;
    IMpsKernel* mps = nullptr;
    ASSERT_NO_FATAL_FAILURE(ConnectBoth(chat, push, mps));
    struct Option {
        const char* name;
        int level;
        int option;
        int expected;
    };
    // The idle and interval options are in seconds but TCP_USER_TIMEOUT is in milliseconds, so the
    // expected constants follow different units.
    const Option options[] = {
        {"SO_KEEPALIVE", SOL_SOCKET, SO_KEEPALIVE, 1},
        {"TCP_KEEPIDLE", IPPROTO_TCP, TCP_KEEPIDLE, CNetSocket::kKeepIdleSeconds},
        {"TCP_KEEPINTVL", IPPROTO_TCP, TCP_KEEPINTVL, CNetSocket::kKeepIntervalSeconds},
        {"TCP_KEEPCNT", IPPROTO_TCP, TCP_KEEPCNT, CNetSocket::kKeepCount},
        {"TCP_USER_TIMEOUT", IPPROTO_TCP, TCP_USER_TIMEOUT, int(CNetSocket::kUserTimeoutMs)},
    };
    for (const auto& [socketName, port] : {std::pair{"chat room", chat.port()}, std::pair{"push", push.port()}}) {
        SCOPED_TRACE(socketName);
        const int fd = ClientDescriptorTo(port);
        ASSERT_GE(fd, 0);
        for (const Option& option : options) {
            int value = -1;
            socklen_t length = sizeof(value);
            ASSERT_EQ(getsockopt(fd, option.level, option.option, &value, &length), 0) << option.name;
            EXPECT_EQ(value, option.expected) << option.name;
        }
    }
}

TEST(RoomKernelStress, ThousandConnectCloseCyclesLeaveNoDescriptorAndNoCallback) {
    LoopbackServer server;
    auto kernel = std::make_unique<CKernel>();
    RecordingProcess process(kernel.get());
    kernel->SetProcess(&process);
    // Taken when the server and the kernel already exist, so descriptors they hold by now are part
    // of the baseline.
    const int before = OpenDescriptorCount();
    for (int cycle = 1; cycle <= 1000; ++cycle) {
        kernel->Room().ConnectRoom(cycle, "127.0.0.1", server.port());
        if (cycle % 3 == 0)
            kernel->Room().ConnectRoom(cycle + 100000, "127.0.0.1", server.port());  // replaces an open one
        // In each third cycle the open room was just replaced, for example 3 by 100003, so the id
        // to leave is asked for instead of taken from the counter.
        kernel->Room().DisconnectRoom(kernel->Room().GetCurrRoomID());
        // Connections the client has left stay with the server until it accepts and closes them;
        // doing so every 100 cycles keeps their number bounded.
        if (cycle % 100 == 0) {
            server.AcceptPending();
            for (int i = 0; i < server.connections(); ++i)
                server.Close(i);
        }
    }
    server.AcceptPending();
    for (int i = 0; i < server.connections(); ++i)
        server.Close(i);
    EXPECT_EQ(OpenDescriptorCount(), before);
    // `process` is declared after the kernel and destroyed before it, so the kernel is shut down
    // while its callback target still exists.
    kernel->Shutdown();
    // The text after << is evaluated only on failure, so front() is not called on an empty list.
    EXPECT_TRUE(process.Calls().empty()) << process.Calls().front();
}

TEST(RoomKernelStress, TwoMegabytesToASlowReaderArriveWholeAndInOrder) {
    LoopbackServer server;
    CKernel kernel;
    kernel.Room().ConnectRoom(1, "127.0.0.1", server.port());
    const int connection = server.Accept();
    ASSERT_GE(connection, 0);
    // Each body carries its index, so order and completeness can be checked.
    std::vector<std::string> sent;
    size_t frameBytes = 0;
    for (int i = 0; frameBytes < 2 * 1024 * 1024; ++i) {
        std::string body = std::to_string(i) + ":" + std::string(1000 + i % 1500, char('a' + i % 26));
        ASSERT_EQ(kernel.SendRoomData(body.data(), uint16_t(body.size()), nullptr), 1);
        // Body plus 2 is rounded up to a multiple of 8, then 13 is added. The first body, "0:" and
        // 1000 letters, has 1002 bytes: 1004 rounds up to 1008 and the frame takes 1021.
        frameBytes += (body.size() + 2 + 7) / 8 * 8 + 13;
        sent.push_back(std::move(body));
    }
    // This read is asked for after all sends were accepted, so the kernel has to keep whatever the
    // socket could not take at once.
    ASSERT_TRUE(server.ReadSlowly(connection, frameBytes, 4096, 200));
    ByteVector stream = server.Received(connection);
    std::vector<std::string> bodies;
    std::vector<uint16_t> sequences;
    ASSERT_TRUE(CutCrsFrames(stream, &bodies, &sequences));
    EXPECT_TRUE(stream.empty());
    // Sequence numbers run over all frames of the connection, the kernel's own request included,
    // so they are checked before that request is filtered out. The cast follows the 16-bit wrap
    // after 65535.
    for (size_t i = 0; i < sequences.size(); ++i)
        ASSERT_EQ(sequences[i], uint16_t(i));
    // The kernel's own visitor request (type 5335) goes out when the connect completes.
    std::erase_if(bodies, [](const std::string& body) { return body.compare(0, 2, "\xD7\x14") == 0; });
    // The bodies sent above start with a digit, so the filter cannot remove one of them and a
    // difference here means a lost or extra body.
    ASSERT_EQ(bodies.size(), sent.size());
    for (size_t i = 0; i < sent.size(); ++i)
        ASSERT_EQ(bodies[i], sent[i]) << i;
    kernel.Shutdown();
}

}  // namespace
