// A private X server for one window test: Xvfb on the display it picks itself
// (-displayfd), so tests running side by side never share one. Stopped with the object.
#pragma once

#include <string>
#include <sys/types.h>

namespace window_test {

class XServer {
public:
    XServer() = default;
    ~XServer();
    XServer(const XServer&) = delete;
    XServer& operator=(const XServer&) = delete;

    // Starts Xvfb with one 24-bit screen; false (with the reason) when it does not come up.
    bool start(std::string& error);
    // ":<n>".
    const std::string& display() const { return display_; }

private:
    pid_t pid_ = -1;
    std::string display_;
};

}  // namespace window_test
