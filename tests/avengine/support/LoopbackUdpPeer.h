// A plain UDP socket on a free loopback port: the far side of the engine's sockets.
#pragma once

#include "avengine/net/AvsSocket.h"

#include <arpa/inet.h>
#include <cstdint>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>
#include <vector>

namespace avstest {

struct LoopbackUdpPeer {
    int fd;
    uint16_t port;

    // With 0 seconds, receiving blocks until a datagram comes.
    explicit LoopbackUdpPeer(int receiveTimeoutSeconds = 0)
    {
        fd = socket(AF_INET, SOCK_DGRAM, 0);
        sockaddr_in sa{};
        sa.sin_family = AF_INET;
        sa.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        bind(fd, reinterpret_cast<sockaddr*>(&sa), sizeof sa);
        socklen_t len = sizeof sa;
        getsockname(fd, reinterpret_cast<sockaddr*>(&sa), &len);
        port = ntohs(sa.sin_port);
        if (receiveTimeoutSeconds > 0) {
            timeval tv{receiveTimeoutSeconds, 0};
            setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &tv, sizeof tv);
        }
    }
    ~LoopbackUdpPeer() { close(fd); }
    LoopbackUdpPeer(const LoopbackUdpPeer&) = delete;
    LoopbackUdpPeer& operator=(const LoopbackUdpPeer&) = delete;

    // The next datagram (empty after the timeout), and its sender when `from` is given.
    std::vector<uint8_t> Receive(sockaddr_in* from = nullptr)
    {
        std::vector<uint8_t> buf(2048);
        sockaddr_in sa{};
        socklen_t len = sizeof sa;
        const ssize_t n = recvfrom(fd, buf.data(), buf.size(), 0, reinterpret_cast<sockaddr*>(&sa), &len);
        buf.resize(n > 0 ? static_cast<size_t>(n) : 0);
        if (from)
            *from = sa;
        return buf;
    }
    // The local port of an engine socket bound to any port, learnt from one datagram
    // it sends here; 0 when none came.
    uint16_t PortOf(IUDP* udp)
    {
        if (udp->SendTo("x", 1, "127.0.0.1", port) != 1)
            return 0;
        sockaddr_in local{};
        return Receive(&local).size() == 1 ? ntohs(local.sin_port) : 0;
    }
    void SendTo(const std::vector<uint8_t>& data, uint16_t toPort)
    {
        sockaddr_in sa{};
        sa.sin_family = AF_INET;
        sa.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        sa.sin_port = htons(toPort);
        sendto(fd, data.data(), data.size(), 0, reinterpret_cast<sockaddr*>(&sa), sizeof sa);
    }
};

}  // namespace avstest
