// What opening an URL means on this desktop: a web address goes to the desktop's URL
// opener, "xdg-open" with the address as its one argument, started directly (never through
// a shell) and not waited for. Other schemes (a store page, another application) have no
// handler here.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace ui::internal {

// True for a scheme "http" or "https" (any case) followed by "://", with no control
// character anywhere.
bool isWebAddress(std::string_view url);

// {"xdg-open", url}.
std::vector<std::string> urlOpenerCommand(const std::string& url);

// Starts the command found on PATH with stdin, stdout and stderr on /dev/null and no other
// descriptor inherited. Children that have ended are collected at the next call. False
// when it could not be started.
bool launchDetached(const std::vector<std::string>& command);

}  // namespace ui::internal
