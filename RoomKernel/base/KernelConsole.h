// Console lines of the kernels and the engine (stderr). Never pass secrets.
// KernelConsole: lines a person should see (a broken connection, dropped input).
// KernelDebug: diagnostic lines, shown only when the environment says LUMORA_LOG=debug.
#pragma once

#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>

inline void KernelConsole(const char* format, ...) __attribute__((format(printf, 1, 2)));

inline void KernelConsole(const char* format, ...) {
    va_list args;
    va_start(args, format);
    std::vfprintf(stderr, format, args);
    va_end(args);
    std::fputc('\n', stderr);
}

inline bool KernelDebugEnabled() {
    static const bool enabled = [] {
        const char* value = std::getenv("LUMORA_LOG");
        return value != nullptr && std::strcmp(value, "debug") == 0;
    }();
    return enabled;
}

inline void KernelDebug(const char* format, ...) __attribute__((format(printf, 1, 2)));

inline void KernelDebug(const char* format, ...) {
    if (!KernelDebugEnabled()) return;
    va_list args;
    va_start(args, format);
    std::vfprintf(stderr, format, args);
    va_end(args);
    std::fputc('\n', stderr);
}
