/*
 * Queues UDP datagrams around one IPv4 socket and waits for that socket to become ready. SendData
 * only copies a payload into the send queue; Select then polls, and Process acts on its result by
 * flushing that queue and reading at most one datagram into the receive queue, which RecvData
 * empties. A payload belongs to its queue entry, and whoever pops the entry deletes it. Datagrams
 * are kept only from address and port pairs already sent to in the session. Each queue has its own
 * lock, while m_descriptorLock guards the session flag and the peer list.
 */
#include "omgSDK/ONetSocket.h"

#include "omgSDK/OMGCommon.h"

#include <arpa/inet.h>
#include <cerrno>
#include <cstring>
#include <netdb.h>
#include <netinet/in.h>
#include <fcntl.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

namespace {

// Few gateway addresses are ever in use; the oldest is forgotten beyond this.
constexpr size_t kMaxGatewayPeers = 16;

bool IsDottedText(const std::string& host) {
    return host.find_first_not_of("0123456789.") == std::string::npos;
}

}  // namespace

CONetSocket::~CONetSocket() { Close(2); }

bool CONetSocket::Open() {
    CKernelAutoLock lock(m_descriptorLock);
    m_session = true;
    // A new session trusts no earlier peer: until something is sent, every arriving datagram is
    // dropped.
    m_gatewayPeers.clear();
    if (IsOpen())
        return true;
    if (!Create())
        return false;
    SetOptions();
    return true;
}

// Open and SendData already hold m_descriptorLock when they call this, so the lock has to be
// re-entrant.
bool CONetSocket::Create() {
    CKernelAutoLock lock(m_descriptorLock);
    const int descriptor = socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
    if (descriptor < 0) {
        OMG_CONSOLE("cannot open the gateway socket: %s", std::strerror(errno));
        return false;
    }
    m_descriptor.store(descriptor);
    return true;
}

// Callers ignore the result: a refused size leaves a working socket with the system's default
// buffer. When the receive size is refused, the send size is not tried.
int CONetSocket::SetOptions() {
    const int descriptor = m_descriptor.load();
    int size = kSocketBufferBytes;
    if (setsockopt(descriptor, SOL_SOCKET, SO_RCVBUF, &size, sizeof(size)) != 0)
        return 0;
    if (setsockopt(descriptor, SOL_SOCKET, SO_SNDBUF, &size, sizeof(size)) != 0)
        return 0;
    return 1;
}

void CONetSocket::FreeQueue(O_List<STRU_ONET_DATA_INFO>& queue) {
    STRU_ONET_DATA_INFO item;
    while (queue.PopFront(item))
        delete[] item.data;
}

// With 2 the session ends: both queues are freed and SendData refuses until the next Open. With
// another value, such as the 1 from Process, only the descriptor goes; queued datagrams and the
// peer list stay, and the next SendData opens a new socket.
int CONetSocket::Close(int how) {
    if (how == 2) {
        CKernelAutoLock sendLock(m_sendLock);
        CKernelAutoLock recvLock(m_recvLock);
        FreeQueue(m_sendQueue);
        FreeQueue(m_recvQueue);
    }
    CKernelAutoLock lock(m_descriptorLock);
    if (how == 2)
        m_session = false;
    // The exchange gives the descriptor to one caller only, so a repeated Close finds -1 and
    // cannot close a number the system has since reused.
    const int descriptor = m_descriptor.exchange(-1);
    if (descriptor >= 0) {
        shutdown(descriptor, SHUT_RDWR);
        close(descriptor);
    }
    return 1;
}

