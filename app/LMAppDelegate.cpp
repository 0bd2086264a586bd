/*
 * Brings the application up and then translates platform callbacks into calls on the managers.
 * Launch runs in a fixed order: services, word filter and presenters first, then the window with
 * its slide container, then the web manager's launch duties, and last the splash and the
 * notification observers. The splash is driven by a slide animation whose completion starts a
 * repeating tick, and that tick fills a progress bar and finally takes the splash down. User
 * defaults carry the start image, the version and the splash gate between these steps. The
 * audio-interruption flag is set by a listener and consumed at the next activation.
 */
#include "app/LMAppDelegate.h"

#include "LumoraModel/model/LMBundleFiles.h"
#include "LumoraModel/model/LMUitily.h"
#include "LumoraModel/model/illegal/LMCheckIllegalManager.h"
#include "LumoraModel/services/LMQueryBuilder.h"
#include "LumoraModel/model/LMServiceConfig.h"
#include "LumoraModel/services/LMWebClientManager.h"
#include "account/purse/LMCardPaymentScreen.h"
#include "widgets/DeviceIdentity.h"
#include "app/LMApplicationPresenter.h"
#include "app/LMStoreSheetPresenter.h"
#include "widgets/LMImageCategory.h"
#include "app/LMImageScaler.h"
#include "app/LMLeftViewController.h"
#include "screenbase/LMLocalized.h"
#include "screenbase/LMManagerSeam.h"
#include "screenbase/LMNavigationController.h"
#include "widgets/LMProgressView.h"
#include "screenbase/LMShellEvents.h"
#include "screenbase/LMViewUitily.h"
#include "screenbase/SlideFrameController.h"
#include "hall/LMMainViewController.h"
#include "platform/foundation/Date.h"
#include "platform/foundation/Log.h"
#include "platform/foundation/Paths.h"
#include "platform/foundation/Text.h"
#include "platform/foundation/UserDefaults.h"
#include "platform/kits/Analytics.h"
#include "platform/kits/AudioSession.h"
#include "platform/kits/PushRegistration.h"
#include "platform/kits/ShareKit.h"
#include "platform/kits/SpeechInput.h"
#include "platform/ui/AlertView.h"
#include "platform/ui/ImageView.h"
#include "platform/ui/Screen.h"
#include "platform/ui/Window.h"

#include <sys/stat.h>

#include <atomic>
#include <chrono>
#include <cstdio>

namespace {

// Atomic because the listener may set it on any thread, while applicationDidBecomeActive reads and
// clears it on the main thread.
std::atomic<bool> gAudioInterrupted{false};

foundation::UserDefaults& defaults() { return foundation::UserDefaults::standard(); }

// Gives empty text when the bundle has no readable Info resource, so callers compare or convert ""
// in that case.
std::string bundleVersion() {
    auto info = LMBundleFiles::jsonResource("Info");
    return info ? foundation::json::stringValue(*info, "CFBundleVersion") : std::string();
}

// Splash progress kept in the user defaults: 0 from the start of showDefalutView, 1 once the
// splash is over or was skipped. If hideDefalutView finds 2 at the end, it opens the login view
// instead of posting alertLogin.
constexpr const char* kSplashGateKey = "isloadshowFirstTipView";
constexpr const char* kStartImageKey = "DefalutImage";
constexpr const char* kStartImageIdKey = "DefalutImageMD5";
constexpr const char* kBundleStartImage = "DefalutImage.jpg";
constexpr const char* kVersionKey = "kVersionNumber";

// The start image named by the user default: the bundle's, or a downloaded file.
ui::ImagePtr startImage() {
    // A missing or empty default gives a null picture, which makes showDefalutView skip the splash
    // altogether.
    const std::optional<std::string> stored = defaults().stringForKey(kStartImageKey);
    if (!stored || stored->empty()) return nullptr;
    // rfind with position 0 is a prefix test: a stored value that begins with "DefalutImage.jpg"
    // selects the bundle's picture, and any other value is taken as a file path.
    if (stored->rfind(kBundleStartImage, 0) == 0) return ui::Image::named(kBundleStartImage);
    return ui::Image::fromFile(*stored);
}

}  // namespace

