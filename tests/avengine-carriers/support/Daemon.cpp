/*
 * Runs a server program as a child process and tells when it is ready, with small helpers for
 * ports, programs and files. Start calls Spawn, then polls until the port answers or the child is
 * gone. The methods share pid_, which is above zero only while there is a child left to reap;
 * Running and Stop reset it to -1, so a number the system may have given to another process is not
 * signalled. Call Stop before starting a second program on the same object, or the first child is
 * lost.
 */
#include "tests/avengine-carriers/support/Daemon.h"

#include <arpa/inet.h>
#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdlib>
#include <fcntl.h>
#include <fstream>
#include <netinet/in.h>
#include <sstream>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

namespace carrierstest {

int FreeTcpPort()
{
    int fd = socket(AF_INET, SOCK_STREAM, 0);
    // The port stays 0, which makes bind pick a free one; getsockname then reads it back. If
    // either call fails, the result is 0.
    sockaddr_in sa{};
    sa.sin_family = AF_INET;
    sa.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t len = sizeof sa;
    int port = 0;
    if (bind(fd, reinterpret_cast<sockaddr*>(&sa), sizeof sa) == 0 &&
        getsockname(fd, reinterpret_cast<sockaddr*>(&sa), &len) == 0)
        port = ntohs(sa.sin_port);
    close(fd);
    return port;
}

bool WaitForTcpPort(int port, int timeoutMs)
{
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
    while (std::chrono::steady_clock::now() < deadline) {
        // Each attempt takes a new socket, as one whose connect failed cannot be relied on for
        // another try.
        int fd = socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in sa{};
        sa.sin_family = AF_INET;
        sa.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        sa.sin_port = htons(static_cast<uint16_t>(port));
        const bool up = connect(fd, reinterpret_cast<sockaddr*>(&sa), sizeof sa) == 0;
        close(fd);
        if (up)
            return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    return false;
}

std::string FindProgram(const std::string& name)
{
    std::string path = std::getenv("PATH") ? std::getenv("PATH") : "";
    // The system folders come last, so a program found through PATH wins. The sbin folders are
    // often not in an ordinary user's PATH.
    path += ":/usr/sbin:/sbin:/usr/bin";
    std::stringstream dirs(path);
    std::string dir;
    while (std::getline(dirs, dir, ':')) {
        if (dir.empty())
            continue;
        const std::string full = dir + "/" + name;
        if (access(full.c_str(), X_OK) == 0)
            return full;
    }
    return "";
}

void WriteFile(const std::string& path, const std::string& text)
{
    std::ofstream out(path, std::ios::binary);
    out << text;
}

std::string ReadFile(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

bool Daemon::Start(const std::vector<std::string>& argv, const std::string& logPath, int readyPort, int timeoutMs)
{
    if (!Spawn(argv, logPath))
        return false;
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
    while (std::chrono::steady_clock::now() < deadline) {
        // Checked in each round, so a daemon that exits at once, say over a bad config, ends the
        // wait early. After a timeout the child still runs until Stop or the destructor.
        if (!Running())
            return false;
        if (WaitForTcpPort(readyPort, 50))
            return true;
    }
    return false;
}

bool Daemon::Spawn(const std::vector<std::string>& argv, const std::string& logPath)
{
    logPath_ = logPath;
    std::vector<char*> args;
    for (const auto& a : argv)
        args.push_back(const_cast<char*>(a.c_str()));
    args.push_back(nullptr);
    pid_ = fork();
    if (pid_ < 0)
        return false;
    if (pid_ == 0) {
        const int log = open(logPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        if (log >= 0) {
            dup2(log, 1);
            dup2(log, 2);
            close(log);
        }
        const int null = open("/dev/null", O_RDONLY);
        if (null >= 0)
            dup2(null, 0);
        // Makes the child's pid its group number too, which the negative pid in Stop relies on.
        setpgid(0, 0);
        execv(args[0], args.data());
        // Reached only when execv fails. Spawn has returned true by then, so the failure shows as
        // Running() turning false. _exit skips the exit handlers and buffers copied from the test
        // process.
        _exit(127);
    }
    return true;
}

bool Daemon::Running()
{
    if (pid_ <= 0)
        return false;
    int status = 0;
    // With WNOHANG the call gives 0 while the child runs. Once it has ended, this same call reaps
    // it.
    if (waitpid(pid_, &status, WNOHANG) == pid_) {
        pid_ = -1;
        return false;
    }
    return true;
}

void Daemon::Stop()
{
    if (pid_ <= 0)
        return;
    // The daemon runs in its own process group, so its workers end with it.
    kill(-pid_, SIGTERM);
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(2);
    int status = 0;
    while (waitpid(pid_, &status, WNOHANG) == 0) {
        if (std::chrono::steady_clock::now() > deadline) {
            kill(-pid_, SIGKILL);
            waitpid(pid_, &status, 0);
            break;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    pid_ = -1;
}

std::string Daemon::Log() const { return ReadFile(logPath_); }

}  // namespace carrierstest
