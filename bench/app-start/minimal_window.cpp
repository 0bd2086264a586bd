// The least a program of ours does to show its window: the application's window size, a
// white window in the X11 host on $DISPLAY, one frame presented by the host's first pump,
// then the run loop blocked until SIGTERM or SIGINT. The start benchmark's anchor.
#include "bench/support/QuitOnSignal.h"
#include "platform/ui/Screen.h"
#include "platform/ui/Window.h"
#include "platform/ui/X11Host.h"

#include <memory>

int main() {
    foundation::RunLoop& loop = lumora_bench::MainLoopQuitBySignals();
    auto window = std::make_shared<ui::Window>(ui::Screen::mainScreen().bounds());
    window->setBackgroundColor(ui::Color::whiteColor());
    std::unique_ptr<ui::X11Host> host = ui::X11Host::open(window, 1, "Lumora");
    if (!host) return 1;
    // The host presents the window before the loop first sleeps.
    loop.run();
    return 0;
}
