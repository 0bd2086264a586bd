// The application delegate: it owns the window, the side-menu container with the home
// screen and the left menu, and the start splash; registers for remote notifications;
// keeps the audio-session interruption flag; and turns the platform's life-cycle, push and
// opened-URL callbacks into calls on the managers and the UI utility. Main thread, except
// AudioSessionInterruptionListener, which only sets the flag.
#pragma once

#include "screenbase/LMApplicationShell.h"
#include "platform/foundation/NotificationCenter.h"
#include "platform/foundation/RunLoop.h"
#include "platform/kits/PushRegistration.h"
#include "platform/kits/WeChat.h"
#include "platform/ui/Application.h"

#include <atomic>
#include <chrono>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

// The audio session's interruption listener: sets the audio-interrupted flag, whatever
// the state it is called with (any thread).
void AudioSessionInterruptionListener(void* clientData, uint32_t interruptionState);

// The push kit stands for the platform's push service: its answers reach the application
// as the platform's own callbacks. The screen floors reach it as the application shell.
class LMAppDelegate : public ui::ApplicationDelegate,
                      public LMApplicationShell,
                      public kits::WXApiDelegate,
                      public kits::PushRegistrationDelegate {
public:
    // Splash views.
    static constexpr int kSplashTag = 1010;
    static constexpr int kProgressTag = 1020;
    static constexpr double kSplashSlideSeconds = 2.0;
    static constexpr double kSplashTickSeconds = 0.1;
    static constexpr double kInstallPingDelay = 15.0;
    static constexpr double kPlayerReopenDelay = 0.5;

    LMAppDelegate();
    ~LMAppDelegate() override;

    // The shared application's delegate when it is one of these.
    static LMAppDelegate* shared();

    const std::shared_ptr<ui::Window>& window() const override { return window_; }
    void setWindow(std::shared_ptr<ui::Window> window) { window_ = std::move(window); }
    const std::shared_ptr<SlideFrameController>& menuController() const override { return menuController_; }
    void setMenuController(std::shared_ptr<SlideFrameController> controller) {
        menuController_ = std::move(controller);
    }
    // The splash tick's timer (0 while none runs).
    foundation::RunLoop::TimerId timer() const { return timer_; }
    void setTimer(foundation::RunLoop::TimerId timer) { timer_ = timer; }

    // Platform callbacks.
    bool applicationDidFinishLaunchingWithOptions(ui::Application& application,
                                                  const foundation::Json& options) override;
    void applicationDidRegisterForRemoteNotificationsWithDeviceToken(ui::Application& application,
                                                                     const std::vector<uint8_t>& token) override;
    void applicationDidFailToRegisterForRemoteNotificationsWithError(ui::Application&, const std::string&) override {}
    void applicationDidReceiveRemoteNotification(ui::Application& application,
                                                 const foundation::Json& payload) override;
    bool applicationHandleOpenURL(ui::Application& application, const std::string& url) override;
    bool applicationOpenURL(ui::Application& application, const std::string& url,
                            const std::string& sourceApplication) override;
    void applicationWillResignActive(ui::Application& application) override;
    void applicationDidEnterBackground(ui::Application& application) override;
    void applicationWillEnterForeground(ui::Application& application) override;
    void applicationDidBecomeActive(ui::Application& application) override;
    void applicationWillTerminate(ui::Application& application) override;

    void showDefalutView();
    void hideDefalutView();
    void umtrack();
    std::string channelId() const;
    void onlineConfigCallBack(const foundation::Notification& notification);
    void onFlowerCallBack(const foundation::Notification& notification);
    void updateMainThread(const foundation::Notification& notification);

    // Push kit.
    void didRegisterForRemoteNotificationsWithDeviceToken(const std::vector<uint8_t>& token) override;
    void didFailToRegisterForRemoteNotificationsWithError(const std::string& reason) override;
    void didReceiveRemoteNotification(const foundation::Json& userInfo) override;

    // WeChat kit.
    void onReq(const kits::WXBaseReq& request) override;
    void onResp(const kits::WXBaseResp& response) override;

    // Nothing calls these two: a local notification 60 s ahead (sound, badge 1), again
    // every 60 s; and the error stream appended to "<date time>.log" in Documents.
    struct LocalNotification {
        std::chrono::system_clock::time_point fireDate;
        std::string soundName;
        int badgeNumber = 0;
    };
    void update();
    const std::vector<LocalNotification>& scheduledLocalNotifications() const { return localNotifications_; }
    bool redirectNSLogToDocumentFolder();

    // The audio-interrupted flag.
    static bool audioInterrupted();
    static void setAudioInterrupted(bool interrupted);

    // Whether the last launch was the first one (read before the launch duties set it).
    bool wasFirstLaunch() const { return firstLaunch_; }

private:
    void startSplashTick();

    std::shared_ptr<ui::Window> window_;
    std::shared_ptr<SlideFrameController> menuController_;
    foundation::RunLoop::TimerId timer_ = 0;
    bool firstLaunch_ = false;
    std::vector<LocalNotification> localNotifications_;
    foundation::OwnerToken token_;
};
