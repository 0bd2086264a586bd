// A private X server (Xvfb) for tests that show windows, and the tools that drive it.
#pragma once

#include "platform/foundation/RunLoop.h"

#include <csignal>
#include <cstdlib>
#include <fcntl.h>
#include <functional>
#include <poll.h>
#include <sys/prctl.h>
#include <string>
#include <sys/wait.h>
#include <unistd.h>

namespace uitest {

// The program's full path in PATH, or "".
inline std::string findProgram(const std::string& name) {
    const char* path = std::getenv("PATH");
    const std::string dirs = path ? path : "/usr/bin:/bin";
    size_t start = 0;
    while (start <= dirs.size()) {
        size_t end = dirs.find(':', start);
        if (end == std::string::npos) end = dirs.size();
        const std::string candidate = dirs.substr(start, end - start) + "/" + name;
        if (access(candidate.c_str(), X_OK) == 0) return candidate;
        start = end + 1;
    }
    return {};
}

// Xvfb on a display it picks itself (-displayfd), so tests running side by side never share
// one; stopped with the object, or else when the program ends.
class Xvfb {
public:
    Xvfb() = default;
    Xvfb(const Xvfb&) = delete;
    Xvfb& operator=(const Xvfb&) = delete;

    // Starts Xvfb with one 24-bit screen; false (with the reason) when it does not come up.
    // `withSharedMemory` false leaves out the MIT-SHM extension, as a remote display has none.
    bool start(std::string& error, bool withSharedMemory = true) {
        const std::string program = findProgram("Xvfb");
        if (program.empty()) {
            error = "Xvfb is not installed (Debian package xvfb)";
            return false;
        }
        int fds[2];
        if (pipe(fds) != 0) {
            error = "pipe failed";
            return false;
        }
        const pid_t parent = getpid();
        pid_ = fork();
        if (pid_ < 0) {
            close(fds[0]);
            close(fds[1]);
            error = "fork failed";
            return false;
        }
        if (pid_ == 0) {
            close(fds[0]);
            // The server ends with the test program, also one that never destroys this object
            // (a display kept until exit) or that dies.
            prctl(PR_SET_PDEATHSIG, SIGTERM);
            if (getppid() != parent) _exit(0);
            // The server's own chatter stays out of the test's output.
            if (int null = open("/dev/null", O_WRONLY); null >= 0) {
                dup2(null, 1);
                dup2(null, 2);
            }
            const std::string fd = std::to_string(fds[1]);
            if (withSharedMemory)
                execl(program.c_str(), "Xvfb", "-displayfd", fd.c_str(), "-screen", "0", "640x960x24", "-nolisten", "tcp",
                      "-noreset", static_cast<char*>(nullptr));
            else
                execl(program.c_str(), "Xvfb", "-displayfd", fd.c_str(), "-screen", "0", "640x960x24", "-nolisten", "tcp",
                      "-noreset", "-extension", "MIT-SHM", static_cast<char*>(nullptr));
            _exit(127);
        }
        close(fds[1]);
        std::string number;
        pollfd wait{fds[0], POLLIN, 0};
        char c = 0;
        while (poll(&wait, 1, 20000) == 1 && read(fds[0], &c, 1) == 1 && c != '\n') number += c;
        close(fds[0]);
        if (number.empty()) {
            error = "Xvfb did not start";
            return false;
        }
        display_ = ":" + number;
        return true;
    }
    ~Xvfb() {
        if (pid_ > 0) {
            kill(pid_, SIGTERM);
            waitpid(pid_, nullptr, 0);
        }
    }
    // ":<n>".
    const std::string& display() const { return display_; }

private:
    pid_t pid_ = -1;
    std::string display_;
};

// Runs the main run loop on the wall clock until `done` or the time limit; whether `done`
// was met.
inline bool runUntil(const std::function<bool()>& done, double seconds) {
    auto& loop = foundation::RunLoop::main();
    foundation::OwnerToken owner;
    bool met = false;
    loop.schedule(owner, "check", 0.02, [&] {
        if (done()) {
            met = true;
            loop.quit();
        }
    }, 0.02);
    loop.schedule(owner, "limit", seconds, [&] { loop.quit(); });
    loop.run();
    return met;
}

}  // namespace uitest