// The payload is copied, so the caller may reuse its buffer at once. The host stays text until
// Flush sends it, so a name lookup never delays the caller.
int CONetSocket::SendData(const std::string& host, uint16_t port, const char* data, int length) {
    if (!data || length <= 0)
        return 0;
    {
        CKernelAutoLock lock(m_descriptorLock);
        if (!m_session)
            return 0;
        if (!IsOpen()) {
            if (!Create())
                return 0;
            SetOptions();
        }
    }
    STRU_ONET_DATA_INFO item;
    item.data = new char[size_t(length)];
    std::memcpy(item.data, data, size_t(length));
    item.length = length;
    item.host = host;
    item.port = port;
    CKernelAutoLock lock(m_sendLock);
    return m_sendQueue.PushBack(item);
}

// Returns 2 for an empty queue, otherwise the result of the last send. Each popped datagram is
// freed whatever its result, so nothing is retried here. A failure of -1 does not hold up the
// datagrams behind it; -2, no socket, ends the loop and leaves the rest queued.
int CONetSocket::Flush() {
    int result = 2;
    for (;;) {
        STRU_ONET_DATA_INFO item;
        {
            CKernelAutoLock lock(m_sendLock);
            if (!m_sendQueue.PopFront(item))
                break;
        }
        result = SendTo(item.host, item.port, item.data, item.length);
        delete[] item.data;
        if (result == -2)
            break;
    }
    return result;
}

// Returns the bytes sent, 0 for a send interrupted or not possible just now, -1 for a failure and
// -2 when there is no socket.
int CONetSocket::SendTo(const std::string& host, uint16_t port, const char* data, int length) {
    if (!IsOpen())
        return -2;
    in_addr address{};
    if (host.empty()) {
        OMG_CONSOLE("no gateway host to send to");
        return -1;
    }
    if (IsDottedText(host)) {
        if (inet_pton(AF_INET, host.c_str(), &address) != 1) {
            OMG_CONSOLE("bad gateway address %s", host.c_str());
            return -1;
        }
    } else {
        addrinfo hints{};
        hints.ai_family = AF_INET;
        hints.ai_socktype = SOCK_DGRAM;
        addrinfo* found = nullptr;
        if (getaddrinfo(host.c_str(), nullptr, &hints, &found) != 0 || !found) {
            OMG_CONSOLE("cannot look up gateway host %s", host.c_str());
            return -1;
        }
        address = reinterpret_cast<sockaddr_in*>(found->ai_addr)->sin_addr;
        freeaddrinfo(found);
        char dotted[INET_ADDRSTRLEN] = {};
        inet_ntop(AF_INET, &address, dotted, sizeof(dotted));
        // No lock of this class is taken here, so the owner may take its own during the call.
        if (m_owner)
            m_owner->OnHostResolved(dotted);
    }
    sockaddr_in destination{};
    destination.sin_family = AF_INET;
    destination.sin_port = htons(port);
    destination.sin_addr = address;

    // Taken only after the lookup, which can block for long. The descriptor is read afresh because
    // Close may have run meanwhile, and holding the lock keeps it from being closed during sendto.
    CKernelAutoLock lock(m_descriptorLock);
    const int descriptor = m_descriptor.load();
    if (descriptor < 0)
        return -2;
    const ssize_t sent = sendto(descriptor, data, size_t(length), MSG_NOSIGNAL,
                                reinterpret_cast<const sockaddr*>(&destination), sizeof(destination));
    if (sent > 0) {
        RememberGatewayPeer(address.s_addr, port);
        return int(sent);
    }
    if (sent < 0)
        return (errno == EINTR || errno == EAGAIN) ? 0 : -1;
    // Nothing sent: the socket is unusable; the next SendData opens a new one.
    m_descriptor.store(-1);
    shutdown(descriptor, SHUT_RDWR);
    close(descriptor);
    return -1;
}

// Needs m_descriptorLock held, as does IsGatewayPeer. The address is in network byte order and the
// port in host order, matching what RecvFrom passes. Sending again to a known peer does not move
// it back in the list, so a 17th distinct pair pushes out the one first remembered.
void CONetSocket::RememberGatewayPeer(uint32_t address, uint16_t port) {
    for (const auto& peer : m_gatewayPeers) {
        if (peer.first == address && peer.second == port)
            return;
    }
    if (m_gatewayPeers.size() >= kMaxGatewayPeers)
        m_gatewayPeers.erase(m_gatewayPeers.begin());
    m_gatewayPeers.emplace_back(address, port);
}

