#include "platform/ui/X11Host.h"

#include "platform/ui/Canvas.h"
#include "platform/ui/DamageTracker.h"
#include "platform/ui/Keyboard.h"
#include "platform/ui/internal/PadKeys.h"
#include "platform/ui/internal/Utf8.h"

#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/extensions/XShm.h>
#include <X11/keysym.h>
#include <cairo.h>
#include <sys/ipc.h>
#include <sys/shm.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <poll.h>
#include <vector>

namespace ui {

struct X11Host::Native {
    Display* display = nullptr;
    ::Window window = 0;
    GC gc = nullptr;
    Atom deleteWindow = 0;
    Atom inputMark = 0;
    int width = 0;
    int height = 0;
    // The window's picture in memory shared with the server (MIT-SHM), once attached.
    XShmSegmentInfo segment{};
    XImage* shared = nullptr;
    bool sharedTried = false;
    // What changed since the frame the server shows.
    DamageTracker damage;
    // The frame, drawn into again where it changed: its texts are not recorded.
    std::unique_ptr<Canvas> canvas;
};

namespace {

// Catches the X errors of one display while it is set, around the host's own requests
// (which it ends with a sync): Xlib's default handler would end the process. Errors of
// other displays (GTK's) go to the handler set before. One trap at a time, main thread.
class ErrorTrap {
public:
    explicit ErrorTrap(Display* display) : display_(display) {
        current_ = this;
        previous_ = XSetErrorHandler(&ErrorTrap::onError);
    }
    ~ErrorTrap() {
        XSetErrorHandler(previous_);
        current_ = nullptr;
    }
    ErrorTrap(const ErrorTrap&) = delete;
    ErrorTrap& operator=(const ErrorTrap&) = delete;

    // Waits until the server has handled every request so far; the first error they gave
    // (0 for none).
    int sync() {
        XSync(display_, False);
        return code_;
    }
    unsigned long resource() const { return resource_; }

private:
    static int onError(Display* display, XErrorEvent* error) {
        ErrorTrap* trap = current_;
        if (trap && display == trap->display_) {
            if (trap->code_ == 0) {
                trap->code_ = error->error_code;
                trap->resource_ = error->resourceid;
            }
            return 0;
        }
        return trap && trap->previous_ ? trap->previous_(display, error) : 0;
    }

