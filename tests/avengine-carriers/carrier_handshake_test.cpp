// Carrier handshakes against scripted peers: every answer a relay or proxy may give, the
// well-formed and the broken, and what the client then sent and whether it closed.
#include "avengine/net/AvsRelayFrame.h"
#include "avengine/net/AvsRelaySocket.h"
#include "avengine/net/AvsSocket.h"
#include "avengine/net/AvsSocks5.h"
#include "tests/avengine-carriers/support/RelayIni.h"
#include "tests/avengine-carriers/support/ScriptedServer.h"
#include "tests/avengine/support/LoopbackUdpPeer.h"
#include "tests/support/RefusingPort.h"

#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <atomic>
#include <chrono>
#include <cstring>
#include <functional>
#include <netinet/in.h>
#include <string>
#include <sys/socket.h>
#include <thread>
#include <unistd.h>
#include <vector>

using namespace carrierstest;
using avstest::LoopbackUdpPeer;

namespace {

using Bytes = std::vector<uint8_t>;

Bytes Frame(const Bytes& record)
{
    Bytes frame;
    EXPECT_GT(AvsRelayPack(record.data(), record.size(), 1, &frame), 0);
    return frame;
}

Bytes Concat(Bytes a, const Bytes& b)
{
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

// Reads one relay frame from the client and returns its record (empty when none came).
Bytes ReadRecord(Conversation& c)
{
    Bytes head = c.Read(kAvsRelayHeader);
    if (head.empty())
        return {};
    const size_t packet = head[3] | head[4] << 8;
    Bytes rest = c.Read(packet + 5);
    if (rest.empty())
        return {};
    Bytes frame = Concat(head, rest);
    Bytes record;
    EXPECT_EQ(AvsRelayUnpack(frame.data(), frame.size(), &record, nullptr), kAvsRelayFrameOk);
    return record;
}

const Bytes kHelloAccepted = {1, 1, 10, 0, 0, 9, 0xE1, 0x10};  // 10.0.0.9:4321

IUDP* MakeUdp(uint16_t mode, const char* proxyHost = nullptr, uint16_t proxyPort = 0, const char* user = nullptr,
              const char* password = nullptr)
{
    void* out = nullptr;
    AvsCreateSocket("UDP", &out);
    auto* udp = static_cast<IUDP*>(out);
    udp->SetMode(mode);
    if (proxyHost)
        udp->SetProxy(proxyHost, proxyPort, user, password);
    EXPECT_EQ(udp->Create(), 1);
    return udp;
}

}  // namespace

// ---- the relay's hello ----

TEST(RelayHello, AcceptedHelloOpensTheTransportWithThePublicAddress)
{
    Bytes hello;
    ScriptedServer relay([&](Conversation& c) {
        hello = ReadRecord(c);
        c.Send(Frame(kHelloAccepted));
        c.ClientClosed();
    });
    ScopedRelayIni ini("127.0.0.1", relay.port());
    IUDP* udp = MakeUdp(kAvsCarrierTcpRelay);
    ASSERT_EQ(udp->Bind(nullptr, 0), 1);
    EXPECT_EQ(udp->IsOpen(), 1);
    EXPECT_STREQ(udp->GetLocalAddress(), "10.0.0.9");
    EXPECT_EQ(udp->GetBoundPort(), 4321);
    EXPECT_EQ(udp->IsRelay(), 0);
    udp->Close();
    udp->Release();
    relay.Join();
    ASSERT_EQ(hello.size(), 8u);
    EXPECT_EQ(hello[0], 1);
    EXPECT_EQ(hello[1], 0);
    EXPECT_EQ(Bytes(hello.begin() + 6, hello.end()), (Bytes{0, 0}));
}

TEST(RelayHello, RefusedOrBrokenRepliesCloseTheConnectionAndFail)
{
    const Bytes accepted = Frame(kHelloAccepted);
    const struct {
        const char* name;
        Bytes reply;
    } cases[] = {
        {"refused", Frame({1, 0, 10, 0, 0, 9, 0xE1, 0x10})},
        {"record cut short", Frame({1, 1, 10, 0, 0})},
        {"not a frame", {'H', 'T', 'T', 'P', '/', '1', '.', '0', ' ', '4', '0', '0', '\r', '\n', '\r', '\n'}},
        {"length beyond any frame", {1, 2, 3, 0xFF, 0xFF, 1, 0, 0}},
        {"empty packet", {1, 2, 3, 0, 0, 1, 0, 0, 4, 5, 6, 0, 0}},
        {"closed without a reply", {}},
        {"half a frame, then closed", Bytes(accepted.begin(), accepted.begin() + 12)},
    };
    for (const auto& c : cases) {
        bool clientClosed = false;
        ScriptedServer relay([&](Conversation& conv) {
            ReadRecord(conv);
            conv.Send(c.reply);
            if (c.reply.empty() || c.reply.size() == 12)
                return;  // the relay hangs up
            clientClosed = conv.ClientClosed();
        });
        ScopedRelayIni ini("127.0.0.1", relay.port());
        IUDP* udp = MakeUdp(kAvsCarrierTcpRelay);
        EXPECT_EQ(udp->Bind(nullptr, 0), 0) << c.name;
        EXPECT_EQ(udp->IsOpen(), 0) << c.name;
        relay.Join();
        if (!c.reply.empty() && c.reply.size() != 12) {
            EXPECT_TRUE(clientClosed) << c.name;
        }
        EXPECT_EQ(udp->SendTo("x", 1, "127.0.0.1", 9), 0) << c.name;
        EXPECT_EQ(udp->GetLastError(), kAvsErrNotOpen) << c.name;
        udp->Release();
    }
}

TEST(RelayHello, ASilentRelayFailsWithinTheHandshakeLimit)
{
    ScriptedServer relay([&](Conversation& c) {
        ReadRecord(c);
        c.ClientClosed();  // waits: the client gives up first
    });
    ScopedRelayIni ini("127.0.0.1", relay.port());
    IUDP* udp = MakeUdp(kAvsCarrierTcpRelay);
    EXPECT_EQ(udp->Bind(nullptr, 0), 0);
    udp->Release();
}

TEST(RelayHello, UnusableSettingsFailWithoutConnecting)
{
    for (const char* port : {"0", "70000", "-1"}) {
        ScopedRelayIni ini("127.0.0.1", 0);
        FILE* f = std::fopen("KQSocket.ini", "a");
        std::fprintf(f, "Port=%s\n", port);
        std::fclose(f);
        IUDP* udp = MakeUdp(kAvsCarrierTcpRelay);
        EXPECT_EQ(udp->Bind(nullptr, 0), 0) << port;
        udp->Release();
    }
}

// ---- datagrams over the relay connection ----

TEST(RelayDatagrams, SendsRecordsAndCutsDeliveredDatagramsChecked)
{
    std::vector<Bytes> sent;
    std::function<void(Conversation&)> deliver;
    Bytes bad = Frame({4, 127, 0, 0, 1, 0x50, 0, 9, 0, 'a', 'b'});    // announces 9 bytes, has 2
    Bytes large = Frame(Concat({4, 127, 0, 0, 1, 0x50, 0, 0, 2}, Bytes(512, 'L')));
    Bytes good = Frame({4, 10, 1, 2, 3, 0x39, 0x30, 4, 0, 'g', 'o', 'o', 'd'});
    ScriptedServer relay([&](Conversation& c) {
        ReadRecord(c);
        c.Send(Frame(kHelloAccepted));
        sent.push_back(ReadRecord(c));
        sent.push_back(ReadRecord(c));
        c.Send(Concat(bad, large));
        // the good frame in two pieces
        c.Send(Bytes(good.begin(), good.begin() + 10));
        std::this_thread::sleep_for(std::chrono::milliseconds(30));
        c.Send(Bytes(good.begin() + 10, good.end()));
        c.ClientClosed();
    });
    ScopedRelayIni ini("127.0.0.1", relay.port());
    IUDP* udp = MakeUdp(kAvsCarrierTcpRelay);
    ASSERT_EQ(udp->Bind(nullptr, 0), 1);
    EXPECT_EQ(udp->SendTo("one", 3, "127.0.0.1", 5000), 1);
    EXPECT_EQ(udp->SendTo("two", 3, inet_addr("10.0.0.1"), 6000), 1);

    char buf[100];
    int size = sizeof buf;
    char addr[20] = {};
    uint16_t port = 0;
    uint8_t direct = 9;
    EXPECT_EQ(udp->RecvFrom(buf, &size, addr, &port, &direct), 0) << "larger than the buffer: dropped";
    size = sizeof buf;
    ASSERT_EQ(udp->RecvFrom(buf, &size, addr, &port, &direct), 1);
    EXPECT_EQ(std::string(buf, static_cast<size_t>(size)), "good");
    EXPECT_STREQ(addr, "10.1.2.3");
    EXPECT_EQ(port, 12345);
    EXPECT_EQ(direct, 0);
    udp->Close();
    udp->Release();
    relay.Join();
    ASSERT_EQ(sent.size(), 2u);
    EXPECT_EQ(sent[0], (Bytes{3, 127, 0, 0, 1, 0x88, 0x13, 3, 0, 'o', 'n', 'e'}));
    EXPECT_EQ(sent[1], (Bytes{3, 10, 0, 0, 1, 0x70, 0x17, 3, 0, 't', 'w', 'o'}));
}

TEST(RelayDatagrams, CloseWakesABlockedReceive)
{
    ScriptedServer relay([&](Conversation& c) {
        ReadRecord(c);
        c.Send(Frame(kHelloAccepted));
        c.ClientClosed();
    });
    ScopedRelayIni ini("127.0.0.1", relay.port());
    IUDP* udp = MakeUdp(kAvsCarrierTcpRelay);
    ASSERT_EQ(udp->Bind(nullptr, 0), 1);
    int result = -1;
    std::thread receiver([&] {
        char buf[16];
        int size = sizeof buf;
        uint32_t addr = 0;
        uint16_t port = 0;
        result = udp->RecvFrom(buf, &size, &addr, &port, nullptr);
    });
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    udp->Close();
    receiver.join();
    EXPECT_EQ(result, 0);
    udp->Release();
}

// ---- the HTTP CONNECT tunnel ----

namespace {

struct TunnelCase {
    const char* name;
    std::vector<std::string> answer;  // sent in pieces
    bool helloExpected;
    bool opens;
};

}  // namespace

TEST(HttpTunnel, OpensOnlyOn200AndReadsNoFurtherThanTheHeader)
{
    const TunnelCase cases[] = {
        {"200", {"HTTP/1.0 200 Connection established\r\nProxy-agent: test\r\n\r\n"}, true, true},
        {"200 in pieces", {"HTTP/1.1 200 Conn", "ection established\r\n", "\r\n"}, true, true},
        {"407", {"HTTP/1.1 407 Proxy Authentication Required\r\nContent-Length: 0\r\n\r\n"}, false, false},
        {"403", {"HTTP/1.1 403 Forbidden\r\n\r\n"}, false, false},
        {"header without end", {"HTTP/1.1 200 OK\r\n" + std::string(1100, 'x')}, false, false},
        {"not HTTP", {"SSH-2.0-OpenSSH\r\n\r\n"}, false, false},
    };
    for (const auto& c : cases) {
        std::string request;
        bool helloSeen = false;
        ScriptedServer proxy([&](Conversation& conv) {
            request = conv.ReadHttpHeader();
            for (const auto& piece : c.answer) {
                conv.Send(piece);
                std::this_thread::sleep_for(std::chrono::milliseconds(10));
            }
            if (!c.helloExpected) {
                conv.ClientClosed();
                return;
            }
            helloSeen = ReadRecord(conv).size() == 8;
            conv.Send(Frame(kHelloAccepted));
            conv.ClientClosed();
        });
        ScopedRelayIni ini("relay.test", 8443);
        IUDP* udp = MakeUdp(kAvsCarrierHttpTunnel, "127.0.0.1", proxy.port(), "user", "pass:word");
        EXPECT_EQ(udp->Bind(nullptr, 0), c.opens ? 1 : 0) << c.name;
        udp->Close();
        udp->Release();
        proxy.Join();
        EXPECT_EQ(helloSeen, c.helloExpected) << c.name;
        EXPECT_EQ(request.rfind("CONNECT relay.test:8443 HTTP/1.1\r\n", 0), 0u) << c.name << ": " << request;
        EXPECT_NE(request.find("Proxy-Authorization: Basic dXNlcjpwYXNzOndvcmQ=\r\n"), std::string::npos) << c.name;
    }
}

TEST(HttpTunnel, RelayDefaultsToPort443)
{
    std::string request;
    ScriptedServer proxy([&](Conversation& conv) { request = conv.ReadHttpHeader(); });
    ScopedRelayIni ini("relay.test", 0);
    IUDP* udp = MakeUdp(kAvsCarrierHttpTunnel, "127.0.0.1", proxy.port(), nullptr, nullptr);
    EXPECT_EQ(udp->Bind(nullptr, 0), 0);
    udp->Release();
    proxy.Join();
    EXPECT_EQ(request.rfind("CONNECT relay.test:443 HTTP/1.1\r\n", 0), 0u) << request;
}

TEST(HttpTunnel, StreamConnectThroughTheRelay)
{
    const struct {
        const char* name;
        Bytes reply;
        bool connects;
    } cases[] = {
        {"connected", {1, 1, 0xAA}, true},
        {"refused", {1, 0}, false},
        {"reply cut short", {1}, false},
    };
    for (const auto& c : cases) {
        Bytes connectRecord;
        std::string streamed;
        ScriptedServer proxy([&](Conversation& conv) {
            conv.ReadHttpHeader();
            conv.Send(std::string("HTTP/1.0 200 OK\r\n\r\n"));
            connectRecord = ReadRecord(conv);
            conv.Send(Frame(c.reply));
            if (!c.connects) {
                conv.ClientClosed();
                return;
            }
            Bytes data = conv.Read(5);
            streamed.assign(data.begin(), data.end());
            conv.Send(std::string("READY"));
            conv.ClientClosed();
        });
        ScopedRelayIni ini("127.0.0.1", 9443);
        void* out = nullptr;
        AvsCreateSocket("TCP", &out);
        auto* tcp = static_cast<ITCP*>(out);
        ASSERT_EQ(tcp->Create(kAvsCarrierHttpTunnel, "127.0.0.1", proxy.port(), "u", "p"), 1);
        uint16_t port = 8080;
        ASSERT_EQ(tcp->Connect("10.9.8.7", &port), c.connects ? 1 : 0) << c.name;
        if (c.connects) {
            EXPECT_EQ(tcp->Send("hello", 5), 1);
            char buf[16] = {};
            EXPECT_EQ(tcp->Recv(buf, sizeof buf), 5);
            EXPECT_STREQ(buf, "READY");
            tcp->Close();
        } else {
            EXPECT_EQ(tcp->GetSocket(), -1) << c.name << ": the tunnel is closed";
        }
        tcp->Release();
        proxy.Join();
        EXPECT_EQ(connectRecord, (Bytes{1, 1, 10, 9, 8, 7, 0x90, 0x1F})) << c.name;
        if (c.connects) {
            EXPECT_EQ(streamed, "hello");
        }
    }
}

// ---- SOCKS5 ----

namespace {

struct SocksAnswer {
    const char* name;
    Bytes method;          // answer to the greeting
    Bytes auth;            // answer to the password sub-negotiation (when method is 2)
    Bytes reply;           // answer to the request
    int error;
    bool hangUp = false;   // the proxy closes after its answer
};

}  // namespace

TEST(Socks5, RefusalsAndMalformedAnswersGiveTheirErrors)
{
    const SocksAnswer cases[] = {
        {"not version 5", {4, 0}, {}, {}, AvsSocks5Client::kNotVersion5},
        {"no acceptable method", {5, 0xFF}, {}, {}, AvsSocks5Client::kRejected},
        {"password refused", {5, 2}, {1, 1}, {}, AvsSocks5Client::kRejected},
        {"password answer of another version", {5, 2}, {5, 0}, {}, AvsSocks5Client::kRejected},
        {"unknown method", {5, 9}, {}, {}, AvsSocks5Client::kMalformed},
        {"rule set", {5, 0}, {}, {5, 2, 0, 1, 0, 0, 0, 0, 0, 0}, AvsSocks5Client::kRejected},
        {"network unreachable", {5, 0}, {}, {5, 3, 0, 1, 0, 0, 0, 0, 0, 0}, AvsSocks5Client::kUnreachable},
        {"host unreachable", {5, 0}, {}, {5, 4, 0, 1, 0, 0, 0, 0, 0, 0}, AvsSocks5Client::kUnreachable},
        {"connection refused", {5, 0}, {}, {5, 5, 0, 1, 0, 0, 0, 0, 0, 0}, AvsSocks5Client::kUnreachable},
        {"command not supported", {5, 0}, {}, {5, 7, 0, 1, 0, 0, 0, 0, 0, 0}, AvsSocks5Client::kMalformed},
        {"reply of another version", {5, 0}, {}, {4, 0, 0, 1, 0, 0, 0, 0, 0, 0}, AvsSocks5Client::kMalformed},
        {"IPv6 bound address", {5, 0}, {}, {5, 0, 0, 4, 0, 0}, AvsSocks5Client::kMalformed},
        {"reply cut short", {5, 0}, {}, {5, 0, 0, 1, 127, 0}, AvsSocks5Client::kMalformed, true},
        {"name longer than sent", {5, 0}, {}, {5, 0, 0, 3, 200, 'a'}, AvsSocks5Client::kMalformed, true},
    };
    for (const auto& c : cases) {
        const bool withPassword = !c.auth.empty();
        bool closed = false;
        ScriptedServer proxy([&](Conversation& conv) {
            conv.Read(withPassword ? 4 : 3);
            conv.Send(c.method);
            if (withPassword) {
                conv.Read(1 + 1 + 4 + 1 + 6);
                conv.Send(c.auth);
            }
            if (!c.reply.empty()) {
                conv.Read(10);
                conv.Send(c.reply);
            }
            closed = c.hangUp || conv.ClientClosed();
        });
        AvsSocks5Client socks;
        socks.SetProxy("127.0.0.1", proxy.port(), withPassword ? "user" : "", withPassword ? "secret" : "");
        EXPECT_EQ(socks.Connect("10.0.0.1", 80), 0) << c.name;
        EXPECT_EQ(socks.error(), c.error) << c.name;
        EXPECT_EQ(socks.TcpSocket(), -1) << c.name;
        proxy.Join();
        EXPECT_TRUE(closed) << c.name;
    }
}

TEST(Socks5, ProxyThatCannotBeReached)
{
    AvsSocks5Client byName;
    byName.SetProxy("localhost", 1080, "", "");
    EXPECT_EQ(byName.Connect("10.0.0.1", 80), 0);
    EXPECT_EQ(byName.error(), AvsSocks5Client::kProxyUnreachable) << "the proxy must be dotted";

    const lumora::testing::RefusingPort refusing;
    AvsSocks5Client closedPort;
    closedPort.SetProxy("127.0.0.1", static_cast<uint16_t>(refusing.port()), "", "");
    EXPECT_EQ(closedPort.Connect("10.0.0.1", 80), 0);
    EXPECT_EQ(closedPort.error(), AvsSocks5Client::kProxyUnreachable);
}

TEST(Socks5, UdpAssociationCarriesDatagramsBothWays)
{
    LoopbackUdpPeer relay{5};     // the proxy's datagram relay
    LoopbackUdpPeer stranger{5};  // a peer that sends straight to the client
    Bytes greeting, request;
    std::atomic<bool> hangUp{false};
    ScriptedServer proxy([&](Conversation& conv) {
        greeting = conv.Read(4);
        conv.Send(Bytes{5, 2});
        conv.Read(1 + 1 + 4 + 1 + 6);
        conv.Send(Bytes{1, 0});
        request = conv.Read(10);
        conv.Send(Bytes{5, 0, 0, 3, 9, 'l', 'o', 'c', 'a', 'l', 'h', 'o', 's', 't',
                        static_cast<uint8_t>(relay.port >> 8), static_cast<uint8_t>(relay.port)});
        for (int i = 0; i < 500 && !hangUp; ++i)
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
    });
    IUDP* udp = MakeUdp(kAvsCarrierSocks5, "127.0.0.1", proxy.port(), "user", "secret");
    ASSERT_EQ(udp->Bind(nullptr, 0), 1);
    EXPECT_EQ(udp->GetBoundPort(), relay.port);
    EXPECT_STREQ(udp->GetLocalAddress(), "127.0.0.1");
    EXPECT_EQ(udp->IsProxyAlive(), 1);
    EXPECT_EQ(greeting, (Bytes{5, 2, 0, 2}));
    ASSERT_EQ(request.size(), 10u);
    EXPECT_EQ(Bytes(request.begin(), request.begin() + 8), (Bytes{5, 3, 0, 1, 0, 0, 0, 0}));
    const uint16_t clientPort = static_cast<uint16_t>(request[8] << 8 | request[9]);
    EXPECT_NE(clientPort, 0) << "the association names the client's real port";

    ASSERT_EQ(udp->SendTo("ping", 4, "10.0.0.7", 80), 1);
    sockaddr_in from{};
    EXPECT_EQ(relay.Receive(&from), (Bytes{0, 0, 0, 1, 10, 0, 0, 7, 0, 80, 'p', 'i', 'n', 'g'}));
    EXPECT_EQ(ntohs(from.sin_port), clientPort);

    relay.SendTo({0, 0, 0, 1, 10, 0, 0, 7, 0, 80, 'p', 'o', 'n', 'g'}, clientPort);
    char buf[64];
    int size = sizeof buf;
    char addr[20] = {};
    uint16_t port = 0;
    uint8_t direct = 9;
    ASSERT_EQ(udp->RecvFrom(buf, &size, addr, &port, &direct), 1);
    EXPECT_EQ(std::string(buf, static_cast<size_t>(size)), "pong");
    EXPECT_STREQ(addr, "10.0.0.7");
    EXPECT_EQ(port, 80);
    EXPECT_EQ(direct, 0);

    stranger.SendTo({'h', 'i'}, clientPort);
    size = sizeof buf;
    ASSERT_EQ(udp->RecvFrom(buf, &size, addr, &port, &direct), 1);
    EXPECT_EQ(std::string(buf, static_cast<size_t>(size)), "hi");
    EXPECT_EQ(direct, 1);
    EXPECT_EQ(port, stranger.port);

    relay.SendTo({0, 0, 0, 3, 1, 'm', 0, 80, 'n'}, clientPort);
    size = sizeof buf;
    uint32_t numeric = 0;
    EXPECT_EQ(udp->RecvFrom(buf, &size, &numeric, &port, &direct), 0) << "a name has no numeric form";

    ASSERT_EQ(udp->SendToDirect("d", 1, "127.0.0.1", stranger.port), 1);
    EXPECT_EQ(stranger.Receive(), (Bytes{'d'}));

    hangUp = true;
    proxy.Join();
    EXPECT_EQ(udp->IsProxyAlive(), 0) << "the proxy hung up";
    EXPECT_EQ(udp->Close(), 1);
    EXPECT_EQ(udp->Release(), 0);
}

TEST(Socks5, FailedAssociationLeavesTheTransportClosed)
{
    ScriptedServer proxy([&](Conversation& conv) {
        conv.Read(3);
        conv.Send(Bytes{5, 0});
        conv.Read(10);
        conv.Send(Bytes{5, 2, 0, 1, 0, 0, 0, 0, 0, 0});
        conv.ClientClosed();
    });
    IUDP* udp = MakeUdp(kAvsCarrierSocks5, "127.0.0.1", proxy.port());
    EXPECT_EQ(udp->Bind(nullptr, 0), 0);
    EXPECT_EQ(udp->IsOpen(), 0);
    EXPECT_EQ(udp->IsProxyAlive(), 0);
    EXPECT_EQ(udp->SendTo("x", 1, "127.0.0.1", 9), 0);
    EXPECT_EQ(udp->GetLastError(), kAvsErrNotOpen);
    udp->Release();
    proxy.Join();
}

TEST(Socks5, StreamConnectAndBind)
{
    Bytes connectRequest, bindRequest;
    ScriptedServer proxy(
        [&](Conversation& conv) {
            conv.Read(3);
            conv.Send(Bytes{5, 0});
            Bytes head = conv.Read(4);
            if (head.size() != 4)
                return;
            if (head[3] == 3)
                head = Concat(head, conv.Read(1));
            Bytes rest = conv.Read(head[3] == 3 ? head[4] + 2u : 6u);
            if (connectRequest.empty()) {
                connectRequest = Concat(head, rest);
                conv.Send(Bytes{5, 0, 0, 1, 127, 0, 0, 1, 0x10, 0x00});
                Bytes data = conv.Read(4);
                conv.Send(Bytes{'e', 'c', 'h', 'o'});
                conv.ClientClosed();
            } else {
                bindRequest = Concat(head, rest);
                conv.Send(Bytes{5, 0, 0, 1, 127, 0, 0, 1, 0x1F, 0x40});
                std::this_thread::sleep_for(std::chrono::milliseconds(20));
                conv.Send(Bytes{5, 0, 0, 1, 10, 0, 0, 5, 0x30, 0x39, 'i', 'n'});
                conv.ClientClosed();
            }
        },
        2);

    void* out = nullptr;
    AvsCreateSocket("TCP", &out);
    auto* tcp = static_cast<ITCP*>(out);
    ASSERT_EQ(tcp->Create(kAvsCarrierSocks5, "127.0.0.1", proxy.port(), nullptr, nullptr), 1);
    uint16_t port = 443;
    ASSERT_EQ(tcp->Connect("media.test", &port), 1);
    EXPECT_EQ(tcp->Send("data", 4), 1);
    char buf[16] = {};
    EXPECT_EQ(tcp->Recv(buf, sizeof buf), 4);
    EXPECT_STREQ(buf, "echo");
    tcp->Close();
    tcp->Release();

    AvsCreateSocket("TCP", &out);
    tcp = static_cast<ITCP*>(out);
    ASSERT_EQ(tcp->Create(kAvsCarrierSocks5, "127.0.0.1", proxy.port(), nullptr, nullptr), 1);
    port = 0;
    ASSERT_EQ(tcp->Bind("10.0.0.5", &port), 1);
    EXPECT_EQ(port, 8000) << "the port the proxy listens on";
    const int fd = tcp->Accept();
    ASSERT_GE(fd, 0);
    char in[3] = {};
    EXPECT_EQ(recv(fd, in, 2, 0), 2);
    EXPECT_STREQ(in, "in");
    tcp->Close();
    tcp->Release();
    proxy.Join();

    Bytes name = {'m', 'e', 'd', 'i', 'a', '.', 't', 'e', 's', 't'};
    EXPECT_EQ(connectRequest, Concat(Concat({5, 1, 0, 3, 10}, name), {0x01, 0xBB}));
    EXPECT_EQ(bindRequest, (Bytes{5, 2, 0, 1, 10, 0, 0, 5, 0, 0}));
}
