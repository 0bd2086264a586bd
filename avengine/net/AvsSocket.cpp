/*
 * Provides the UDP and TCP transports that AvsCreateSocket hands out and the plain sockets beneath
 * them. A transport picks its carrier from the mode at creation, a socket class or a SOCKS5
 * client, and forwards its calls to whichever of socket_ and socks_ is set. The usual order is
 * Create, Bind or Connect, transfers, Close, Destroy, tracked by created_ and open_. Plain UDP
 * receives in batches: one kernel call fills several slots and RecvFrom hands them out one by one.
 * Closing a UDP transport just wakes a blocked receiver, and the descriptor lives until the
 * carrier is deleted.
 */
#include "avengine/net/AvsSocket.h"

#include "RoomKernel/base/KernelConsole.h"
#include "avengine/base/AvsKit.h"
#include "avengine/base/ByteKit.h"
#include "avengine/net/AvsRelaySocket.h"
#include "avengine/net/AvsSocks5.h"

#include <algorithm>
#include <arpa/inet.h>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <netdb.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

// Gives the address in network order and leaves the output untouched on failure. IPv4 only; of
// several results the first is taken.
bool AvsResolveHost(const char* host, uint32_t* addrNetOrder)
{
    if (!host || !*host)
        return false;
    if (std::strspn(host, "0123456789.") == std::strlen(host)) {
        in_addr a{};
        if (inet_pton(AF_INET, host, &a) != 1)
            return false;
        *addrNetOrder = a.s_addr;
        return true;
    }
    addrinfo hints{};
    hints.ai_family = AF_INET;
    addrinfo* res = nullptr;
    if (getaddrinfo(host, nullptr, &hints, &res) != 0 || !res)
        return false;
    *addrNetOrder = reinterpret_cast<sockaddr_in*>(res->ai_addr)->sin_addr.s_addr;
    freeaddrinfo(res);
    return true;
}

// ---- CUDPSocket ----

struct CUDPSocket::Batch {
    // Index i means the same datagram in every array. messages[i] points into the others, so a
    // filled Batch must not be copied or moved.
    mmsghdr messages[kBatchDatagrams];
    iovec vectors[kBatchDatagrams];
    sockaddr_in senders[kBatchDatagrams];
    // The CMSG macros read headers in place, hence the alignment; each slot has room for one
    // receive stamp.
    alignas(cmsghdr) char control[kBatchDatagrams][CMSG_SPACE(sizeof(timespec))];
    uint8_t data[kBatchDatagrams][kBatchSlotBytes];
    // Slots from next up to count still wait to be handed out; next == count means the batch is
    // used up.
    int count = 0;
    int next = 0;
    int wakes = 0;  // waits (pause or blocking receive) that ended with datagrams
    uint32_t lastWake = 0;
    uint32_t previousWake = 0;

    // recvmmsg writes the lengths of name and control back: set them again each time.
    void Prepare()
    {
        for (int i = 0; i < kBatchDatagrams; ++i) {
            vectors[i] = {data[i], kBatchSlotBytes};
            msghdr& h = messages[i].msg_hdr;
            h = msghdr{};
            h.msg_name = &senders[i];
            h.msg_namelen = sizeof senders[i];
            h.msg_iov = &vectors[i];
            h.msg_iovlen = 1;
            h.msg_control = control[i];
            h.msg_controllen = sizeof control[i];
            messages[i].msg_len = 0;
        }
    }
    // How long ago the kernel received datagram i (wall clock), or -1 without a stamp.
    int64_t AgeNs(int i) const
    {
        const msghdr& h = messages[i].msg_hdr;
        // The macros take non-const pointers, although nothing is written here.
        for (const cmsghdr* c = CMSG_FIRSTHDR(&h); c; c = CMSG_NXTHDR(const_cast<msghdr*>(&h), const_cast<cmsghdr*>(c))) {
            if (c->cmsg_level != SOL_SOCKET || c->cmsg_type != SCM_TIMESTAMPNS || c->cmsg_len < CMSG_LEN(sizeof(timespec)))
                continue;
            timespec stamp{};
            std::memcpy(&stamp, CMSG_DATA(c), sizeof stamp);
            timespec now{};
            clock_gettime(CLOCK_REALTIME, &now);
            // With now at 11 s + 100,000,000 ns and the stamp at 10 s + 900,000,000 ns this is
            // 1,000,000,000 - 800,000,000 = 200,000,000 ns. The nanosecond part may be negative;
            // the seconds make up for it.
            const int64_t age = (static_cast<int64_t>(now.tv_sec) - stamp.tv_sec) * 1000000000LL + (now.tv_nsec - stamp.tv_nsec);
            // The wall clock can be set back between stamp and reading; a negative age would then
            // be confused with the -1 for no stamp.
            return age >= 0 ? age : 0;
        }
        return -1;
    }
};

