/*
 * Wraps IPv4 TCP socket calls so that callers get a plain success or failure. Connecting and
 * receiving are bounded by poll, with deadlines on the steady clock where a wait may be repeated.
 * The descriptor stays the caller's: a failed step leaves it open until AvsCloseFd.
 */
#include "avengine/net/AvsNetIo.h"

#include "avengine/base/ByteKit.h"

#include <arpa/inet.h>
#include <cerrno>
#include <chrono>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

namespace {

int64_t NowMs()
{
    using namespace std::chrono;
    return duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count();
}

}  // namespace

int AvsOpenTcp() { return socket(AF_INET, SOCK_STREAM, 0); }

bool AvsConnectWithin(int fd, uint32_t addrNetOrder, uint16_t port, int timeoutMs)
{
    if (fd < 0 || port == 0)
        return false;
    sockaddr_in sa{};
    sa.sin_family = AF_INET;
    sa.sin_addr.s_addr = addrNetOrder;
    sa.sin_port = htons(port);
    const int flags = fcntl(fd, F_GETFL, 0);
    if (flags < 0 || fcntl(fd, F_SETFL, flags | O_NONBLOCK) != 0)
        return false;
    // In non-blocking mode connect usually returns at once with EINPROGRESS; an immediate success
    // skips the wait.
    bool connected = connect(fd, reinterpret_cast<sockaddr*>(&sa), sizeof sa) == 0;
    if (!connected && errno == EINPROGRESS) {
        pollfd p{fd, POLLOUT, 0};
        int error = 0;
        socklen_t len = sizeof error;
        // A refused connection also makes the socket writable, so poll alone proves nothing and
        // SO_ERROR has the outcome.
        connected = poll(&p, 1, timeoutMs) == 1 && getsockopt(fd, SOL_SOCKET, SO_ERROR, &error, &len) == 0 &&
                    error == 0;
    }
    // The old flags are restored on failure too.
    fcntl(fd, F_SETFL, flags);
    return connected;
}

// A hang-up or socket error also counts as readable; the recv that follows reports it.
bool AvsWaitReadable(int fd, int timeoutMs)
{
    if (fd < 0)
        return false;
    const int64_t deadline = NowMs() + timeoutMs;
    for (;;) {
        pollfd p{fd, POLLIN, 0};
        // The remaining time is computed again after a signal, so interruptions cannot stretch the
        // wait.
        const int64_t left = deadline - NowMs();
        const int rc = poll(&p, 1, left > 0 ? static_cast<int>(left) : 0);
        if (rc > 0)
            return true;
        if (rc == 0 || errno != EINTR)
            return false;
    }
}

// The limit covers all n bytes together, not each piece. On failure the bytes already received are
// gone from the socket, so the stream cannot be resumed at the same place.
bool AvsRecvExact(int fd, void* buf, size_t n, int timeoutMs)
{
    auto* p = static_cast<uint8_t*>(buf);
    const int64_t deadline = NowMs() + timeoutMs;
    size_t got = 0;
    while (got < n) {
        const int64_t left = deadline - NowMs();
        if (left <= 0 || !AvsWaitReadable(fd, static_cast<int>(left)))
            return false;
        const ssize_t r = recv(fd, p + got, n - got, 0);
        if (r > 0)
            got += static_cast<size_t>(r);
        else if (r == 0 || (errno != EINTR && errno != EAGAIN))
            return false;
    }
    return true;
}

bool AvsSendAll(int fd, const void* data, size_t n)
{
    const auto* p = static_cast<const uint8_t*>(data);
    size_t sent = 0;
    while (sent < n) {
        // MSG_NOSIGNAL turns a write to a closed connection into an error return instead of a
        // SIGPIPE that would end the process.
        const ssize_t r = send(fd, p + sent, n - sent, MSG_NOSIGNAL);
        if (r > 0)
            sent += static_cast<size_t>(r);
        else if (r < 0 && errno == EINTR)
            continue;
        else
            return false;
    }
    return true;
}

bool AvsLocalAddress(int fd, char* text, size_t size, uint16_t* port)
{
    sockaddr_in sa{};
    socklen_t len = sizeof sa;
    if (fd < 0 || getsockname(fd, reinterpret_cast<sockaddr*>(&sa), &len) != 0)
        return false;
    char dotted[INET_ADDRSTRLEN] = {};
    inet_ntop(AF_INET, &sa.sin_addr, dotted, sizeof dotted);
    AvsCopyText(text, size, dotted);
    if (port)
        *port = ntohs(sa.sin_port);
    return true;
}

void AvsCloseFd(int fd)
{
    if (fd >= 0) {
        // Shutdown ends the connection even if another descriptor refers to it, and wakes a thread
        // blocked in recv.
        shutdown(fd, SHUT_RDWR);
        close(fd);
    }
}
