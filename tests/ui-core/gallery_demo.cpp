// Shows the gallery in an X11 window until it is closed.
#include "platform/ui/X11Host.h"

#include "Gallery.h"

#include <cstdio>
#include <cstdlib>

int main(int argc, char** argv) {
    const double scale = argc > 1 ? std::atof(argv[1]) : 1;
    foundation::RunLoop::main().bindToCurrentThread();
    auto g = gallery::make();
    auto host = ui::X11Host::open(g.window, scale, "Lumora gallery");
    if (!host) return 1;
    host->run();
    std::printf("button clicked %d times\n", g.button->clicks());
    return 0;
}
