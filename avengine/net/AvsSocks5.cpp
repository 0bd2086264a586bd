/*
 * Speaks the client side of SOCKS5 to a proxy given as dotted IPv4: a TCP connection carries the
 * greeting, the optional password login and one command, and a UDP socket carries datagrams
 * wrapped in the proxy's address header. Negotiate runs that exchange for each of the commands and
 * leaves the port from the reply in relayPort_, which the datagram paths then use as the proxy's
 * UDP port. So SetProxy comes first, then a command, and only then data. Both descriptors are
 * atomics taken out by exchange, so that a close happens once even when two threads reach it.
 */
#include "avengine/net/AvsSocks5.h"

#include "avengine/base/ByteKit.h"
#include "avengine/net/AvsNetIo.h"
#include "avengine/net/AvsSocket.h"

#include <arpa/inet.h>
#include <cerrno>
#include <cstring>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

namespace {

constexpr uint8_t kVersion = 5;
constexpr uint8_t kMethodNone = 0;
constexpr uint8_t kMethodPassword = 2;
constexpr uint8_t kNoAcceptableMethod = 0xFF;
constexpr uint8_t kAddressIPv4 = 1;
constexpr uint8_t kAddressName = 3;

// True only for dotted text, with no name lookup; *addr, in network order, stays untouched on
// failure, so callers preset it to 0.
bool IsDotted(const char* host, uint32_t* addr)
{
    in_addr a{};
    if (!host || inet_pton(AF_INET, host, &a) != 1)
        return false;
    if (addr)
        *addr = a.s_addr;
    return true;
}

// Appends the address (type 1 for dotted text, else type 3 with the name) and the port.
bool PutAddress(AvsBeWriter& w, const char* host, uint16_t port)
{
    uint32_t addr = 0;
    if (IsDotted(host, &addr)) {
        w.u8(kAddressIPv4);
        // The four bytes are already in network order and go out as they lie in memory.
        w.bytes(&addr, 4);
    } else {
        const size_t n = host ? std::strlen(host) : 0;
        // The length travels in one byte, so an empty name or one above 255 characters cannot be
        // encoded and fails the whole request.
        if (n == 0 || n > 255)
            return false;
        w.u8(kAddressName);
        w.u8(static_cast<uint8_t>(n));
        w.bytes(host, n);
    }
    w.u16(port);
    return w.ok();
}

std::string DottedText(uint32_t addr)
{
    in_addr a{};
    a.s_addr = addr;
    char text[INET_ADDRSTRLEN] = {};
    inet_ntop(AF_INET, &a, text, sizeof text);
    return text;
}

}  // namespace

// Builds what goes before each relayed datagram: two reserved zero bytes, a zero fragment number,
// then address and port. The longest is 3 + 1 + 1 + 255 + 2 = 262 bytes. *out is left alone on
// failure.
bool AvsSocks5DatagramHeader(const char* host, uint16_t port, std::vector<uint8_t>* out)
{
    AvsBeWriter w(8 + 256);
    w.u16(0);
    w.u8(0);
    if (!PutAddress(w, host, port))
        return false;
    *out = w.data();
    return true;
}

// Parses the header and moves the payload to the front of buf, so the caller finds data where the
// datagram began. With an IPv4 source the header takes 3 + 1 + 4 + 2 = 10 bytes, so 110 received
// bytes return 100. Returns -1 for a header cut short; *source is then not written.
int AvsSocks5StripHeader(uint8_t* buf, int length, AvsSocks5Source* source)
{
    if (!buf || length < 0)
        return -1;
    AvsBeReader r(buf, static_cast<size_t>(length));
    uint8_t type = 0;
    r.skip(3);
    r.u8(type);
    if (!r.ok())
        return -1;
    AvsSocks5Source s;
    s.type = type;
    if (type == kAddressIPv4) {
        r.bytes(&s.address, 4);
    } else if (type == kAddressName) {
        uint8_t n = 0;
        r.u8(n);
        // The cursor is taken before the skip, and the copy happens only if the skip found all n
        // bytes, so a length byte larger than the datagram never causes a read past its end.
        const uint8_t* name = r.cursor();
        if (r.skip(n))
            std::memcpy(s.name, name, n);
    } else {
        *source = s;
        return length;  // not ours to parse: handed on as it came
    }
    r.u16(s.port);
    if (!r.ok())
        return -1;
    const size_t header = r.offset();
    const size_t data = static_cast<size_t>(length) - header;
    // Source and target overlap whenever the payload is longer than the header, hence memmove.
    std::memmove(buf, buf + header, data);
    *source = s;
    return static_cast<int>(data);
}

