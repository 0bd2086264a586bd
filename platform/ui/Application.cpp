/*
 * Keeps one process-wide application object as a small state machine: a life-cycle step checks the
 * current state, changes it, calls the delegate if one is set, and then posts a notification.
 * Launching and returning from the background pass through Inactive and end in becomeActive, while
 * entering the background goes through resignActive first. Outside events are handed straight to
 * the delegate; without one they are dropped or answered with false. Touch blocking is counted
 * here and also reported to Window, so reset has to unwind it before clearing this object.
 */
#include "platform/ui/Application.h"

#include "platform/foundation/NotificationCenter.h"
#include "platform/ui/Screen.h"
#include "platform/ui/Window.h"
#include "platform/ui/internal/ControllerTree.h"
#include "platform/ui/internal/UrlOpener.h"

namespace ui {

Application& Application::sharedApplication() {
    static Application application;
    return application;
}

void Application::post(const char* name) { foundation::NotificationCenter::defaultCenter().post(name, this); }

void Application::launch(const foundation::Json& options) {
    // The flag is set before the delegate runs, so a nested launch from its callback returns here.
    if (launched_) return;
    launched_ = true;
    // enterBackground does not require a launch, so the state may be Background by now;
    // becomeActive below starts only from Inactive.
    state_ = ApplicationState::Inactive;
    if (delegate_) delegate_->applicationDidFinishLaunchingWithOptions(*this, options);
    post(kApplicationDidFinishLaunchingNotification);
    becomeActive();
}

void Application::resignActive() {
    if (state_ != ApplicationState::Active) return;
    state_ = ApplicationState::Inactive;
    if (delegate_) delegate_->applicationWillResignActive(*this);
    post(kApplicationWillResignActiveNotification);
}

void Application::enterBackground() {
    if (state_ == ApplicationState::Background || terminated_) return;
    // Does nothing when already Inactive, so the delegate then hears only that the background was
    // entered.
    resignActive();
    state_ = ApplicationState::Background;
    if (delegate_) delegate_->applicationDidEnterBackground(*this);
    post(kApplicationDidEnterBackgroundNotification);
}

void Application::enterForeground() {
    if (state_ != ApplicationState::Background) return;
    state_ = ApplicationState::Inactive;
    if (delegate_) delegate_->applicationWillEnterForeground(*this);
    post(kApplicationWillEnterForegroundNotification);
    becomeActive();
}

void Application::becomeActive() {
    if (state_ != ApplicationState::Inactive || !launched_ || terminated_) return;
    state_ = ApplicationState::Active;
    if (delegate_) delegate_->applicationDidBecomeActive(*this);
    post(kApplicationDidBecomeActiveNotification);
}

void Application::terminate() {
    if (terminated_) return;
    // From here on becomeActive and enterBackground do nothing; state_ itself keeps its last
    // value.
    terminated_ = true;
    if (delegate_) delegate_->applicationWillTerminate(*this);
    post(kApplicationWillTerminateNotification);
}

bool Application::receiveOpenURL(const std::string& url, const std::string& sourceApplication) {
    return delegate_ && delegate_->applicationOpenURL(*this, url, sourceApplication);
}

void Application::receiveRemoteNotification(const foundation::Json& payload) {
    if (delegate_) delegate_->applicationDidReceiveRemoteNotification(*this, payload);
}

void Application::receiveDeviceToken(const std::vector<uint8_t>& token) {
    if (delegate_) delegate_->applicationDidRegisterForRemoteNotificationsWithDeviceToken(*this, token);
}

void Application::failRemoteNotificationRegistration(const std::string& error) {
    if (delegate_) delegate_->applicationDidFailToRegisterForRemoteNotificationsWithError(*this, error);
}

// Checks the form of the scheme, not whether anything handles it. The part before the first colon
// must start with a letter and go on with letters, digits, '+', '-' or '.': "a1:x" passes, "1a:x"
// fails at its first character, ":x" and "abc" fail before the loop.
bool Application::canOpenURL(const std::string& url) const {
    const auto colon = url.find(':');
    if (colon == std::string::npos || colon == 0) return false;
    for (size_t i = 0; i < colon; ++i) {
        const char c = url[i];
        const bool ok = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (i > 0 && ((c >= '0' && c <= '9') || c == '+' || c == '-' || c == '.'));
        if (!ok) return false;
    }
    return true;
}

bool Application::openURL(const std::string& url) {
    if (!canOpenURL(url)) return false;
    // Recorded before the web-address check, so the list also holds URLs for which this returns
    // false.
    openedURLs_.push_back(url);
    if (!internal::isWebAddress(url)) return false;
    std::vector<std::string> command = internal::urlOpenerCommand(url);
    urlOpenerCommands_.push_back(command);
    // With launching off the call to launchDetached is skipped and the result is true.
    return !launchesURLOpener_ || internal::launchDetached(command);
}

void Application::setStatusBarHidden(bool hidden, StatusBarAnimation) {
    if (statusBarHidden_ == hidden) return;
    statusBarHidden_ = hidden;
    ControllerTree::statusBarChanged();
}

void Application::setStatusBarStyle(StatusBarStyle style, bool) { statusBarStyle_ = style; }

Rect Application::statusBarFrame() const {
    if (statusBarHidden_) return Rect();
    const Rect screen = Screen::mainScreen().bounds();
    // In landscape the bar is a strip along the screen's long side, still in the screen's portrait
    // coordinates: a 320 by 480 screen with a 20-point bar gives 20 by 480.
    if (isLandscape(orientation_)) return Rect(0, 0, Screen::kStatusBarHeight, screen.height());
    return Rect(0, 0, screen.width(), Screen::kStatusBarHeight);
}

void Application::registerForRemoteNotificationTypes(unsigned types) {
    remoteTypes_ = types;
    ++registrations_;
}

void Application::beginIgnoringInteractionEvents() {
    ++ignoring_;
    Window::beginIgnoringInteractionEvents();
}

void Application::endIgnoringInteractionEvents() {
    // An end without a begin is dropped, so Window hears no more ends than begins from this
    // object.
    if (ignoring_ == 0) return;
    --ignoring_;
    Window::endIgnoringInteractionEvents();
}

bool Application::isIgnoringInteractionEvents() const { return Window::isIgnoringInteractionEvents(); }

Window* Application::keyWindow() const { return Window::keyWindow(); }

// Replacing the object would zero ignoring_ without telling Window, so the open begins are ended
// first.
void Application::reset() {
    while (ignoring_ > 0) endIgnoringInteractionEvents();
    // Read before the assignment, which shows the bar again; the controllers are told only if that
    // changed anything.
    const bool barWasHidden = statusBarHidden_;
    *this = Application();
    if (barWasHidden) ControllerTree::statusBarChanged();
}

}  // namespace ui
