/*
 * Passes the exit status to the installed handler, or without one flushes the C output streams and
 * ends the process without running destructors.
 */
#include "screenbase/LMProcessExit.h"

#include <cstdio>
#include <cstdlib>
#include <utility>

namespace LMProcessExit {

namespace {
Handler& handler() {
    static Handler current;
    return current;
}
}  // namespace

Handler setHandler(Handler next) { return std::exchange(handler(), std::move(next)); }

void exitProcess(int status) {
    if (handler()) {
        handler()(status);
        return;
    }
    std::fflush(nullptr);
    std::_Exit(status);
}

}  // namespace LMProcessExit
