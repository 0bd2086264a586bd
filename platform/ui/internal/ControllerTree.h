// How the application, the device and the windows reach the view controllers shown in
// them: full-screen placement by orientation and status bar, the chain of presented
// controllers, rotation. Private to the UI layer; defined with the view controllers.
#pragma once

#include "platform/ui/Application.h"
#include "platform/ui/Screen.h"

#include <vector>

namespace ui {

class ViewController;
class Window;

struct ControllerTree {
    // The status bar came or went: controllers' views take their new frames.
    static void statusBarChanged();
    // The device turned: the interface follows when the screen on top allows it.
    static void deviceOrientationChanged(DeviceOrientation orientation);

    // The window's root controller and the controllers presented over it, bottom first.
    static std::vector<ViewController*> chain(Window& window);
    // The last of the chain (null without a root controller).
    static ViewController* top(Window& window);
    // Gives a full-screen controller's view its place in the window for the interface
    // orientation and the status bar.
    static void place(ViewController& controller, Window& window);
    // Turns the interface; with `notify` the controller (and the children it shows) hear
    // the will-rotate, will-animate and did-rotate calls.
    static void rotate(ViewController& controller, InterfaceOrientation to, bool notify);
    // The orientation a controller coming on top is shown in: the device's when the
    // controller allows it, else the interface's when it allows that, else its preferred one.
    static InterfaceOrientation orientationFor(ViewController& controller);
    static void setInterfaceOrientation(InterfaceOrientation orientation) {
        Application::sharedApplication().setInterfaceOrientation(orientation);
    }
    // Runs the end of a presentation or dismissal that is still sliding.
    static void finishPendingPresentation();
};

}  // namespace ui