CUDPSocket::~CUDPSocket()
{
    // CUdpSocketByTcp has its own Create, which leaves created_ false, and closes its descriptor
    // in its own destructor.
    if (created_)
        Close();
}

int CUDPSocket::Create()
{
    Close();
    int fd = socket(AF_INET, SOCK_DGRAM, 0);
    if (fd < 0)
        return 0;
    const int on = 1;  // receive stamps, for the arrival times of batched datagrams
    // The result is not checked: without stamps datagrams still arrive and AgeNs reports -1.
    setsockopt(fd, SOL_SOCKET, SO_TIMESTAMPNS, &on, sizeof on);
    fd_ = fd;
    created_ = true;
    return 1;
}

int CUDPSocket::Bind(char*, uint16_t* port)
{
    if (!port || *port != 0)
        return 1;
    sockaddr_in sa{};
    socklen_t len = sizeof sa;
    if (getsockname(fd_, reinterpret_cast<sockaddr*>(&sa), &len) != 0) {
        *port = 0;
        return 0;
    }
    *port = ntohs(sa.sin_port);
    return 1;
}

int CUDPSocket::SendTo(const char* host, uint16_t port, const void* data, int len)
{
    uint32_t addr = 0;
    if (!AvsResolveHost(host, &addr))
        return 0;
    return SendTo(addr, port, data, len);
}

// Takes addr in network order and port in host order. A failed send and an empty datagram both
// give 0.
int CUDPSocket::SendTo(uint32_t addr, uint16_t port, const void* data, int len)
{
    if (fd_ < 0 || !data || len < 0)
        return 0;
    sockaddr_in sa{};
    sa.sin_family = AF_INET;
    sa.sin_addr.s_addr = addr;
    sa.sin_port = htons(port);
    ssize_t n = sendto(fd_, data, static_cast<size_t>(len), MSG_NOSIGNAL, reinterpret_cast<sockaddr*>(&sa), sizeof sa);
    return n > 0 ? static_cast<int>(n) : 0;
}

// Tries three receives in turn: one that does not wait, one after a short pause if traffic is
// steady, and one that blocks. Returns true only with at least one datagram in the batch.
bool CUDPSocket::FillBatch(int fd)
{
    Batch& b = *batch_;
    IAvsClock& clock = AvsEngineClock();
    // Emptied before receiving, so that a failed call leaves no old slots for RecvFrom to hand out
    // again.
    b.count = b.next = 0;
    b.Prepare();
    int got = recvmmsg(fd, b.messages, kBatchDatagrams, MSG_DONTWAIT, nullptr);
    if (got < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) {
        // Nothing queued. While datagrams keep coming (the last two waits found some, less
        // than kSteadyMs apart), let the next ones gather rather than waking for each burst
        // or each datagram of one; otherwise block for the first.
        const uint32_t now = clock.NowMs();
        // With waits that ended at 1000 and 1015 and now at 1020, the gaps are 15 and 5, and both
        // must be below kSteadyMs. The subtraction is unsigned, so it stays right when the
        // millisecond counter wraps: 5 - 0xFFFFFFFB is 10.
        if (b.wakes >= 2 && b.lastWake - b.previousWake < kSteadyMs && now - b.lastWake < kSteadyMs) {
            clock.GatherPause(kGatherMs, fd);
            b.Prepare();
            got = recvmmsg(fd, b.messages, kBatchDatagrams, MSG_DONTWAIT, nullptr);
        }
        if (got < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) {
            b.Prepare();
            // MSG_WAITFORONE blocks for the first datagram only and then takes what is already
            // queued, so a lone datagram is not held back until the batch is full.
            got = recvmmsg(fd, b.messages, kBatchDatagrams, MSG_WAITFORONE, nullptr);
        }
        // Only receives that followed a wait count. Datagrams found by the first call say nothing
        // about how far apart the waits ended.
        if (got > 0) {
            b.previousWake = b.lastWake;
            b.lastWake = clock.NowMs();
            ++b.wakes;
        }
    }
    if (got <= 0)
        return false;  // shut down, interrupted or failed: the caller sees no datagram
    b.count = got;
    return true;
}

