/*
 * Carries framed messages over one TCP connection in both directions. Outgoing bodies are packed
 * into a send cache, or an overflow list once that is full, and written later by the SendData
 * without arguments; incoming bytes gather in a receive cache until CutFrames turns them into
 * bodies for TakeReceived. The calls go Create, SetOption, Connect and, for a connect still in
 * progress, FinishConnect, with the packer set before any data moves. Connect and Close change the
 * serial number under both locks, so that work and send marks can be tied to one connection.
 */
#include "RoomKernel/net/NetSocket.h"

#include "RoomKernel/base/KernelConsole.h"

#include <arpa/inet.h>
#include <cassert>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <linux/sockios.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/ioctl.h>
#include <sys/socket.h>
#include <unistd.h>

CNetSocket::~CNetSocket() { Close(SHUT_RDWR); }

int CNetSocket::Create() {
    CKernelAutoLock sendLock(m_sendLock);
    CKernelAutoLock recvLock(m_recvLock);
    // A descriptor that is already open is kept and counts as success; call Close first to get a
    // fresh one.
    if (m_fd.load() >= 0)
        return 1;
    const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0)
        return 0;
    m_fd.store(fd);
    // An opened but unconnected socket still counts as closed, so SendData refuses bodies until
    // Connect has been issued.
    m_state.store(kClosed);
    return 1;
}

// Belongs between Create and Connect: on a blocking descriptor Connect would wait for the peer
// while holding both locks.
int CNetSocket::SetOption() {
    const int fd = m_fd.load();
    if (fd < 0)
        return 0;
    int on = 1;
    ioctl(fd, FIONBIO, &on);
    const int flags = fcntl(fd, F_GETFL, 0);
    if (flags < 0 || fcntl(fd, F_SETFL, flags | O_NONBLOCK) < 0)
        return 0;
    int size = kSocketBufferSize;
    if (setsockopt(fd, SOL_SOCKET, SO_RCVBUF, &size, sizeof(size)) < 0)
        return 0;
    if (setsockopt(fd, SOL_SOCKET, SO_SNDBUF, &size, sizeof(size)) < 0)
        return 0;
    setsockopt(fd, SOL_SOCKET, SO_KEEPALIVE, &on, sizeof(on));
    const int idle = kKeepIdleSeconds;
    const int interval = kKeepIntervalSeconds;
    const int count = kKeepCount;
    const unsigned userTimeout = kUserTimeoutMs;
    setsockopt(fd, IPPROTO_TCP, TCP_KEEPIDLE, &idle, sizeof(idle));
    setsockopt(fd, IPPROTO_TCP, TCP_KEEPINTVL, &interval, sizeof(interval));
    setsockopt(fd, IPPROTO_TCP, TCP_KEEPCNT, &count, sizeof(count));
    setsockopt(fd, IPPROTO_TCP, TCP_USER_TIMEOUT, &userTimeout, sizeof(userTimeout));
    // Frames leave the cache whole; holding small ones back for an acknowledgement only
    // delays chat lines and heartbeats.
    setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &on, sizeof(on));
    return 1;
}

int CNetSocket::Connect(const char* ip, int port) {
    CKernelAutoLock sendLock(m_sendLock);
    CKernelAutoLock recvLock(m_recvLock);
    const int fd = m_fd.load();
    if (fd < 0 || !ip || port <= 0 || port > 0xFFFF)
        return 0;
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(uint16_t(port));
    if (inet_pton(AF_INET, ip, &address.sin_addr) != 1)
        return 0;
    // Close advances the number too: the first Connect gives 1, its Close moves on to 2, and the
    // next Connect gives 3. No connection has number 0 at first, which lets Delivered treat 0 as
    // an unset mark.
    m_serial.fetch_add(1);
    // Nothing is flushed until poll reports the new connection writable. The byte counters restart
    // as well, since marks are positions within one connection's stream.
    m_writable.store(false);
    m_queuedBytes = 0;
    m_writtenBytes = 0;
    if (::connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof(address)) == 0) {
        m_state.store(kConnected);
        return 1;
    }
    if (errno == EINPROGRESS) {
        m_state.store(kConnecting);
        return 1;
    }
    return 0;
}

