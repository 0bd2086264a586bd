// A small HTTP/1.1 server on 127.0.0.1 for download tests: one thread per connection,
// one reply per connection. Replies can be held until release() (to see how many requests
// run at once) or dripped a byte at a time (to hit time limits).
#pragma once

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <functional>
#include <map>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace model_test {

// One acceptor thread hands each connection to a thread of its own. They share the counters and
// flags under mutex_, and changed_ serves both kinds of waiter: held replies waiting for
// released_, and tests waiting for a number of requests in flight.
class LocalHttpServer {
public:
    struct Reply {
        int status = 200;
        std::string contentType = "application/octet-stream";
        std::string body;
        bool hold = false;       // wait for release() before answering
        int dripMilliseconds = 0;  // send the body one byte per interval
    };
    using Handler = std::function<Reply(const std::string& path)>;

    // If bind or listen fails, the constructor returns early with port_ still 0 and no acceptor
    // running; the destructor copes with that half-built state.
    explicit LocalHttpServer(Handler handler) : handler_(std::move(handler)) {
        listener_ = ::socket(AF_INET, SOCK_STREAM, 0);
        int yes = 1;
        ::setsockopt(listener_, SOL_SOCKET, SO_REUSEADDR, &yes, sizeof yes);
        // Zero-initialised, so the port is 0 and the kernel picks a free one. Servers of tests
        // running side by side therefore don't collide.
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        if (::bind(listener_, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 ||
            ::listen(listener_, 64) != 0)
            return;
        socklen_t length = sizeof address;
        ::getsockname(listener_, reinterpret_cast<sockaddr*>(&address), &length);
        // The port the kernel chose is read back before the acceptor starts, so port_ is not
        // written while another thread runs and port() needs no lock.
        port_ = ntohs(address.sin_port);
        acceptor_ = std::thread([this] { acceptLoop(); });
    }

    // Shutdown runs in steps: raise the flags and wake the waiters, join the acceptor so that no
    // further connection thread can be added, then join the connection threads, and close the
    // listener last.
    ~LocalHttpServer() {
        {
            std::lock_guard<std::mutex> lock(mutex_);
            stopping_ = true;
            // A held reply waits on released_ alone, so stopping_ by itself would leave its thread
            // asleep and the join below would hang.
            released_ = true;
        }
        changed_.notify_all();
        if (acceptor_.joinable()) acceptor_.join();
        // The threads are moved out under the lock but joined without it, because serve() takes
        // mutex_ itself and could never finish while the destructor held it.
        std::vector<std::thread> connections;
        {
            std::lock_guard<std::mutex> lock(mutex_);
            connections.swap(connections_);
        }
        for (auto& connection : connections) connection.join();
        if (listener_ >= 0) ::close(listener_);
    }

    // The running threads capture this, so the object must stay where it was built.
    LocalHttpServer(const LocalHttpServer&) = delete;
    LocalHttpServer& operator=(const LocalHttpServer&) = delete;

    int port() const { return port_; }
    std::string url(const std::string& path) const { return "http://127.0.0.1:" + std::to_string(port_) + path; }

    // Answers the held replies, and every later one at once.
    void release() {
        {
            std::lock_guard<std::mutex> lock(mutex_);
            released_ = true;
        }
        changed_.notify_all();
    }

    // Requests received for a path (query included), and in all.
    int requests(const std::string& path) const {
        std::lock_guard<std::mutex> lock(mutex_);
        // Looked up with find, so asking about a path that was never requested gives 0 without
        // adding an entry.
        auto found = requests_.find(path);
        return found == requests_.end() ? 0 : found->second;
    }
    int totalRequests() const {
        std::lock_guard<std::mutex> lock(mutex_);
        int total = 0;
        for (const auto& [path, count] : requests_) total += count;
        return total;
    }
    int maxInFlight() const {
        std::lock_guard<std::mutex> lock(mutex_);
        return maxInFlight_;
    }
    // Waits (bounded) until `count` requests are being answered at once.
    bool waitForInFlight(int count, std::chrono::seconds limit = std::chrono::seconds(20)) {
        // serve() notifies after raising inFlight_, and the predicate is checked again at each
        // wake-up. The result is false if the limit passes first.
        std::unique_lock<std::mutex> lock(mutex_);
        return changed_.wait_for(lock, limit, [&] { return inFlight_ >= count; });
    }

private:
    // Polls with a 50 ms limit instead of blocking in accept, so stopping_ is noticed soon after
    // it is set.
    void acceptLoop() {
        for (;;) {
            {
                std::lock_guard<std::mutex> lock(mutex_);
                if (stopping_) return;
            }
            pollfd entry{listener_, POLLIN, 0};
            if (::poll(&entry, 1, 50) <= 0) continue;
            const int connection = ::accept(listener_, nullptr, nullptr);
            if (connection < 0) continue;
            std::lock_guard<std::mutex> lock(mutex_);
            connections_.emplace_back([this, connection] { serve(connection); });
        }
    }

    bool stopping() {
        std::lock_guard<std::mutex> lock(mutex_);
        return stopping_;
    }

    void serve(int connection) {
        std::string request;
        char buffer[2048];
        // The request head ends at the blank line. The size limit stops a client that never sends
        // one, and a request body is not waited for.
        while (request.find("\r\n\r\n") == std::string::npos && request.size() < 65536) {
            pollfd entry{connection, POLLIN, 0};
            // A silent client is polled every 100 ms, which lets the thread leave once the server
            // is stopping.
            if (::poll(&entry, 1, 100) <= 0) {
                if (stopping()) break;
                continue;
            }
            const ssize_t got = ::recv(connection, buffer, sizeof buffer, 0);
            if (got <= 0) break;
            request.append(buffer, static_cast<size_t>(got));
        }
        const auto firstSpace = request.find(' ');
        const auto secondSpace = request.find(' ', firstSpace + 1);
        if (firstSpace == std::string::npos || secondSpace == std::string::npos) {
            ::close(connection);
            return;
        }
        // For "GET /a.png?x=1 HTTP/1.1" the spaces are at 3 and 14, so this takes 10 characters
        // from index 4: "/a.png?x=1", query included.
        const std::string path = request.substr(firstSpace + 1, secondSpace - firstSpace - 1);
        // Called without the lock, so a slow handler doesn't hold up other connections. Handlers
        // can run on several threads at once and have to guard their own state.
        const Reply reply = handler_(path);
        {
            std::unique_lock<std::mutex> lock(mutex_);
            ++requests_[path];
            ++inFlight_;
            // Updated in the same locked section as the increment, so a short peak can't be
            // missed.
            maxInFlight_ = std::max(maxInFlight_, inFlight_);
            changed_.notify_all();
            if (reply.hold) changed_.wait(lock, [&] { return released_; });
            // In flight until its answer starts: the client cannot finish it (and start another)
            // before this, whereas counting to the last byte sent raced with the client's next
            // request.
            --inFlight_;
        }
        changed_.notify_all();
        // Content-Length gives the full body size even for a dripped reply, so the client knows
        // that more bytes are due and keeps waiting for them.
        std::string head = "HTTP/1.1 " + std::to_string(reply.status) + " X\r\nContent-Type: " + reply.contentType +
                           "\r\nContent-Length: " + std::to_string(reply.body.size()) + "\r\nConnection: close\r\n\r\n";
        sendAll(connection, head);
        if (reply.dripMilliseconds > 0) {
            for (char c : reply.body) {
                // Ends early when the server is stopping or the client has hung up. Otherwise a
                // 100-byte body at 50 ms per byte takes at least 5 seconds.
                if (stopping() || !sendAll(connection, std::string(1, c))) break;
                std::this_thread::sleep_for(std::chrono::milliseconds(reply.dripMilliseconds));
            }
        } else {
            sendAll(connection, reply.body);
        }
        ::shutdown(connection, SHUT_WR);
        ::close(connection);
    }

    // send() may accept only part of the bytes, so the loop goes on from where it stopped.
    // MSG_NOSIGNAL turns a closed connection into an error return; without it SIGPIPE could end
    // the whole test process.
    static bool sendAll(int connection, const std::string& bytes) {
        size_t sent = 0;
        while (sent < bytes.size()) {
            const ssize_t n = ::send(connection, bytes.data() + sent, bytes.size() - sent, MSG_NOSIGNAL);
            if (n <= 0) return false;
            sent += static_cast<size_t>(n);
        }
        return true;
    }

    Handler handler_;
    // Stays -1 when no socket could be made, and the destructor closes only a descriptor of 0 or
    // more.
    int listener_ = -1;
    int port_ = 0;
    std::thread acceptor_;
    // Mutable because the const counters lock it too.
    mutable std::mutex mutex_;
    std::condition_variable changed_;
    std::vector<std::thread> connections_;
    std::map<std::string, int> requests_;
    int inFlight_ = 0;
    int maxInFlight_ = 0;
    // Never set back to false, which is why replies that come after release() aren't held.
    bool released_ = false;
    bool stopping_ = false;
};

}  // namespace model_test
