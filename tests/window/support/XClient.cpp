/*
 * Plays pointer, key and window messages into one X window over its own connection, and reads the
 * window's pixels back. open() has to succeed first, since the other calls use the display and
 * window it stores. Pointer and key calls sync before returning, so the server has processed the
 * input, though the application may not have read it yet; mark() follows on the same connection to
 * show when it has. Requests that may find the window gone run under Quiet, which counts X errors.
 */
#include "tests/window/support/XClient.h"

#include "platform/foundation/Text.h"

#include <X11/XKBlib.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/extensions/XTest.h>
#include <X11/keysym.h>

#include <vector>

namespace window_test {

namespace {

// The X errors of the test's own requests are the test's to see: they fail a call, never
// the process.
int gErrors = 0;
int noteError(Display*, XErrorEvent*) {
    ++gErrors;
    return 0;
}

// The X error handler is process-wide, so each guard puts the previous one back when its scope
// ends.
class Quiet {
public:
    explicit Quiet(Display* display) : display_(display), previous_(XSetErrorHandler(noteError)), before_(gErrors) {}
    ~Quiet() { XSetErrorHandler(previous_); }
    // Errors arrive asynchronously: the sync brings in those of earlier requests while noteError
    // is still installed, so callers that ignore the result still need this call.
    bool failed() {
        XSync(display_, False);
        return gErrors != before_;
    }

private:
    Display* display_;
    XErrorHandler previous_;
    int before_;
};

}  // namespace

XClient::~XClient() {
    if (display_) XCloseDisplay(display_);
}

bool XClient::open(const std::string& display, unsigned long window, std::string& error) {
    display_ = XOpenDisplay(display.c_str());
    if (!display_) {
        error = "no X server at " + display;
        return false;
    }
    int event = 0, errorBase = 0, major = 0, minor = 0;
    if (!XTestQueryExtension(display_, &event, &errorBase, &major, &minor)) {
        error = "the X server has no XTest extension";
        return false;
    }
    window_ = window;
    markAtom_ = XInternAtom(display_, "_LUMORA_INPUT_MARK", False);
    // A key without symbols, lent to characters no key has.
    int low = 0, high = 0, perKey = 0;
    XDisplayKeycodes(display_, &low, &high);
    KeySym* map = XGetKeyboardMapping(display_, static_cast<KeyCode>(low), high - low + 1, &perKey);
    // Searches from the highest keycode down for one whose whole row is empty. The map holds
    // perKey entries per keycode: with low 8 and perKey 7, keycode 10 starts at index 14. If none
    // is free, spareKeycode_ stays 0 and pressKeysym() drops characters that need it.
    for (int code = high; code >= low && map && !spareKeycode_; --code) {
        bool empty = true;
        for (int i = 0; i < perKey; ++i) empty = empty && map[(code - low) * perKey + i] == NoSymbol;
        if (empty) spareKeycode_ = code;
    }
    if (map) XFree(map);
    return true;
}

void XClient::sync() { XSync(display_, False); }

void XClient::moveTo(ui::Point at) {
    fakeMotion(at);
    sync();
}

void XClient::pressAt(ui::Point at) {
    fakeMotion(at);
    XTestFakeButtonEvent(display_, 1, True, CurrentTime);
    sync();
}

void XClient::fakeMotion(ui::Point at) {
    int x = 0, y = 0;
    ::Window child = 0;
    // XTest wants root coordinates: (10.7, 20) in a window at (100, 50) becomes (110, 70), the
    // fraction cut off.
    XTranslateCoordinates(display_, window_, DefaultRootWindow(display_), static_cast<int>(at.x),
                          static_cast<int>(at.y), &x, &y, &child);
    XTestFakeMotionEvent(display_, DefaultScreen(display_), x, y, CurrentTime);
}

void XClient::press() {
    XTestFakeButtonEvent(display_, 1, True, CurrentTime);
    sync();
}

void XClient::release() {
    XTestFakeButtonEvent(display_, 1, False, CurrentTime);
    sync();
}

void XClient::key(const std::string& name) {
    const KeySym keysym = XStringToKeysym(name.c_str());
    if (keysym != NoSymbol) pressKeysym(keysym);
}

void XClient::typeCharacters(const std::string& text) {
    size_t offset = 0;
    while (offset < text.size()) {
        const char32_t c = foundation::decodeUtf8At(text, offset);
        KeySym keysym;
        // Outside Latin-1 the keysym is the code point with 0x01000000 set: U+767B gives
        // 0x0100767B.
        if (c == '\n') keysym = XK_Return;
        else if ((c >= 0x20 && c < 0x7F) || (c >= 0xA0 && c <= 0xFF)) keysym = c;  // Latin-1 keysyms are the code
        else keysym = 0x01000000 | c;
        pressKeysym(keysym);
    }
}

void XClient::pressKeysym(unsigned long keysym) {
    KeyCode code = XKeysymToKeycode(display_, keysym);
    bool shift = false;
    // On a usual layout 'A' sits on level 1 of the key for 'a', so it needs Shift; 'a' on level 0
    // does not.
    if (code) {
        if (XkbKeycodeToKeysym(display_, code, 0, 0) == keysym) shift = false;
        else if (XkbKeycodeToKeysym(display_, code, 0, 1) == keysym) shift = true;
        else code = 0;  // on another level: lend the spare key instead
    }
    if (!code) {
        if (!spareKeycode_) return;
        code = static_cast<KeyCode>(spareKeycode_);
        // The same symbol on both levels makes a held Shift irrelevant. The mapping stays until
        // another character borrows the key.
        KeySym both[2] = {keysym, keysym};
        XChangeKeyboardMapping(display_, code, 2, both, 1);
        sync();
    }
    const KeyCode shiftCode = XKeysymToKeycode(display_, XK_Shift_L);
    if (shift) XTestFakeKeyEvent(display_, shiftCode, True, CurrentTime);
    XTestFakeKeyEvent(display_, code, True, CurrentTime);
    XTestFakeKeyEvent(display_, code, False, CurrentTime);
    if (shift) XTestFakeKeyEvent(display_, shiftCode, False, CurrentTime);
    sync();
}

long XClient::mark() {
    XEvent event{};
    event.xclient.type = ClientMessage;
    event.xclient.window = window_;
    event.xclient.message_type = markAtom_;
    event.xclient.format = 32;
    // Counted before sending, so the first mark is 1. With NoEventMask the server delivers the
    // event to the client that created the window, whatever events it selected.
    event.xclient.data.l[0] = ++marks_;
    Quiet quiet(display_);
    XSendEvent(display_, window_, False, NoEventMask, &event);
    quiet.failed();
    return marks_;
}

ui::ImagePtr XClient::picture() {
    Quiet quiet(display_);
    XWindowAttributes attributes{};
    if (!XGetWindowAttributes(display_, window_, &attributes) || quiet.failed()) return nullptr;
    XImage* image = XGetImage(display_, window_, 0, 0, static_cast<unsigned>(attributes.width),
                              static_cast<unsigned>(attributes.height), AllPlanes, ZPixmap);
    // XGetImage fails with BadMatch when the window is unmapped or reaches off the screen, and the
    // window may vanish after its attributes were read.
    if (!image || quiet.failed()) {
        if (image) XDestroyImage(image);
        return nullptr;
    }
    const int width = image->width, height = image->height;
    std::vector<uint8_t> rgb(static_cast<size_t>(width) * height * 3);
    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; ++x) {
            const unsigned long pixel = XGetPixel(image, x, y);
            uint8_t* out = &rgb[(static_cast<size_t>(y) * width + x) * 3];
            // The shifts fit 8-bit channels laid out as 0xRRGGBB: pixel 0x336699 gives 0x33, 0x66,
            // 0x99.
            out[0] = static_cast<uint8_t>((pixel & image->red_mask) >> 16);
            out[1] = static_cast<uint8_t>((pixel & image->green_mask) >> 8);
            out[2] = static_cast<uint8_t>(pixel & image->blue_mask);
        }
    }
    XDestroyImage(image);
    return ui::Image::fromRGB24(rgb.data(), width, height, false);
}

// Only a message, which the application answers itself, unlike destroyWindow(), where the server
// removes the window.
void XClient::requestClose() {
    XEvent event{};
    event.xclient.type = ClientMessage;
    event.xclient.window = window_;
    event.xclient.message_type = XInternAtom(display_, "WM_PROTOCOLS", False);
    event.xclient.format = 32;
    event.xclient.data.l[0] = static_cast<long>(XInternAtom(display_, "WM_DELETE_WINDOW", False));
    event.xclient.data.l[1] = CurrentTime;
    Quiet quiet(display_);
    XSendEvent(display_, window_, False, NoEventMask, &event);
    quiet.failed();
}

void XClient::destroyWindow() {
    Quiet quiet(display_);
    XDestroyWindow(display_, window_);
    quiet.failed();
}

}  // namespace window_test
