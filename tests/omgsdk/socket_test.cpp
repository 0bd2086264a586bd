/*
 * Exercises the UDP socket, its select pass and the thread group's failure message, using real
 * loopback sockets as gateways. SendData only queues; Flush or a Select and Process pass moves the
 * queue to the network, and received datagrams wait in a second queue until RecvData takes them. A
 * test that needs an answer first sends a greeting, which tells the gateway the client's address
 * and makes that gateway an accepted sender. The last test replaces thread creation with a
 * function that fails.
 */
#include "omgSDK/ONetSocket.h"
#include "omgSDK/OThreadGroup.h"

#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <cerrno>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <string>
#include <vector>

namespace {

// A plain UDP socket on 127.0.0.1 standing in for a gateway.
class Endpoint {
public:
    Endpoint() {
        fd_ = socket(AF_INET, SOCK_DGRAM, 0);
        // The port stays 0, so the system picks a free one and getsockname reads it back. Several
        // endpoints can therefore exist at once without agreeing on numbers.
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        bind(fd_, reinterpret_cast<sockaddr*>(&address), sizeof(address));
        socklen_t length = sizeof(address);
        getsockname(fd_, reinterpret_cast<sockaddr*>(&address), &length);
        port_ = ntohs(address.sin_port);
    }
    ~Endpoint() { close(fd_); }
    uint16_t port() const { return port_; }

