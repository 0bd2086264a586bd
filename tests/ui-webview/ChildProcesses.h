// This process's child processes, counted by name from /proc (WebKit's web processes).
#pragma once

#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

namespace webtest {

// Children of this process named `name` (cut to the 15 characters the system keeps).
inline int childProcessesNamed(const std::string& name) {
    int count = 0;
    std::error_code error;
    const std::string self = std::to_string(getpid());
    for (std::filesystem::directory_iterator it("/proc", error), end; !error && it != end; it.increment(error)) {
        std::ifstream stat(it->path() / "stat");
        std::string line;
        std::getline(stat, line);
        const size_t open = line.find('('), close = line.rfind(')');
        if (open == std::string::npos || close == std::string::npos || close + 2 >= line.size()) continue;
        std::istringstream rest(line.substr(close + 2));
        std::string state, parent;
        rest >> state >> parent;
        count += parent == self && line.substr(open + 1, close - open - 1) == name.substr(0, 15) ? 1 : 0;
    }
    return count;
}

}  // namespace webtest
