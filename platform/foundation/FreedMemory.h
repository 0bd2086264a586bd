// Heap pages freed by a closed screen or page handed back to the system. glibc keeps freed
// chunks in its arenas; freed space inside the main arena (not at its top) stays resident
// until malloc_trim releases it. The trim runs on a thread of its own ("freedMemory"): run
// on the main loop it was measured holding the loop up to hundreds of ms after long use,
// most of it the kernel's TLB flushes for the pages handed back. It holds each arena's lock
// while it trims that arena, so an allocation there may wait meanwhile. Nearly all of a trim
// is the main arena's, the main thread's own: a main-thread allocation the thread cache does
// not serve (over 1032 bytes) waits out most of it. glibc trims an arena in one piece, and
// the piece costs a TLB flush per page of each free run under 34 pages (a whole flush above),
// so the wait follows how much small freed memory was touched since the last trim.
//
//   FreedMemory::releaseAfter(2.0);   // when a room is left: after its teardown finishes
#pragma once

#include <functional>

namespace foundation::FreedMemory {

// The free pages of every malloc arena go back to the system: a trim is handed to the
// freed-memory thread, unless one waits there already; returns at once.
void release();
// Once, `delay` seconds from now on the main run loop; a later call moves it.
void releaseAfter(double delay);
// What release() does, on the caller's thread (tests count it); an empty function restores
// the hand-over to the freed-memory thread.
void setReleaser(std::function<void()> releaser);
// What the freed-memory thread runs for a release (tests watch it); an empty function
// restores malloc_trim.
void setTrim(std::function<void()> trim);

}  // namespace foundation::FreedMemory
