// Shows a window in an X11 window (a desktop, or Xvfb): the mouse's left button is the
// finger, the keyboard types for the first responder. It works from the main run loop: the
// X connection is one of its descriptor sources, and before the loop sleeps the host takes
// the events Xlib already read and presents the window when the view tree changed; while
// an animation runs, a timer presents a frame every kFrameInterval. At rest it never wakes.
//
// The window's picture goes out through memory shared with the server (MIT-SHM), else
// with XPutImage over the connection, and waits for the server (XSync), so once
// framesDrawn() has counted a frame, every client of the server sees it. X errors about
// the window (another client destroyed it) end the run as a close does; they never end
// the process.
#pragma once

#include "platform/foundation/RunLoop.h"
#include "platform/ui/Window.h"

#include <functional>
#include <memory>
#include <string>

namespace ui {

class X11Host {
public:
    // Opens an X window for `window` on `display` ("" for $DISPLAY); null, with a console
    // line, when no X server answers there (the line names the display) or the window cannot
    // be made.
    static std::unique_ptr<X11Host> open(std::shared_ptr<Window> window, double scale = 1,
                                         const std::string& title = "Lumora", const std::string& display = "");
    ~X11Host();
    X11Host(const X11Host&) = delete;
    X11Host& operator=(const X11Host&) = delete;

    // The X window's id (for tools such as xdotool).
    unsigned long windowId() const;
    // Handles the pending X events and presents the window when needed; the run loop calls
    // it when the connection is readable and before it sleeps.
    void pump();
    // Frames presented so far.
    int framesDrawn() const { return frames_; }
    // Whether frames go through shared memory (known from the first frame on).
    bool presentsThroughSharedMemory() const;
    bool isClosed() const { return closed_; }
    // Runs the main run loop until the X window is closed.
    void run();

    // What happens to the X window that an application's life cycle follows: iconified and
    // restored (background and foreground), input focus lost and gained (resigning and
    // becoming active), and the end of the window: the window manager's close request, or
    // the window destroyed by another client (terminating; the window is gone or about to go).
    enum class WindowEvent { Iconified, Restored, FocusLost, FocusGained, CloseRequested };
    void setWindowEventHandler(std::function<void(WindowEvent)> handler) { windowEvents_ = std::move(handler); }

    // Input marks: a client that sends the window a ClientMessage of type kInputMarkAtom
    // (format 32, the mark in data.l[0]) after its input learns from inputMark() when the
    // host has handled everything the server sent before it. The window tests use it to
    // wait for their XTest input.
    static constexpr const char* kInputMarkAtom = "_LUMORA_INPUT_MARK";
    long inputMark() const { return inputMark_; }

    // Time between the frames of an animation.
    static constexpr double kFrameInterval = 1.0 / 60;

private:
    struct Native;
    X11Host() = default;

    // One X event.
    void handle(void* event);
    void handlePointer(void* event);
    void handleKey(void* event);
    void typeKeyText(const std::string& text);
    // The window ended (closed by the window manager's request, or destroyed by another
    // client): the close handler, then the run ends.
    void windowEnded(bool destroyedElsewhere);
    void present();

    std::shared_ptr<Window> window_;
    double scale_ = 1;
    std::unique_ptr<Native> x_;
    uint64_t drawnGeneration_ = 0;
    bool exposed_ = true;
    bool pressed_ = false;
    bool closed_ = false;
    bool mapped_ = false;
    int frames_ = 0;
    long inputMark_ = 0;
    bool frameScheduled_ = false;  // the animation's next frame has its timer
    bool frameDue_ = false;        // that timer ran: the animation moved on
    foundation::RunLoop::SourceId connection_ = 0;
    foundation::RunLoop::SourceId beforeSleep_ = 0;
    std::function<void(WindowEvent)> windowEvents_;
    foundation::OwnerToken timers_;
};

}  // namespace ui