// Does no more than store the flag, since it may run off the main thread; closing and reopening
// the player waits for applicationDidBecomeActive. Both arguments are ignored, so the end of an
// interruption sets the flag just like its start.
void AudioSessionInterruptionListener(void*, uint32_t) { gAudioInterrupted.store(true); }

bool LMAppDelegate::audioInterrupted() { return gAudioInterrupted.load(); }

void LMAppDelegate::setAudioInterrupted(bool interrupted) { gAudioInterrupted.store(interrupted); }

LMAppDelegate::LMAppDelegate() = default;

LMAppDelegate::~LMAppDelegate() {
    // The push kit keeps one shared delegate, so it is cleared only while it still points here;
    // another object registered since then stays in place.
    if (kits::PushRegistration::shared().delegate() == this) kits::PushRegistration::shared().setDelegate(nullptr);
    foundation::NotificationCenter::defaultCenter().removeObserver(token_);
    if (timer_) foundation::RunLoop::main().cancel(timer_);
}

LMAppDelegate* LMAppDelegate::shared() {
    // Null when the application has no delegate or one of another class, so callers must check the
    // result.
    return dynamic_cast<LMAppDelegate*>(ui::Application::sharedApplication().delegate());
}

// --- Launch ----------------------------------------------------------------------------------------------

