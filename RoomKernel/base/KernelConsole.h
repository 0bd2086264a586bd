// Console lines of the kernels (stderr). Never pass secrets.
#pragma once

#include <cstdarg>
#include <cstdio>

inline void KernelConsole(const char* format, ...) __attribute__((format(printf, 1, 2)));

inline void KernelConsole(const char* format, ...) {
    va_list args;
    va_start(args, format);
    std::vfprintf(stderr, format, args);
    va_end(args);
    std::fputc('\n', stderr);
}
