// Thread and descriptor counts of this process, read from /proc.
#pragma once

#include <chrono>
#include <filesystem>
#include <system_error>
#include <thread>

namespace process_counts {

inline int entries(const char* folder) {
    std::error_code error;
    int count = 0;
    for (std::filesystem::directory_iterator it(folder, error), end; !error && it != end; it.increment(error))
        ++count;
    return count;
}

inline int threadCount() { return entries("/proc/self/task"); }
inline int descriptorCount() { return entries("/proc/self/fd"); }

// The thread count once it is `expected`, or after 2 s: a joined thread can stay listed
// for a moment while the system reaps it.
inline int threadCountSettledAt(int expected) {
    for (int wait = 0; wait < 200 && threadCount() != expected; ++wait)
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    return threadCount();
}

}  // namespace process_counts
