// Shared by the web view's tests.
#pragma once

#include "tests/support/MainLoopWait.h"

namespace webtest {

// GLib's dispatches run among the main loop's posted work.
inline bool waitUntil(const std::function<bool()>& done, double seconds = 10) { return lumora::testing::runMainLoopUntil(done, seconds); }

}  // namespace webtest
