// The device's screen and the device itself: screen size and scale, system version,
// orientation (with its notification).
#pragma once

#include "platform/ui/Geometry.h"

#include <string>

namespace ui {

class Screen {
public:
    static Screen& mainScreen();

    // 320 x 480 or 320 x 568 points.
    Rect bounds() const { return Rect(0, 0, 320, height_); }
    // Pixels per point: 1 or 2.
    double scale() const { return scale_; }
    // The screen less the status bar when it shows.
    Rect applicationFrame() const;
    // Size of the screen in pixels.
    Size currentModeSize() const { return {320 * scale_, height_ * scale_}; }
    // For hosts and tests: 480 or 568 points tall, scale 1 or 2; false (nothing changes)
    // for anything else.
    bool configure(double height, double scale);

    static constexpr double kStatusBarHeight = 20;

private:
    double height_ = 480;
    double scale_ = 1;
};

enum class DeviceOrientation {
    Unknown = 0,
    Portrait = 1,
    PortraitUpsideDown = 2,
    LandscapeLeft = 3,  // home button on the right
    LandscapeRight = 4,
    FaceUp = 5,
    FaceDown = 6,
};

enum class UserInterfaceIdiom { Phone, Pad };

// Posted (object: the device) when the orientation changes while notifications are
// being generated.
inline constexpr const char* kDeviceOrientationDidChangeNotification = "ui.DeviceOrientationDidChange";

class Device {
public:
    static Device& currentDevice();

    const std::string& name() const { return name_; }
    void setName(const std::string& name) { name_ = name; }
    const std::string& model() const { return model_; }
    const std::string& systemName() const { return systemName_; }
    // "7.0" at first; hosts and tests may pretend another version.
    const std::string& systemVersion() const { return systemVersion_; }
    void setSystemVersion(const std::string& version) { systemVersion_ = version; }
    UserInterfaceIdiom userInterfaceIdiom() const { return UserInterfaceIdiom::Phone; }

    DeviceOrientation orientation() const { return orientation_; }
    // What the hosts and tests call when the device is turned: the interface follows
    // when the visible screen allows it; the notification is posted while generating.
    void setOrientation(DeviceOrientation orientation);
    // Counted.
    void beginGeneratingDeviceOrientationNotifications() { ++generating_; }
    void endGeneratingDeviceOrientationNotifications();
    bool isGeneratingDeviceOrientationNotifications() const { return generating_ > 0; }

    // Back to the state of a new process (tests).
    void reset();

private:
    std::string name_ = "Lumora phone";
    std::string model_ = "phone";
    std::string systemName_ = "phone OS";
    std::string systemVersion_ = "7.0";
    DeviceOrientation orientation_ = DeviceOrientation::Portrait;
    int generating_ = 0;
};

}  // namespace ui