// Hands out one datagram per call and refills the batch when it is used up. 0 stands for no
// datagram, whether the socket was shut down, the call failed or the datagram was empty. The batch
// has no lock, so one thread at a time may receive.
int CUDPSocket::RecvFrom(uint32_t* addr, uint16_t* port, void* buf, int size)
{
    int fd = fd_;
    if (fd < 0 || !buf || size <= 0)
        return 0;
    // Allocated on first use, so the relay carriers, which override this method, do not pay for
    // the slots.
    if (!batch_)
        batch_ = std::make_unique<Batch>();
    Batch& b = *batch_;
    // Waiting slots are handed out before the socket is read again, which keeps the datagrams in
    // order.
    if (b.next == b.count) {
        // A slot would cut a datagram longer than kBatchSlotBytes, so a caller with a larger
        // buffer gets a direct receive once the batch is empty.
        if (size > kBatchSlotBytes) {
            sockaddr_in sa{};
            socklen_t len = sizeof sa;
            ssize_t n = recvfrom(fd, buf, static_cast<size_t>(size), 0, reinterpret_cast<sockaddr*>(&sa), &len);
            if (n <= 0)
                return 0;
            if (addr)
                *addr = sa.sin_addr.s_addr;
            if (port)
                *port = ntohs(sa.sin_port);
            // This path reads no control data, so there is no stamp to work out an age from.
            AvsNoteArrivalAge(-1);
            return static_cast<int>(n);
        }
        if (!FillBatch(fd))
            return 0;
    }
    // The slot is used up even when the datagram turns out to be empty; otherwise the next call
    // would meet it again.
    const int i = b.next++;
    // A datagram longer than the caller's buffer is cut to size and its rest is lost, as with
    // recvfrom.
    const int n = std::min(static_cast<int>(b.messages[i].msg_len), size);
    if (n <= 0)
        return 0;  // an empty datagram, as recvfrom reports it
    std::memcpy(buf, b.data[i], static_cast<size_t>(n));
    if (addr)
        *addr = b.senders[i].sin_addr.s_addr;
    if (port)
        *port = ntohs(b.senders[i].sin_port);
    // Measured from the kernel's stamp, so the age includes the time the datagram spent waiting in
    // the batch.
    AvsNoteArrivalAge(b.AgeNs(i));
    return n;
}

int CUDPSocket::RecvFrom(char* addr, uint16_t* port, void* buf, int size)
{
    uint32_t a = 0;
    int n = RecvFrom(&a, port, buf, size);
    if (n > 0 && addr) {
        in_addr ia{};
        ia.s_addr = a;
        char text[INET_ADDRSTRLEN] = {};
        inet_ntop(AF_INET, &ia, text, sizeof text);
        AvsCopyText(addr, 20, text);
    }
    return n;
}

// Wakes a thread blocked in a receive but keeps the descriptor. If it were closed here, its number
// could go to a new socket while that thread still uses it.
void CUDPSocket::Shutdown()
{
    const int fd = fd_.load();
    if (fd >= 0)
        shutdown(fd, SHUT_RDWR);
}

void CUDPSocket::Close()
{
    // The exchange gives the descriptor to one caller only, so two threads closing at once cannot
    // close it twice.
    int fd = fd_.exchange(-1);
    if (fd >= 0) {
        shutdown(fd, SHUT_RDWR);
        close(fd);
    }
}

// ---- CTCPSocket ----

CTCPSocket::CTCPSocket() { Create(); }
CTCPSocket::~CTCPSocket() { Close(); }

// Also run by the constructor, so a new CTCPSocket already has a descriptor. Calling it again
// drops the present connection first.
int CTCPSocket::Create()
{
    Close();
    fd_ = socket(AF_INET, SOCK_STREAM, 0);
    created_ = fd_ >= 0;
    return created_ ? 1 : 0;
}

void CTCPSocket::Close()
{
    if (fd_ >= 0) {
        shutdown(fd_, SHUT_RDWR);
        close(fd_);
        // Makes a second Close do nothing and lets the fd_ < 0 tests of the other methods refuse
        // the socket.
        fd_ = -1;
    }
}

