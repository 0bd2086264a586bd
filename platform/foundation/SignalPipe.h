// Signals as a descriptor a run loop can watch: a handler writes the signal's number into a
// pipe (async-signal-safe, whichever thread the signal lands on, including threads started
// before main), and the loop's source reads it back on the loop's thread.
#pragma once

#include <vector>

namespace foundation::SignalPipe {

// Creates the pipe (once); call it before installing a handler that notes into it.
bool open();
// For a signal handler: writes the number, keeping errno. Does nothing before open().
void note(int signal) noexcept;
// The read end (non-blocking), or -1 before open().
int descriptor();
// The numbers noted so far, oldest first; empties the pipe.
std::vector<int> drain();

}  // namespace foundation::SignalPipe
