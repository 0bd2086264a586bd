// Starts the simulated service (python3 -m peers) for a test binary and talks to its
// control channel. A crashed or hung service fails the calling test with its log.
#pragma once

#include <nlohmann/json.hpp>

#include <string>
#include <sys/types.h>

namespace lumora::testing {

struct Endpoint {
    std::string host;
    int port = 0;
};

struct ControlReply {
    bool ok = false;          // transport worked and status was 2xx
    int status = 0;
    nlohmann::json body;
    std::string error;        // why it failed, with the service's log tail
};

class PeerService {
public:
    // Starts the service; check started() and error() before use.
    explicit PeerService(double lifetimeSeconds = 600.0);
    ~PeerService();
    PeerService(const PeerService&) = delete;
    PeerService& operator=(const PeerService&) = delete;

    bool started() const { return pid_ > 0 && !addresses_.is_null(); }
    const std::string& error() const { return error_; }

    // The JSON line the service printed: {"control": {...}, "push": [{...}, ...], ...}
    const nlohmann::json& addresses() const { return addresses_; }
    Endpoint endpoint(const std::string& peer, size_t index = 0) const;

    ControlReply get(const std::string& path);
    ControlReply post(const std::string& path, const nlohmann::json& body = nlohmann::json::object());
    ControlReply reset() { return post("/reset"); }
    nlohmann::json received(const std::string& peer);

    // True while the process runs; otherwise fills the reason (exit code or signal, log).
    bool alive(std::string* why = nullptr);
    // Adds a gtest failure when the service is gone.
    void expectAlive();
    // Terminates with SIGTERM and waits (SIGKILL after a grace period).
    int stop();
    pid_t pid() const { return pid_; }
    std::string logTail(size_t maxBytes = 4000) const;

private:
    ControlReply request(const std::string& method, const std::string& path, const std::string& body);

    pid_t pid_ = -1;
    int exitStatus_ = -1;
    bool reaped_ = false;
    nlohmann::json addresses_;
    std::string dir_;  // scratch folder holding the log; removed with the service
    std::string logPath_;
    std::string error_;
};

// The source tree root (LUMORA_SOURCE_DIR, set by ctest).
std::string sourceDir();
// A program of the build a test starts, from the variable ctest sets to its path (empty when
// unset): build paths reach tests this way, so their compiles do not depend on the clone.
std::string builtProgram(const char* variable);
// A fresh, empty directory for this test, removed by the caller when wanted.
std::string makeTempDir(const std::string& prefix);

}  // namespace lumora::testing
