/*
 * Carries datagrams and streams to the media relay over TCP, either directly or inside a tunnel
 * that an HTTP proxy opens. Binding a datagram carrier looks up the relay address, connects and
 * exchanges a hello record; SendTo and RecvFrom then turn datagrams into frames and back. The
 * stream carrier exchanges one framed connect request and reply, after which its connection is
 * used as a plain TCP stream. Handshake answers are read with exact byte counts, so whatever
 * follows them stays in the socket for the later reader. queue_ serves both directions: it numbers
 * outgoing frames and collects incoming bytes until a frame is whole.
 */
#include "avengine/net/AvsRelaySocket.h"

#include "avengine/base/ByteKit.h"
#include "avengine/net/AvsIni.h"
#include "avengine/net/AvsNetIo.h"

#include <arpa/inet.h>
#include <cstdio>
#include <cstring>
#include <sys/socket.h>
#include <unistd.h>

namespace {

// The closing blank line counts towards this limit: a header that ends exactly at byte 1024 is
// still accepted.
constexpr size_t kMaxProxyAnswer = 1024;

// Holds a caller that loops on a dead connection to about ten attempts a second instead of letting
// it spin.
void PauseAfterFailure() { usleep(100000); }

}  // namespace

void AvsSetProxyRecord(AvsProxyRecord* record, const char* host, uint16_t port, const char* user,
                       const char* password)
{
    AvsCopyText(record->host, sizeof record->host, host);
    record->port = port;
    AvsCopyText(record->user, sizeof record->user, user);
    AvsCopyText(record->password, sizeof record->password, password);
}

std::string AvsBase64Encode(const void* data, size_t length)
{
    static const char kAlphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
    const auto* p = static_cast<const uint8_t*>(data);
    std::string out;
    // Each started group of three bytes gives four characters: 4 bytes make (4 + 2) / 3 * 4 = 8.
    out.reserve((length + 2) / 3 * 4);
    for (size_t i = 0; i < length; i += 3) {
        const uint32_t b0 = p[i];
        const uint32_t b1 = i + 1 < length ? p[i + 1] : 0;
        const uint32_t b2 = i + 2 < length ? p[i + 2] : 0;
        // Three bytes form one 24-bit number that is cut into four 6-bit indexes. "a:b" is 61 3A
        // 62, giving 24, 19, 41, 34 and so "YTpi"; a lone "a" gives 24, 16 and two pads, "YQ==".
        const uint32_t v = (b0 << 16) | (b1 << 8) | b2;
        out.push_back(kAlphabet[(v >> 18) & 63]);
        out.push_back(kAlphabet[(v >> 12) & 63]);
        out.push_back(i + 1 < length ? kAlphabet[(v >> 6) & 63] : '=');
        out.push_back(i + 2 < length ? kAlphabet[v & 63] : '=');
    }
    return out;
}

bool AvsHttpConnectRequest(const char* host, uint16_t port, const char* user, const char* password,
                           std::string* out)
{
    if (!host || !*host)
        return false;
    // A space would end the request target early and a line break would start a new header line.
    // The unsigned cast keeps bytes from 0x80 up from comparing as negative where char is signed.
    for (const char* c = host; *c; ++c)
        if (static_cast<unsigned char>(*c) <= ' ' || *c == 0x7F)
            return false;
    // Null counts as empty, so the header is always sent; with neither user nor password it
    // carries ":" encoded as "Og==".
    std::string credentials(user ? user : "");
    credentials.push_back(':');
    credentials.append(password ? password : "");
    std::string request = "CONNECT ";
    request.append(host);
    request.push_back(':');
    request.append(std::to_string(port));
    request.append(" HTTP/1.1\r\nProxy-Authorization: Basic ");
    request.append(AvsBase64Encode(credentials.data(), credentials.size()));
    request.append("\r\n");
    request += "Accept: */*\r\n";
    request += "Content-Type: text/html\r\n";
    request += "Proxy-Connection: Keep-Alive\r\n";
    request += "Content-Length: 0\r\n\r\n";
    *out = std::move(request);
    return true;
}

