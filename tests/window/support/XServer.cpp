/*
 * Runs Xvfb as a child process that picks a free display number and reports it through a pipe; the
 * destructor stops it.
 */
#include "tests/window/support/XServer.h"

#include "tests/ui-core/XServer.h"

#include <csignal>
#include <fcntl.h>
#include <cstdlib>
#include <poll.h>
#include <sys/wait.h>
#include <unistd.h>

namespace window_test {

using uitest::findProgram;

bool XServer::start(std::string& error) {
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
    pid_ = fork();
    if (pid_ < 0) {
        close(fds[0]);
        close(fds[1]);
        error = "fork failed";
        return false;
    }
    if (pid_ == 0) {
        close(fds[0]);
        // The server's own chatter stays out of the test's output.
        if (int null = open("/dev/null", O_WRONLY); null >= 0) {
            dup2(null, 1);
            dup2(null, 2);
        }
        const std::string fd = std::to_string(fds[1]);
        execl(program.c_str(), "Xvfb", "-displayfd", fd.c_str(), "-screen", "0", "640x960x24", "-nolisten", "tcp",
              "-noreset", static_cast<char*>(nullptr));
        // Reached only when exec fails; the pipe then closes unwritten and the parent reports that
        // Xvfb did not start.
        _exit(127);
    }
    // With the parent's write end closed, a child that dies gives end of file at once instead of a
    // 20-second wait.
    close(fds[1]);
    std::string number;
    pollfd wait{fds[0], POLLIN, 0};
    // The timeout applies to each byte, not to the whole number; "99" and a newline give display
    // ":99".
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

XServer::~XServer() {
    // After a failed fork pid_ is -1, and kill(-1) would signal every process this one may signal.
    if (pid_ > 0) {
        kill(pid_, SIGTERM);
        waitpid(pid_, nullptr, 0);
    }
}

}  // namespace window_test