AvsSocks5Client::~AvsSocks5Client() { Close(); }

void AvsSocks5Client::SetProxy(const char* host, uint16_t port, const char* user, const char* password)
{
    AvsCopyText(proxyHost_, sizeof proxyHost_, host);
    proxyPort_ = port;
    AvsCopyText(user_, sizeof user_, user);
    AvsCopyText(password_, sizeof password_, password);
}

// Keeps a UDP socket that already exists, so a repeated association goes on with the same
// descriptor.
int AvsSocks5Client::CreateSockets()
{
    if (udp_ < 0) {
        const int fd = socket(AF_INET, SOCK_DGRAM, 0);
        if (fd < 0)
            return 0;
        udp_ = fd;
    }
    return 1;
}

// Records the reason and drops the control connection, since a half-finished exchange cannot be
// resumed. The 0 returned also serves as false in the bool methods. The UDP socket is left to the
// caller.
int AvsSocks5Client::Fail(int error)
{
    error_ = error;
    AvsCloseFd(tcp_.exchange(-1));
    return 0;
}

// Offers "no login" always and the password method only when a user name is set: the greeting is
// 5,1,0 or 5,2,0,2. A password without a user name is therefore not used.
bool AvsSocks5Client::Greet(int fd)
{
    const size_t userLength = std::strlen(user_);
    const size_t passwordLength = std::strlen(password_);
    const bool withPassword = userLength > 0;
    if (userLength > 255 || passwordLength > 255)
        return Fail(kMalformed);
    uint8_t greeting[4] = {kVersion, static_cast<uint8_t>(withPassword ? 2 : 1), kMethodNone, kMethodPassword};
    uint8_t answer[2] = {};
    if (!AvsSendAll(fd, greeting, withPassword ? 4 : 3) || !AvsRecvExact(fd, answer, 2, kAnswerMs))
        return Fail(kProxyUnreachable);
    if (answer[0] != kVersion)
        return Fail(kNotVersion5);
    if (answer[1] == kMethodNone)
        return true;
    if (answer[1] == kNoAcceptableMethod)
        return Fail(kRejected);
    // The proxy must pick from what was offered; choosing the password method when none was
    // offered counts as malformed.
    if (answer[1] != kMethodPassword || !withPassword)
        return Fail(kMalformed);
    AvsBeWriter w(3 + 255 + 255);
    // The login message has its own version number, 1, which the status must repeat; it is not the
    // protocol's 5.
    w.u8(1);
    w.u8(static_cast<uint8_t>(userLength));
    w.bytes(user_, userLength);
    w.u8(static_cast<uint8_t>(passwordLength));
    w.bytes(password_, passwordLength);
    uint8_t status[2] = {};
    if (!AvsSendAll(fd, w.data().data(), w.size()) || !AvsRecvExact(fd, status, 2, kAnswerMs))
        return Fail(kProxyUnreachable);
    if (status[0] != 1 || status[1] != 0)
        return Fail(kRejected);
    return true;
}

