// The application: its delegate and life-cycle events (driven by the process entry, the
// hosts and tests), the status bar, the icon's badge number, URLs the application opens
// (recorded, since nothing outside can take them), remote-notification registration and
// the interface orientation that the visible screen allows.
#pragma once

#include "platform/foundation/Json.h"
#include "platform/ui/Geometry.h"

#include <cstdint>
#include <string>
#include <vector>

namespace ui {

class Application;
class Window;

enum class ApplicationState { Active, Inactive, Background };

enum class StatusBarStyle { Default = 0, BlackTranslucent = 1, LightContent = 1, BlackOpaque = 2 };
enum class StatusBarAnimation { None, Fade, Slide };

enum class InterfaceOrientation { Portrait = 1, PortraitUpsideDown = 2, LandscapeRight = 3, LandscapeLeft = 4 };

enum InterfaceOrientationMask : unsigned {
    kInterfaceOrientationMaskPortrait = 1 << 1,
    kInterfaceOrientationMaskPortraitUpsideDown = 1 << 2,
    kInterfaceOrientationMaskLandscapeRight = 1 << 3,
    kInterfaceOrientationMaskLandscapeLeft = 1 << 4,
    kInterfaceOrientationMaskLandscape = (1 << 3) | (1 << 4),
    kInterfaceOrientationMaskAll = (1 << 1) | (1 << 2) | (1 << 3) | (1 << 4),
    kInterfaceOrientationMaskAllButUpsideDown = (1 << 1) | (1 << 3) | (1 << 4),
};

inline unsigned maskOf(InterfaceOrientation o) { return 1u << static_cast<unsigned>(o); }
inline bool isLandscape(InterfaceOrientation o) {
    return o == InterfaceOrientation::LandscapeLeft || o == InterfaceOrientation::LandscapeRight;
}

enum RemoteNotificationType : unsigned {
    kRemoteNotificationTypeNone = 0,
    kRemoteNotificationTypeBadge = 1 << 0,
    kRemoteNotificationTypeSound = 1 << 1,
    kRemoteNotificationTypeAlert = 1 << 2,
};

// Posted with the application as object, after the delegate heard the same event.
inline constexpr const char* kApplicationDidFinishLaunchingNotification = "ui.ApplicationDidFinishLaunching";
inline constexpr const char* kApplicationWillResignActiveNotification = "ui.ApplicationWillResignActive";
inline constexpr const char* kApplicationDidEnterBackgroundNotification = "ui.ApplicationDidEnterBackground";
inline constexpr const char* kApplicationWillEnterForegroundNotification = "ui.ApplicationWillEnterForeground";
inline constexpr const char* kApplicationDidBecomeActiveNotification = "ui.ApplicationDidBecomeActive";
inline constexpr const char* kApplicationWillTerminateNotification = "ui.ApplicationWillTerminate";

// Named after the whole selector (application:didFinishLaunchingWithOptions: is
// applicationDidFinishLaunchingWithOptions). Not owned by the application.
class ApplicationDelegate {
public:
    virtual ~ApplicationDelegate() = default;
    virtual bool applicationDidFinishLaunchingWithOptions(Application&, const foundation::Json& /*options*/) { return true; }
    virtual void applicationWillResignActive(Application&) {}
    virtual void applicationDidEnterBackground(Application&) {}
    virtual void applicationWillEnterForeground(Application&) {}
    virtual void applicationDidBecomeActive(Application&) {}
    virtual void applicationWillTerminate(Application&) {}
    // The full form; its default hands the URL to the short form.
    virtual bool applicationOpenURL(Application& application, const std::string& url,
                                    const std::string& /*sourceApplication*/) {
        return applicationHandleOpenURL(application, url);
    }
    virtual bool applicationHandleOpenURL(Application&, const std::string& /*url*/) { return false; }
    virtual void applicationDidRegisterForRemoteNotificationsWithDeviceToken(Application&,
                                                                            const std::vector<uint8_t>& /*token*/) {}
    virtual void applicationDidFailToRegisterForRemoteNotificationsWithError(Application&, const std::string& /*error*/) {}
    virtual void applicationDidReceiveRemoteNotification(Application&, const foundation::Json& /*payload*/) {}
};

class Application {
public:
    static Application& sharedApplication();

    ApplicationDelegate* delegate() const { return delegate_; }
    void setDelegate(ApplicationDelegate* delegate) { delegate_ = delegate; }
    ApplicationState applicationState() const { return state_; }

