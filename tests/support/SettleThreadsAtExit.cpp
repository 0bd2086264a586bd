// Linked into the tests of the leak-checking build. The leak check at exit stops every
// thread of the process; a thread that a library leaves to end by itself (a host-name
// lookup abandoned with its request when the HTTP client closes) and that ends during
// that stop crashes the checker. Registered before any static object is made, this
// handler runs after their destructors and just before the check: it waits, at most 5 s,
// until the process's thread count has held for 400 ms (with 150 ms the checker still
// crashed now and then on a loaded machine), or only the main thread is left.
#include "tests/support/ProcessCounts.h"

#include <chrono>
#include <cstdlib>
#include <thread>

namespace {

void settleThreads() {
    using namespace std::chrono;
    const auto deadline = steady_clock::now() + seconds(5);
    int last = process_counts::threadCount();
    auto heldSince = steady_clock::now();
    while (last > 1 && steady_clock::now() < deadline) {
        std::this_thread::sleep_for(milliseconds(10));
        const int now = process_counts::threadCount();
        if (now != last) {
            last = now;
            heldSince = steady_clock::now();
        } else if (steady_clock::now() - heldSince >= milliseconds(400)) {
            return;
        }
    }
}

__attribute__((constructor(101))) void registerSettleThreads() { std::atexit(settleThreads); }

}  // namespace
