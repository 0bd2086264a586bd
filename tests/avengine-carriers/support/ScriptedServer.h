// A loopback TCP server that runs one scripted conversation per accepted connection on its
// own thread: the script reads what the client sent and answers with chosen bytes.
#pragma once

#include <atomic>
#include <cstdint>
#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace carrierstest {

class Conversation {
public:
    explicit Conversation(int fd) : fd_(fd) {}
    // Reads exactly n bytes (empty on end of stream or after five seconds).
    std::vector<uint8_t> Read(size_t n);
    // Reads up to and including the blank line that ends an HTTP header.
    std::string ReadHttpHeader();
    void Send(const std::vector<uint8_t>& bytes);
    void Send(const std::string& text);
    // True when the client closed the connection (end of stream within five seconds).
    bool ClientClosed();
    int fd() const { return fd_; }

private:
    int fd_;
};

class ScriptedServer {
public:
    using Script = std::function<void(Conversation&)>;
    explicit ScriptedServer(Script script, int connections = 1);
    ~ScriptedServer();
    ScriptedServer(const ScriptedServer&) = delete;
    ScriptedServer& operator=(const ScriptedServer&) = delete;

    uint16_t port() const { return port_; }
    // Waits until every scripted conversation has ended, or 30 s without a client.
    void Join();

private:
    int listener_ = -1;
    uint16_t port_ = 0;
    std::atomic<bool> stopping_{false};
    std::thread thread_;
};

// Serves TCP connections that echo every byte back, upper-cased, until the client closes.
class TcpEchoServer {
public:
    TcpEchoServer();
    ~TcpEchoServer();
    uint16_t port() const { return port_; }

private:
    int listener_ = -1;
    uint16_t port_ = 0;
    std::atomic<bool> running_{true};
    std::mutex mutex_;
    std::vector<std::thread> threads_;
    std::thread acceptor_;
};

}  // namespace carrierstest