bool LMAppDelegate::applicationDidFinishLaunchingWithOptions(ui::Application& application, const foundation::Json&) {
    // The screens built with the window already ask for pictures (the home screen's banner):
    // the services answer from the first screen on, not from the web manager's launch duties.
    LMWebClientManager::installServices();
    // The word filter reads its lists now, before the home screen copies the bundled list
    // into Documents and downloads a fresh one: a list written while the application runs
    // takes effect in the next process.
    LMCheckIllegalManager::setWordListPaths([] {
        // The second path is empty when the bundle holds no such word list; the first is always
        // the Documents folder.
        const std::optional<std::filesystem::path> bundled = foundation::paths::pathForResource("Word_410", "kqw");
        return IllegalWordListPaths{foundation::paths::documents().string(), bundled ? bundled->string() : ""};
    });
    // Must follow setWordListPaths, because this first use is what reads the lists from the paths
    // given there.
    LMCheckIllegalManager::checkIllegalManager();
    // What the managers show goes through the user interface from now on.
    kits::ApplicationPresenter::install(std::make_shared<LMApplicationPresenter>());
    // The presenters go in before didFinishLaunching below, so that whatever the managers start
    // there already finds a user interface to show through.
    kits::PaymentQueue::defaultQueue().setPaymentSheetPresenter(std::make_shared<LMStoreSheetPresenter>());
    kits::ImageScaler::install(std::make_shared<LMImageScaler>());
    LMCardPaymentScreen::install();
    window_ = std::make_shared<ui::Window>(ui::Screen::mainScreen().bounds());
    window_->setBackgroundColor(ui::Color::whiteColor());

    // The home screen is the root of a navigation stack, the stack is the main content of the
    // slide container, and the left menu is attached to that container. The container then becomes
    // the window's root, so the splash can later cover all of them by being added to its view.
    auto home = std::make_shared<LMMainViewController>();
    home->setShouldShowCurveMenu(true);
    home->setShouldShowBackItem(false);
    home->setShouldShowRightButton(true);
    home->setShouldSpansRoot(true);
    auto stack = std::make_shared<LMNavigationController>(home);
    menuController_ = std::make_shared<SlideFrameController>(stack);
    menuController_->setWantsFullScreenLayout(true);
    auto menu = std::make_shared<LMLeftViewController>();
    menu->setShouldSpansRoot(true);
    menuController_->setLeftViewController(menu);

    application.setStatusBarHidden(false);
    window_->setRootViewController(menuController_);
    window_->makeKeyAndVisible();

    kits::ShareKit::shared().setAppKey(LMUitily::defaultUitily().shareAppKey());
    kits::ShareKit::shared().setServiceRoot(LMServiceConfig::shareRoot());
    kits::Dictation::setServiceRoot(LMServiceConfig::dictationRoot());
    kits::WeChat::shared().registerApp(LMServiceConfig::wechatAppId(),
                                       "http://" + LMServiceConfig::webDomain() + "/phonedownload.html");

    // NO: this is the first launch (read before the launch duties set it).
    firstLaunch_ = !LMUitily::defaultUitily().getAppIsFirstLanuch();
    // Delayed by 15 s, so the ping does not compete with the requests made at launch.
    foundation::RunLoop::main().schedule(token_, "umtrack", kInstallPingDelay, [this] { umtrack(); });
    // Has to stay below the firstLaunch_ line: these duties set the first-launch mark, and read
    // after them every start would look like a later one.
    LMWebClientManager::defaultWebClient().didFinishLaunching();
    LMManagerSeam::openPlayer();

    const std::string version = bundleVersion();
    // Three cases. A first launch seeds the start image with the bundle's and records the version.
    // A later launch with the same version changes nothing. Otherwise it is an upgrade: with "410"
    // stored and "411" in the bundle, "411" is stored and inputMethod is reset to false. A stored
    // version that is missing compares as "".
    if (firstLaunch_) {
        defaults().setString(kStartImageKey, kBundleStartImage);
        defaults().setString(kStartImageIdKey, kBundleStartImage);
        defaults().setString(kVersionKey, version);
    } else if (defaults().stringForKey(kVersionKey).value_or("") == version) {
        LUMORA_LOG("用户没有升级");
    } else {
        defaults().setString(kVersionKey, version);
        LUMORA_LOG("用户升级了 处理新业务");
        defaults().setBool("inputMethod", false);
    }
    defaults().synchronize();

    // Needs menuController_ as the host view and, on a first launch, the start image default
    // written just above; called earlier it would find neither and show no splash.
    showDefalutView();
    application.setApplicationIconBadgeNumber(0);
    // Registration is requested only while no device token is stored, and asks for badges and
    // alerts but not for sounds.
    if (!LMWebClientManager::defaultWebClient().getDeviceToken())
        application.registerForRemoteNotificationTypes(ui::kRemoteNotificationTypeBadge |
                                                       ui::kRemoteNotificationTypeAlert);
    kits::AudioSession::shared().initialize(AudioSessionInterruptionListener, this);
    kits::Analytics::shared().updateOnlineConfig();

    auto& center = foundation::NotificationCenter::defaultCenter();
    // Both observers capture this and are registered under token_, so the single removeObserver
    // call in the destructor takes off both.
    center.addObserver(token_, kits::kAnalyticsOnlineConfigNotification, nullptr,
                       [this](const foundation::Notification& n) { onlineConfigCallBack(n); });
    center.addObserver(token_, "FlowerNotifcation", nullptr,
                       [this](const foundation::Notification& n) { onFlowerCallBack(n); });
    LMShellEvents::post("launched");
    return true;
}

// --- Splash ------------------------------------------------------------------------------------------------