// Reads one reply to its last byte, because what follows on the stream is tunnel data or, after a
// bind, the second reply. The address is read but dropped; only the port is handed out. Each read
// gets timeoutMs anew.
bool AvsSocks5Client::ReadReply(int fd, uint16_t* boundPort, int timeoutMs)
{
    uint8_t head[4] = {};
    if (!AvsRecvExact(fd, head, 4, timeoutMs))
        return Fail(kProxyUnreachable);
    if (head[0] != kVersion)
        return Fail(kMalformed);
    switch (head[1]) {
    case 0:
        break;
    case 2:
        return Fail(kRejected);
    case 3:
    case 4:
    case 5:
        return Fail(kUnreachable);
    default:
        return Fail(kMalformed);
    }
    size_t addressLength = 0;
    if (head[3] == kAddressIPv4) {
        addressLength = 4;
    } else if (head[3] == kAddressName) {
        uint8_t n = 0;
        if (!AvsRecvExact(fd, &n, 1, timeoutMs))
            return Fail(kMalformed);
        addressLength = n;
    } else {
        return Fail(kMalformed);
    }
    uint8_t rest[255 + 2];
    if (!AvsRecvExact(fd, rest, addressLength + 2, timeoutMs))
        return Fail(kMalformed);
    // The port lies behind the address, high byte first: 0x1F, 0x90 gives 8080.
    if (boundPort)
        *boundPort = static_cast<uint16_t>((rest[addressLength] << 8) | rest[addressLength + 1]);
    return true;
}

int AvsSocks5Client::Negotiate(uint8_t command, const char* target, uint16_t port)
{
    error_ = kNone;
    uint32_t proxyAddr = 0;
    if (version_ != kVersion || !IsDotted(proxyHost_, &proxyAddr))
        return Fail(kProxyUnreachable);
    // Each command needs a fresh connection, so one left from an earlier command is closed first.
    AvsCloseFd(tcp_.exchange(-1));
    const int fd = AvsOpenTcp();
    if (fd < 0)
        return Fail(kProxyUnreachable);
    // Stored before connecting, so that Fail can close it and Shutdown on another thread can reach
    // it during the waits below.
    tcp_ = fd;
    if (!AvsConnectWithin(fd, proxyAddr, proxyPort_, kAnswerMs))
        return Fail(kProxyUnreachable);
    AvsLocalAddress(fd, localAddress_, sizeof localAddress_, &localPort_);
    if (!Greet(fd))
        return 0;
    AvsBeWriter w(6 + 256);
    w.u8(kVersion);
    w.u8(command);
    w.u8(0);
    if (!PutAddress(w, target, port))
        return Fail(kMalformed);
    if (!AvsSendAll(fd, w.data().data(), w.size()))
        return Fail(kProxyUnreachable);
    uint16_t bound = 0;
    if (!ReadReply(fd, &bound, kAnswerMs))
        return 0;
    relayPort_ = bound;
    return 1;
}

// *port is the local UDP port on entry, 0 for a system choice, and the proxy's relay port on
// return. The TCP connection stays open afterwards, as the association lasts only as long as it
// does.
int AvsSocks5Client::UdpAssociate(const char* addr, uint16_t* port)
{
    if (!port || CreateSockets() != 1)
        return 0;
    sockaddr_in sa{};
    sa.sin_family = AF_INET;
    sa.sin_addr.s_addr = htonl(INADDR_ANY);
    sa.sin_port = htons(*port);
    socklen_t len = sizeof sa;
    // A failed bind is tolerated when *port is 0: a socket kept from an earlier call is already
    // bound, and getsockname then yields the port it has. A specific port that cannot be had is an
    // error.
    if ((::bind(udp_, reinterpret_cast<sockaddr*>(&sa), sizeof sa) != 0 && *port != 0) ||
        getsockname(udp_, reinterpret_cast<sockaddr*>(&sa), &len) != 0) {
        CloseUdp();
        return 0;
    }
    const uint16_t localUdpPort = ntohs(sa.sin_port);
    if (Negotiate(kUdpAssociate, addr && *addr ? addr : "0.0.0.0", localUdpPort) != 1) {
        Close();
        return 0;
    }
    *port = relayPort_;
    return 1;
}

