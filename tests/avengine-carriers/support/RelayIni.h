// Runs a test in its own working folder holding the relay settings file "./KQSocket.ini".
#pragma once

#include <string>

namespace carrierstest {

class ScopedRelayIni {
public:
    // Writes [Server] IP and Port (a port of 0 leaves the key out).
    ScopedRelayIni(const std::string& host, int port);
    ~ScopedRelayIni();
    ScopedRelayIni(const ScopedRelayIni&) = delete;
    ScopedRelayIni& operator=(const ScopedRelayIni&) = delete;
    const std::string& dir() const { return dir_; }

private:
    std::string previous_;
    std::string dir_;
};

}  // namespace carrierstest
