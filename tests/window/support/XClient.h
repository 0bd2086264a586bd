// The test's own X client, a program beside the application as a person's tools are:
// pointer and keys through the XTest extension at window coordinates, the window's
// picture read back with XGetImage, and what another program can do to the window
// (close it, destroy it).
//
// Input reaches the application only when the window's host reads it: mark() sends an
// input mark after the input so far; the host's inputMark() reaches it once everything
// before it was handled.
#pragma once

#include "platform/ui/Geometry.h"
#include "platform/ui/Image.h"

#include <cstdint>
#include <string>

struct _XDisplay;

namespace window_test {

class XClient {
public:
    XClient() = default;
    ~XClient();
    XClient(const XClient&) = delete;
    XClient& operator=(const XClient&) = delete;

    // Connects to `display` for the window `window`; false (with the reason) without a
    // server or without its XTest extension.
    bool open(const std::string& display, unsigned long window, std::string& error);

    // The pointer at a point of the window (in pixels: points at scale 1), the left button
    // down and up.
    void moveTo(ui::Point at);
    void press();
    void release();
    // The pointer to a point and the left button down there in one step, as a touch screen
    // or a quick mouse gives them: the press is the first the window hears of the place.
    void pressAt(ui::Point at);
    // One key by its keysym name ("Return", "BackSpace", "Tab", "a").
    void key(const std::string& name);
    // Each character of UTF-8 text as a key press (with Shift where its key needs it); a
    // character no key of the keyboard has gets a spare key for the time of its press.
    void typeCharacters(const std::string& text);

    // Sends the next input mark to the window after everything so far; its number.
    long mark();

    // The window's picture as the server shows it (null when it cannot be read).
    ui::ImagePtr picture();

    // What another program does: asks the window to close (WM_DELETE_WINDOW, as a window
    // manager does), or destroys it outright.
    void requestClose();
    void destroyWindow();

private:
    void fakeMotion(ui::Point at);
    void pressKeysym(unsigned long keysym);
    void sync();

    _XDisplay* display_ = nullptr;
    unsigned long window_ = 0;
    unsigned long markAtom_ = 0;
    long marks_ = 0;
    int spareKeycode_ = 0;
};

}  // namespace window_test
