// Each carrier against its real peer on loopback: the relay of the simulated service,
// tinyproxy (HTTP CONNECT) and dante (SOCKS5). Engine traffic is an RTP packet asking the
// simulated media server for an ECHO, which must come back through the same carrier.
#include "avengine/net/AvsSocket.h"
#include "avengine/net/AvsSocks5.h"
#include "avengine/rtp/RtpPacket.h"
#include "tests/avengine-carriers/support/Daemon.h"
#include "tests/avengine-carriers/support/RelayIni.h"
#include "tests/avengine-carriers/support/ScriptedServer.h"
#include "tests/support/PeerService.h"
#include "tests/support/RefusingPort.h"

#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <chrono>
#include <cstring>
#include <filesystem>
#include <sys/stat.h>
#include <memory>
#include <netinet/in.h>
#include <string>
#include <sys/socket.h>
#include <thread>
#include <unistd.h>

using namespace carrierstest;
using lumora::testing::PeerService;

namespace {

// One service serves the whole suite; SetUp wipes its state between tests instead of starting it
// again.
PeerService* g_service = nullptr;

// Each test starts from a reset service and an empty directory of its own. The helpers that return
// sockets hand over ownership, so a test has to Release whatever MakeUdp or MakeTcp gives it.
class CarrierPeers : public ::testing::Test {
protected:
    static void SetUpTestSuite() { g_service = new PeerService(); }
    static void TearDownTestSuite()
    {
        delete g_service;
        g_service = nullptr;
    }
    void SetUp() override
    {
        // A service that failed to start is reported here, in every test, because a fatal failure
        // in SetUp keeps the test body from running.
        ASSERT_TRUE(g_service->started()) << g_service->error();
        ASSERT_TRUE(g_service->reset().ok);
        relay_ = g_service->endpoint("relay");
        media_ = g_service->endpoint("media");
        dir_ = lumora::testing::makeTempDir("carrier-peers");
        ASSERT_FALSE(dir_.empty());
        // Lets other accounts enter the directory, which a daemon that changes user needs in order
        // to reach its files there.
        chmod(dir_.c_str(), 0755);
    }
    void TearDown() override
    {
        // TearDown runs even after SetUp stopped early, when no directory may have been made.
        if (!dir_.empty())
            std::filesystem::remove_all(dir_);
    }

    // A reliable internal packet: the media server answers it with an ECHO.
    static std::vector<uint8_t> EchoRequest(uint16_t seq)
    {
        CRtpPacket p(16);
        // RTP version 2 sits in the top two bits, and the rest of the byte is zero. The extension
        // flag lives in this same byte, so this store has to come before SetExtension.
        p.Bytes()[0] = 0x80;
        p.SetPayloadType(kRtpPayloadInternal + 5);
        p.SetMarker(true);
        p.SetSequence(seq);
        p.SetSsrc(0x51C0FFEE);
        p.SetExtension(true);
        p.SetExtensionKind(0);
        // Set before the copy and before TotalLength is read below, since the total has to include
        // these four bytes.
        p.SetPayloadLength(4);
        std::memcpy(p.Payload(), "PING", 4);
        return std::vector<uint8_t>(p.Bytes(), p.Bytes() + p.TotalLength());
    }

