// Ending the process from the user interface (the forced-upgrade alert's exit button, the
// guest time-out alert). The entry installs a handler that ends its run with the status;
// tests install one that records it. Without a handler the process exits at once.
#pragma once

#include <functional>

namespace LMProcessExit {

using Handler = std::function<void(int status)>;

// Returns the previous handler; an empty one restores the immediate exit.
Handler setHandler(Handler handler);
void exitProcess(int status);

}  // namespace LMProcessExit
