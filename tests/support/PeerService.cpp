/*
 * Forks a child that runs the Python service with its output on a pipe and its errors in a log
 * file, and takes the addresses from the first line it prints. Each request first checks that the
 * child still runs, then opens a connection of its own to the control address. The child's exit
 * status can be collected only once, so alive() and stop() share reaped_ and exitStatus_:
 * whichever collects it stores it, and from then on the pid is neither waited for nor signalled.
 */
#include "tests/support/PeerService.h"

#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <netinet/in.h>
#include <poll.h>
#include <sstream>
#include <sys/socket.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

namespace lumora::testing {

std::string sourceDir() {
    const char* dir = std::getenv("LUMORA_SOURCE_DIR");
    return dir ? dir : ".";
}

std::string builtProgram(const char* variable) {
    const char* path = std::getenv(variable);
    return path ? path : "";
}

std::string makeTempDir(const std::string& prefix) {
    std::string pattern = "/tmp/" + prefix + "-XXXXXX";
    // mkdtemp replaces the X characters in place, so it needs the string's own writable buffer. An
    // empty result means the folder could not be made.
    char* made = mkdtemp(pattern.data());
    return made ? std::string(made) : std::string();
}

namespace {

// Reads one line from fd within the deadline; false on timeout or end of file.
bool readLine(int fd, std::string& line, std::chrono::milliseconds timeout) {
    auto deadline = std::chrono::steady_clock::now() + timeout;
    line.clear();
    for (;;) {
        // The time left is computed anew for each byte, so the timeout bounds the whole line and a
        // slow trickle cannot extend it.
        auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
        if (left.count() <= 0) return false;
        pollfd p{fd, POLLIN, 0};
        int ready = poll(&p, 1, static_cast<int>(left.count()));
        if (ready < 0 && errno == EINTR) continue;
        if (ready <= 0) return false;
        char c;
        // Reading one byte at a time takes nothing beyond the newline out of the pipe.
        ssize_t n = read(fd, &c, 1);
        // End of file means the writing end is closed, normally because the child has ended. A
        // partial line then counts as a failure.
        if (n <= 0) return false;
        if (c == '\n') return true;
        line.push_back(c);
    }
}

std::string describeStatus(int status) {
    if (WIFSIGNALED(status)) return "killed by signal " + std::to_string(WTERMSIG(status));
    if (WIFEXITED(status)) return "exited with code " + std::to_string(WEXITSTATUS(status));
    return "ended (status " + std::to_string(status) + ")";
}

}  // namespace

PeerService::PeerService(double lifetimeSeconds) {
    dir_ = makeTempDir("lumora-peers");
    if (dir_.empty()) {
        error_ = "no scratch folder for the service's log";
        return;
    }
    logPath_ = dir_ + "/service.log";
    int out[2];
    // Close-on-exec keeps both pipe ends out of the started program; the copy dup2 places on
    // standard output does not inherit the flag and survives.
    if (pipe2(out, O_CLOEXEC) != 0) {
        error_ = "pipe failed";
        return;
    }
    const char* python = std::getenv("LUMORA_PYTHON");
    std::string interpreter = python ? python : "/usr/bin/python3";
    std::string lifetime = std::to_string(lifetimeSeconds);
    std::string root = sourceDir();
    pid_ = fork();
    if (pid_ == 0) {
        dup2(out[1], STDOUT_FILENO);
        int logFd = open(logPath_.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        if (logFd >= 0) dup2(logFd, STDERR_FILENO);
        // The module is looked up from the working directory, so the child must be in the source
        // root first. _exit skips the exit handlers and stream buffers copied from the test
        // process; codes 126 and 127 then appear in the parent's error text.
        if (chdir(root.c_str()) != 0) _exit(126);
        execl(interpreter.c_str(), interpreter.c_str(), "-m", "peers", "--lifetime", lifetime.c_str(),
              static_cast<char*>(nullptr));
        _exit(127);
    }
    // The parent has to drop its copy of the writing end, or readLine() would see no end of file
    // when the child dies and would wait the full 20 seconds.
    close(out[1]);
    if (pid_ < 0) {
        close(out[0]);
        error_ = "fork failed";
        return;
    }
    std::string line;
    bool got = readLine(out[0], line, std::chrono::seconds(20));
    close(out[0]);
    if (!got) {
        std::string why;
        alive(&why);
        error_ = "simulated service printed no addresses (" + why + ")\n" + logTail();
        stop();
        return;
    }
    // With exceptions turned off, bad JSON gives a discarded value, which is tested next.
    addresses_ = nlohmann::json::parse(line, nullptr, false);
    if (addresses_.is_discarded() || !addresses_.contains("control")) {
        error_ = "simulated service printed no address line: " + line;
        // started() looks at the pid and at this value. The pid stays set after stop(), so only
        // the null marks the start as failed.
        addresses_ = nullptr;
        stop();
    }
}

PeerService::~PeerService() {
    stop();
    if (!dir_.empty()) {
        std::error_code ignored;
        std::filesystem::remove_all(dir_, ignored);
    }
}

// An unknown peer or an index past the end gives the default endpoint, with an empty host and port
// 0. The index matters only for peers listed as an array.
Endpoint PeerService::endpoint(const std::string& peer, size_t index) const {
    Endpoint result;
    if (!addresses_.contains(peer)) return result;
    // The branches mix an existing element with a temporary, so the result is a copy whose life
    // the reference extends.
    const nlohmann::json& entry = addresses_[peer].is_array()
        ? (index < addresses_[peer].size() ? addresses_[peer][index] : nlohmann::json())
        : addresses_[peer];
    if (!entry.is_object()) return result;
    result.host = entry.value("host", "");
    result.port = entry.value("port", 0);
    return result;
}

bool PeerService::alive(std::string* why) {
    if (pid_ <= 0) {
        if (why) *why = "not started";
        return false;
    }
    if (!reaped_) {
        int status = 0;
        // WNOHANG makes this return 0 at once while the child runs, in which case the reason is
        // left untouched.
        pid_t done = waitpid(pid_, &status, WNOHANG);
        if (done == pid_) {
            reaped_ = true;
            exitStatus_ = status;
        }
    }
    if (reaped_) {
        if (why) *why = describeStatus(exitStatus_);
        return false;
    }
    return true;
}

void PeerService::expectAlive() {
    std::string why;
    if (!alive(&why)) ADD_FAILURE() << "simulated service is gone: " << why << "\n" << logTail();
}

// Returns the raw wait status, to be read with WIFEXITED and its kin, or -1 when nothing was
// started. Repeated calls return the stored status, so the destructor may follow a test's own
// stop().
int PeerService::stop() {
    if (pid_ <= 0 || reaped_) return reaped_ ? exitStatus_ : -1;
    kill(pid_, SIGTERM);
    // Up to 100 checks 50 ms apart give the service about 5 seconds to end by itself; alive()
    // collects the status.
    for (int i = 0; i < 100; ++i) {
        if (!alive()) return exitStatus_;
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    kill(pid_, SIGKILL);
    int status = 0;
    // SIGKILL cannot be caught or ignored, so this wait may block.
    waitpid(pid_, &status, 0);
    reaped_ = true;
    exitStatus_ = status;
    return status;
}

std::string PeerService::logTail(size_t maxBytes) const {
    std::ifstream in(logPath_, std::ios::binary);
    std::stringstream all;
    all << in.rdbuf();
    std::string text = all.str();
    // Keeps the end, where the reason for a crash usually stands: 5000 bytes with a limit of 4000
    // lose the first 1000 and gain the dots.
    if (text.size() > maxBytes) text = "..." + text.substr(text.size() - maxBytes);
    return "--- simulated service log ---\n" + text;
}

ControlReply PeerService::get(const std::string& path) { return request("GET", path, ""); }

ControlReply PeerService::post(const std::string& path, const nlohmann::json& body) {
    return request("POST", path, body.dump());
}

nlohmann::json PeerService::received(const std::string& peer) {
    ControlReply reply = get("/received?peer=" + peer);
    if (!reply.ok) {
        ADD_FAILURE() << reply.error;
        // The failure is already recorded, so an empty array lets the caller go on without
        // checking for an error.
        return nlohmann::json::array();
    }
    return reply.body;
}

ControlReply PeerService::request(const std::string& method, const std::string& path, const std::string& body) {
    ControlReply reply;
    std::string why;
    if (!alive(&why)) {
        reply.error = "simulated service is gone: " + why + "\n" + logTail();
        return reply;
    }
    Endpoint control = endpoint("control");
    int fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_port = htons(static_cast<uint16_t>(control.port));
    inet_pton(AF_INET, control.host.c_str(), &addr.sin_addr);
    // The 10 seconds limit each single send or receive, not the whole exchange.
    timeval timeout{10, 0};
    setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &timeout, sizeof timeout);
    setsockopt(fd, SOL_SOCKET, SO_SNDTIMEO, &timeout, sizeof timeout);
    if (connect(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0) {
        close(fd);
        reply.error = "control channel refused: " + std::string(std::strerror(errno)) + "\n" + logTail();
        return reply;
    }
    // Asking for the connection to be closed lets the loop below read until end of stream without
    // working out the answer's length.
    std::string message = method + " " + path + " HTTP/1.1\r\nHost: " + control.host +
                          "\r\nConnection: close\r\nContent-Type: application/json\r\nContent-Length: " +
                          std::to_string(body.size()) + "\r\n\r\n" + body;
    if (send(fd, message.data(), message.size(), MSG_NOSIGNAL) != static_cast<ssize_t>(message.size())) {
        close(fd);
        reply.error = "control channel write failed\n" + logTail();
        return reply;
    }
    std::string response;
    char buffer[8192];
    for (;;) {
        ssize_t n = recv(fd, buffer, sizeof buffer, 0);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) break;
        response.append(buffer, static_cast<size_t>(n));
    }
    close(fd);
    size_t headerEnd = response.find("\r\n\r\n");
    if (response.compare(0, 9, "HTTP/1.1 ") != 0 || headerEnd == std::string::npos) {
        // The process may have died since the first check, so its state is asked again for the
        // message.
        alive(&why);
        reply.error = "control channel gave no answer (" + why + ")\n" + logTail();
        return reply;
    }
    // The status code follows the 9 characters just compared: "HTTP/1.1 200 OK" gives 200.
    reply.status = std::atoi(response.c_str() + 9);
    reply.body = nlohmann::json::parse(response.substr(headerEnd + 4), nullptr, false);
    // A 2xx answer whose body is not JSON, an empty one included, still counts as failed.
    reply.ok = reply.status >= 200 && reply.status < 300 && !reply.body.is_discarded();
    if (!reply.ok) reply.error = "control " + method + " " + path + " answered " + std::to_string(reply.status) +
                                 ": " + response.substr(headerEnd + 4);
    return reply;
}

}  // namespace lumora::testing