bool CONetSocket::IsGatewayPeer(uint32_t address, uint16_t port) {
    for (const auto& peer : m_gatewayPeers) {
        if (peer.first == address && peer.second == port)
            return true;
    }
    return false;
}

// Returns 0 for a closed socket or an empty datagram, which Process reports as -1. Everything else
// gives 1, including a read error and a dropped datagram, so 1 does not mean that something was
// queued.
int CONetSocket::RecvFrom() {
    CKernelAutoLock recvLock(m_recvLock);
    CKernelAutoLock lock(m_descriptorLock);
    const int descriptor = m_descriptor.load();
    if (descriptor < 0)
        return 0;
    static thread_local char buffer[kRecvBufferBytes];
    sockaddr_in source{};
    socklen_t sourceLength = sizeof(source);
    // MSG_TRUNC gives the datagram's real size, so a longer one is seen and dropped.
    const ssize_t received = recvfrom(descriptor, buffer, sizeof(buffer), MSG_DONTWAIT | MSG_TRUNC,
                                      reinterpret_cast<sockaddr*>(&source), &sourceLength);
    if (received < 0)
        return 1;
    if (received == 0)
        return 0;
    const uint16_t port = ntohs(source.sin_port);
    if (source.sin_family != AF_INET || !IsGatewayPeer(source.sin_addr.s_addr, port)) {
        char dotted[INET_ADDRSTRLEN] = {};
        inet_ntop(AF_INET, &source.sin_addr, dotted, sizeof(dotted));
        OMG_CONSOLE("dropped a datagram from %s:%u, not a gateway this session talks to", dotted, unsigned(port));
        return 1;
    }
    // This check also bounds the copy below: received can exceed what the buffer holds, so
    // kMaxRecvDatagram must not be larger than kRecvBufferBytes.
    if (received > omg::kMaxRecvDatagram) {
        OMG_CONSOLE("dropped a datagram of %zd bytes (limit %d)", received, omg::kMaxRecvDatagram);
        return 1;
    }
    STRU_ONET_DATA_INFO item;
    item.length = int(received);
    // The extra byte is a terminator that item.length leaves out, so RecvData does not pass it on.
    item.data = new char[size_t(received) + 1];
    std::memcpy(item.data, buffer, size_t(received));
    item.data[received] = '\0';
    item.address = source.sin_addr.s_addr;
    item.port = port;
    m_recvQueue.PushBack(item);
    return 1;
}

// A datagram longer than capacity is cut and its rest lost: 900 bytes read into 512 give a length
// of 512. The three output pointers may be null.
bool CONetSocket::RecvData(char* buffer, int capacity, int* length, uint32_t* address, uint16_t* port) {
    if (!buffer || capacity <= 0)
        return false;
    STRU_ONET_DATA_INFO item;
    {
        CKernelAutoLock lock(m_recvLock);
        if (!m_recvQueue.PopFront(item))
            return false;
    }
    const int copied = item.length < capacity ? item.length : capacity;
    std::memcpy(buffer, item.data, size_t(copied));
    delete[] item.data;
    if (length)
        *length = copied;
    if (address)
        *address = item.address;
    if (port)
        *port = item.port;
    return true;
}

size_t CONetSocket::QueuedToSend() {
    CKernelAutoLock lock(m_sendLock);
    return m_sendQueue.Size();
}

size_t CONetSocket::QueuedReceived() {
    CKernelAutoLock lock(m_recvLock);
    return m_recvQueue.Size();
}

CONetSelect::CONetSelect() {
    int fds[2];
    if (pipe2(fds, O_NONBLOCK | O_CLOEXEC) == 0) {
        m_wakeRead = fds[0];
        m_wakeWrite = fds[1];
    } else {
        OMG_CONSOLE("no wake-up pipe (%d); the network thread waits out its polls", errno);
    }
}