int AvsSocks5Client::Connect(const char* host, uint16_t port) { return Negotiate(kConnect, host, port); }

int AvsSocks5Client::Bind(const char* host, uint16_t* port)
{
    if (!port || Negotiate(kBind, host, *port) != 1)
        return 0;
    *port = relayPort_;
    return 1;
}

// Second half of Bind: waits for the reply the proxy sends once a peer has connected. The
// descriptor returned is the control connection itself, still owned by this object; failure or
// timeout closes it.
int AvsSocks5Client::AcceptBind(int timeoutMs)
{
    const int fd = tcp_;
    if (fd < 0 || !ReadReply(fd, nullptr, timeoutMs))
        return -1;
    return fd;
}

int AvsSocks5Client::SendRaw(uint32_t addr, uint16_t port, const void* data, int len)
{
    const int fd = udp_;
    if (fd < 0 || len < 0 || (!data && len))
        return -1;
    sockaddr_in sa{};
    sa.sin_family = AF_INET;
    sa.sin_addr.s_addr = addr;
    sa.sin_port = htons(port);
    const ssize_t n = sendto(fd, data, static_cast<size_t>(len), MSG_NOSIGNAL, reinterpret_cast<sockaddr*>(&sa), sizeof sa);
    return n < 0 ? -1 : static_cast<int>(n);
}

// Sends to the proxy's own address at relayPort_; a port of 0 means no relay is known. The result
// counts the header too, so 100 bytes to an IPv4 target return 110.
int AvsSocks5Client::SendDatagram(const std::vector<uint8_t>& header, const void* data, int len)
{
    uint32_t proxyAddr = 0;
    if (len < 0 || (!data && len) || !IsDotted(proxyHost_, &proxyAddr) || relayPort_ == 0)
        return -1;
    std::vector<uint8_t> datagram(header);
    datagram.insert(datagram.end(), static_cast<const uint8_t*>(data), static_cast<const uint8_t*>(data) + len);
    return SendRaw(proxyAddr, relayPort_, datagram.data(), static_cast<int>(datagram.size()));
}

int AvsSocks5Client::SendTo(const char* host, uint16_t port, const void* data, int len)
{
    std::vector<uint8_t> header;
    if (!AvsSocks5DatagramHeader(host, port, &header))
        return -1;
    return SendDatagram(header, data, len);
}

int AvsSocks5Client::SendTo(uint32_t addr, uint16_t port, const void* data, int len)
{
    // Going through text keeps header building in one place; dotted text is encoded as the IPv4
    // type again.
    return SendTo(DottedText(addr).c_str(), port, data, len);
}

int AvsSocks5Client::SendToDirect(const char* host, uint16_t port, const void* data, int len)
{
    uint32_t addr = 0;
    if (!AvsResolveHost(host, &addr))
        return -1;
    return SendRaw(addr, port, data, len);
}

int AvsSocks5Client::SendToDirect(uint32_t addr, uint16_t port, const void* data, int len)
{
    return SendRaw(addr, port, data, len);
}

// Returns 0 for a receive error and an empty datagram alike, and -1 for a bad relay header.
int AvsSocks5Client::ReceiveDatagram(void* buf, int size, uint8_t* direct, AvsSocks5Source* source)
{
    const int fd = udp_;
    if (fd < 0 || !buf || size <= 0)
        return 0;
    sockaddr_in from{};
    socklen_t len = sizeof from;
    const ssize_t n = recvfrom(fd, buf, static_cast<size_t>(size), 0, reinterpret_cast<sockaddr*>(&from), &len);
    if (n <= 0)
        return 0;
    uint32_t proxyAddr = 0;
    IsDotted(proxyHost_, &proxyAddr);
    // Only a datagram from both the proxy's address and its relay port carries a header to strip;
    // everything else came straight from a peer and is passed on whole, with its sender as the
    // source.
    const bool relayed = ntohs(from.sin_port) == relayPort_ && from.sin_addr.s_addr == proxyAddr;
    if (direct)
        *direct = relayed ? 0 : 1;
    if (relayed)
        return AvsSocks5StripHeader(static_cast<uint8_t*>(buf), static_cast<int>(n), source);
    source->type = kAddressIPv4;
    source->address = from.sin_addr.s_addr;
    source->port = ntohs(from.sin_port);
    return static_cast<int>(n);
}