    // Sends the request through the transport and waits for the ECHO of that sequence.
    void ExpectEchoRoundTrip(IUDP* udp, uint16_t seq)
    {
        const auto request = EchoRequest(seq);
        // Each receive may wait up to five seconds, so the twenty attempts below are bounded at
        // about 100 seconds. The asserts in this helper leave only the helper; the calling test
        // carries on.
        timeval limit{5, 0};
        ASSERT_EQ(udp->SetOption(SOL_SOCKET, SO_RCVTIMEO, &limit, sizeof limit), 1);
        ASSERT_EQ(udp->SendTo(request.data(), static_cast<int>(request.size()), media_.host.c_str(),
                              static_cast<uint16_t>(media_.port)),
                  1);
        for (int attempt = 0; attempt < 20; ++attempt) {
            uint8_t buf[2048];
            // Goes in as the capacity of buf and comes back as the length of the datagram.
            int size = sizeof buf;
            char from[20] = {};
            uint16_t port = 0;
            // Starts at a value the test does not expect, so the check for 0 below proves that
            // RecvFrom wrote it.
            uint8_t direct = 9;
            // Only failed receives are retried. The first datagram delivered has to be the right
            // echo, because a mismatch fails the checks instead of being skipped.
            if (udp->RecvFrom(buf, &size, from, &port, &direct) != 1)
                continue;
            CRtpPacket echo;
            ASSERT_TRUE(echo.Assign(buf, static_cast<size_t>(size)));
            EXPECT_EQ(echo.PayloadType(), kRtpPayloadInternal);
            EXPECT_EQ(echo.ExtensionKind(), 1);
            EXPECT_EQ(std::string(reinterpret_cast<const char*>(echo.Payload()), static_cast<size_t>(echo.PayloadLength())),
                      "ECHO");
            EXPECT_EQ(echo.Sequence(), seq);
            // The source must be the media server itself, not the relay or proxy that the datagram
            // passed through.
            EXPECT_STREQ(from, media_.host.c_str());
            EXPECT_EQ(port, media_.port);
            EXPECT_EQ(direct, 0);
            return;
        }
        FAIL() << "no ECHO came back";
    }

    // Where the media server saw the request come from.
    std::string MediaSawFrom(uint16_t seq)
    {
        // The default of -1 cannot equal a uint16_t, so entries without an RTP sequence never
        // match. The first match wins, which is why each round trip in a test uses a sequence
        // number of its own.
        for (const auto& entry : g_service->received("media"))
            if (entry.value("rtp_seq", -1) == seq)
                return entry.value("source", "");
        return "";
    }

    // Lists what the relay recorded since the last reset, in the order the service reports it; an
    // entry without a kind yields an empty string.
    std::vector<std::string> RelayKinds()
    {
        std::vector<std::string> kinds;
        for (const auto& entry : g_service->received("relay"))
            kinds.push_back(entry.value("kind", ""));
        return kinds;
    }

    // The mode and proxy are set before Create. Without a host the proxy is left unset, as the
    // relay carrier needs none. Failure is only an EXPECT because gtest's fatal asserts cannot be
    // used in a function that returns a value.
    static IUDP* MakeUdp(uint16_t mode, const char* host = nullptr, int port = 0, const char* user = nullptr,
                         const char* password = nullptr)
    {
        void* out = nullptr;
        AvsCreateSocket("UDP", &out);
        auto* udp = static_cast<IUDP*>(out);
        udp->SetMode(mode);
        if (host)
            udp->SetProxy(host, static_cast<uint16_t>(port), user, password);
        EXPECT_EQ(udp->Create(), 1);
        return udp;
    }

    // Unlike the UDP transport, the stream socket takes its mode and proxy as arguments of Create.
    static ITCP* MakeTcp(uint16_t mode, const char* host, int port, const char* user, const char* password)
    {
        void* out = nullptr;
        AvsCreateSocket("TCP", &out);
        auto* tcp = static_cast<ITCP*>(out);
        EXPECT_EQ(tcp->Create(mode, host, static_cast<uint16_t>(port), user, password), 1);
        return tcp;
    }

    // The echo server answers in capitals, so the reply cannot be confused with the bytes that
    // were sent.
    static void ExpectStreamEcho(ITCP* tcp)
    {
        ASSERT_EQ(tcp->Send("through", 7), 1);
        std::string got;
        char buf[64];
        // TCP may deliver the seven bytes in pieces, so they are collected until complete; a
        // closed or failed stream ends the wait through the assert.
        while (got.size() < 7) {
            const int n = tcp->Recv(buf, sizeof buf);
            ASSERT_GT(n, 0);
            got.append(buf, static_cast<size_t>(n));
        }
        EXPECT_EQ(got, "THROUGH");
    }