int AvsHttpStatus(std::string_view reply)
{
    // For "HTTP/1.1 200 OK" this stops at the first space and the digits give 200. Stopping at a
    // line end as well keeps a number from a later header line from being taken for the status.
    size_t i = 0;
    while (i < reply.size() && reply[i] != ' ' && reply[i] != '\r' && reply[i] != '\n')
        ++i;
    while (i < reply.size() && reply[i] == ' ')
        ++i;
    int status = 0;
    int digits = 0;
    // Nine digits at most keep the value within an int.
    while (i < reply.size() && reply[i] >= '0' && reply[i] <= '9' && digits < 9) {
        status = status * 10 + (reply[i] - '0');
        ++i;
        ++digits;
    }
    return status;
}

int AvsReadHttpAnswer(int fd, int timeoutMs)
{
    // Byte by byte, so nothing the tunnel carries after the header is taken from it.
    std::string answer;
    while (answer.size() < kMaxProxyAnswer) {
        char c = 0;
        if (!AvsRecvExact(fd, &c, 1, timeoutMs))
            return 0;
        answer.push_back(c);
        // The size test comes first because size() - 4 is unsigned and would wrap on a shorter
        // answer.
        if (answer.size() >= 4 && answer.compare(answer.size() - 4, 4, "\r\n\r\n") == 0)
            return AvsHttpStatus(answer);
    }
    return 0;
}

// The target host goes to the proxy as text and is not resolved here. On failure fd is left to the
// caller, which closes it.
bool AvsOpenHttpTunnel(int fd, const AvsProxyRecord& proxy, const char* host, uint16_t port)
{
    uint32_t proxyAddr = 0;
    std::string request;
    if (!AvsResolveHost(proxy.host, &proxyAddr) || !AvsConnectWithin(fd, proxyAddr, proxy.port, kAvsHandshakeMs) ||
        !AvsHttpConnectRequest(host, port, proxy.user, proxy.password, &request) ||
        !AvsSendAll(fd, request.data(), request.size()))
        return false;
    return AvsReadHttpAnswer(fd, kAvsHandshakeMs) == 200;
}

bool AvsRelayAddress(std::string* host, uint16_t* port, int defaultPort)
{
    char text[64] = {};
    AvsIniGetString("Server", "IP", kAvsRelayDefaultHost, text, sizeof text, kAvsRelayIniPath);
    const int p = AvsIniGetInt("Server", "Port", defaultPort, kAvsRelayIniPath);
    // The range is tested on the int, before the cast: 65537 would otherwise turn into port 1.
    // Host and port are left untouched on failure.
    if (p <= 0 || p > 0xFFFF || !text[0]) {
        std::fprintf(stderr, "relay: bad relay address in %s\n", kAvsRelayIniPath);
        return false;
    }
    *host = text;
    *port = static_cast<uint16_t>(p);
    return true;
}

bool AvsReadRelayRecord(int fd, int timeoutMs, std::vector<uint8_t>* record)
{
    std::vector<uint8_t> frame(kAvsRelayHeader);
    if (!AvsRecvExact(fd, frame.data(), frame.size(), timeoutMs))
        return false;
    // With length bytes 18 00 the packet has 24 bytes and the frame 37; 8 are already read, so 29
    // remain: the packet, the end marker and the repeated length.
    const size_t packetLength = frame[3] | (frame[4] << 8);
    const size_t total = packetLength + kAvsRelayOverhead;
    // Checked before the second read, since a stray length would make it wait for bytes that are
    // not coming. The longest packet that passes is 65535 - 13 = 65522 bytes.
    if (frame[0] != 1 || frame[1] != 2 || frame[2] != 3 || packetLength == 0 || total > kAvsRelayCapacity) {
        std::fprintf(stderr, "relay: reply is not a frame\n");
        return false;
    }
    frame.resize(total);
    if (!AvsRecvExact(fd, frame.data() + kAvsRelayHeader, total - kAvsRelayHeader, timeoutMs))
        return false;
    const int rc = AvsRelayUnpack(frame.data(), frame.size(), record, nullptr);
    if (rc != kAvsRelayFrameOk)
        std::fprintf(stderr, "relay: reply frame refused (%d)\n", rc);
    return rc == kAvsRelayFrameOk;
}