int CTCPSocket::Connect(const char* host, uint16_t port)
{
    uint32_t addr = 0;
    if (fd_ < 0 || !AvsResolveHost(host, &addr))
        return 0;
    sockaddr_in sa{};
    sa.sin_family = AF_INET;
    sa.sin_addr.s_addr = addr;
    sa.sin_port = htons(port);
    if (connect(fd_, reinterpret_cast<sockaddr*>(&sa), sizeof sa) == 0)
        return 1;
    // A failed connect gives up the descriptor, so another attempt needs Create first.
    Close();
    return 0;  // every failed connect is reported
}

// Loops because send may take only part of the data. Returns len when all of it went out, a
// smaller count when the socket would block, and 0 after an error, which also closes the socket.
int CTCPSocket::Send(const void* data, int len)
{
    if (len <= 0 || !data)
        return 0;
    const auto* p = static_cast<const uint8_t*>(data);
    int sent = 0;
    while (sent < len) {
        // Without MSG_NOSIGNAL, writing to a connection the peer has closed would raise SIGPIPE,
        // which by default ends the process.
        ssize_t n = send(fd_, p + sent, static_cast<size_t>(len - sent), MSG_NOSIGNAL);
        if (n > 0) {
            sent += static_cast<int>(n);
            continue;
        }
        if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) {
            usleep(100000);
            // If 1000 of 1500 bytes were taken, this returns 1000 and the remaining 500 are left
            // to the caller.
            return sent;
        }
        KernelDebug("send()  \xC3\x9F\xE2\x88\x9E\xE2\x80\xB9!");
        Close();
        return 0;
    }
    return len;
}

// Returns recv's own result: the byte count, 0 at the end of the stream, negative on failure. Bad
// arguments and a closed socket also give 0.
int CTCPSocket::Recv(void* buf, int size)
{
    if (fd_ < 0 || !buf || size <= 0)
        return 0;
    lastRecv_ = static_cast<int>(recv(fd_, buf, static_cast<size_t>(size), 0));
    if (lastRecv_ < 0)
        KernelDebug("Recv( ) \xC2\xA0\xC3\x9F\xE2\x88\x9E\xE2\x80\xB9!");
    return lastRecv_;
}

int CTCPSocket::Listen() { return fd_ >= 0 && listen(fd_, 128) == 0 ? 1 : 0; }

// The returned descriptor belongs to the caller; this class keeps no record of it.
int CTCPSocket::Accept() { return fd_ >= 0 ? accept(fd_, nullptr, nullptr) : -1; }

