// The least a program of ours does at rest: the main run loop with the signal pipe as its
// only source, blocked until SIGTERM or SIGINT. The idle benchmark's anchor.
#include "platform/foundation/RunLoop.h"
#include "platform/foundation/SignalPipe.h"

#include <csignal>
#include <cstdio>
#include <poll.h>

namespace {

extern "C" void noteSignal(int signal) { foundation::SignalPipe::note(signal); }

}  // namespace

int main() {
    foundation::SignalPipe::open();
    struct sigaction action {};
    action.sa_handler = noteSignal;
    sigemptyset(&action.sa_mask);
    action.sa_flags = SA_RESTART;
    sigaction(SIGTERM, &action, nullptr);
    sigaction(SIGINT, &action, nullptr);
    foundation::RunLoop& loop = foundation::RunLoop::main();
    loop.bindToCurrentThread();
    loop.addDescriptor(foundation::SignalPipe::descriptor(), POLLIN, [&](short) {
        foundation::SignalPipe::drain();
        loop.quit();
    });
    std::printf("ready\n");
    std::fflush(stdout);
    loop.run();
    return 0;
}
