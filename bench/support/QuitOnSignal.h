// The benches' minimal programs: SIGTERM and SIGINT end the main run loop, through the
// signal pipe, as in the application.
#pragma once

#include "platform/foundation/RunLoop.h"
#include "platform/foundation/SignalPipe.h"

#include <csignal>
#include <poll.h>

namespace lumora_bench {

inline void NoteSignal(int signal) { foundation::SignalPipe::note(signal); }

// The main run loop, bound to the calling thread, quit by SIGTERM or SIGINT.
inline foundation::RunLoop& MainLoopQuitBySignals() {
    foundation::SignalPipe::open();
    struct sigaction action {};
    action.sa_handler = NoteSignal;
    sigemptyset(&action.sa_mask);
    action.sa_flags = SA_RESTART;
    sigaction(SIGTERM, &action, nullptr);
    sigaction(SIGINT, &action, nullptr);
    foundation::RunLoop& loop = foundation::RunLoop::main();
    loop.bindToCurrentThread();
    loop.addDescriptor(foundation::SignalPipe::descriptor(), POLLIN, [&loop](short) {
        foundation::SignalPipe::drain();
        loop.quit();
    });
    return loop;
}

}  // namespace lumora_bench