namespace {

// Lists the IPv4 addresses of this host's own name, ten at most, and leaves the last one listed in
// last. If the lookup fails, the count is 0 and last is not written.
void ReadHostAddresses(char* hostName, size_t nameSize, char (*addrs)[30], uint8_t* count, char* last, size_t lastSize)
{
    *count = 0;
    if (gethostname(hostName, nameSize) != 0)
        hostName[0] = 0;
    // gethostname may leave a cut name without a terminator.
    hostName[nameSize - 1] = 0;
    addrinfo hints{};
    hints.ai_family = AF_INET;
    addrinfo* res = nullptr;
    if (getaddrinfo(hostName, nullptr, &hints, &res) != 0)
        return;
    // The limit matches the ten rows of hostAddrs_; change both together.
    for (addrinfo* ai = res; ai && *count < 10; ai = ai->ai_next) {
        char text[INET_ADDRSTRLEN] = {};
        inet_ntop(AF_INET, &reinterpret_cast<sockaddr_in*>(ai->ai_addr)->sin_addr, text, sizeof text);
        AvsCopyText(addrs[*count], 30, text);
        AvsCopyText(last, lastSize, text);
        ++*count;
    }
    freeaddrinfo(res);
}

// What both transports share: the reference count, the carrier mode and proxy settings
// (fixed once created), the state, the addresses they report and the carrier they own.
template <class Interface, class Derived, class Socket>
class AvsTransport : public Interface {
public:
    int AddRef() override { return ++refs_; }
    int Release() override
    {
        // The result is kept in a local, because after the decrement another thread may drop the
        // last reference and delete the object.
        int n = --refs_;
        if (n == 0) {
            // The cast starts the delete at Derived's destructor, which is private and reachable
            // here through its friend declaration.
            delete static_cast<Derived*>(this);
            return 0;
        }
        return n;
    }
    int SetMode(uint16_t mode) override
    {
        // The carrier is built from these settings in Create, so a later change would have no
        // effect on it.
        if (created_)
            return fail(kAvsErrCreated);
        mode_ = mode;
        return 1;
    }
    int SetProxy(const char* host, uint16_t port, const char* user, const char* password) override
    {
        if (created_)
            return fail(kAvsErrCreated);
        AvsCopyText(proxyHost_, sizeof proxyHost_, host);
        proxyPort_ = port;
        // A null user keeps the user and password of an earlier call.
        if (user) {
            AvsCopyText(proxyUser_, sizeof proxyUser_, user);
            AvsCopyText(proxyPassword_, sizeof proxyPassword_, password);
        }
        return 1;
    }
    void SetTimeout(uint16_t ms) override { timeout_ = ms; }
    uint16_t GetTimeout() override { return timeout_; }
    uint16_t GetLastError() override { return error_; }
    const char* GetLocalAddress() override { return localAddr_; }
    uint16_t GetUnusedPort() override { return 0; }
    const char* GetPeerAddress() override { return peerAddr_; }
    uint16_t GetPeerPort() override { return peerPort_; }
    int IsOpen() override { return open_ ? 1 : 0; }

protected:
    AvsTransport() = default;
    // Frees the carrier even when the last reference goes without a Destroy.
    ~AvsTransport() { deleteCarrier(); }
    // Stores the error and returns 0, so that a method can record and report a failure in one
    // statement.
    int fail(uint16_t e)
    {
        error_ = e;
        return 0;
    }
    // A SOCKS5 client for the proxy settings.
    AvsSocks5Client* newSocks() const
    {
        auto* socks = new AvsSocks5Client();
        socks->SetVersion(5);
        socks->SetProxy(proxyHost_, proxyPort_, proxyUser_, proxyPassword_);
        return socks;
    }
    // An HTTP tunnel carrier for the proxy settings.
    template <class Tunnel>
    Tunnel* newTunnel() const
    {
        auto* tunnel = new Tunnel();
        tunnel->SetProxyRecord(proxyHost_, proxyPort_, proxyUser_, proxyPassword_);
        return tunnel;
    }
    void deleteCarrier()
    {
        // Deleting null does nothing, and clearing both pointers lets Destroy be followed by the
        // destructor.
        delete socket_;
        socket_ = nullptr;
        delete socks_;
        socks_ = nullptr;
    }