void LMAppDelegate::showDefalutView() {
    defaults().setInteger(kSplashGateKey, 0);
    ui::ImagePtr picture = startImage();
    // Without a picture or a container the gate goes straight to 1 and no tick is started, so the
    // closing steps in hideDefalutView do not run on this path.
    if (!picture || !menuController_) {
        defaults().setInteger(kSplashGateKey, 1);
        defaults().synchronize();
        LMShellEvents::post("no splash");
        return;
    }
    defaults().synchronize();
    ui::View& host = menuController_->view();
    const double height = ui::Screen::mainScreen().bounds().height();
    const double width = host.bounds().width();
    auto container = std::make_shared<ui::View>(ui::Rect(0, 0, width, height));
    // No member keeps the splash views; hideDefalutView finds the container and the progress bar
    // again by their tags, so the tags must stay unique below the container's view.
    container->setTag(kSplashTag);
    auto launch = std::make_shared<ui::ImageView>(container->frame());
    // The taller launch picture is used from 568 points up: a 568-point screen gets
    // Default-568h.png, a 480-point one Default.png.
    launch->setImage(ui::Image::named(height >= 568 ? "Default-568h.png" : "Default.png"));
    container->addSubview(launch);
    // Starts exactly its own height above the top edge, out of sight, and the animation brings it
    // down to y = 0. It is added after the launch picture and therefore slides over it.
    auto start = std::make_shared<ui::ImageView>(ui::Rect(0, -326, width, 326));
    start->setImage(picture);
    container->addSubview(start);
    host.addSubview(container);
    LMShellEvents::post("splash shown");

    // The completion runs about two seconds later and holds the container weakly: a splash that is
    // gone or already off its superview by then gets no bar and starts no tick.
    std::weak_ptr<ui::View> weakContainer = container;
    ui::ImageView* slide = start.get();
    ui::View::animate(
        kSplashSlideSeconds, [slide] { slide->setFrame(ui::Rect(0, 0, 320, 326)); },
        [this, weakContainer](bool) {
            auto splash = weakContainer.lock();
            if (!splash || !splash->superview()) return;
            const double h = ui::Screen::mainScreen().bounds().height();
            auto background = std::make_shared<ui::ImageView>(ui::Rect(28, h - 82, 256, 12));
            background->setImage(ui::Image::named("progressViewbg.png"));
            splash->addSubview(background);
            // Sits inside its background with 4 points free on each side: x 32 against 28, and
            // width 256 - 8 = 248. On a 568-point screen the background starts at y 486 and the
            // bar at 488.
            auto bar = std::make_shared<LMProgressView>(ui::Rect(32, h - 80, background->frame().width() - 8, 6));
            bar->layer().setCornerRadius(4);
            bar->setProgressViewStyle(ui::ProgressViewStyle::Bar);
            bar->setTag(kProgressTag);
            // With steps of 0.2 per tick the bar goes nominally from 0.4 to 0.6, 0.8 and 1.0, and
            // the fourth tick finds it full and ends the splash, about 0.4 s after the bar
            // appears.
            bar->setProgress(0.4);
            splash->addSubview(bar);
            startSplashTick();
        });
}

void LMAppDelegate::startSplashTick() {
    // A tick still running is cancelled first, so two timers never advance the same bar and timer_
    // always names the live one.
    if (timer_) foundation::RunLoop::main().cancel(timer_);
    // Repeats every 0.1 s until hideDefalutView cancels it.
    timer_ = foundation::RunLoop::main().schedule(
        token_, "splash", kSplashTickSeconds, [this] { hideDefalutView(); }, kSplashTickSeconds);
}

// Runs once per tick: while the bar is not full it only advances it, and the call that finds it
// full does the closing work.
void LMAppDelegate::hideDefalutView() {
    if (!menuController_) return;
    auto* bar = dynamic_cast<LMProgressView*>(menuController_->view().viewWithTag(kProgressTag));
    // A missing bar counts as full, so the splash is then closed at once. It also means that a
    // value below 1.0 proves bar is not null in the branch below.
    const double shown = bar ? bar->progress() : 1.0;
    if (shown < 1.0) {
        bar->setProgress(shown + 0.2);
        return;
    }
    if (timer_) foundation::RunLoop::main().cancel(timer_);
    // Zero marks that no timer runs, which keeps startSplashTick and the destructor from
    // cancelling an old id.
    timer_ = 0;
    // The shared pointer keeps the container alive while it is detached from the parent that held
    // it.
    if (auto splash = menuController_->view().sharedViewWithTag(kSplashTag)) splash->removeFromSuperview();
    LMShellEvents::post("splash ended");
    // The gate is set back to 1 before the login view opens, so the request stored as 2 is used up
    // once. In the other branch alertLogin is posted first and the gate written afterwards.
    if (defaults().integerForKey(kSplashGateKey) == 2) {
        defaults().setInteger(kSplashGateKey, 1);
        defaults().synchronize();
        LMViewUitily::defaultUitily().enterLoginViewWithType(0);
    } else {
        foundation::NotificationCenter::defaultCenter().post("alertLogin", nullptr);
        defaults().setInteger(kSplashGateKey, 1);
        defaults().synchronize();
    }
    LMManagerSeam::getDefautImageData();
}

