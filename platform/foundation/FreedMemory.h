// Heap pages freed by a closed screen or page handed back to the system, on a thread of its
// own ("freedMemory"), whichever allocator the process runs on:
// - tcmalloc (the application's, app/program/AllocatorSettings.cpp): the page heap's free
//   spans go back one at a time, each under the page heap's lock, with a pause between them
//   in which a waiting allocation takes the lock. An allocation the thread cache does not
//   serve (over 256 KiB) waits at most one span's release: a step held the lock up to
//   1.9 ms (a 4.8 MB span), most under 1.2 ms, as measured.
// - glibc (the tests, the sanitizer builds): malloc_trim. glibc trims an arena in one piece
//   under the arena's lock, and the piece's cost grows with the arena's fragmentation: after
//   long use a main-thread allocation the thread cache does not serve (over 1032 bytes) was
//   measured waiting up to 28 ms for it. Run on the main loop it held the loop for hundreds
//   of ms.
//
//   FreedMemory::releaseAfter(2.0);   // when a room is left: after its teardown finishes
#pragma once

#include <cstddef>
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
// restores trimNow.
void setTrim(std::function<void()> trim);
// The allocator's release of unused pages, on the caller's thread.
void trimNow();

// True when malloc is tcmalloc's.
bool runsOnTcmalloc();

struct HeapFigures {
    size_t inUse = 0;     // bytes handed out
    size_t free = 0;      // bytes the arenas hold beyond those, resident or handed back
    size_t released = 0;  // of `free`, handed back to the system (tcmalloc only)
    size_t cached = 0;         // of `free`, in the threads' caches (tcmalloc only)
    size_t centralCached = 0;  // of `free`, in the central caches (tcmalloc only)
};
// glibc: mallinfo2's handed-out and free bytes. tcmalloc: its allocated bytes, and its heap's
// bytes beyond them (free in its caches and page heap, released pages included).
HeapFigures heapFigures();

}  // namespace foundation::FreedMemory
