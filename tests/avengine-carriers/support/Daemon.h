// Real servers for loopback tests: a daemon started from its Debian package with a config
// file in a temporary folder, on an ephemeral port, stopped (by its own pid) at the end.
#pragma once

#include <string>
#include <sys/types.h>
#include <vector>

namespace carrierstest {

// A free TCP port on 127.0.0.1 (bound and released, so another process may take it).
int FreeTcpPort();
// True once something accepts TCP connections on 127.0.0.1:port.
bool WaitForTcpPort(int port, int timeoutMs);
// The full path of an installed program (searched in PATH, /usr/sbin, /sbin), or "".
std::string FindProgram(const std::string& name);
void WriteFile(const std::string& path, const std::string& text);
std::string ReadFile(const std::string& path);

class Daemon {
public:
    Daemon() = default;
    ~Daemon() { Stop(); }
    Daemon(const Daemon&) = delete;
    Daemon& operator=(const Daemon&) = delete;

    // Starts argv (argv[0] a full path) with its output in logPath; false when it cannot
    // be started or nothing listens on readyPort within the time limit.
    bool Start(const std::vector<std::string>& argv, const std::string& logPath, int readyPort,
               int timeoutMs = 10000);
    // Starts argv without waiting for a port.
    bool Spawn(const std::vector<std::string>& argv, const std::string& logPath);
    // SIGTERM, then SIGKILL when it has not ended within two seconds.
    void Stop();
    bool Running();
    std::string Log() const;
    pid_t pid() const { return pid_; }

private:
    pid_t pid_ = -1;
    std::string logPath_;
};

}  // namespace carrierstest