// --- Reports and configuration ------------------------------------------------------------------------------

void LMAppDelegate::umtrack() {
    const std::string root = LMServiceConfig::trackingRoot();
    // With no tracking root configured there is no ping and no "install ping sent" event.
    if (root.empty()) return;
    const std::string url = LMQueryBuilder(root + "ping/" + LMUitily::defaultUitily().trackingAppKey() + "/")
                                .add("devicename", ui::Device::currentDevice().name())
                                .add("mac", DeviceIdentity::uniqueGlobalDeviceIdentifier())
                                .url();
    // The cast gives the null pointer a type, which selects the overload taking a delegate. As
    // none is passed, this class never learns how the request ended.
    LMWebClientManager::defaultWebClient().API(url, std::nullopt, static_cast<LMWebClientHTTPDelegate*>(nullptr));
    LMShellEvents::post("install ping sent");
}

std::string LMAppDelegate::channelId() const {
    auto& utility = LMUitily::defaultUitily();
    // The comma is always there: a parent id "12" without a child id gives "12,", and with neither
    // the result is ",".
    return utility.getLumoraFatherChannelID().value_or("") + "," + utility.getLumoraSonChannelID().value_or("");
}

void LMAppDelegate::onlineConfigCallBack(const foundation::Notification& notification) {
    // A payload of another type or an empty pointer is treated as an empty object, which turns all
    // the settings below off.
    const auto* values = notification.info<std::shared_ptr<const foundation::Json>>();
    const foundation::Json config = values && *values ? **values : foundation::Json::object();
    // Accepts a boolean, a number (anything but 0 is true) or a text read by boolValue. A missing
    // key, a null, an array or an object is false.
    auto flag = [&](const char* key) {
        const foundation::Json* value = foundation::json::member(config, key);
        if (!value) return false;
        if (value->is_boolean()) return value->get<bool>();
        if (value->is_number()) return value->get<double>() != 0;
        return value->is_string() && foundation::boolValue(value->get<std::string>());
    };
    // Each key is written every time, so one that is absent from the new configuration becomes
    // false rather than keeping its earlier value.
    for (const char* key : {"SHOWENTERROOM", "KUAIYONG_IS_OK", "KUAIYONG_IS_PAY", "CURRENT_PAY_GIFT"})
        defaults().setBool(key, flag(key));
    // Here the configuration holds a number, not a flag: the setting is on while that number is at
    // least the bundle version. With 410 configured, version "410" gives true and "411" false; a
    // missing or null number gives false.
    const foundation::Json* number = foundation::json::member(config, "CURRENT_PAY_NUMBER");
    bool payNumber = false;
    if (number && !number->is_null())
        payNumber = foundation::json::intValue(*number) >= foundation::intValue(bundleVersion());
    defaults().setBool("CURRENT_PAY_NUMBER", payNumber);
    defaults().synchronize();
}

void LMAppDelegate::onFlowerCallBack(const foundation::Notification& notification) {
    // The room manager posts it on the main thread: the tip shows at once. From another
    // thread it is handed over without waiting for the main thread.
    if (foundation::RunLoop::main().isMainThread()) {
        updateMainThread(notification);
        return;
    }
    // The reference is only good for the duration of this call, while the posted block runs later,
    // so the block carries its own copy.
    foundation::Notification copy = notification;
    foundation::RunLoop::main().post(token_, [this, copy] { updateMainThread(copy); });
}

void LMAppDelegate::updateMainThread(const foundation::Notification& notification) {
    // The text may come as a plain string or as a shared pointer to one. With any other payload
    // the message stays empty, and the alert call is still made.
    std::string message;
    if (const auto* plain = notification.info<std::string>())
        message = *plain;
    else if (const auto* shared = notification.info<std::shared_ptr<const std::string>>(); shared && *shared)
        message = **shared;
    LMViewUitily::defaultUitily().titleAlertEXT(message);
}