    // tinyproxy on a free port, allowing CONNECT to allowedPort only, with basic authentication.
    void StartTinyproxy(Daemon& daemon, int* port, int allowedPort)
    {
        const std::string program = FindProgram("tinyproxy");
        ASSERT_FALSE(program.empty()) << "tinyproxy is not installed (scripts/install-deps)";
        *port = FreeTcpPort();
        const std::string conf = dir_ + "/tinyproxy.conf";
        // ConnectPort admits a single target port, which lets a test provoke a refusal by asking
        // for another one. The file must be complete before the daemon starts and reads it.
        WriteFile(conf, "Port " + std::to_string(*port) +
                            "\nListen 127.0.0.1\nTimeout 30\nMaxClients 16\nAllow 127.0.0.1\n"
                            "ConnectPort " + std::to_string(allowedPort) +
                            "\nBasicAuth user secret\nLogLevel Info\n");
        // The -d flag keeps tinyproxy in the foreground, so the process that was started is the
        // proxy itself.
        ASSERT_TRUE(daemon.Start({program, "-d", "-c", conf}, dir_ + "/tinyproxy.log", *port)) << daemon.Log();
    }

    // dante on a free port; rules are added before the one that passes everything.
    void StartDante(Daemon& daemon, int* port, const std::string& method, const std::string& rules)
    {
        const std::string program = FindProgram("danted");
        ASSERT_FALSE(program.empty()) << "danted is not installed (dante-server, scripts/install-deps)";
        *port = FreeTcpPort();
        const std::string conf = dir_ + "/danted.conf";
        // Dante applies the first rule that matches, so a block placed after the final pass would
        // have no effect. That pass also names bindreply and udpreply, without which incoming BIND
        // connections and returning datagrams would be dropped.
        WriteFile(conf, "logoutput: stderr\n"
                        "internal: 127.0.0.1 port = " + std::to_string(*port) +
                            "\nexternal: 127.0.0.1\n"
                            "socksmethod: " + method +
                            "\nclientmethod: none\n"
                            "client pass { from: 127.0.0.0/8 to: 0.0.0.0/0 }\n" +
                            rules +
                            "socks pass { from: 0.0.0.0/0 to: 0.0.0.0/0 "
                            "command: bind connect udpassociate bindreply udpreply }\n");
        ASSERT_TRUE(daemon.Start({program, "-f", conf, "-N", "1", "-p", dir_ + "/danted.pid"}, dir_ + "/danted.log",
                                 *port))
            << daemon.Log();
    }

    lumora::testing::Endpoint relay_;
    lumora::testing::Endpoint media_;
    std::string dir_;
};

}  // namespace

TEST_F(CarrierPeers, RelayCarriesEngineTrafficAndRefusesCleanly)
{
    // MakeUdp gets no host in this test, so the relay's address has to come from these settings,
    // and they must outlive the last Bind below.
    ScopedRelayIni ini(relay_.host, relay_.port);
    IUDP* udp = MakeUdp(kAvsCarrierTcpRelay);
    ASSERT_EQ(udp->Bind(nullptr, 0), 1);
    EXPECT_STREQ(udp->GetLocalAddress(), "127.0.0.1");
    // Read while the transport is open, to be compared with the source the media server recorded:
    // the bound port must be the one on the relay, not that of a local socket.
    const uint16_t publicPort = udp->GetBoundPort();
    ExpectEchoRoundTrip(udp, 4001);
    ExpectEchoRoundTrip(udp, 4002);
    EXPECT_EQ(MediaSawFrom(4001), "127.0.0.1:" + std::to_string(publicPort))
        << "the media server sees the relay's public address";
    udp->Close();
    udp->Release();

    // With the hello refused, Bind must fail as a whole: the transport stays closed, and a later
    // send reports "not open".
    ASSERT_TRUE(g_service->post("/relay/refuse", {{"hello", true}}).ok);
    udp = MakeUdp(kAvsCarrierTcpRelay);
    EXPECT_EQ(udp->Bind(nullptr, 0), 0);
    EXPECT_EQ(udp->IsOpen(), 0);
    EXPECT_EQ(udp->SendTo("x", 1, "127.0.0.1", 9), 0);
    EXPECT_EQ(udp->GetLastError(), kAvsErrNotOpen);
    udp->Release();
}

