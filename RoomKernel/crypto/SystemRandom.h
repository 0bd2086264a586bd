// Unpredictable bytes from the operating system.
#pragma once

#include <cstddef>

// Fills `out` with `length` random bytes; false when the system could not give them.
bool SystemRandom(void* out, size_t length);