CONetSelect::~CONetSelect() {
    if (m_wakeRead >= 0)
        close(m_wakeRead);
    if (m_wakeWrite >= 0)
        close(m_wakeWrite);
}

void CONetSelect::Remove(CONetSocket* socket) {
    if (socket == m_socket) {
        m_socket = nullptr;
        m_events = 0;
    }
}

void CONetSelect::Wakeup() {
    if (m_wakeWrite < 0)
        return;
    const char byte = 1;
    [[maybe_unused]] ssize_t written = write(m_wakeWrite, &byte, 1);  // a full pipe is a pending wake-up
}

// Empties the pipe so that many wake-ups count as one: 70 pending bytes are read as 64, then 6,
// then the read fails and ends the loop. That needs the O_NONBLOCK set at creation, or the last
// read would block.
bool CONetSelect::DrainWakeup(short revents) {
    if (!(revents & POLLIN))
        return false;
    char buffer[64];
    while (read(m_wakeRead, buffer, sizeof(buffer)) > 0) {
    }
    return true;
}

// Returns 1 when the socket has events for Process, which are left in m_events, and 0 otherwise,
// even if a wake-up ended the wait. With no socket open it still waits on the pipe; with neither,
// it returns at once without waiting.
int CONetSelect::Select(int skip, uint32_t waitMs) {
    m_events = 0;
    if (skip != 0)
        return 0;
    const int descriptor = m_socket ? m_socket->Descriptor() : -1;
    pollfd entries[2];
    nfds_t count = 0;
    if (descriptor >= 0) {
        // POLLOUT is asked for only with something to send, since an idle UDP socket is nearly
        // always writable and would end every wait immediately.
        short events = POLLIN | POLLPRI;
        if (m_socket->QueuedToSend() > 0)
            events |= POLLOUT;
        entries[count++] = pollfd{descriptor, events, 0};
    }
    const bool wakeable = m_wakeRead >= 0;
    if (wakeable)
        entries[count++] = pollfd{m_wakeRead, POLLIN, 0};
    if (count == 0)
        return 0;
    int result = poll(entries, count, int(waitMs));
    if (result <= 0 || descriptor < 0) {
        if (result > 0 && wakeable)
            DrainWakeup(entries[count - 1].revents);
        return 0;
    }
    // With a socket open, entry 0 is the socket and entry 1 the pipe. The second poll does not
    // wait, and it reports readable data again because poll keeps signalling until the data is
    // read.
    if (wakeable && DrainWakeup(entries[1].revents) && !(entries[0].events & POLLOUT) &&
        m_socket->QueuedToSend() > 0) {
        // Woken for a datagram queued while the wait began: send it in this pass.
        entries[0].events |= POLLOUT;
        entries[0].revents = 0;
        poll(entries, 1, 0);
    }
    m_events = entries[0].revents;
    return m_events != 0 ? 1 : 0;
}

// Returns 0 when there was nothing to do, 1 after sending only, 2 after a read and -1 on failure.
int CONetSelect::Process(int selectResult) {
    if (selectResult <= 0)
        return 0;
    if (!m_socket || !m_socket->IsOpen())
        return -1;
    if (m_events & (POLLPRI | POLLNVAL)) {
        m_socket->Close(1);
        return -1;
    }
    if (m_events & POLLOUT) {
        // Only a last send that failed with -1 ends the pass here; a datagram waiting to be read
        // stays in the socket for the next one.
        if (m_socket->Flush() == -1)
            return -1;
    }
    // A pending error (an ICMP answer to an earlier send) reads as readable: recvfrom
    // takes it off the socket.
    if (m_events & (POLLIN | POLLERR | POLLHUP))
        return m_socket->RecvFrom() != 0 ? 2 : -1;
    return 1;
}
