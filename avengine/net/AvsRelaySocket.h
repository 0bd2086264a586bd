// Carriers that reach the media relay: over a direct TCP connection (CUdpSocketByTcp), or
// through an HTTP proxy's CONNECT tunnel (CUdpByHttpProxy for datagrams, CTcpByHttpProxy
// for one stream). The relay's address is read from "./KQSocket.ini", section "Server",
// keys "IP" and "Port".
#pragma once

#include "avengine/net/AvsRelayFrame.h"
#include "avengine/net/AvsSocket.h"

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

constexpr const char* kAvsRelayIniPath = "./KQSocket.ini";
// Used when the file names no relay host.
constexpr const char* kAvsRelayDefaultHost = "127.0.0.1";
constexpr int kAvsRelayDirectPort = 80;
constexpr int kAvsRelayTunnelPort = 443;
// Time limit of each handshake step (proxy answer, relay reply).
constexpr int kAvsHandshakeMs = 5000;

struct AvsProxyRecord {
    char host[64] = {};
    uint16_t port = 0;
    char user[128] = {};
    char password[128] = {};
};
void AvsSetProxyRecord(AvsProxyRecord* record, const char* host, uint16_t port, const char* user,
                       const char* password);

// Standard Base64 (RFC 4648) with '=' padding, on one line.
std::string AvsBase64Encode(const void* data, size_t length);
// The CONNECT request for host:port with the proxy authorization; false when the host
// would break the request line.
bool AvsHttpConnectRequest(const char* host, uint16_t port, const char* user, const char* password,
                           std::string* out);
// The number after the first word of a reply's status line; 0 when there is none.
int AvsHttpStatus(std::string_view reply);
// Reads a proxy's answer up to the blank line that ends its header (at most 1024 bytes,
// never further) and returns its status; 0 on time-out, end of stream or an over-long header.
int AvsReadHttpAnswer(int fd, int timeoutMs);
// Connects fd to the proxy and opens a tunnel to host:port; true when the proxy answered 200.
bool AvsOpenHttpTunnel(int fd, const AvsProxyRecord& proxy, const char* host, uint16_t port);

// The relay's host and port from the settings file (port: defaultPort when the file has none);
// false when the port is out of range.
bool AvsRelayAddress(std::string* host, uint16_t* port, int defaultPort);

// Reads one whole frame (header first, then exactly the rest) within the time limit and
// deciphers its record. False on time-out or a bad frame.
bool AvsReadRelayRecord(int fd, int timeoutMs, std::vector<uint8_t>* record);

class CUdpSocketByTcp : public CUDPSocket {
public:
    CUdpSocketByTcp() = default;
    ~CUdpSocketByTcp() override;
    int Create() override;
    int SetProxy() override { return 1; }
    // Connects to the relay and says hello; on acceptance addr and port receive the public
    // address the relay reports. A failed or refused hello closes the connection.
    int Bind(char* addr, uint16_t* port) override;
    int IsRelay() override { return 0; }
    // Return the frame bytes sent, or 0 (after 100 ms when the send failed).
    int SendTo(const char* host, uint16_t port, const void* data, int len) override;
    int SendTo(uint32_t addr, uint16_t port, const void* data, int len) override;
    // The next datagram the relay delivers: its length, 0 when it does not fit size (it is
    // dropped), or the receive's own result (after 100 ms) when the connection fails. The
    // text form is the base's, over this one.
    using CUDPSocket::RecvFrom;
    int RecvFrom(uint32_t* addr, uint16_t* port, void* buf, int size) override;

protected:
    // Hello and its reply over the open connection.
    int Hello(char* addr, uint16_t* port);
    int SendRecord(const std::vector<uint8_t>& record);

    AvsRelayQueue queue_;
    CAvsMutex sendLock_;
    std::vector<uint8_t> receiveBuffer_;
};

class CUdpByHttpProxy : public CUdpSocketByTcp {
public:
    int Create() override;
    void SetProxyRecord(const char* host, uint16_t port, const char* user, const char* password);
    // Opens the tunnel to the relay through the proxy, then says hello as the direct relay.
    int Bind(char* addr, uint16_t* port) override;

private:
    AvsProxyRecord proxy_;
};

class CTcpByHttpProxy : public CTCPSocket {
public:
    void SetProxyRecord(const char* host, uint16_t port, const char* user, const char* password);
    // Opens the tunnel to the relay and asks it for a stream to host:port; 1 when the relay
    // connected it. The connection is closed on any failure.
    int Connect(const char* host, uint16_t port) override;

private:
    AvsProxyRecord proxy_;
};