// --- Push and opened URLs ------------------------------------------------------------------------------------

namespace {

// The platform's description of the token bytes: "<0a1b2c3d 4e5f>".
std::string tokenDescription(const std::vector<uint8_t>& token) {
    static const char kDigits[] = "0123456789abcdef";
    std::string out = "<";
    for (size_t i = 0; i < token.size(); ++i) {
        // Puts a space before every fourth byte except the first: 32 bytes give 64 digits, 7
        // spaces and 2 brackets, 73 characters in all.
        if (i > 0 && i % 4 == 0) out += ' ';
        // High half of the byte first, then the low half: 0x1b becomes "1b".
        out += kDigits[token[i] >> 4];
        out += kDigits[token[i] & 15];
    }
    return out + ">";
}

}  // namespace

void LMAppDelegate::applicationDidRegisterForRemoteNotificationsWithDeviceToken(ui::Application&,
                                                                                const std::vector<uint8_t>& token) {
    // The text form only supplies the length for the log. Once brackets and spaces are stripped, a
    // 32-byte token counts 64 characters. The manager below receives the raw bytes instead.
    std::string description = tokenDescription(token);
    while (!description.empty() && (description.front() == '<' || description.front() == '>')) description.erase(0, 1);
    while (!description.empty() && (description.back() == '<' || description.back() == '>')) description.pop_back();
    std::erase(description, ' ');
    // The token stays out of the log.
    LUMORA_LOG("device token received (%zu characters)", description.size());
    LMWebClientManager::defaultWebClient().saveDeviceToken(token);
}

void LMAppDelegate::applicationDidReceiveRemoteNotification(ui::Application&, const foundation::Json& payload) {
    LMWebClientManager::defaultWebClient().receiveRemoteNotification(payload);
}

bool LMAppDelegate::applicationOpenURL(ui::Application&, const std::string& url, const std::string& sourceApplication) {
    // The prefix of the URL decides which kit gets it, and whatever matches none goes to the last
    // handler. Passing this lets the WeChat kit deliver its answer to onResp.
    if (url.rfind("wx", 0) == 0) return kits::WeChat::shared().handleOpenURL(url, this);
    if (url.rfind("tencent", 0) == 0) return LMManagerSeam::qqHandleOpenURL(url);
    if (url.rfind("fb", 0) == 0) return LMManagerSeam::facebookHandleOpenURL(url, sourceApplication);
    return LMManagerSeam::chirpletHandleOpenURL(url);
}

bool LMAppDelegate::applicationHandleOpenURL(ui::Application&, const std::string& url) {
    if (url.rfind("tencent", 0) == 0) return LMManagerSeam::qqHandleOpenURL(url);
    return LMManagerSeam::chirpletHandleOpenURL(url);
}

void LMAppDelegate::didRegisterForRemoteNotificationsWithDeviceToken(const std::vector<uint8_t>& token) {
    // Takes the long way round on purpose of one path: the application object turns this into its
    // own delegate callback, which ends in saveDeviceToken above. Saving the token here as well
    // would do it twice.
    ui::Application::sharedApplication().receiveDeviceToken(token);
}

void LMAppDelegate::didFailToRegisterForRemoteNotificationsWithError(const std::string& reason) {
    ui::Application::sharedApplication().failRemoteNotificationRegistration(reason);
}

void LMAppDelegate::didReceiveRemoteNotification(const foundation::Json& userInfo) {
    ui::Application::sharedApplication().receiveRemoteNotification(userInfo);
}

void LMAppDelegate::onReq(const kits::WXBaseReq&) {}