TEST_F(CarrierPeers, HttpTunnelThroughTinyproxy)
{
    Daemon tinyproxy;
    int proxyPort = 0;
    // Only the relay's port is allowed through the proxy. The stream to the echo server further
    // down therefore works only because the relay makes the last hop.
    StartTinyproxy(tinyproxy, &proxyPort, relay_.port);
    ScopedRelayIni ini(relay_.host, relay_.port);

    IUDP* udp = MakeUdp(kAvsCarrierHttpTunnel, "127.0.0.1", proxyPort, "user", "secret");
    ASSERT_EQ(udp->Bind(nullptr, 0), 1) << tinyproxy.Log();
    ExpectEchoRoundTrip(udp, 5001);
    udp->Close();
    udp->Release();

    TcpEchoServer echo;
    ITCP* tcp = MakeTcp(kAvsCarrierHttpTunnel, "127.0.0.1", proxyPort, "user", "secret");
    uint16_t port = echo.port();
    ASSERT_EQ(tcp->Connect("127.0.0.1", &port), 1);
    ExpectStreamEcho(tcp);
    tcp->Close();
    tcp->Release();
    // Clears the hello recorded by the successful part, which would otherwise trip the check after
    // the loop.
    ASSERT_TRUE(g_service->reset().ok);

    // Each case breaks one thing: a wrong password for the allowed port, then the right password
    // for the port next to it.
    const struct {
        const char* name;
        const char* password;
        int relayPort;
    } refusals[] = {
        {"wrong password (401)", "guess", relay_.port},
        {"port not allowed (403)", "secret", relay_.port + 1},
    };
    for (const auto& r : refusals) {
        ScopedRelayIni other(relay_.host, r.relayPort);
        udp = MakeUdp(kAvsCarrierHttpTunnel, "127.0.0.1", proxyPort, "user", r.password);
        EXPECT_EQ(udp->Bind(nullptr, 0), 0) << r.name;
        EXPECT_EQ(udp->IsOpen(), 0) << r.name;
        udp->Release();
        tcp = MakeTcp(kAvsCarrierHttpTunnel, "127.0.0.1", proxyPort, "user", r.password);
        // Set again for each use because Connect takes the port by pointer and may change it.
        port = echo.port();
        EXPECT_EQ(tcp->Connect("127.0.0.1", &port), 0) << r.name;
        // A refused Connect must not leave its socket to the proxy behind.
        EXPECT_EQ(tcp->GetSocket(), -1) << r.name;
        tcp->Release();
    }
    for (const auto& kind : RelayKinds())
        EXPECT_NE(kind, "hello") << "a refused tunnel never reaches the relay";
    ASSERT_TRUE(g_service->post("/relay/refuse", {{"connect", true}}).ok);
    tcp = MakeTcp(kAvsCarrierHttpTunnel, "127.0.0.1", proxyPort, "user", "secret");
    port = echo.port();
    EXPECT_EQ(tcp->Connect("127.0.0.1", &port), 0) << "the relay refuses the stream";
    tcp->Release();
}

