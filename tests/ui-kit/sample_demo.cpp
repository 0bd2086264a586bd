// Shows the sample screen in an X11 window until it is closed.
#include "platform/ui/X11Host.h"

#include "SampleScreen.h"

#include <cstdio>
#include <cstdlib>

int main(int argc, char** argv) {
    const double scale = argc > 1 ? std::atof(argv[1]) : 1;
    foundation::RunLoop::main().bindToCurrentThread();
    auto s = sample::make();
    auto host = ui::X11Host::open(s.window, scale, "Lumora sample");
    if (!host) return 1;
    host->run();
    std::printf("lines sent: %zu, alert answers: %zu\n", s.list->sent.size(), s.list->alertAnswers.size());
    s.window->setRootViewController(nullptr);
    return 0;
}
