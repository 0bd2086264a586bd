/*
 * Checks the UDP and TCP transports and host lookup on the real loopback interface. A transport is
 * made by name through AvsCreateSocket, and a UDP one must go through Create and then Bind before
 * it can send or receive; Release ends its use. LoopbackUdpPeer plays the other side, so datagrams
 * pass through the system's own network stack.
 */
#include "avengine/net/AvsSocket.h"
#include "tests/avengine/support/LoopbackUdpPeer.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <arpa/inet.h>
#include <atomic>
#include <chrono>
#include <netinet/in.h>
#include <sys/socket.h>
#include <thread>
#include <unistd.h>
#include <vector>

using avstest::LoopbackUdpPeer;

namespace {

// The caller has to Release the result. EXPECT is used because the ASSERT macros cannot return
// from a function that has a result.
IUDP* MakeUdp()
{
    void* out = nullptr;
    EXPECT_EQ(AvsCreateSocket("UDP", &out), 1);
    return static_cast<IUDP*>(out);
}

}  // namespace

TEST(SocketFactory, MakesTransportsByExactName)
{
    void* out = nullptr;
    EXPECT_EQ(AvsCreateSocket(nullptr, &out), 0);
    // An unknown name still returns 1 and leaves the pointer null, so callers must test the
    // pointer as well as the result.
    EXPECT_EQ(AvsCreateSocket("udp", &out), 1);
    EXPECT_EQ(out, nullptr);
    ASSERT_EQ(AvsCreateSocket("TCP", &out), 1);
    ASSERT_NE(out, nullptr);
    EXPECT_EQ(static_cast<ITCP*>(out)->Release(), 0);
}

TEST(Udp, RefusesOperationsOutOfOrder)
{
    IUDP* udp = MakeUdp();
    char buf[16];
    // The size goes in as the capacity and comes back as the length received, which is 0 on
    // failure.
    int size = sizeof buf;
    char addr[20];
    uint16_t port = 0;
    EXPECT_EQ(udp->RecvFrom(buf, &size, addr, &port, nullptr), 0);
    EXPECT_EQ(size, 0);
    EXPECT_EQ(udp->GetLastError(), kAvsErrNotOpen);
    ASSERT_EQ(udp->Create(), 1);
    EXPECT_EQ(udp->Create(), 0);
    EXPECT_EQ(udp->GetLastError(), kAvsErrCreated);
    // The mode can be chosen only before Create, which is why the carrier test below sets it
    // first.
    EXPECT_EQ(udp->SetMode(0), 0);
    EXPECT_EQ(udp->GetLastError(), kAvsErrCreated);
    EXPECT_EQ(udp->SendTo("x", 1, "127.0.0.1", 9), 0);
    EXPECT_EQ(udp->GetLastError(), kAvsErrNotOpen);
    // Bind is what opens the socket. The port is fixed, so it has to be free on the machine
    // running the test.
    ASSERT_EQ(udp->Bind(nullptr, 4410), 1);
    EXPECT_EQ(udp->GetBoundPort(), 4410);
    EXPECT_EQ(udp->Bind(nullptr, 4411), 0);
    EXPECT_EQ(udp->GetLastError(), kAvsErrOpen);
    EXPECT_EQ(udp->Close(), 1);
    EXPECT_EQ(udp->Release(), 0);
}

TEST(Udp, CarrierModesCreateTheirCarrierButStayClosed)
{
    for (uint16_t mode : {2, 6, 7}) {
        IUDP* udp = MakeUdp();
        udp->SetMode(mode);
        EXPECT_EQ(udp->Create(), 1) << "mode " << mode;
        EXPECT_EQ(udp->HasSocket(), 1) << "mode " << mode;
        EXPECT_EQ(udp->IsOpen(), 0) << "mode " << mode;
        EXPECT_EQ(udp->SendTo("x", 1, "127.0.0.1", 9), 0) << "mode " << mode;
        EXPECT_EQ(udp->GetLastError(), kAvsErrNotOpen) << "mode " << mode;
        udp->Release();
    }
}

