/*
 * Drives a window through its own entry points: render() has it draw into a Canvas and takes the
 * image, while touches and text go straight to it. The touch calls share a map from finger number
 * to last position, which lets a lift or a cancel given without a point report where that finger
 * last was.
 */
#include "platform/ui/HeadlessHost.h"

#include "platform/ui/Canvas.h"

namespace ui {

// Any scale from 2 up becomes 2 and the rest become 1, so 1.5 draws at 1 and 3 draws at 2.
HeadlessHost::HeadlessHost(std::shared_ptr<Window> window, double scale)
    : window_(std::move(window)), scale_(scale >= 2 ? 2 : 1) {
    window_->setScale(scale_);
}

ImagePtr HeadlessHost::render() {
    window_->setScale(scale_);
    Canvas canvas(window_->bounds().size, scale_);
    window_->render(canvas);
    return canvas.makeImage();
}

bool HeadlessHost::writePNG(const std::string& path) {
    ImagePtr image = render();
    return image && image->writePNG(path);
}

void HeadlessHost::touchDown(Point at, int finger) {
    fingers_[finger] = at;
    window_->sendTouches({{finger, TouchPhase::Began, at}});
}

void HeadlessHost::touchMove(Point to, int finger) {
    fingers_[finger] = to;
    window_->sendTouches({{finger, TouchPhase::Moved, to}});
}

void HeadlessHost::touchUp(int finger) {
    auto it = fingers_.find(finger);
    // A finger that is not in the map ends at the origin. The point is passed by value, so the
    // overload can erase the entry.
    touchUp(it == fingers_.end() ? Point{} : it->second, finger);
}

void HeadlessHost::touchUp(Point at, int finger) {
    fingers_.erase(finger);
    window_->sendTouches({{finger, TouchPhase::Ended, at}});
}

void HeadlessHost::touchCancel(int finger) {
    auto it = fingers_.find(finger);
    // Copied out first, because the erase below invalidates the iterator.
    const Point at = it == fingers_.end() ? Point{} : it->second;
    fingers_.erase(finger);
    window_->sendTouches({{finger, TouchPhase::Cancelled, at}});
}

void HeadlessHost::sendTouches(const std::vector<TouchInput>& inputs) {
    for (const TouchInput& input : inputs) {
        if (input.phase == TouchPhase::Ended || input.phase == TouchPhase::Cancelled) fingers_.erase(input.id);
        else fingers_[input.id] = input.location;
    }
    window_->sendTouches(inputs);
}

bool HeadlessHost::typeText(const std::string& text) { return window_->sendText(text); }
bool HeadlessHost::pressReturn() { return window_->sendText("\n"); }
bool HeadlessHost::deleteBackward() { return window_->sendDeleteBackward(); }

}  // namespace ui