// addr must hold 20 bytes, and a longer source name is cut to fit. A bad relay header gives 0
// here, while the numeric overload gives -1.
int AvsSocks5Client::RecvFrom(void* buf, int size, char* addr, uint16_t* port, uint8_t* direct)
{
    AvsSocks5Source source;
    const int n = ReceiveDatagram(buf, size, direct, &source);
    if (n < 0)
        return 0;
    if (addr) {
        if (source.type == kAddressName)
            AvsCopyText(addr, 20, source.name);
        else if (source.type == kAddressIPv4)
            AvsCopyText(addr, 20, DottedText(source.address).c_str());
    }
    if (port && (source.type == kAddressName || source.type == kAddressIPv4))
        *port = source.port;
    return n;
}

int AvsSocks5Client::RecvFrom(void* buf, int size, uint32_t* addr, uint16_t* port, uint8_t* direct)
{
    AvsSocks5Source source;
    const int n = ReceiveDatagram(buf, size, direct, &source);
    // A source given by name has no numeric address to report, so that datagram is dropped.
    if (n < 0 || source.type == kAddressName)
        return -1;
    if (source.type == kAddressIPv4) {
        if (addr)
            *addr = source.address;
        if (port)
            *port = source.port;
    }
    return n;
}

// Loops over partial sends. Returns len when all is sent, -1 when the socket would block, with the
// connection kept, and 0 when the connection is unusable and has been closed.
int AvsSocks5Client::Send(const void* data, int len)
{
    const int fd = tcp_;
    if (fd < 0 || len < 0 || (!data && len))
        return 0;
    const auto* p = static_cast<const uint8_t*>(data);
    int sent = 0;
    while (sent < len) {
        const ssize_t n = send(fd, p + sent, static_cast<size_t>(len - sent), MSG_NOSIGNAL);
        if (n > 0) {
            sent += static_cast<int>(n);
        } else if (n < 0 && errno == EINTR) {
            continue;
        } else if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) {
            // Pauses 100 ms so that a caller retrying at once does not spin.
            usleep(100000);
            return -1;
        } else {
            AvsCloseFd(tcp_.exchange(-1));
            return 0;
        }
    }
    return len;
}

int AvsSocks5Client::Recv(void* buf, int size)
{
    const int fd = tcp_;
    if (fd < 0 || !buf || size <= 0)
        return -1;
    return static_cast<int>(recv(fd, buf, static_cast<size_t>(size), 0));
}

int AvsSocks5Client::IsAlive()
{
    const int fd = tcp_;
    if (fd < 0)
        return 0;
    pollfd p{fd, POLLIN, 0};
    // Nothing pending means no data but also no end of stream or error, so the connection counts
    // as alive.
    if (poll(&p, 1, 0) == 0)
        return 1;
    uint8_t byte = 0;
    // Readable can mean data or a closed peer: one byte tells them apart, and peeking leaves it
    // for Recv.
    return recv(fd, &byte, 1, MSG_PEEK | MSG_DONTWAIT) > 0 ? 1 : 0;
}

void AvsSocks5Client::Shutdown()
{
    // Wakes threads blocked on either socket without closing; the numbers stay taken until Close,
    // so a woken thread cannot touch a descriptor reused for something else.
    for (int fd : {tcp_.load(), udp_.load()})
        if (fd >= 0)
            shutdown(fd, SHUT_RDWR);
}

void AvsSocks5Client::CloseUdp() { AvsCloseFd(udp_.exchange(-1)); }

void AvsSocks5Client::Close()
{
    AvsCloseFd(tcp_.exchange(-1));
    CloseUdp();
}