int CNetSocket::FinishConnect(uint32_t serial) {
    CKernelAutoLock sendLock(m_sendLock);
    CKernelAutoLock recvLock(m_recvLock);
    if (m_serial.load() != serial)
        return 0;
    if (m_state.load() != kConnecting)
        return m_state.load() == kConnected ? 1 : -1;
    const int fd = m_fd.load();
    int error = 0;
    socklen_t length = sizeof(error);
    // SO_ERROR holds the outcome of the pending connect, and reading it clears it, so the value
    // has to be judged from this one call.
    if (fd < 0 || getsockopt(fd, SOL_SOCKET, SO_ERROR, &error, &length) < 0)
        return -1;
    if (error == EINPROGRESS || error == EALREADY)
        return 0;
    if (error != 0)
        return -1;
    sockaddr_in peer{};
    socklen_t peerLength = sizeof(peer);
    // A zero error alone does not prove that a peer is there; ENOTCONN here means the attempt
    // failed. Other errors leave it pending.
    if (getpeername(fd, reinterpret_cast<sockaddr*>(&peer), &peerLength) < 0)
        return errno == ENOTCONN ? -1 : 0;
    m_state.store(kConnected);
    return 1;
}

bool CNetSocket::WantsWrite() {
    // The system signals the end of a pending connect as writability, so POLLOUT is needed even
    // with nothing queued.
    if (m_state.load() == kConnecting)
        return true;
    CKernelAutoLock lock(m_sendLock);
    return miResendLength > 0 || !m_sendOverflow.empty();
}

int CNetSocket::SendData(const char* body, int length, KernelSendMark* mark) {
    assert(m_pNetPack && "NULL != m_pNetPack");
    if (!m_pNetPack)
        return 0;
    char frame[DEF_MAX_BUFFER_LEN] = {};
    int frameLength = DEF_MAX_BUFFER_LEN;
    // Packed under the send lock, so frames go out in the order of their sequence numbers.
    CKernelAutoLock lock(m_sendLock);
    // A connect in progress is accepted: the frame waits in the cache and goes out once the
    // connection stands.
    if (m_fd.load() < 0 || m_state.load() == kClosed)
        return 0;
    if (m_pNetPack->Pack(body, length, frame, &frameLength) <= 0) {
        KernelConsole("CNetSocket::SendData: a body of %d bytes does not fit a frame", length);
        return 0;
    }
    // Once the overflow list is in use, later frames join it even if they would fit the cache, or
    // they would overtake earlier ones. With 10000 bytes cached, a 300-byte frame overflows (10300
    // > 10240), and a 100-byte frame after it must queue behind it.
    if (miResendLength + frameLength > kSendCacheSize || !m_sendOverflow.empty()) {
        m_sendOverflow.emplace_back(frame, frame + frameLength);
    } else {
        std::memcpy(m_sendCache + miResendLength, frame, frameLength);
        miResendLength += frameLength;
    }
    // Counts overflowed frames too, so the mark is the frame's end in the whole stream: frames of
    // 100 and 50 bytes end at 100 and 150.
    m_queuedBytes += uint64_t(frameLength);
    if (mark) {
        mark->connection = m_serial.load();
        mark->end = m_queuedBytes;
    }
    return 1;
}

