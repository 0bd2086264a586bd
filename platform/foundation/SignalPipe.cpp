/*
 * Carries signal numbers from a handler to ordinary code through a pipe. open() creates both ends
 * once and publishes them in two atomics, which hold -1 until then. note() writes one byte per
 * signal, and drain() reads until the pipe gives nothing more.
 */
#include "platform/foundation/SignalPipe.h"

#include <atomic>
#include <cerrno>
#include <cstdio>
#include <fcntl.h>
#include <mutex>
#include <unistd.h>

namespace foundation::SignalPipe {

namespace {

std::atomic<int> gReadEnd{-1};
std::atomic<int> gWriteEnd{-1};

}  // namespace

bool open() {
    static std::once_flag once;
    std::call_once(once, [] {
        int fds[2];
        if (pipe2(fds, O_NONBLOCK | O_CLOEXEC) != 0) {
            // The once_flag counts this as done, so later calls do not try again and open() keeps
            // returning false.
            std::fprintf(stderr, "SignalPipe: no pipe (%d); signals are not watched\n", errno);
            return;
        }
        gReadEnd.store(fds[0]);
        gWriteEnd.store(fds[1]);
    });
    return gReadEnd.load() >= 0;
}

void note(int signal) noexcept {
    const int fd = gWriteEnd.load(std::memory_order_relaxed);
    if (fd < 0) return;
    const int saved = errno;
    const unsigned char number = static_cast<unsigned char>(signal);
    // A full pipe already holds a wake-up for the loop.
    [[maybe_unused]] ssize_t written = write(fd, &number, 1);
    // The interrupted code may be about to read errno, which write() can change.
    errno = saved;
}

int descriptor() { return gReadEnd.load(); }

std::vector<int> drain() {
    std::vector<int> numbers;
    const int fd = gReadEnd.load();
    if (fd < 0) return numbers;
    unsigned char buffer[64];
    for (;;) {
        const ssize_t got = read(fd, buffer, sizeof(buffer));
        if (got <= 0) break;
        numbers.insert(numbers.end(), buffer, buffer + got);
    }
    return numbers;
}

}  // namespace foundation::SignalPipe
