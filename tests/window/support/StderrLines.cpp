/*
 * Diverts file descriptor 2 to a temporary file for the object's lifetime and cuts what lands
 * there into lines; if the file cannot be made, nothing is diverted and take() returns no lines.
 */
#include "tests/window/support/StderrLines.h"

#include <cstdio>
#include <cstdlib>
#include <fcntl.h>
#include <unistd.h>

namespace window_test {

StderrLines::StderrLines() {
    char pattern[] = "/tmp/lumora-stderr-XXXXXX";
    file_ = mkstemp(pattern);
    if (file_ < 0) return;
    path_ = pattern;
    std::fflush(stderr);
    saved_ = dup(2);
    dup2(file_, 2);
}

StderrLines::~StderrLines() {
    if (file_ < 0) return;
    std::fflush(stderr);
    dup2(saved_, 2);
    close(saved_);
    // The captured text, for the test's log.
    if (lseek(file_, 0, SEEK_SET) == 0) {
        char buffer[4096];
        ssize_t got;
        while ((got = read(file_, buffer, sizeof buffer)) > 0) {
            [[maybe_unused]] const ssize_t written = write(2, buffer, static_cast<size_t>(got));
        }
    }
    close(file_);
    unlink(path_.c_str());
}

std::vector<std::string> StderrLines::take() {
    std::vector<std::string> lines;
    if (file_ < 0) return lines;
    std::fflush(stderr);
    char buffer[4096];
    ssize_t got;
    // Descriptor 2 shares this file's position, so pread() with an offset of its own is used:
    // read() would move the place where the next output is written.
    while ((got = pread(file_, buffer, sizeof buffer, offset_)) > 0) {
        offset_ += got;
        partial_.append(buffer, static_cast<size_t>(got));
    }
    size_t start = 0, end;
    while ((end = partial_.find('\n', start)) != std::string::npos) {
        lines.push_back(partial_.substr(start, end - start));
        start = end + 1;
    }
    // An unfinished last line stays here until a later call finds its newline.
    partial_.erase(0, start);
    return lines;
}

}  // namespace window_test