    // Starts at 1 for whoever created the object, so the first Release without an AddRef deletes
    // it.
    std::atomic<int> refs_{1};
    uint16_t timeout_ = 2000;
    // Owned here, as is socks_. At most one of the two is set, and that choice decides which
    // branch the calls take.
    Socket* socket_ = nullptr;
    AvsSocks5Client* socks_ = nullptr;
    std::atomic<bool> created_{false};
    std::atomic<bool> open_{false};
    std::atomic<uint16_t> error_{kAvsErrNone};
    uint16_t mode_ = 0;
    char proxyHost_[258] = {};
    uint16_t proxyPort_ = 1080;
    char proxyUser_[257] = {};
    char proxyPassword_[257] = {};
    char localAddr_[258] = {};
    char peerAddr_[258] = {};
    uint16_t peerPort_ = 0;
};

class CUDP final : public AvsTransport<IUDP, CUDP, CUDPSocket> {
public:
    // created_ is set last, so a carrier that fails leaves the transport uncreated, and Create may
    // be tried again, with another mode if need be.
    int Create() override
    {
        if (created_)
            return fail(kAvsErrCreated);
        if (mode_ == kAvsCarrierSocks5) {
            auto* socks = newSocks();
            if (socks->CreateSockets() != 1) {
                delete socks;
                return 0;
            }
            socks_ = socks;
        } else {
            CUDPSocket* s = nullptr;
            if (mode_ == kAvsCarrierTcpRelay) {
                s = new CUdpSocketByTcp();
            } else if (mode_ == kAvsCarrierHttpTunnel) {
                s = newTunnel<CUdpByHttpProxy>();
            } else {
                // Every mode not named above gets plain UDP.
                s = new CUDPSocket();
            }
            if (s->Create() != 1) {
                delete s;
                return 0;
            }
            socket_ = s;
        }
        ReadHostAddresses(hostName_, sizeof hostName_, hostAddrs_, &hostCount_, lastHostAddr_, sizeof lastHostAddr_);
        created_ = true;
        return 1;
    }
    int Prepare() override { return 1; }
    int Bind(const char* addr, uint16_t port) override
    {
        if (open_)
            return fail(kAvsErrOpen);
        uint16_t p = port;
        // Goes in as the wanted address and may be overwritten: the relay carriers put in the
        // address their hello reply reports, up to kAvsAddressText bytes. localAddr_ therefore
        // shows that address.
        char local[kAvsAddressText] = {};
        AvsCopyText(local, sizeof local, addr);
        if (socks_) {
            if (socks_->UdpAssociate(local, &p) != 1)
                return 0;
            AvsCopyText(local, sizeof local, socks_->LocalAddress());
        } else if (!socket_) {
            return fail(kAvsErrNotCreated);
        } else if (socket_->Bind(local, &p) != 1) {
            return 0;
        }
        AvsCopyText(localAddr_, sizeof localAddr_, local);
        proxyPort_ = p;
        boundPort_ = p;
        error_ = kAvsErrNone;
        // Set after the addresses and ports are stored, because open_ is what lets the send and
        // receive methods through.
        open_ = true;
        return 1;
    }
    int SendTo(const void* data, int len, const char* host, uint16_t port) override
    {
        // When the transport is closed, openSocks has set the error and passes 0 on; socksSent
        // then finds open_ false and returns 0 without changing that error.
        if (socks_)
            return socksSent(openSocks() ? socks_->SendTo(host, port, data, len) : 0);
        CUDPSocket* s = openSocket();
        if (!s)
            return 0;
        return s->SendTo(host, port, data, len) >= 0 ? 1 : 0;
    }
    int SendTo(const void* data, int len, uint32_t addr, uint16_t port) override
    {
        if (socks_)
            return socksSent(openSocks() ? socks_->SendTo(addr, port, data, len) : 0);
        CUDPSocket* s = openSocket();
        if (!s)
            return 0;
        return s->SendTo(addr, port, data, len) >= 0 ? 1 : 0;
    }
    // Without a SOCKS client this is the same as SendTo. With one, a failed direct send is
    // reported but, unlike SendTo, does not close the transport.
    int SendToDirect(const void* data, int len, const char* host, uint16_t port) override
    {
        if (socks_)
            return openSocks() && socks_->SendToDirect(host, port, data, len) >= 0 ? 1 : 0;
        return SendTo(data, len, host, port);
    }
    int SendToDirect(const void* data, int len, uint32_t addr, uint16_t port) override
    {
        if (socks_)
            return openSocks() && socks_->SendToDirect(addr, port, data, len) >= 0 ? 1 : 0;
        return SendTo(data, len, addr, port);
    }
    // size holds the buffer's capacity on entry and the datagram's length on success. It becomes 0
    // when the transport is not open and keeps its value when the receive brings nothing.
    int RecvFrom(void* buf, int* size, char* addr, uint16_t* port, uint8_t* direct) override
    {
        if (!size)
            return 0;
        char from[20] = {};
        uint16_t fromPort = 0;
        uint8_t fromDirect = 0;
        int n = 0;
        if (socks_ && openSocks()) {
            // Only the SOCKS client can set fromDirect; for the other carriers it stays 0.
            n = socks_->RecvFrom(buf, *size, from, &fromPort, &fromDirect);
        } else if (CUDPSocket* s = socks_ ? nullptr : openSocket()) {
            n = s->RecvFrom(from, &fromPort, buf, *size);
        } else {
            *size = 0;
            return 0;
        }
        if (n <= 0)
            return 0;
        *size = n;
        if (addr)
            AvsCopyText(addr, 20, from);
        if (port)
            *port = fromPort;
        if (direct)
            *direct = fromDirect;
        AvsCopyText(peerAddr_, sizeof peerAddr_, from);
        peerPort_ = fromPort;
        return 1;
    }
    int RecvFrom(void* buf, int* size, uint32_t* addr, uint16_t* port, uint8_t* direct) override
    {
        if (!size)
            return 0;
        uint16_t fromPort = 0;
        uint8_t fromDirect = 0;
        int n = 0;
        if (socks_ && openSocks()) {
            n = socks_->RecvFrom(buf, *size, addr, &fromPort, &fromDirect);
        } else if (CUDPSocket* s = socks_ ? nullptr : openSocket()) {
            n = s->RecvFrom(addr, &fromPort, buf, *size);
        } else {
            *size = 0;
            return 0;
        }
        if (n <= 0)
            return 0;
        *size = n;
        if (port)
            *port = fromPort;
        if (direct)
            *direct = fromDirect;
        peerPort_ = fromPort;
        return 1;
    }
    // Usable from Create on, before Bind, since the carrier already exists then.
    int SetOption(int level, int name, const void* value, int len) override
    {
        if (!created_ || (!socket_ && !socks_))
            return fail(kAvsErrNotCreated);
        const int fd = socks_ ? socks_->UdpSocket() : socket_->Descriptor();
        if (setsockopt(fd, level, name, value, static_cast<socklen_t>(len)) != 0)
            return fail(kAvsErrOption);
        return 1;
    }
    int Close() override
    {
        if (!open_) {
            error_ = kAvsErrNotOpen;
            return 1;
        }
        // Cleared before the shutdown, so that a receiver woken by it is refused on its next call.
        open_ = false;
        // A receiving thread may still be inside recvfrom: wake it now, free the
        // descriptor when the transport is destroyed.
        if (socket_)
            socket_->Shutdown();
        if (socks_)
            socks_->Shutdown();
        error_ = kAvsErrNone;
        return 1;
    }
    // Deletes the carrier at once. No other thread may still be inside a call, because the methods
    // work on the bare pointer.
    int Destroy() override
    {
        if (!created_) {
            error_ = kAvsErrNotCreated;
            return 1;
        }
        deleteCarrier();
        created_ = false;
        return 1;
    }
    uint16_t GetBoundPort() override { return proxyPort_; }
    const char* GetHostAddress(int i) override
    {
        if (!created_) {
            error_ = kAvsErrCreated;
            return nullptr;
        }
        // An index outside 0 to hostCount_ - 1 gives null. The returned text lies inside this
        // object and lasts no longer than it does.
        return i >= 0 && i < hostCount_ ? hostAddrs_[i] : nullptr;
    }
    int GetHostAddressCount() override { return hostCount_; }
    const char* GetHostName() override { return hostName_; }
    const char* GetLastHostAddress() override { return lastHostAddr_; }
    uint16_t GetPort() override { return boundPort_; }
    int IsProxyAlive() override { return socks_ ? socks_->IsAlive() : 0; }
    int IsRelay() override { return socket_ ? socket_->IsRelay() : 0; }
    int HasSocket() override
    {
        if (socket_ || socks_) {
            error_ = kAvsErrNone;
            return 1;
        }
        error_ = kAvsErrNotOpen;
        return 0;
    }

private:
    friend AvsTransport;
    ~CUDP() = default;
    // Null means closed or without a socket carrier, with the error already set.
    CUDPSocket* openSocket()
    {
        if (!open_ || !socket_) {
            error_ = kAvsErrNotOpen;
            return nullptr;
        }
        return socket_;
    }
    bool openSocks()
    {
        if (!open_) {
            error_ = kAvsErrNotOpen;
            return false;
        }
        return true;
    }
    // A datagram the SOCKS relay would not take closes the transport.
    int socksSent(int result)
    {
        if (result >= 0 && open_)
            return 1;
        // If Close came first on another thread, its error value is kept.
        if (open_) {
            error_ = kAvsErrRelay;
            open_ = false;
        }
        return 0;
    }

