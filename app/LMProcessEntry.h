// The process entry: the signal dispositions, the application delegate, and the run of the
// main run loop in an X11 window when a display answers, else headless, until the
// application terminates. Event lines of the shell go to standard output.
//
// Signals: SIGINT, SIGHUP, SIGQUIT and SIGTERM end the run through the delegate's
// applicationWillTerminate (they are noted and written to a pipe the main run loop
// watches, so the loop sleeps until one comes); SIGCHLD keeps its default (helper processes are reaped); SIGPIPE, SIGTTOU, SIGTTIN
// and SIGVTALRM are ignored.
#pragma once

#include "platform/ui/X11Host.h"

namespace LMProcessEntry {

// Sets the dispositions above.
void installSignalHandlers();
// The ending signal noted so far (0 when none), and forgetting it.
int pendingSignal();
void clearPendingSignal();

// What the application does when its X window changes.
void windowEvent(ui::X11Host::WindowEvent event);

// The whole run; its result is the process's exit status. There are no options: arguments
// given are named in one console line and change nothing.
int run(int argc, char** argv);

}  // namespace LMProcessEntry