TEST_F(CarrierPeers, Socks5ThroughDante)
{
    Daemon dante;
    int proxyPort = 0;
    TcpEchoServer echo;
    // Chosen before dante starts because the number goes into its configuration.
    const int blockedPort = FreeTcpPort();
    StartDante(dante, &proxyPort, "none",
               "socks block { from: 0.0.0.0/0 to: 127.0.0.1/32 port = " + std::to_string(blockedPort) + " }\n");

    IUDP* udp = MakeUdp(kAvsCarrierSocks5, "127.0.0.1", proxyPort);
    ASSERT_EQ(udp->Bind(nullptr, 0), 1) << dante.Log();
    EXPECT_EQ(udp->IsProxyAlive(), 1);
    ExpectEchoRoundTrip(udp, 6001);
    ExpectEchoRoundTrip(udp, 6002);
    const std::string seenFrom = MediaSawFrom(6001);
    // Only the address is compared, as dante picks the outgoing port. Searching backwards from
    // position 0 makes this a "starts with" test.
    EXPECT_EQ(seenFrom.rfind("127.0.0.1:", 0), 0u) << seenFrom;
    udp->Close();
    udp->Release();

    ITCP* tcp = MakeTcp(kAvsCarrierSocks5, "127.0.0.1", proxyPort, nullptr, nullptr);
    uint16_t port = echo.port();
    ASSERT_EQ(tcp->Connect("127.0.0.1", &port), 1) << dante.Log();
    ExpectStreamEcho(tcp);
    tcp->Close();
    tcp->Release();

    // BIND: the proxy listens, a peer connects to it, the stream arrives on the control socket.
    tcp = MakeTcp(kAvsCarrierSocks5, "127.0.0.1", proxyPort, nullptr, nullptr);
    // Filled in by Bind with the port on which the proxy listens for the peer.
    uint16_t bound = 0;
    ASSERT_EQ(tcp->Bind("127.0.0.1", &bound), 1) << dante.Log();
    ASSERT_NE(bound, 0);
    // Accept blocks until someone connects, so the peer needs a thread of its own.
    std::thread incoming([bound] {
        int fd = socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in sa{};
        sa.sin_family = AF_INET;
        sa.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        sa.sin_port = htons(bound);
        if (connect(fd, reinterpret_cast<sockaddr*>(&sa), sizeof sa) == 0)
            send(fd, "bound", 5, MSG_NOSIGNAL);
        // Keeps the connection open for a moment, so that Accept and Recv meet a live peer.
        std::this_thread::sleep_for(std::chrono::milliseconds(200));
        close(fd);
    });
    const int fd = tcp->Accept();
    // Not an ASSERT: returning before the join would destroy a running std::thread, which
    // terminates the whole program.
    EXPECT_GE(fd, 0) << dante.Log();
    char in[8] = {};
    if (fd >= 0) {
        EXPECT_EQ(tcp->Recv(in, 5), 5);
        EXPECT_STREQ(in, "bound");
    }
    incoming.join();
    tcp->Close();
    tcp->Release();

    // Has to stay alive through the loop, since it stands for the port that refuses connections.
    const lumora::testing::RefusingPort refusing;
    const int closedPort = refusing.port();
    // Both connects fail, but the client has to tell a ruling of the proxy from an unreachable
    // target.
    const struct {
        const char* name;
        int port;
        int error;
    } refusals[] = {
        {"blocked by a rule", blockedPort, AvsSocks5Client::kRejected},
        {"nothing listening", closedPort, AvsSocks5Client::kUnreachable},
    };
    for (const auto& r : refusals) {
        AvsSocks5Client socks;
        socks.SetProxy("127.0.0.1", static_cast<uint16_t>(proxyPort), "", "");
        EXPECT_EQ(socks.Connect("127.0.0.1", static_cast<uint16_t>(r.port)), 0) << r.name;
        EXPECT_EQ(socks.error(), r.error) << r.name;
        EXPECT_EQ(socks.TcpSocket(), -1) << r.name;
    }
}

TEST_F(CarrierPeers, Socks5RefusedByDanteLeavesTheTransportClosed)
{
    Daemon dante;
    int proxyPort = 0;
    // Dante insists on a user name while the transport below has none to offer, so the negotiation
    // ends without a common method.
    StartDante(dante, &proxyPort, "username", "");
    IUDP* udp = MakeUdp(kAvsCarrierSocks5, "127.0.0.1", proxyPort);
    EXPECT_EQ(udp->Bind(nullptr, 0), 0) << "no acceptable method";
    EXPECT_EQ(udp->IsOpen(), 0);
    EXPECT_EQ(udp->IsProxyAlive(), 0);
    udp->Release();

    // The same port is used again with nobody listening, so Bind now fails at the TCP connection,
    // before any SOCKS exchange.
    dante.Stop();
    udp = MakeUdp(kAvsCarrierSocks5, "127.0.0.1", proxyPort);
    EXPECT_EQ(udp->Bind(nullptr, 0), 0) << "the proxy is gone";
    udp->Release();
}