    // The next datagram within a second, and where it came from.
    std::string Receive(sockaddr_in* from = nullptr) {
        // The one-second limit keeps a lost datagram from hanging the test. The marker text
        // differs from the empty string, which stands for an empty datagram or a failed read.
        pollfd entry{fd_, POLLIN, 0};
        if (poll(&entry, 1, 1000) != 1)
            return "<nothing>";
        // Larger than any UDP payload over IPv4, so a datagram is not cut short here.
        char buffer[65536];
        sockaddr_in source{};
        socklen_t length = sizeof(source);
        const ssize_t n = recvfrom(fd_, buffer, sizeof(buffer), 0, reinterpret_cast<sockaddr*>(&source), &length);
        if (from)
            *from = source;
        return std::string(buffer, size_t(n > 0 ? n : 0));
    }
    // Waits 50 ms for something unwanted to arrive; a poll result of 0 means the time ran out with
    // nothing to read.
    bool Idle() {
        pollfd entry{fd_, POLLIN, 0};
        return poll(&entry, 1, 50) == 0;
    }
    void SendTo(const sockaddr_in& to, const std::string& bytes) {
        sendto(fd_, bytes.data(), bytes.size(), 0, reinterpret_cast<const sockaddr*>(&to), sizeof(to));
    }

private:
    int fd_ = -1;
    uint16_t port_ = 0;
};

// Collects the addresses reported after a name lookup, so a test can also show that no lookup took
// place.
class Owner : public IONetSocketOwner {
public:
    void OnHostResolved(const std::string& dotted) override { resolved.push_back(dotted); }
    std::vector<std::string> resolved;
};

// Runs the network thread's part of a pass until a datagram was read or `passes` ran out.
bool ReadOne(CONetSelect& select, int passes = 50) {
    // Fifty passes of up to 20 ms give about one second in all. Process returns 2 once a datagram
    // was read from the network, even if it was then refused, so success here does not mean
    // RecvData has something to return.
    for (int i = 0; i < passes; ++i) {
        if (select.Process(select.Select(0, 20)) == 2)
            return true;
    }
    return false;
}

TEST(GatewaySocket, QueuesSendsInOrderAndOnlyWhileOpen) {
    Owner owner;
    CONetSocket socket(&owner);
    Endpoint gateway;
    EXPECT_EQ(socket.SendData("127.0.0.1", gateway.port(), "early", 5), 0) << "no session before Open";

    ASSERT_TRUE(socket.Open());
    EXPECT_EQ(socket.SendData("127.0.0.1", gateway.port(), "one", 3), 1);
    EXPECT_EQ(socket.SendData("127.0.0.1", gateway.port(), "two", 3), 1);
    // One Flush sends everything queued and returns 3; with an empty queue it returns 2, and with
    // an unusable host -1.
    EXPECT_EQ(socket.Flush(), 3);
    EXPECT_EQ(socket.Flush(), 2) << "nothing queued";
    EXPECT_EQ(gateway.Receive(), "one");
    EXPECT_EQ(gateway.Receive(), "two");
    EXPECT_TRUE(owner.resolved.empty()) << "a dotted address is never looked up";

    // A host name is looked up and its address handed to the kernel for later sends.
    socket.SendData("localhost", gateway.port(), "named", 5);
    socket.Flush();
    EXPECT_EQ(gateway.Receive(), "named");
    EXPECT_EQ(owner.resolved, (std::vector<std::string>{"127.0.0.1"}));

    // SendData accepts any host text while the socket is open. A bad host shows only when Flush
    // tries to use it.
    EXPECT_EQ(socket.SendData("", gateway.port(), "x", 1), 1);
    EXPECT_EQ(socket.Flush(), -1) << "no host to send to";
    EXPECT_EQ(socket.SendData("300.1.1.1", gateway.port(), "x", 1), 1);
    EXPECT_EQ(socket.Flush(), -1) << "not an address";
}

TEST(GatewaySocket, ASocketClosedByAnErrorReopensOnTheNextSend) {
    CONetSocket socket(nullptr);
    Endpoint gateway;
    ASSERT_TRUE(socket.Open());
    // The argument decides what follows: after Close(1) the next SendData opens the socket again,
    // while after Close(2), used in the next test, SendData returns 0.
    socket.Close(1);
    EXPECT_FALSE(socket.IsOpen());
    EXPECT_EQ(socket.Flush(), 2);

    ASSERT_EQ(socket.SendData("127.0.0.1", gateway.port(), "again", 5), 1);
    EXPECT_TRUE(socket.IsOpen());
    CONetSelect select;
    select.SetSocket(&socket);
    // No Flush is called here: the select pass itself sends what is queued.
    EXPECT_NE(select.Process(select.Select(0, 100)), -1);
    EXPECT_EQ(gateway.Receive(), "again");
}

TEST(GatewaySocket, StopDropsBothQueuesAndSendsNothingAfterwards) {
    CONetSocket socket(nullptr);
    Endpoint gateway;
    ASSERT_TRUE(socket.Open());
    socket.SendData("127.0.0.1", gateway.port(), "hello", 5);
    socket.Flush();
    sockaddr_in client{};
    // Receiving the greeting yields the client's address, without which the gateway could not
    // answer.
    ASSERT_EQ(gateway.Receive(&client), "hello");
    gateway.SendTo(client, "answer");
    CONetSelect select;
    select.SetSocket(&socket);
    ASSERT_TRUE(ReadOne(select));
    // Deliberately not flushed, so that one datagram waits in each queue when the socket is
    // closed.
    socket.SendData("127.0.0.1", gateway.port(), "queued", 6);
    EXPECT_EQ(socket.QueuedToSend(), 1u);
    EXPECT_EQ(socket.QueuedReceived(), 1u);

    socket.Close(2);
    EXPECT_EQ(socket.QueuedToSend(), 0u);
    EXPECT_EQ(socket.QueuedReceived(), 0u);
    EXPECT_FALSE(socket.IsOpen());
    EXPECT_EQ(socket.SendData("127.0.0.1", gateway.port(), "late", 4), 0);
    EXPECT_EQ(socket.Flush(), 2);
    EXPECT_TRUE(gateway.Idle());
}

TEST(GatewaySocket, TakesDatagramsOnlyFromGatewaysItSentToAndWithinTheHandOverSize) {
    CONetSocket socket(nullptr);
    Endpoint gateway;
    Endpoint stranger;
    ASSERT_TRUE(socket.Open());
    socket.SendData("127.0.0.1", gateway.port(), "hello", 5);
    socket.Flush();
    sockaddr_in client{};
    ASSERT_EQ(gateway.Receive(&client), "hello");
    CONetSelect select;
    select.SetSocket(&socket);

    // The limit lies between 3000 bytes, which are handed over, and 3001, which are dropped.
    // Refused and accepted cases share one socket, so the last rows also show that refusals do not
    // stop later traffic.
    const struct {
        const char* name;
        Endpoint* from;
        size_t size;
        bool taken;
    } cases[] = {
        {"from a stranger", &stranger, 20, false},
        {"one byte over the hand-over size", &gateway, 3001, false},
        {"beyond the receive buffer", &gateway, 20000, false},
        {"at the hand-over size", &gateway, 3000, true},
        {"an ordinary answer", &gateway, 20, true},
    };
    char buffer[3000];
    for (const auto& c : cases) {
        const std::string datagram(c.size, 'd');
        c.from->SendTo(client, datagram);
        // Required for refused datagrams too: each must be read off the network before the next
        // case, or it would be mistaken for that case's datagram.
        ASSERT_TRUE(ReadOne(select)) << c.name;
        int length = 0;
        uint32_t address = 0;
        uint16_t port = 0;
        const bool taken = socket.RecvData(buffer, sizeof(buffer), &length, &address, &port);
        EXPECT_EQ(taken, c.taken) << c.name;
        if (taken) {
            EXPECT_EQ(size_t(length), c.size) << c.name;
            EXPECT_EQ(port, gateway.port()) << c.name;
            // The address comes back in network byte order, whereas the port compared above is in
            // host order.
            EXPECT_EQ(address, htonl(INADDR_LOOPBACK)) << c.name;
        }
    }
}

}  // namespace

namespace {

// Has the signature of pthread_create and, like it, reports failure through its return value, not
// through errno.
int RefuseThread(pthread_t*, const pthread_attr_t*, void* (*)(void*), void*) { return EAGAIN; }

TEST(OThreadGroup, AFailedThreadStartPrintsTheKernelsLineWithTheErrorNumber) {
    COThreadGroup threads(&RefuseThread);
    testing::internal::CaptureStderr();
    // Two threads are requested and both fail, so the count started is 0 and the line is printed
    // twice.
    EXPECT_EQ(threads.Start([](void*) {}, nullptr, 2, "CheckPackThreadFunc", 0), 0u);
    // Compared byte for byte, including the fixed line number in the text; only the error number
    // is filled in from the platform.
    const std::string line = "OMG    bool COThreadGroup::StartThread(STRU_THREAD_CONTEXT *, ThreadFunc *) [Line 165] \n"
                             "COThreadGroup::StartThread 创建线程失败。原因:" + std::to_string(EAGAIN) + "\n";
    EXPECT_EQ(testing::internal::GetCapturedStderr(), line + line);
    threads.JoinAll();  // nothing started, nothing to wait for
}

}  // namespace
