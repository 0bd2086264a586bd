// What the process writes to its standard error, line by line: from construction on it goes
// to a file instead of the terminal; take() hands over the lines completed since the last
// call. At the end everything captured is written to the real standard error too.
#pragma once

#include <string>
#include <vector>

namespace window_test {

class StderrLines {
public:
    StderrLines();
    ~StderrLines();
    StderrLines(const StderrLines&) = delete;
    StderrLines& operator=(const StderrLines&) = delete;

    std::vector<std::string> take();

private:
    int saved_ = -1;
    int file_ = -1;
    std::string path_;
    long offset_ = 0;
    std::string partial_;
};

}  // namespace window_test
