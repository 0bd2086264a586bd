// Heap pages freed by a closed screen or page handed back to the system. glibc keeps freed
// chunks in its arenas; freed space inside the main arena (not at its top) stays resident
// until malloc_trim releases it.
//
//   FreedMemory::releaseAfter(2.0);   // when a room is left: after its teardown finishes
#pragma once

#include <functional>

namespace foundation::FreedMemory {

// Now: the free pages of every malloc arena go back to the system.
void release();
// Once, `delay` seconds from now on the main run loop; a later call moves it.
void releaseAfter(double delay);
// What release() does (tests count it); an empty function restores malloc_trim.
void setReleaser(std::function<void()> releaser);

}  // namespace foundation::FreedMemory