    char lastHostAddr_[258] = {};
    uint16_t boundPort_ = 0;
    char hostName_[257] = {};
    uint8_t hostCount_ = 0;
    // Ten addresses of 30 bytes each, the sizes ReadHostAddresses counts on.
    char hostAddrs_[10][30] = {};
};

class CTCP final : public AvsTransport<ITCP, CTCP, CTCPSocket> {
public:
    int Create(uint16_t mode, const char* host, uint16_t port, const char* user, const char* password) override
    {
        if (created_)
            return fail(kAvsErrCreated);
        mode_ = mode;
        // Has to come before created_ is set, or SetProxy would refuse. With a null host the
        // settings of an earlier SetProxy call stay in force.
        if (host)
            SetProxy(host, port, user, password);
        if (mode == kAvsCarrierSocks5) {
            socks_ = newSocks();
        } else if (mode == kAvsCarrierHttpTunnel) {
            socket_ = newTunnel<CTcpByHttpProxy>();
        } else {
            socket_ = new CTCPSocket();
        }
        // Creation makes no connection; the SOCKS or proxy handshake waits for Connect or Bind.
        created_ = true;
        return 1;
    }
    int Bind(const char* addr, uint16_t* port) override
    {
        if (open_)
            return fail(kAvsErrOpen);
        if (socks_ && (!port || socks_->Bind(addr, port) != 1))
            return SetError();
        open_ = true;
        return 1;
    }
    int Accept() override
    {
        if (!open_ || (!socket_ && !socks_))
            return fail(kAvsErrOpen);
        if (socks_) {
            const int fd = socks_->AcceptBind();
            return fd >= 0 ? fd : SetError();
        }
        // Runs before each accept; calling listen on a socket that already listens is allowed on
        // Linux.
        if (socket_->Listen() != 1)
            return SetError();
        return socket_->Accept();
    }
    // port is only read. The peer address is kept as the text the caller gave, not as the resolved
    // address.
    int Connect(const char* host, uint16_t* port) override
    {
        if (socks_) {
            if (!port || socks_->Connect(host, *port) != 1)
                return SetError();
        } else if (!socket_ || !port || socket_->Connect(host, *port) != 1) {
            return SetError();
        }
        AvsCopyText(peerAddr_, sizeof peerAddr_, host);
        peerPort_ = *port;
        open_ = true;
        return 1;
    }
    int Send(const void* data, int len) override
    {
        if (socks_)
            return socks_->Send(data, len) > 0 ? 1 : SetError();
        if (!socket_)
            return SetError();
        return socket_->Send(data, len) > 0 ? 1 : SetError();
    }
    // The end of the stream and a failed receive both come out as 0, so the caller cannot tell
    // them apart by the result.
    int Recv(void* buf, int size) override
    {
        if (socks_) {
            int n = socks_->Recv(buf, size);
            return n > 0 ? n : SetError();
        }
        if (!socket_)
            return SetError();
        int n = socket_->Recv(buf, size);
        return n > 0 ? n : SetError();
    }
    int Close() override
    {
        if (!open_)
            return fail(kAvsErrNotOpen);
        open_ = false;
        // Unlike the UDP transport, this gives up the descriptor at once. The carrier object
        // itself stays until Destroy or Reset.
        if (socket_)
            socket_->Close();
        if (socks_)
            socks_->Close();
        return 1;
    }
    // The results differ from the other methods: 0 means destroyed, 6 means there was nothing to
    // destroy.
    int Destroy() override
    {
        if (!created_) {
            error_ = kAvsErrNotCreated;
            return 6;
        }
        deleteCarrier();
        created_ = false;
        return 0;
    }
    int SetOption(int level, int name, const void* value, int len) override
    {
        if (!socket_ && !socks_)
            return fail(kAvsErrNotCreated);
        return setsockopt(GetSocket(), level, name, value, static_cast<socklen_t>(len)) == 0 ? 1 : fail(kAvsErrOption);
    }
    // Gives -1 without a carrier. The descriptor still belongs to the carrier, so callers must not
    // close it.
    int GetSocket() override { return socket_ ? socket_->Descriptor() : socks_ ? socks_->TcpSocket() : -1; }
    // Drops the carrier in whatever state it is, after which Create may be called again. Mode,
    // time-out and proxy port return to their defaults, while the proxy host, user and password
    // are kept.
    int Reset() override
    {
        deleteCarrier();
        created_ = open_ = false;
        error_ = kAvsErrNone;
        mode_ = 0;
        timeout_ = 2000;
        proxyPort_ = 1080;
        return 1;
    }
    int SetError() override
    {
        error_ = socket_ || socks_ ? kAvsErrNone : kAvsErrNotOpen;
        return 0;
    }

private:
    friend AvsTransport;
    ~CTCP() = default;
};

}  // namespace

int AvsCreateSocket(const char* kind, void** out)
{
    if (!kind)
        return 0;
    // The object is converted to its interface before it becomes a void pointer, so the caller
    // must cast back to exactly ITCP or IUDP. It starts with one reference, which the caller gives
    // up with Release.
    if (out && std::strcmp(kind, "TCP") == 0)
        *out = static_cast<ITCP*>(new CTCP());
    else if (out && std::strcmp(kind, "UDP") == 0)
        *out = static_cast<IUDP*>(new CUDP());
    return 1;
}
