// Timing of a reference operation, measured in the same run as the benchmark that
// compares against it.
#pragma once

#include <chrono>
#include <functional>

// Seconds per call of `operation`, over at least 50 ms.
inline double SecondsPerCall(const std::function<void()>& operation) {
    using clock = std::chrono::steady_clock;
    long calls = 0;
    const auto start = clock::now();
    auto now = start;
    do {
        for (int i = 0; i < 16; ++i)
            operation();
        calls += 16;
        now = clock::now();
    } while (now - start < std::chrono::milliseconds(50));
    return std::chrono::duration<double>(now - start).count() / double(calls);
}