    static inline ErrorTrap* current_ = nullptr;
    Display* display_;
    XErrorHandler previous_ = nullptr;
    int code_ = 0;
    unsigned long resource_ = 0;
};

// The error says the window is no more (another client destroyed it).
bool windowGone(int code, unsigned long resource, ::Window window) {
    return (code == BadWindow || code == BadDrawable) && resource == window;
}

// An image of the window's size in a shared memory segment the server has attached, or
// null when the server offers none (a remote display, no MIT-SHM) or refuses it. The
// segment is marked for removal at once: it goes when both sides have let it go.
XImage* attachSharedImage(Display* d, XShmSegmentInfo& segment, int width, int height) {
    if (!XShmQueryExtension(d)) return nullptr;
    const int screen = DefaultScreen(d);
    XImage* image = XShmCreateImage(d, DefaultVisual(d, screen), static_cast<unsigned>(DefaultDepth(d, screen)), ZPixmap,
                                    nullptr, &segment, static_cast<unsigned>(width), static_cast<unsigned>(height));
    if (!image) return nullptr;
    auto drop = [image] {
        image->data = nullptr;
        XDestroyImage(image);
        return nullptr;
    };
    if (image->bits_per_pixel != 32 || image->bytes_per_line < width * 4) return drop();
    segment.shmid = shmget(IPC_PRIVATE, static_cast<size_t>(image->bytes_per_line) * static_cast<size_t>(height),
                           IPC_CREAT | 0600);
    if (segment.shmid < 0) return drop();
    void* memory = shmat(segment.shmid, nullptr, 0);
    if (memory == reinterpret_cast<void*>(-1)) {
        shmctl(segment.shmid, IPC_RMID, nullptr);
        return drop();
    }
    segment.shmaddr = image->data = static_cast<char*>(memory);
    segment.readOnly = False;
    int error = 0;
    {
        ErrorTrap trap(d);
        XShmAttach(d, &segment);
        error = trap.sync();
    }
    shmctl(segment.shmid, IPC_RMID, nullptr);
    if (error) {
        shmdt(memory);
        return drop();
    }
    return image;
}

}  // namespace

std::unique_ptr<X11Host> X11Host::open(std::shared_ptr<Window> window, double scale, const std::string& title,
                                       const std::string& display) {
    Display* d = XOpenDisplay(display.empty() ? nullptr : display.c_str());
    if (!d) {
        const char* fromEnvironment = std::getenv("DISPLAY");
        if (!display.empty())
            std::fprintf(stderr, "ui: cannot open the X display \"%s\"\n", display.c_str());
        else if (fromEnvironment && *fromEnvironment)
            std::fprintf(stderr, "ui: cannot open the X display \"%s\" (DISPLAY)\n", fromEnvironment);
        else
            std::fprintf(stderr, "ui: no X display (DISPLAY is not set)\n");
        return nullptr;
    }
    const int screen = DefaultScreen(d);
    if (DefaultDepth(d, screen) < 24) {
        std::fprintf(stderr, "ui: the X display needs 24-bit colour\n");
        XCloseDisplay(d);
        return nullptr;
    }
    std::unique_ptr<X11Host> host(new X11Host());
    host->window_ = std::move(window);
    host->scale_ = scale >= 2 ? 2 : 1;
    host->window_->setScale(host->scale_);
    host->x_ = std::make_unique<Native>();
    Native& x = *host->x_;
    x.display = d;
    x.width = static_cast<int>(std::ceil(host->window_->bounds().width() * host->scale_));
    x.height = static_cast<int>(std::ceil(host->window_->bounds().height() * host->scale_));
    ErrorTrap trap(d);
    x.window = XCreateSimpleWindow(d, RootWindow(d, screen), 0, 0, static_cast<unsigned>(x.width),
                                   static_cast<unsigned>(x.height), 0, BlackPixel(d, screen), BlackPixel(d, screen));
    XSelectInput(d, x.window,
                 ExposureMask | ButtonPressMask | ButtonReleaseMask | Button1MotionMask | KeyPressMask |
                     StructureNotifyMask | FocusChangeMask);
    XStoreName(d, x.window, title.c_str());
    XSizeHints* hints = XAllocSizeHints();
    hints->flags = PMinSize | PMaxSize;
    hints->min_width = hints->max_width = x.width;
    hints->min_height = hints->max_height = x.height;
    XSetWMNormalHints(d, x.window, hints);
    XFree(hints);
    x.deleteWindow = XInternAtom(d, "WM_DELETE_WINDOW", False);
    x.inputMark = XInternAtom(d, kInputMarkAtom, False);
    XSetWMProtocols(d, x.window, &x.deleteWindow, 1);
    x.gc = XCreateGC(d, x.window, 0, nullptr);
    XMapWindow(d, x.window);
    if (const int error = trap.sync()) {
        std::fprintf(stderr, "ui: the X window could not be made (X error %d)\n", error);
        XCloseDisplay(d);
        host->x_->display = nullptr;
        return nullptr;
    }
    X11Host* self = host.get();
    foundation::RunLoop& loop = foundation::RunLoop::main();
    host->connection_ = loop.addDescriptor(ConnectionNumber(d), POLLIN, [self](short) { self->pump(); });
    host->beforeSleep_ = loop.addWaitObserver([self] { self->pump(); });
    return host;
}

X11Host::~X11Host() {
    foundation::RunLoop& loop = foundation::RunLoop::main();
    loop.removeDescriptor(connection_);
    loop.removeWaitObserver(beforeSleep_);
    loop.cancelAll(timers_);
    if (!x_ || !x_->display) return;
    {
        ErrorTrap trap(x_->display);
        if (x_->shared) XShmDetach(x_->display, &x_->segment);
        XFreeGC(x_->display, x_->gc);
        if (!closed_) XDestroyWindow(x_->display, x_->window);
        trap.sync();
    }
    if (x_->shared) {
        shmdt(x_->segment.shmaddr);
        x_->shared->data = nullptr;
        XDestroyImage(x_->shared);
    }
    XCloseDisplay(x_->display);
}

unsigned long X11Host::windowId() const { return x_->window; }

bool X11Host::presentsThroughSharedMemory() const { return x_->shared != nullptr; }

void X11Host::run() {
    while (!closed_) {
        foundation::RunLoop::main().run();
    }
}

void X11Host::pump() {
    Display* d = x_->display;
    // Each event may run the application, which may end the window (or pump again).
    // Presenting waits for the server, which may bring events into Xlib's queue, where the
    // connection's descriptor no longer shows them: they are taken before the loop sleeps.
    while (!closed_) {
        while (!closed_ && XPending(d) > 0) {
            XEvent event;
            XNextEvent(d, &event);
            handle(&event);
        }
        if (closed_) break;
        const bool animating = hasVisibleAnimations(*window_);
        if (exposed_ || View::renderGeneration() != drawnGeneration_ || (animating && frameDue_)) {
            frameDue_ = false;
            present();
        }
        if (closed_ || QLength(d) == 0) {
            // While an animation runs the window is drawn a frame at a time.
            if (!closed_ && animating && !frameScheduled_) {
                frameScheduled_ = true;
                foundation::RunLoop::main().schedule(timers_, "x11-frame", kFrameInterval, [this] {
                    frameScheduled_ = false;
                    frameDue_ = true;
                    pump();
                });
            }
            break;
        }
    }
}

void X11Host::handle(void* raw) {
    auto& event = *static_cast<XEvent*>(raw);
    switch (event.type) {
    case Expose: exposed_ = true; break;
    case ButtonPress:
    case ButtonRelease:
    case MotionNotify: handlePointer(&event); break;
    case KeyPress: handleKey(&event); break;
    case MappingNotify:
        // The keyboard's layout changed: keys are read with the new one.
        XRefreshKeyboardMapping(&event.xmapping);
        break;
    case MapNotify:
        // The first mapping is the window appearing; later ones restore it.
        if (mapped_ && windowEvents_) windowEvents_(WindowEvent::Restored);
        mapped_ = true;
        break;
    case UnmapNotify:
        if (windowEvents_) windowEvents_(WindowEvent::Iconified);
        break;
    case FocusIn:
        if (windowEvents_) windowEvents_(WindowEvent::FocusGained);
        break;
    case FocusOut:
        if (windowEvents_) windowEvents_(WindowEvent::FocusLost);
        break;
    case ClientMessage:
        if (event.xclient.message_type == x_->inputMark && event.xclient.format == 32) {
            inputMark_ = event.xclient.data.l[0];
        } else if (static_cast<Atom>(event.xclient.data.l[0]) == x_->deleteWindow) {
            windowEnded(false);
        }
        break;
    case DestroyNotify:
        if (event.xdestroywindow.window == x_->window) windowEnded(true);
        break;
    default: break;
    }
}

void X11Host::handlePointer(void* raw) {
    auto& event = *static_cast<XEvent*>(raw);
    switch (event.type) {
    case ButtonPress:
        if (event.xbutton.button == Button1 && !pressed_) {
            pressed_ = true;
            window_->sendTouches({{0, TouchPhase::Began, Point{event.xbutton.x / scale_, event.xbutton.y / scale_}}});
        }
        break;
    case MotionNotify:
        if (pressed_)
            window_->sendTouches({{0, TouchPhase::Moved, Point{event.xmotion.x / scale_, event.xmotion.y / scale_}}});
        break;
    case ButtonRelease:
        if (event.xbutton.button == Button1 && pressed_) {
            pressed_ = false;
            window_->sendTouches({{0, TouchPhase::Ended, Point{event.xbutton.x / scale_, event.xbutton.y / scale_}}});
        }
        break;
    default: break;
    }
}

void X11Host::handleKey(void* raw) {
    auto* event = static_cast<XKeyEvent*>(raw);
    char buffer[32] = {};
    KeySym keysym = NoSymbol;
    const int length = XLookupString(event, buffer, sizeof buffer - 1, &keysym, nullptr);
    if (keysym == XK_Return || keysym == XK_KP_Enter) {
        typeKeyText("\n");
    } else if (keysym == XK_BackSpace) {
        window_->sendDeleteBackward();
    } else if ((keysym & 0xFF000000) == 0x01000000) {
        std::string text;  // keysyms of the 0x01 plane carry the code point
        internal::appendUtf8(text, static_cast<char32_t>(keysym & 0x00FFFFFF));
        typeKeyText(text);
    } else if (length > 0) {
        std::string text;  // XLookupString answers in Latin-1
        for (int i = 0; i < length; ++i) {
            const auto c = static_cast<unsigned char>(buffer[i]);
            if (c >= 0x20 && c != 0x7F) internal::appendUtf8(text, c);
        }
        if (!text.empty()) typeKeyText(text);
    }
}

void X11Host::typeKeyText(const std::string& text) {
    // The computer's keys stand for the on-screen keyboard's: what the pad an input shows
    // has no key for is not typed.
    auto* input = dynamic_cast<EditableTextInput*>(window_->firstResponder());
    if (input && !input->inputView() && !internal::keyboardTypes(input->keyboardType(), text)) return;
    window_->sendText(text);
}

void X11Host::windowEnded(bool destroyedElsewhere) {
    if (closed_) return;
    // Ended before the handler runs: whatever it runs meanwhile finds the window gone.
    closed_ = true;
    // Events still coming for the window are left unread.
    foundation::RunLoop::main().setDescriptorEvents(connection_, 0);
    if (windowEvents_) windowEvents_(WindowEvent::CloseRequested);
    if (!destroyedElsewhere) {
        ErrorTrap trap(x_->display);
        XDestroyWindow(x_->display, x_->window);
        trap.sync();
    }
    foundation::RunLoop::main().quit();
}

void X11Host::present() {
    if (exposed_) x_->damage.forget();  // the server's picture of the window is gone
    exposed_ = false;
    window_->setScale(scale_);
    const std::vector<PixelRect> rects = x_->damage.takeFrame(*window_, scale_);
    drawnGeneration_ = View::renderGeneration();
    if (rects.empty()) {
        ++frames_;  // nothing to show differs: the server has the frame already
        return;
    }
    const Size size = window_->bounds().size;
    if (!x_->canvas || x_->canvas->size() != size || x_->canvas->scale() != scale_) {
        x_->canvas = std::make_unique<Canvas>(size, scale_);
        x_->canvas->setRecordsTexts(false);
    }
    Canvas& canvas = *x_->canvas;
    x_->damage.render(*window_, canvas, rects);
    // The frame is read from the canvas itself: no picture is made of it.
    cairo_surface_t* surface = cairo_get_target(canvas.cairo());
    cairo_surface_flush(surface);
    const int width = std::min(x_->width, cairo_image_surface_get_width(surface));
    const int height = std::min(x_->height, cairo_image_surface_get_height(surface));
    const int stride = cairo_image_surface_get_stride(surface);
    const unsigned char* rows = cairo_image_surface_get_data(surface);
    Display* d = x_->display;
    if (!x_->sharedTried) {
        x_->sharedTried = true;
        x_->shared = attachSharedImage(d, x_->segment, x_->width, x_->height);
        if (!x_->shared) std::fprintf(stderr, "ui: no shared memory with the X server; frames go through the connection\n");
    }
    // Only the changed rects go to the server, which keeps the rest.
    struct Part {
        int x, y, width, height;
    };
    std::vector<Part> parts;
    for (const PixelRect& r : rects) {
        const int x0 = std::clamp(r.x, 0, width), y0 = std::clamp(r.y, 0, height);
        const int x1 = std::clamp(r.x + r.width, 0, width), y1 = std::clamp(r.y + r.height, 0, height);
        if (x1 > x0 && y1 > y0) parts.push_back({x0, y0, x1 - x0, y1 - y0});
    }
    int error = 0;
    unsigned long resource = 0;
    if (XImage* shared = x_->shared) {
        // The server has read the last frame (each put is followed by a sync).
        ErrorTrap trap(d);
        for (const Part& p : parts) {
            for (int y = p.y; y < p.y + p.height; ++y)
                std::memcpy(shared->data + static_cast<size_t>(y) * static_cast<size_t>(shared->bytes_per_line) +
                                static_cast<size_t>(p.x) * 4,
                            rows + static_cast<size_t>(y) * static_cast<size_t>(stride) + static_cast<size_t>(p.x) * 4,
                            static_cast<size_t>(p.width) * 4);
            XShmPutImage(d, x_->window, x_->gc, shared, p.x, p.y, p.x, p.y, static_cast<unsigned>(p.width),
                         static_cast<unsigned>(p.height), False);
        }
        error = trap.sync();
        resource = trap.resource();
    } else {
        // Xlib frees the image's data with the image.
        auto* data = static_cast<char*>(std::malloc(static_cast<size_t>(stride) * height));
        if (!data) {
            x_->damage.forget();
            return;
        }
        std::memcpy(data, rows, static_cast<size_t>(stride) * height);
        const int screen = DefaultScreen(d);
        XImage* image = XCreateImage(d, DefaultVisual(d, screen), static_cast<unsigned>(DefaultDepth(d, screen)), ZPixmap,
                                     0, data, static_cast<unsigned>(width), static_cast<unsigned>(height), 32, stride);
        if (!image) {
            std::free(data);
            x_->damage.forget();
            return;
        }
        ErrorTrap trap(d);
        for (const Part& p : parts)
            XPutImage(d, x_->window, x_->gc, image, p.x, p.y, p.x, p.y, static_cast<unsigned>(p.width),
                      static_cast<unsigned>(p.height));
        XDestroyImage(image);
        error = trap.sync();
        resource = trap.resource();
    }
    if (windowGone(error, resource, x_->window)) {
        windowEnded(true);
        return;
    }
    if (error) {
        std::fprintf(stderr, "ui: the window's picture was refused (X error %d)\n", error);
        x_->damage.forget();
        return;
    }
    ++frames_;
}

}  // namespace ui
