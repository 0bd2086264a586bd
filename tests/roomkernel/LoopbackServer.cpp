/*
 * Holds a loopback TCP listener and the connections accepted from it, which callers address by the
 * index Accept returns. Arriving bytes move from the socket into a connection's received vector
 * through Drain or ReadSlowly; that vector only grows, so byte totals count from the start of the
 * connection. Entries are not erased, even by Close, which keeps earlier indexes valid. Nothing is
 * locked, so one thread has to make the calls.
 */
#include "tests/roomkernel/LoopbackServer.h"

#include <arpa/inet.h>
#include <cerrno>
#include <dirent.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <stdexcept>
#include <sys/socket.h>
#include <unistd.h>

namespace roomkernel_test {

LoopbackServer::LoopbackServer() { Listen(); }

LoopbackServer::~LoopbackServer() {
    StopListening();
    for (auto& connection : m_connections) {
        if (connection->fd >= 0)
            close(connection->fd);
    }
}

void LoopbackServer::Listen() {
    if (m_listener >= 0)
        return;
    m_listener = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    int on = 1;
    // Lets a later Listen bind the same port while connections accepted earlier still occupy it.
    setsockopt(m_listener, SOL_SOCKET, SO_REUSEADDR, &on, sizeof(on));
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    // On the first call m_port is 0, so the system picks a free port; getsockname below reads it
    // back, and later calls bind that same number.
    address.sin_port = htons(uint16_t(m_port));
    if (bind(m_listener, reinterpret_cast<sockaddr*>(&address), sizeof(address)) != 0 || listen(m_listener, 1024) != 0)
        throw std::runtime_error("loopback server cannot listen");
    socklen_t length = sizeof(address);
    getsockname(m_listener, reinterpret_cast<sockaddr*>(&address), &length);
    m_port = ntohs(address.sin_port);
}

void LoopbackServer::StopListening() {
    if (m_listener >= 0) {
        close(m_listener);
        m_listener = -1;
    }
}

int LoopbackServer::Accept(int timeoutMs) {
    if (m_listener < 0)
        return -1;
    pollfd fd{m_listener, POLLIN, 0};
    if (poll(&fd, 1, timeoutMs) <= 0)
        return -1;
    // SOCK_NONBLOCK makes send report a full buffer with EAGAIN, which Send relies on to wait with
    // poll.
    const int accepted = accept4(m_listener, nullptr, nullptr, SOCK_CLOEXEC | SOCK_NONBLOCK);
    if (accepted < 0)
        return -1;
    int on = 1;
    setsockopt(accepted, IPPROTO_TCP, TCP_NODELAY, &on, sizeof(on));
    auto connection = std::make_unique<Connection>();
    connection->fd = accepted;
    m_connections.push_back(std::move(connection));
    return int(m_connections.size()) - 1;
}

int LoopbackServer::AcceptPending() {
    int count = 0;
    while (Accept(0) >= 0)
        ++count;
    return count;
}

// Reads until the socket is empty. EINTR also ends the pass, but without marking the peer closed;
// the next call picks up the rest.
void LoopbackServer::Drain(Connection& connection) {
    if (connection.fd < 0 || connection.peerClosed)
        return;
    uint8_t buffer[65536];
    for (;;) {
        const ssize_t n = recv(connection.fd, buffer, sizeof(buffer), MSG_DONTWAIT);
        if (n > 0) {
            connection.received.insert(connection.received.end(), buffer, buffer + n);
            continue;
        }
        // Zero bytes means an orderly shutdown; errors such as a reset count as closed too.
        if (n == 0 || (errno != EAGAIN && errno != EWOULDBLOCK && errno != EINTR))
            connection.peerClosed = true;
        return;
    }
}

// The reference stays tied to the connection, so later reads extend what the caller sees. An
// unknown index throws from at().
const std::vector<uint8_t>& LoopbackServer::Received(int connection) {
    Drain(*m_connections.at(connection));
    return m_connections.at(connection)->received;
}

bool LoopbackServer::WaitForBytes(int index, size_t total, int timeoutMs) {
    Connection& connection = *m_connections.at(index);
    // Time is counted in 10 ms steps, not measured. A timeout of 25 checks at 0, 10, 20 and 30; a
    // timeout of 0 still checks once.
    for (int waited = 0;; waited += 10) {
        Drain(connection);
        if (connection.received.size() >= total)
            return true;
        if (waited >= timeoutMs || connection.peerClosed)
            return false;
        pollfd fd{connection.fd, POLLIN, 0};
        poll(&fd, 1, 10);
    }
}

bool LoopbackServer::PeerClosed(int index) {
    Drain(*m_connections.at(index));
    return m_connections.at(index)->peerClosed;
}

bool LoopbackServer::WaitForPeerClose(int index, int timeoutMs) {
    Connection& connection = *m_connections.at(index);
    for (int waited = 0;; waited += 10) {
        Drain(connection);
        if (connection.peerClosed)
            return true;
        if (waited >= timeoutMs)
            return false;
        pollfd fd{connection.fd, POLLIN, 0};
        poll(&fd, 1, 10);
    }
}

// Leaves unread data in the socket so that the sender can feel back-pressure; bytes read earlier
// count towards total.
bool LoopbackServer::ReadSlowly(int index, size_t total, size_t chunk, int pauseMicroseconds) {
    Connection& connection = *m_connections.at(index);
    std::vector<uint8_t> buffer(chunk);
    int idleMs = 0;
    while (connection.received.size() < total) {
        pollfd fd{connection.fd, POLLIN, 0};
        if (poll(&fd, 1, 10) <= 0) {
            // 500 silent polls in a row give up; a readable socket resets the count.
            if ((idleMs += 10) >= 5000)
                return false;
            continue;
        }
        idleMs = 0;
        const ssize_t n = recv(connection.fd, buffer.data(), chunk, MSG_DONTWAIT);
        if (n == 0)
            return false;
        if (n > 0)
            connection.received.insert(connection.received.end(), buffer.begin(), buffer.begin() + n);
        usleep(useconds_t(pauseMicroseconds));
    }
    return true;
}

void LoopbackServer::Send(int index, const std::vector<uint8_t>& bytes) {
    Connection& connection = *m_connections.at(index);
    size_t sent = 0;
    while (sent < bytes.size()) {
        // MSG_NOSIGNAL turns a write to a closed peer into an error return instead of SIGPIPE.
        const ssize_t n = send(connection.fd, bytes.data() + sent, bytes.size() - sent, MSG_NOSIGNAL);
        if (n > 0) {
            sent += size_t(n);
        } else if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK || errno == EINTR)) {
            pollfd fd{connection.fd, POLLOUT, 0};
            poll(&fd, 1, 100);
        } else {
            return;
        }
    }
}

void LoopbackServer::Close(int index) {
    Connection& connection = *m_connections.at(index);
    if (connection.fd >= 0) {
        close(connection.fd);
        // Makes Drain and the destructor skip this entry; bytes already received stay readable.
        connection.fd = -1;
        connection.peerClosed = true;
    }
}

// Counts directory entries, so ".", ".." and the descriptor opendir holds add a constant three.
// Compare two results rather than reading one as exact.
int OpenDescriptorCount() {
    int count = 0;
    if (DIR* dir = opendir("/proc/self/fd")) {
        while (readdir(dir))
            ++count;
        closedir(dir);
    }
    return count;
}

}  // namespace roomkernel_test
