// A TCP server on 127.0.0.1 driven from the test thread: it accepts, reads, sends and
// closes only when told to, so a test decides exactly what the kernel sees and when.
// Waits use bounded real time (they wait for the kernel's thread, they time nothing).
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace roomkernel_test {

class LoopbackServer {
public:
    LoopbackServer();
    ~LoopbackServer();
    LoopbackServer(const LoopbackServer&) = delete;
    LoopbackServer& operator=(const LoopbackServer&) = delete;

    int port() const { return m_port; }
    // Stops accepting (new connects are refused) and listens again on the same port.
    void StopListening();
    void Listen();

    // Index of a newly accepted connection, waiting up to timeoutMs; -1 when none came.
    int Accept(int timeoutMs = 5000);
    // Accepts everything pending without waiting; returns how many.
    int AcceptPending();
    int connections() const { return int(m_connections.size()); }

    // Reads what has arrived on a connection (no wait) and returns everything read so far.
    const std::vector<uint8_t>& Received(int connection);
    // Waits until at least `total` bytes arrived; false when the time ran out.
    bool WaitForBytes(int connection, size_t total, int timeoutMs = 5000);
    // True once the peer closed the connection (reads what is pending first).
    bool PeerClosed(int connection);
    bool WaitForPeerClose(int connection, int timeoutMs = 5000);

    // Reads until `total` bytes arrived, at most `chunk` bytes per read with a pause of
    // `pauseMicroseconds` between reads (a slow peer); false when nothing came for 5 s.
    bool ReadSlowly(int connection, size_t total, size_t chunk, int pauseMicroseconds);
    void Send(int connection, const std::vector<uint8_t>& bytes);
    void Close(int connection);

private:
    struct Connection {
        int fd = -1;
        bool peerClosed = false;
        std::vector<uint8_t> received;
    };
    void Drain(Connection& connection);

    int m_listener = -1;
    int m_port = 0;
    std::vector<std::unique_ptr<Connection>> m_connections;
};

// Number of open descriptors of this process.
int OpenDescriptorCount();

}  // namespace roomkernel_test
