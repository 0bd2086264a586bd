// Runs a window without a screen: draws it to an image (PNG on request) at scale 1 or 2
// and feeds it touches and typing as a person's fingers and keyboard would.
#pragma once

#include "platform/ui/Image.h"
#include "platform/ui/Window.h"

#include <map>
#include <memory>
#include <string>
#include <vector>

namespace ui {

class HeadlessHost {
public:
    explicit HeadlessHost(std::shared_ptr<Window> window, double scale = 1);

    Window& window() const { return *window_; }
    double scale() const { return scale_; }

    // The window as it shows now (pending layout and drawing done first).
    ImagePtr render();
    bool writePNG(const std::string& path);

    // Fingers, by number, in window coordinates; each call is one event at the main run
    // loop's current time.
    void touchDown(Point at, int finger = 0);
    void touchMove(Point to, int finger = 0);
    void touchUp(int finger = 0);
    void touchUp(Point at, int finger = 0);
    void touchCancel(int finger = 0);
    void sendTouches(const std::vector<TouchInput>& inputs);

    // Typing for the first responder; false when nothing takes key input.
    bool typeText(const std::string& text);
    bool pressReturn();
    bool deleteBackward();

private:
    std::shared_ptr<Window> window_;
    double scale_;
    std::map<int, Point> fingers_;
};

}  // namespace ui