void LMAppDelegate::onResp(const kits::WXBaseResp& response) {
    // Only answers to a message that was sent lead to an alert; other kinds of response are
    // dropped.
    if (response.kind != kits::WXBaseResp::Kind::SendMessage) return;
    std::string message;
    // 0 reports success and -2 to -5 share one failure text. Any other code is shown as its bare
    // number, so -1 appears as "-1".
    switch (response.errCode) {
        case 0: message = LMLocalizedString("LMAppDelegate2", "分享成功"); break;
        case -2:
        case -3:
        case -4:
        case -5: message = LMLocalizedString("LMAppDelegate3", "分享失败"); break;
        default: message = std::to_string(response.errCode); break;
    }
    auto alert = std::make_shared<ui::AlertView>(LMLocalizedString("ALERT_BUTTON_TITLE", "提示"), message, nullptr,
                                                 LMLocalizedString("ALERT_BUTTON_OK", "确定"));
    alert->show();
}

// --- Life cycle ----------------------------------------------------------------------------------------------

void LMAppDelegate::applicationWillResignActive(ui::Application&) {
    kits::AudioSession::shared().initialize(AudioSessionInterruptionListener, this);
    // There may be no current screen, hence the null check here and in the other life-cycle
    // callbacks.
    if (LMWebClientDelegate* screen = LMWebClientManager::defaultWebClient().delegate())
        screen->OnApplicationWillResignActive();
}

void LMAppDelegate::applicationDidEnterBackground(ui::Application&) {
    auto& web = LMWebClientManager::defaultWebClient();
    // The screen is told before the background flag is set, and applicationWillEnterForeground
    // clears the flag before telling the screen. In both handlers a screen thus finds the flag in
    // its foreground state.
    if (LMWebClientDelegate* screen = web.delegate()) screen->OnApplicationDidEnterBackground();
    web.setIsEnterBackground(true);
    LMManagerSeam::mediaApplicationDidEnterBackground();
    LMShellEvents::post("entered background");
}

void LMAppDelegate::applicationWillEnterForeground(ui::Application&) {
    auto& web = LMWebClientManager::defaultWebClient();
    web.setIsEnterBackground(false);
    if (LMWebClientDelegate* screen = web.delegate()) screen->OnApplicationWillEnterForeground();
    LMManagerSeam::mediaApplicationWillEnterForeground();
    LMShellEvents::post("entering foreground");
}

void LMAppDelegate::applicationDidBecomeActive(ui::Application& application) {
    LMManagerSeam::facebookHandleDidBecomeActive();
    application.setApplicationIconBadgeNumber(0);
    LMManagerSeam::restoreTransactionObserver();
    // On a return from the background the screen gets this call a second time, after the one from
    // applicationWillEnterForeground; after a mere loss of focus it gets only this one. Screen
    // handlers must therefore bear being called twice in a row.
    if (LMWebClientDelegate* screen = LMWebClientManager::defaultWebClient().delegate())
        screen->OnApplicationWillEnterForeground();
    // exchange reads and clears in one step, so an interruption arriving just afterwards is kept
    // for the next activation. The player is closed at once and opened again 0.5 s later; without
    // an interruption it is left alone.
    if (gAudioInterrupted.exchange(false)) {
        LMManagerSeam::closePlayer();
        foundation::RunLoop::main().schedule(token_, "openPlayer", kPlayerReopenDelay,
                                             [] { LMManagerSeam::openPlayer(); });
    }
}

void LMAppDelegate::applicationWillTerminate(ui::Application& application) {
    LMManagerSeam::facebookCloseActiveSession();
    application.setApplicationIconBadgeNumber(0);
    LMWebClientManager::defaultWebClient().applicationWillTerminate();
    LMShellEvents::post("terminating");
}

// --- Members nothing calls ---------------------------------------------------------------------------------------

void LMAppDelegate::update() {
    localNotifications_.push_back({std::chrono::system_clock::now() + std::chrono::seconds(60), "default", 1});
    foundation::RunLoop::main().schedule(token_, "update", 60, [this] { update(); });
}

bool LMAppDelegate::redirectNSLogToDocumentFolder() {
    const std::string name = foundation::formatDate(std::chrono::system_clock::now(), "yyyy-MM-dd HH:mm:ss") + ".log";
    const std::filesystem::path path = foundation::paths::documents() / name;
    if (std::freopen(path.c_str(), "a", stderr) == nullptr) return false;
    ::chmod(path.c_str(), 0600);
    return true;
}