uint64_t CNetSocket::AcknowledgedBytes(int fd) const {
    // SIOCOUTQ on a TCP socket: the bytes of the send queue not yet acknowledged (sent or
    // not); it keeps its value once the connection failed. Without it, only what never
    // left this object is known to be missing.
    int unacknowledged = 0;
    if (fd < 0 || ioctl(fd, SIOCOUTQ, &unacknowledged) != 0 || unacknowledged < 0 ||
        uint64_t(unacknowledged) > m_writtenBytes)
        return m_writtenBytes;
    // With 1000 bytes written and 200 still unacknowledged the result is 800. The test above keeps
    // this unsigned subtraction from wrapping.
    return m_writtenBytes - uint64_t(unacknowledged);
}

int CNetSocket::Delivered(const KernelSendMark& mark) {
    CKernelAutoLock lock(m_sendLock);
    if (mark.connection == 0)
        return -1;
    if (mark.connection == m_serial.load()) {
        if (m_state.load() != kConnected)
            return -1;
        // While the connection is open a missing acknowledgement may still come, hence -1 and not
        // 0.
        return mark.end <= AcknowledgedBytes(m_fd.load()) ? 1 : -1;
    }
    // The figure saved by Close is final. With 800 acknowledged, a mark ending at 750 gives 1 and
    // one ending at 900 gives 0.
    if (mark.connection == m_endedSerial)
        return mark.end <= m_endedAcknowledged ? 1 : 0;
    return -1;
}

// Needs m_sendLock held by the caller. Returns 0 when the cache is empty, 1 when the system takes
// no more for now, -1 on failure.
int CNetSocket::SendCacheData() {
    if (miResendLength == 0)
        return 0;
    const int fd = m_fd.load();
    if (fd < 0)
        return -1;
    // MSG_NOSIGNAL turns a write to a closed connection into an error return; otherwise SIGPIPE
    // could end the process.
    const ssize_t sent = ::send(fd, m_sendCache, size_t(miResendLength), MSG_NOSIGNAL | MSG_DONTWAIT);
    if (sent > 0)
        m_writtenBytes += uint64_t(sent);
    if (sent == miResendLength) {
        miResendLength = 0;
        return 0;
    }
    if (sent > 0) {
        // The unsent rest moves to the front, as sending starts at offset 0: of 1000 bytes with
        // 600 sent, 400 remain. Clearing m_writable stops further attempts until the next POLLOUT.
        std::memmove(m_sendCache, m_sendCache + sent, size_t(miResendLength - sent));
        miResendLength -= int(sent);
        m_writable.store(false);
        return 1;
    }
    if (sent < 0 && (errno == EINTR || errno == EAGAIN || errno == EWOULDBLOCK)) {
        m_writable.store(false);
        return 1;
    }
    return -1;
}

int CNetSocket::SendData() {
    if (!m_writable.load())
        return 3;
    CKernelAutoLock lock(m_sendLock);
    if (m_state.load() != kConnected)
        return 3;
    if (miResendLength == 0 && m_sendOverflow.empty())
        return 2;
    // Alternates between emptying the cache and refilling it until both stores are empty or a send
    // stops short. This relies on each frame fitting an empty cache; a larger one at the head of
    // the list would keep the loop from ending.
    for (;;) {
        const int result = SendCacheData();
        if (result != 0)
            return result;
        if (m_sendOverflow.empty())
            return 0;
        // Refill the cache from the overflow list, in order.
        while (!m_sendOverflow.empty() &&
               miResendLength + int(m_sendOverflow.front().size()) <= kSendCacheSize) {
            const std::vector<char>& next = m_sendOverflow.front();
            std::memcpy(m_sendCache + miResendLength, next.data(), next.size());
            miResendLength += int(next.size());
            m_sendOverflow.pop_front();
        }
    }
}