TEST(Udp, ExchangesDatagramsWithAPeer)
{
    LoopbackUdpPeer peer;
    IUDP* udp = MakeUdp();
    ASSERT_EQ(udp->Create(), 1);
    // Port 0 lets the system choose; the peer learns the choice from the sender address of the
    // first datagram.
    ASSERT_EQ(udp->Bind(nullptr, 0), 1);
    ASSERT_EQ(udp->SendTo("hello", 5, "127.0.0.1", peer.port), 1);
    char buf[64];
    sockaddr_in from{};
    socklen_t len = sizeof from;
    ASSERT_EQ(recvfrom(peer.fd, buf, sizeof buf, 0, reinterpret_cast<sockaddr*>(&from), &len), 5);
    sendto(peer.fd, "world!", 6, 0, reinterpret_cast<sockaddr*>(&from), len);
    int size = sizeof buf;
    char addr[20] = {};
    uint16_t port = 0;
    // Starts at a value the call should not produce, so the 0 checked below must have been written
    // by it.
    uint8_t direct = 9;
    ASSERT_EQ(udp->RecvFrom(buf, &size, addr, &port, &direct), 1);
    EXPECT_EQ(size, 6);
    EXPECT_STREQ(addr, "127.0.0.1");
    EXPECT_EQ(port, peer.port);
    EXPECT_EQ(direct, 0);
    EXPECT_EQ(udp->GetPeerPort(), peer.port);
    udp->Release();
}

TEST(Udp, ABurstComesOutOneDatagramAtATimeInOrder)
{
    // More datagrams than one batch holds, from two senders, of sizes up to the largest
    // the engine receives; a buffer shorter than a datagram cuts it as recvfrom does.
    LoopbackUdpPeer first, second;
    IUDP* udp = MakeUdp();
    ASSERT_EQ(udp->Create(), 1);
    ASSERT_EQ(udp->Bind(nullptr, 0), 1);
    const uint16_t to = first.PortOf(udp);
    ASSERT_NE(to, 0);
    // Two full batches and part of a third, so the receive has to refill twice.
    constexpr int kCount = 2 * CUDPSocket::kBatchDatagrams + 5;
    // Sizes run from 1 to 1152 and the fill byte follows the index, so a lost, swapped or merged
    // datagram shows.
    auto datagram = [](int i) { return std::vector<uint8_t>(static_cast<size_t>(1 + (i * 37) % 1152), static_cast<uint8_t>(i)); };
    for (int i = 0; i < kCount; ++i)
        (i % 3 ? first : second).SendTo(datagram(i), to);
    for (int i = 0; i < kCount; ++i) {
        // Datagram 7 has 1 + 259 = 260 bytes and is cut to 4. The rest must be thrown away, or the
        // next receive would not match datagram 8.
        std::vector<uint8_t> buf(i == 7 ? 4 : 1152);
        int size = static_cast<int>(buf.size());
        char addr[20] = {};
        uint16_t port = 0;
        ASSERT_EQ(udp->RecvFrom(buf.data(), &size, addr, &port, nullptr), 1) << i;
        const auto sent = datagram(i);
        ASSERT_EQ(size, std::min(static_cast<int>(sent.size()), static_cast<int>(buf.size()))) << i;
        EXPECT_TRUE(std::equal(buf.begin(), buf.begin() + size, sent.begin())) << i;
        EXPECT_EQ(port, (i % 3 ? first : second).port) << i;
    }
    udp->Release();
}

TEST(Udp, CloseWakesABlockedReceive)
{
    LoopbackUdpPeer peer;
    IUDP* udp = MakeUdp();
    ASSERT_EQ(udp->Create(), 1);
    ASSERT_EQ(udp->Bind(nullptr, 0), 1);
    udp->SendTo("x", 1, "127.0.0.1", peer.port);  // takes a local port
    // -1 until the receive returns, so a 0 shows that it came back with a failure.
    std::atomic<int> result{-1};
    std::thread receiver([&] {
        char buf[16];
        int size = sizeof buf;
        char addr[20];
        uint16_t port;
        result = udp->RecvFrom(buf, &size, addr, &port, nullptr);
    });
    // Gives the thread time to block in RecvFrom before the close.
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    udp->Close();
    receiver.join();  // would hang if close did not wake the receive
    EXPECT_EQ(result, 0);
    // Release must wait for the join, because the receiving thread uses the socket until then.
    udp->Release();
}

TEST(Tcp, SendOfNothingMakesNoCall)
{
    CTCPSocket s;
    EXPECT_EQ(s.Send("x", 0), 0);
}

TEST(ResolveHost, DottedTextAndNames)
{
    uint32_t a = 0;
    EXPECT_TRUE(AvsResolveHost("127.0.0.1", &a));
    // The address comes back in network byte order.
    EXPECT_EQ(a, htonl(INADDR_LOOPBACK));
    EXPECT_TRUE(AvsResolveHost("localhost", &a));
    // Some system parsers accept three-part addresses as shorthand; here the text is refused.
    EXPECT_FALSE(AvsResolveHost("1.2.3", &a));
    EXPECT_FALSE(AvsResolveHost("", &a));
}
