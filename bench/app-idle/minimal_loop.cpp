// The least a program of ours does at rest: the main run loop with the signal pipe as its
// only source, blocked until SIGTERM or SIGINT. The idle benchmark's anchor.
#include "bench/support/QuitOnSignal.h"

#include <cstdio>

int main() {
    foundation::RunLoop& loop = lumora_bench::MainLoopQuitBySignals();
    std::printf("ready\n");
    std::fflush(stdout);
    loop.run();
    return 0;
}
