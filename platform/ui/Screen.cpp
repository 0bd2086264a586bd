/*
 * Holds the one screen and the one device, each made on first use, and passes a turn of the device
 * on to the controllers and to observers.
 */
#include "platform/ui/Screen.h"

#include "platform/foundation/NotificationCenter.h"
#include "platform/ui/Application.h"
#include "platform/ui/internal/ControllerTree.h"

namespace ui {

Screen& Screen::mainScreen() {
    static Screen screen;
    return screen;
}

Rect Screen::applicationFrame() const {
    const Rect b = bounds();
    if (Application::sharedApplication().isStatusBarHidden()) return b;
    // A 480-point screen leaves 460 points, starting at y = 20.
    return Rect(0, kStatusBarHeight, b.width(), b.height() - kStatusBarHeight);
}

bool Screen::configure(double height, double scale) {
    if ((height != 480 && height != 568) || (scale != 1 && scale != 2)) return false;
    height_ = height;
    scale_ = scale;
    return true;
}

Device& Device::currentDevice() {
    static Device device;
    return device;
}

void Device::setOrientation(DeviceOrientation orientation) {
    if (orientation == orientation_) return;
    // Stored before the two calls below, so whoever they reach reads the new orientation.
    orientation_ = orientation;
    ControllerTree::deviceOrientationChanged(orientation);
    if (generating_ > 0) foundation::NotificationCenter::defaultCenter().post(kDeviceOrientationDidChangeNotification, this);
}

void Device::endGeneratingDeviceOrientationNotifications() {
    if (generating_ > 0) --generating_;
}

// Also drops the count of begin calls, and posts nothing.
void Device::reset() { *this = Device(); }

}  // namespace ui