// Called by RecvData with m_recvLock held. Returns 0 when the stream can no longer be split into
// frames; bodies cut before that point stay in m_received and can still be taken.
int CNetSocket::CutFrames() {
    const int minimum = m_pNetPack->MinimumBytes();
    while (miRecvCacheLength >= minimum && miRecvCacheLength > 0) {
        char body[DEF_MAX_BUFFER_LEN];
        int bodyLength = DEF_MAX_BUFFER_LEN;
        int consumed = 0;
        const int result = m_pNetPack->Unpack(m_recvCache, miRecvCacheLength, body, &bodyLength, &consumed);
        if (result < 0) {
            KernelConsole("CNetSocket: broken frame (%d), closing the connection", result);
            return 0;
        }
        // An incomplete frame stays in the cache until more bytes arrive.
        if (result == 0)
            break;
        // The sizes are checked before they drive the copy and the move; a positive consumed also
        // guarantees that the loop advances.
        if (consumed <= 0 || consumed > miRecvCacheLength || bodyLength < 0 || bodyLength > DEF_MAX_BUFFER_LEN)
            return 0;
        m_received.emplace_back(body, body + bodyLength);
        std::memmove(m_recvCache, m_recvCache + consumed, size_t(miRecvCacheLength - consumed));
        miRecvCacheLength -= consumed;
    }
    return 1;
}

int CNetSocket::RecvData(uint32_t serial) {
    assert(m_pNetPack && "NULL != m_pNetPack");
    CKernelAutoLock lock(m_recvLock);
    // Returning 1 keeps a result that belongs to an older connection from closing the present one.
    if (m_serial.load() != serial)
        return 1;
    for (;;) {
        if (m_state.load() != kConnected || !m_pNetPack)
            return 0;
        const int fd = m_fd.load();
        char chunk[kRecvChunk];
        const ssize_t received = ::recv(fd, chunk, sizeof(chunk), MSG_DONTWAIT);
        if (received == 0)
            return 0;
        if (received < 0) {
            // poll keeps reporting a socket with unread data, so an interrupted read is simply
            // picked up in the next pass.
            if (errno == EAGAIN || errno == EWOULDBLOCK || errno == EINTR)
                return 1;
            return 0;  // reset or another error: the connection is gone
        }
        // The cache takes at most 13240 bytes, so a full chunk of 10240 fits behind an unfinished
        // frame of up to 3000.
        if (miRecvCacheLength + received > RECV_CATCH_LEN - 1) {
            KernelConsole("CNetSocket: receive cache overflow, closing the connection");
            return 0;
        }
        std::memcpy(m_recvCache + miRecvCacheLength, chunk, size_t(received));
        miRecvCacheLength += int(received);
        if (!CutFrames())
            return 0;
        // A short read means the system had no more at that moment, so another call is saved; a
        // full chunk may have more behind it.
        if (received < kRecvChunk)
            return 1;
    }
}

void CNetSocket::TakeReceived(std::vector<std::vector<char>>* bodies) {
    CKernelAutoLock lock(m_recvLock);
    while (!m_received.empty()) {
        // Appends without clearing what the caller's vector already holds.
        bodies->push_back(std::move(m_received.front()));
        m_received.pop_front();
    }
}

int CNetSocket::Close(int how) {
    CKernelAutoLock sendLock(m_sendLock);
    // Must come before the descriptor is closed, because the acknowledged count is asked of the
    // system. A repeated Close finds no descriptor and leaves the saved result alone.
    if (m_fd.load() >= 0) {
        m_endedSerial = m_serial.load();
        m_endedAcknowledged = AcknowledgedBytes(m_fd.load());
    }
    // Frames not yet written are dropped. Their marks lie beyond the acknowledged count, so
    // Delivered later reports 0 for them.
    miResendLength = 0;
    m_sendOverflow.clear();
    CKernelAutoLock recvLock(m_recvLock);
    miRecvCacheLength = 0;
    m_received.clear();
    // The member becomes -1 before the descriptor is closed, so later readers do not pick up a
    // number the system may already have given to something else.
    const int fd = m_fd.exchange(-1);
    if (fd >= 0) {
        ::shutdown(fd, how);
        ::close(fd);
    }
    m_state.store(kClosed);
    m_writable.store(false);
    m_serial.fetch_add(1);
    return 1;
}
