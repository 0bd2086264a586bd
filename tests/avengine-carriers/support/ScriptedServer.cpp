/*
 * Accepts TCP clients on loopback ports that the kernel picks, and plays them either a script or
 * an upper-casing echo. Both servers listen before their thread starts, so the port is known and a
 * client may connect as soon as the constructor returns. ScriptedServer serves its clients one
 * after another on one thread, handing each script a Conversation around the accepted socket. The
 * echo server gives each client its own thread. Waits for clients are 50 ms polls, so a
 * destructor's flag soon ends them.
 */
#include "tests/avengine-carriers/support/ScriptedServer.h"

#include <arpa/inet.h>
#include <cctype>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

namespace carrierstest {

namespace {

int Listen(uint16_t* port)
{
    int fd = socket(AF_INET, SOCK_STREAM, 0);
    int on = 1;
    setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &on, sizeof on);
    sockaddr_in sa{};
    sa.sin_family = AF_INET;
    sa.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t len = sizeof sa;
    bind(fd, reinterpret_cast<sockaddr*>(&sa), sizeof sa);
    listen(fd, 8);
    // sa was zeroed, so bind asked for port 0 and the kernel chose a free one; getsockname tells
    // which.
    getsockname(fd, reinterpret_cast<sockaddr*>(&sa), &len);
    *port = ntohs(sa.sin_port);
    return fd;
}

// A closed or reset peer also counts as readable: true means recv will not block, not that bytes
// are there.
bool Readable(int fd, int ms)
{
    pollfd p{fd, POLLIN, 0};
    return poll(&p, 1, ms) == 1;
}

}  // namespace

std::vector<uint8_t> Conversation::Read(size_t n)
{
    std::vector<uint8_t> out(n);
    size_t got = 0;
    while (got < n) {
        if (!Readable(fd_, 5000))
            return {};
        // TCP may deliver fewer bytes than asked, so pieces are added up; the five seconds start
        // afresh for each piece.
        const ssize_t r = recv(fd_, out.data() + got, n - got, 0);
        if (r <= 0)
            return {};
        got += static_cast<size_t>(r);
    }
    return out;
}

std::string Conversation::ReadHttpHeader()
{
    std::string header;
    while (header.size() < 8192) {
        // Reading single bytes leaves everything after the blank line in the socket for the next
        // Read.
        auto c = Read(1);
        if (c.empty())
            break;
        header.push_back(static_cast<char>(c[0]));
        if (header.size() >= 4 && header.compare(header.size() - 4, 4, "\r\n\r\n") == 0)
            break;
    }
    return header;
}

void Conversation::Send(const std::vector<uint8_t>& bytes)
{
    size_t sent = 0;
    while (sent < bytes.size()) {
        // MSG_NOSIGNAL makes a write to a closed connection return an error; otherwise SIGPIPE
        // would end the test program.
        const ssize_t n = send(fd_, bytes.data() + sent, bytes.size() - sent, MSG_NOSIGNAL);
        if (n <= 0)
            return;
        sent += static_cast<size_t>(n);
    }
}

void Conversation::Send(const std::string& text) { Send(std::vector<uint8_t>(text.begin(), text.end())); }

bool Conversation::ClientClosed()
{
    uint8_t b;
    // Bytes still arriving are read and dropped, so that they do not hide the end of the stream.
    while (Readable(fd_, 5000)) {
        const ssize_t r = recv(fd_, &b, 1, 0);
        if (r <= 0)
            return true;
    }
    return false;
}

ScriptedServer::ScriptedServer(Script script, int connections)
{
    listener_ = Listen(&port_);
    thread_ = std::thread([this, script, connections] {
        for (int i = 0; i < connections; ++i) {
            // The client may come long after the server was made (a fixture's set-up
            // runs first): wait for it up to 30 s, or until the server is destroyed.
            int waited = 0;
            while (!stopping_ && waited < 30000 && !Readable(listener_, 50))
                waited += 50;
            if (stopping_ || waited >= 30000)
                return;
            const int fd = accept(listener_, nullptr, nullptr);
            if (fd < 0)
                return;
            // The Conversation does not own the socket, which is closed as soon as the script
            // returns.
            Conversation c(fd);
            script(c);
            shutdown(fd, SHUT_RDWR);
            close(fd);
        }
    });
}

void ScriptedServer::Join()
{
    if (thread_.joinable())
        thread_.join();
}

ScriptedServer::~ScriptedServer()
{
    // The flag must come before the join, and the listener is closed last because the thread polls
    // it.
    stopping_ = true;
    Join();
    close(listener_);
}

TcpEchoServer::TcpEchoServer()
{
    listener_ = Listen(&port_);
    acceptor_ = std::thread([this] {
        while (running_) {
            if (!Readable(listener_, 50))
                continue;
            const int fd = accept(listener_, nullptr, nullptr);
            if (fd < 0)
                continue;
            std::lock_guard<std::mutex> lock(mutex_);
            threads_.emplace_back([this, fd] {
                uint8_t buf[4096];
                while (running_) {
                    if (!Readable(fd, 50))
                        continue;
                    const ssize_t n = recv(fd, buf, sizeof buf, 0);
                    if (n <= 0)
                        break;
                    for (ssize_t i = 0; i < n; ++i)
                        buf[i] = static_cast<uint8_t>(std::toupper(buf[i]));
                    send(fd, buf, static_cast<size_t>(n), MSG_NOSIGNAL);
                }
                close(fd);
            });
        }
    });
}

TcpEchoServer::~TcpEchoServer()
{
    running_ = false;
    // With the acceptor gone, no thread can be added while the list is joined.
    acceptor_.join();
    std::lock_guard<std::mutex> lock(mutex_);
    for (auto& t : threads_)
        t.join();
    close(listener_);
}

}  // namespace carrierstest
