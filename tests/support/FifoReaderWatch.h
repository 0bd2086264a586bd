// Counts the readers that open a FIFO, without being one: a writer's non-blocking open fails
// with ENXIO while no reader has the FIFO open and succeeds once one has (a reader still
// waiting in open(2) counts, and that open lets it go). Its end is closed at once, so a reader
// let go reads an empty file and nothing waits on the FIFO for long. Only a FIFO counts: once
// the path is something else the open fails (a folder) or opens it (a regular file, written
// over by an install, say: nothing is written, and it counts for nothing). Gives up after a
// minute.
#pragma once

#include <atomic>
#include <chrono>
#include <filesystem>
#include <stop_token>
#include <thread>
#include <utility>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace lumora::testing {

// Puts a FIFO at `path` in place of whatever is there (a file, or nothing); whether it could.
inline bool putFifoAt(const std::filesystem::path& path) {
    std::error_code ignored;
    std::filesystem::remove(path, ignored);
    return ::mkfifo(path.c_str(), 0600) == 0;
}

class FifoReaderWatch {
public:
    explicit FifoReaderWatch(std::filesystem::path fifo) : fifo_(std::move(fifo)) {}
    int readersSeen() const { return seen_.load(); }

private:
    void watch(const std::stop_token& stop) {
        const auto giveUp = std::chrono::steady_clock::now() + std::chrono::minutes(1);
        while (!stop.stop_requested() && std::chrono::steady_clock::now() < giveUp) {
            if (const int fd = ::open(fifo_.c_str(), O_WRONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC); fd >= 0) {
                struct stat opened {};
                if (::fstat(fd, &opened) == 0 && S_ISFIFO(opened.st_mode)) ++seen_;
                ::close(fd);
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
    }

    std::filesystem::path fifo_;
    std::atomic<int> seen_{0};
    std::jthread thread_{[this](std::stop_token stop) { watch(stop); }};  // last: uses the others
};

}  // namespace lumora::testing