    // Life cycle, as the platform delivers it; each step tells the delegate, then posts
    // its notification. Steps that do not apply in the current state do nothing.
    // Launch: did-finish-launching, then becomes active.
    void launch(const foundation::Json& options = foundation::Json::object());
    void resignActive();
    // Resigns first when active.
    void enterBackground();
    // From the background: will-enter-foreground, then becomes active.
    void enterForeground();
    void becomeActive();
    void terminate();

    // Events from outside: an URL opened by another application, a push message, the
    // answer to the remote-notification registration.
    bool receiveOpenURL(const std::string& url, const std::string& sourceApplication = {});
    void receiveRemoteNotification(const foundation::Json& payload);
    void receiveDeviceToken(const std::vector<uint8_t>& token);
    void failRemoteNotificationRegistration(const std::string& error);

    // URLs the application asks to open (a store page, a web page, another application)
    // are recorded here when they have a scheme. On this desktop only a web address (http,
    // https) has a handler: the desktop's URL opener, "xdg-open" with the address as its
    // one argument, started without a shell when launching is on (the application turns it
    // on with its window; tests leave it off and read the commands). True when the address
    // went (or, launching off, would have gone) to the opener.
    bool openURL(const std::string& url);
    bool canOpenURL(const std::string& url) const;
    const std::vector<std::string>& openedURLs() const { return openedURLs_; }
    bool launchesURLOpener() const { return launchesURLOpener_; }
    void setLaunchesURLOpener(bool launches) { launchesURLOpener_ = launches; }
    // The argument vector of each web address opened, run or not.
    const std::vector<std::vector<std::string>>& urlOpenerCommands() const { return urlOpenerCommands_; }

    bool isStatusBarHidden() const { return statusBarHidden_; }
    void setStatusBarHidden(bool hidden, StatusBarAnimation animation = StatusBarAnimation::None);
    StatusBarStyle statusBarStyle() const { return statusBarStyle_; }
    void setStatusBarStyle(StatusBarStyle style, bool animated = false);
    // Zero-sized while hidden.
    Rect statusBarFrame() const;
    InterfaceOrientation statusBarOrientation() const { return orientation_; }

    int applicationIconBadgeNumber() const { return badgeNumber_; }
    void setApplicationIconBadgeNumber(int number) { badgeNumber_ = number; }
    bool isIdleTimerDisabled() const { return idleTimerDisabled_; }
    void setIdleTimerDisabled(bool disabled) { idleTimerDisabled_ = disabled; }
    bool isNetworkActivityIndicatorVisible() const { return networkActivity_; }
    void setNetworkActivityIndicatorVisible(bool visible) { networkActivity_ = visible; }

    void registerForRemoteNotificationTypes(unsigned types);
    // What the last registration asked for.
    unsigned enabledRemoteNotificationTypes() const { return remoteTypes_; }
    int remoteNotificationRegistrations() const { return registrations_; }

    // While ignored (counted), new touches are dropped and a touch already down is cancelled
    // at its next move or release.
    void beginIgnoringInteractionEvents();
    void endIgnoringInteractionEvents();
    bool isIgnoringInteractionEvents() const;

    Window* keyWindow() const;

    // The orientation the interface is shown in (portrait at first). The controllers
    // update it when the device turns or a screen that allows only other orientations
    // comes up.
    InterfaceOrientation interfaceOrientation() const { return orientation_; }

    // Back to a new process's state: not launched, no delegate, status bar shown,
    // nothing recorded (tests).
    void reset();

private:
    friend struct ControllerTree;
    void setInterfaceOrientation(InterfaceOrientation orientation) { orientation_ = orientation; }
    void post(const char* name);

    ApplicationDelegate* delegate_ = nullptr;
    ApplicationState state_ = ApplicationState::Inactive;
    bool launched_ = false;
    bool terminated_ = false;
    std::vector<std::string> openedURLs_;
    bool launchesURLOpener_ = false;
    std::vector<std::vector<std::string>> urlOpenerCommands_;
    bool statusBarHidden_ = false;
    StatusBarStyle statusBarStyle_ = StatusBarStyle::Default;
    InterfaceOrientation orientation_ = InterfaceOrientation::Portrait;
    int badgeNumber_ = 0;
    bool idleTimerDisabled_ = false;
    bool networkActivity_ = false;
    unsigned remoteTypes_ = 0;
    int registrations_ = 0;
    int ignoring_ = 0;
};

}  // namespace ui