// ---- CUdpSocketByTcp ----

CUdpSocketByTcp::~CUdpSocketByTcp() { Close(); }

int CUdpSocketByTcp::Create()
{
    Close();
    const int fd = AvsOpenTcp();
    if (fd < 0)
        return 0;
    fd_ = fd;
    // Bytes left from an earlier connection would otherwise be joined to the start of the new
    // stream.
    queue_.Clear();
    return 1;
}

// Needs the descriptor from Create. Every failure closes it, so another attempt has to start with
// Create again.
int CUdpSocketByTcp::Bind(char* addr, uint16_t* port)
{
    std::string host;
    uint16_t relayPort = 0;
    uint32_t relayAddr = 0;
    if (!AvsRelayAddress(&host, &relayPort, kAvsRelayDirectPort) || !AvsResolveHost(host.c_str(), &relayAddr) ||
        !AvsConnectWithin(fd_, relayAddr, relayPort, kAvsHandshakeMs)) {
        Close();
        return 0;
    }
    return Hello(addr, port);
}

// Shared by the direct and the tunnelled carrier, once fd_ leads to the relay.
int CUdpSocketByTcp::Hello(char* addr, uint16_t* port)
{
    char name[256] = {};
    gethostname(name, sizeof name - 1);
    std::vector<uint8_t> record;
    AvsRelayHelloReply reply;
    // The reply is read from the descriptor itself, not through queue_, so no other thread may be
    // receiving yet.
    if (SendRecord(AvsRelayHelloRecord(inet_addr(name))) <= 0 ||
        !AvsReadRelayRecord(fd_, kAvsHandshakeMs, &record) || !AvsRelayReadHelloReply(record, &reply) ||
        reply.result != 1) {
        Close();
        return 0;
    }
    in_addr a{};
    a.s_addr = reply.address;
    char text[INET_ADDRSTRLEN] = {};
    inet_ntop(AF_INET, &a, text, sizeof text);
    if (addr)
        AvsCopyText(addr, kAvsAddressText, text);
    if (port)
        *port = reply.port;
    return 1;
}

int CUdpSocketByTcp::SendRecord(const std::vector<uint8_t>& record)
{
    std::vector<uint8_t> frame;
    if (queue_.Pack(record, &frame) <= 0)
        return 0;
    // One frame may take several send calls; without the lock, frames of two threads could mix in
    // the stream.
    CAvsAutoLock lock(sendLock_);
    // Read once, so the test and the send use the same value even if Close runs on another thread.
    const int fd = fd_;
    if (fd < 0 || !AvsSendAll(fd, frame.data(), frame.size())) {
        PauseAfterFailure();
        return 0;
    }
    return static_cast<int>(frame.size());
}

int CUdpSocketByTcp::SendTo(uint32_t addr, uint16_t port, const void* data, int len)
{
    std::vector<uint8_t> record;
    if (!AvsRelayDatagramRecord(addr, port, data, len, &record))
        return 0;
    return SendRecord(record);
}

int CUdpSocketByTcp::SendTo(const char* host, uint16_t port, const void* data, int len)
{
    uint32_t addr = 0;
    if (AvsResolveHost(host, &addr))
        return SendTo(addr, port, data, len);
    // The name could not be resolved here, so it is passed on for the relay to handle. A null host
    // also ends up here and is refused.
    std::vector<uint8_t> record;
    if (!host || !AvsRelayDatagramByNameRecord(host, port, data, len, &record))
        return 0;
    return SendRecord(record);
}

