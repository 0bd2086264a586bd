// The least a program does to show a window with Xlib alone: a top-level window of the
// size in $LUMORA_START_WINDOW ("320x480"), one white frame put from client memory once the
// window is exposed, as the application's host puts its frames, then a wait for SIGTERM or
// SIGINT and a clean exit. The start benchmark's anchor.
#include <X11/Xlib.h>
#include <X11/Xutil.h>

#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <poll.h>

namespace {

volatile std::sig_atomic_t g_quit = 0;

void quit(int) { g_quit = 1; }

// Puts one white frame of the window's size.
bool present(Display* d, ::Window window, GC gc, int width, int height) {
    const int screen = DefaultScreen(d);
    const int stride = width * 4;
    auto* data = static_cast<char*>(std::malloc(static_cast<size_t>(stride) * static_cast<size_t>(height)));
    if (!data) return false;
    std::memset(data, 0xFF, static_cast<size_t>(stride) * static_cast<size_t>(height));
    XImage* image = XCreateImage(d, DefaultVisual(d, screen), static_cast<unsigned>(DefaultDepth(d, screen)), ZPixmap, 0,
                                 data, static_cast<unsigned>(width), static_cast<unsigned>(height), 32, stride);
    if (!image) {
        std::free(data);
        return false;
    }
    XPutImage(d, window, gc, image, 0, 0, 0, 0, static_cast<unsigned>(width), static_cast<unsigned>(height));
    XDestroyImage(image);  // frees the data
    XSync(d, False);
    return true;
}

}  // namespace

int main() {
    int width = 320, height = 480;
    if (const char* size = std::getenv("LUMORA_START_WINDOW")) {
        if (std::sscanf(size, "%dx%d", &width, &height) != 2 || width <= 0 || height <= 0) return 2;
    }
    struct sigaction action {};
    action.sa_handler = quit;
    sigemptyset(&action.sa_mask);
    sigaction(SIGTERM, &action, nullptr);
    sigaction(SIGINT, &action, nullptr);
    // The signals arrive only inside the wait, so none falls between the check and it.
    sigset_t blocked, during;
    sigemptyset(&blocked);
    sigaddset(&blocked, SIGTERM);
    sigaddset(&blocked, SIGINT);
    sigprocmask(SIG_BLOCK, &blocked, &during);
    sigdelset(&during, SIGTERM);
    sigdelset(&during, SIGINT);

    Display* d = XOpenDisplay(nullptr);
    if (!d) return 1;
    const int screen = DefaultScreen(d);
    const ::Window window = XCreateSimpleWindow(d, RootWindow(d, screen), 0, 0, static_cast<unsigned>(width),
                                                static_cast<unsigned>(height), 0, BlackPixel(d, screen),
                                                BlackPixel(d, screen));
    XSelectInput(d, window, ExposureMask | StructureNotifyMask);
    XStoreName(d, window, "Lumora");
    const GC gc = XCreateGC(d, window, 0, nullptr);
    XMapWindow(d, window);
    XFlush(d);

    bool presented = false;
    while (!g_quit) {
        while (XPending(d) > 0) {
            XEvent event;
            XNextEvent(d, &event);
            if (event.type == Expose && !presented) presented = present(d, window, gc, width, height);
        }
        pollfd connection{ConnectionNumber(d), POLLIN, 0};
        ppoll(&connection, 1, nullptr, &during);  // a signal ends the wait with EINTR
    }
    XFreeGC(d, gc);
    XDestroyWindow(d, window);
    XCloseDisplay(d);
    return 0;
}
