// The least a program of ours does to show its window: the application's window size, a
// white window in the X11 host on $DISPLAY, one frame presented by the host's first pump,
// then the run loop blocked until SIGTERM or SIGINT. The start benchmark's anchor.
#include "platform/foundation/RunLoop.h"
#include "platform/foundation/SignalPipe.h"
#include "platform/ui/Screen.h"
#include "platform/ui/Window.h"
#include "platform/ui/X11Host.h"

#include <csignal>
#include <cstdio>
#include <memory>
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
    auto window = std::make_shared<ui::Window>(ui::Screen::mainScreen().bounds());
    window->setBackgroundColor(ui::Color::whiteColor());
    std::unique_ptr<ui::X11Host> host = ui::X11Host::open(window, 1, "Lumora");
    if (!host) return 1;
    loop.addDescriptor(foundation::SignalPipe::descriptor(), POLLIN, [&](short) {
        foundation::SignalPipe::drain();
        loop.quit();
    });
    // The host presents the window before the loop first sleeps.
    loop.run();
    return 0;
}