// Loops until a frame yields a datagram or the connection ends. receiveBuffer_ has no lock, so
// only one thread at a time may receive.
int CUdpSocketByTcp::RecvFrom(uint32_t* addr, uint16_t* port, void* buf, int size)
{
    if (!buf || size <= 0)
        return 0;
    std::vector<uint8_t> frame;
    std::vector<uint8_t> record;
    for (;;) {
        // Buffered frames come first: if one recv brought two, the second is returned by the next
        // call without touching the socket.
        if (queue_.TakeFrame(&frame) == 1) {
            AvsRelayDatagram d;
            const int rc = AvsRelayUnpack(frame.data(), frame.size(), &record, nullptr);
            if (rc != kAvsRelayFrameOk || !AvsRelayReadDatagram(record, &d)) {
                std::fprintf(stderr, "relay: received record dropped (frame %d, %zu bytes)\n", rc, record.size());
                continue;
            }
            if (d.length > size)
                return 0;
            std::memcpy(buf, d.data, d.length);
            if (addr)
                *addr = d.address;
            if (port)
                *port = d.port;
            return d.length;
        }
        int space = queue_.Space();
        // A recv of zero bytes returns 0, which would look like a closed connection, so room is
        // made first.
        if (space == 0) {
            std::fprintf(stderr, "relay: receive buffer full without a frame, cleared\n");
            queue_.Clear();
            space = kAvsRelayCapacity;
        }
        receiveBuffer_.resize(kAvsRelayCapacity);
        const int fd = fd_;
        // Asks for no more than the free space, because Append clears the whole buffer when it
        // would overflow.
        const ssize_t n = fd >= 0 ? recv(fd, receiveBuffer_.data(), static_cast<size_t>(space), 0) : -1;
        if (n <= 0) {
            PauseAfterFailure();
            return static_cast<int>(n);
        }
        queue_.Append(receiveBuffer_.data(), static_cast<int>(n));
    }
}

// ---- CUdpByHttpProxy ----

int CUdpByHttpProxy::Create() { return CUdpSocketByTcp::Create(); }

void CUdpByHttpProxy::SetProxyRecord(const char* host, uint16_t port, const char* user, const char* password)
{
    AvsSetProxyRecord(&proxy_, host, port, user, password);
}

// Differs from the direct Bind in its default port and in leaving the relay's name to the proxy.
// The proxy record must be set before this.
int CUdpByHttpProxy::Bind(char* addr, uint16_t* port)
{
    std::string host;
    uint16_t relayPort = 0;
    if (!AvsRelayAddress(&host, &relayPort, kAvsRelayTunnelPort) ||
        !AvsOpenHttpTunnel(fd_, proxy_, host.c_str(), relayPort)) {
        Close();
        return 0;
    }
    return Hello(addr, port);
}

// ---- CTcpByHttpProxy ----

void CTcpByHttpProxy::SetProxyRecord(const char* host, uint16_t port, const char* user, const char* password)
{
    AvsSetProxyRecord(&proxy_, host, port, user, password);
}

int CTcpByHttpProxy::Connect(const char* host, uint16_t port)
{
    std::string relayHost;
    uint16_t relayPort = 0;
    uint32_t target = 0;
    std::vector<uint8_t> record;
    std::vector<uint8_t> frame;
    std::vector<uint8_t> reply;
    uint8_t result = 0;
    // If this fails, target stays 0 and the connect record carries the name instead.
    const bool byAddress = AvsResolveHost(host, &target);
    // Needed just to number the single request frame; after the reply the stream carries no
    // frames.
    AvsRelayQueue counter;
    // Each step relies on the one before it, and the chain stops at the first failure.
    const bool ok = host && AvsRelayAddress(&relayHost, &relayPort, kAvsRelayTunnelPort) &&
                    AvsOpenHttpTunnel(fd_, proxy_, relayHost.c_str(), relayPort) &&
                    AvsRelayStreamConnectRecord(target, byAddress ? nullptr : host, port, &record) &&
                    counter.Pack(record, &frame) > 0 && AvsSendAll(fd_, frame.data(), frame.size()) &&
                    AvsReadRelayRecord(fd_, kAvsHandshakeMs, &reply) && AvsRelayReadStreamReply(reply, &result) &&
                    result == 1;
    if (!ok) {
        Close();
        return 0;
    }
    return 1;
}
