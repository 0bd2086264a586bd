// SOCKS5 client (RFC 1928, user name and password per RFC 1929) for the transports'
// proxy mode: UDP association, CONNECT and BIND over one TCP control connection.
#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

struct AvsSocks5Source;

class AvsSocks5Client {
public:
    enum Error : int {
        kNone = 0,
        kMalformed = 4,         // a reply that does not parse
        kUnreachable = 9,       // reply codes 3 to 5
        kProxyUnreachable = 10, // no connection to the proxy, or its host is not dotted IPv4
        kRejected = 23,         // reply code 2, no acceptable method, authentication refused
        kNotVersion5 = 24,
    };
    enum Command : uint8_t { kConnect = 1, kBind = 2, kUdpAssociate = 3 };
    // Time limit of each answer of the proxy.
    static constexpr int kAnswerMs = 7000;

    AvsSocks5Client() = default;
    ~AvsSocks5Client();
    AvsSocks5Client(const AvsSocks5Client&) = delete;
    AvsSocks5Client& operator=(const AvsSocks5Client&) = delete;

    void SetVersion(int version) { version_ = version; }
    void SetProxy(const char* host, uint16_t port, const char* user, const char* password);
    // Opens the UDP socket; 1, or 0 when it cannot be opened.
    int CreateSockets();

    // The datagram transport's Bind: associates a UDP relay for the local UDP socket (bound
    // to port, 0 for any). On success *port is the relay's port. Failure closes both sockets.
    int UdpAssociate(const char* addr, uint16_t* port);
    // The stream transport's Connect and Bind; Bind reports the port the proxy listens on.
    int Connect(const char* host, uint16_t port);
    int Bind(const char* host, uint16_t* port);
    // Waits for the second BIND reply (the incoming connection); the control socket, or -1.
    int AcceptBind(int timeoutMs = kAnswerMs);

    // Datagrams through the relay (with the SOCKS header) and straight to the peer.
    int SendTo(const char* host, uint16_t port, const void* data, int len);
    int SendTo(uint32_t addr, uint16_t port, const void* data, int len);
    int SendToDirect(const char* host, uint16_t port, const void* data, int len);
    int SendToDirect(uint32_t addr, uint16_t port, const void* data, int len);
    // One datagram: its length (header removed when it came through the relay), 0 when
    // nothing arrived, -1 when the numeric form meets a name. direct: 1 when it did not come
    // through the relay. addr receives at most 20 bytes of text.
    int RecvFrom(void* buf, int size, char* addr, uint16_t* port, uint8_t* direct);
    int RecvFrom(void* buf, int size, uint32_t* addr, uint16_t* port, uint8_t* direct);

    // Stream data over the control connection after CONNECT or BIND.
    int Send(const void* data, int len);
    int Recv(void* buf, int size);

    // 1 while the control connection has neither closed nor failed.
    int IsAlive();
    // Wakes threads blocked on either socket and ends later use; Close frees them.
    void Shutdown();
    void Close();
    void CloseUdp();

    int error() const { return error_; }
    int TcpSocket() const { return tcp_.load(); }
    int UdpSocket() const { return udp_.load(); }
    const char* LocalAddress() const { return localAddress_; }
    uint16_t LocalPort() const { return localPort_; }
    uint16_t RelayPort() const { return relayPort_; }

private:
    int Negotiate(uint8_t command, const char* target, uint16_t port);
    bool Greet(int fd);
    // Reads a reply's code and bound port; false with error_ set.
    bool ReadReply(int fd, uint16_t* boundPort, int timeoutMs);
    int Fail(int error);
    int SendDatagram(const std::vector<uint8_t>& header, const void* data, int len);
    int SendRaw(uint32_t addr, uint16_t port, const void* data, int len);
    // One datagram on the UDP socket: its data length (header removed when it came through
    // the relay), 0 when nothing arrived, -1 for a cut relay header. source receives the
    // sender: the relay's header, or the datagram's own IPv4 source.
    int ReceiveDatagram(void* buf, int size, uint8_t* direct, AvsSocks5Source* source);

    char localAddress_[256] = {};
    uint16_t localPort_ = 0;
    char proxyHost_[256] = {};
    uint16_t proxyPort_ = 0;
    char user_[257] = {};
    char password_[257] = {};
    uint16_t relayPort_ = 0;
    int version_ = 5;
    std::atomic<int> error_{kNone};
    std::atomic<int> tcp_{-1};
    std::atomic<int> udp_{-1};
};

// Header of a datagram through the relay: 00 00, fragment 00, the address (type 1 and four
// bytes for dotted text, else type 3 with a length byte and the name), the port.
bool AvsSocks5DatagramHeader(const char* host, uint16_t port, std::vector<uint8_t>* out);
// Parses a relayed datagram in place: moves the data to the start of buf and returns its
// length, filling name (type 3, at most nameSize - 1 characters) or address (type 1) and
// port. Other address types leave the datagram unchanged. -1 when the header is cut short.
struct AvsSocks5Source {
    int type = 0;
    uint32_t address = 0;  // network order
    char name[256] = {};
    uint16_t port = 0;
};
int AvsSocks5StripHeader(uint8_t* buf, int length, AvsSocks5Source* source);
