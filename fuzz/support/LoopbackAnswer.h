// For fuzz targets that read a peer through a real socket: a loopback listener whose next
// connection gets `bytes` and then the end of the stream; and a socket pair whose far end
// has written `bytes` and closed.
#pragma once

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstdint>
#include <cstdlib>
#include <thread>

namespace fuzz_support {

inline void WriteAll(int fd, const uint8_t* data, size_t size)
{
    size_t sent = 0;
    while (sent < size) {
        const ssize_t n = send(fd, data + sent, size - sent, MSG_NOSIGNAL);
        if (n <= 0)
            return;
        sent += static_cast<size_t>(n);
    }
}

// A socket whose peer has sent `bytes` and closed its side; the caller closes it.
inline int SocketReading(const uint8_t* bytes, size_t size)
{
    int pair[2];
    if (socketpair(AF_UNIX, SOCK_STREAM, 0, pair) != 0)
        std::abort();
    std::thread writer([&] {
        WriteAll(pair[1], bytes, size);
        close(pair[1]);
    });
    writer.join();  // a socket pair holds far more than a fuzz input
    return pair[0];
}

class LoopbackAnswer {
public:
    LoopbackAnswer()
    {
        fd_ = socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        socklen_t length = sizeof address;
        if (fd_ < 0 || bind(fd_, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 || listen(fd_, 16) != 0 ||
            getsockname(fd_, reinterpret_cast<sockaddr*>(&address), &length) != 0)
            std::abort();
        port_ = ntohs(address.sin_port);
    }
    uint16_t port() const { return port_; }

    // Serves one connection on a thread of its own: writes bytes at once (the client finds
    // each answer waiting when it reads), ends its side, reads the client until it closes
    // or stays quiet for 20 ms (a client may keep the connection for another request), and
    // closes with nothing left unread, so the client still reads everything sent.
    std::thread Serve(const uint8_t* bytes, size_t size)
    {
        return std::thread([this, bytes, size] {
            pollfd incoming{fd_, POLLIN, 0};
            if (poll(&incoming, 1, 2000) <= 0)
                return;  // the client gave up before connecting
            const int client = accept(fd_, nullptr, nullptr);
            if (client < 0)
                return;
            WriteAll(client, bytes, size);
            shutdown(client, SHUT_WR);
            char scratch[1024];
            pollfd p{client, POLLIN, 0};
            while (poll(&p, 1, 20) > 0 && recv(client, scratch, sizeof scratch, 0) > 0) {
            }
            close(client);
        });
    }

private:
    int fd_ = -1;
    uint16_t port_ = 0;
};

}  // namespace fuzz_support
