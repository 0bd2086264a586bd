/*
 * Steers the application's screens from one shared object: it opens screens, shows tips and
 * alerts, starts logins and room entries, and parses picture markup. The navigation stack is
 * looked up through the application shell on each use, and methods that need it do nothing when it
 * is missing. New screens come from LMScreenMakers; tips go to the visible screen. Tagged alerts
 * report back to alertViewClickedButtonAtIndex, which picks the next step by tag. A room entry is
 * marked by beginRoomEntry and closed by endRoomEntry. Most methods need the main thread; the few
 * that post their work to it can be called from elsewhere.
 */
#include "screenbase/LMViewUitily.h"

#include "LumoraModel/model/LMBundleFiles.h"
#include "LumoraModel/model/LMCurrentRoomItem.h"
#include "LumoraModel/model/LMCurrentUserItem.h"
#include "LumoraModel/model/LMRoomItem.h"
#include "LumoraModel/model/LMUitily.h"
#include "LumoraModel/model/LMUserItem.h"
#include "LumoraModel/services/LMWebClientManager.h"
#include "screenbase/LMApplicationShell.h"
#include "screenbase/LMBaseViewController.h"
#include "screenbase/LMHallBaseViewController.h"
#include "screenbase/LMLocalized.h"
#include "screenbase/LMManagerSeam.h"
#include "screenbase/LMNavigationController.h"
#include "screenbase/LMProcessExit.h"
#include "screenbase/LMRoomBaseViewController.h"
#include "screenbase/LMScreenMakers.h"
#include "screenbase/LMShellEvents.h"
#include "widgets/MYShowBoxScrollView.h"
#include "screenbase/SlideFrameController.h"
#include "platform/foundation/Log.h"
#include "platform/foundation/Paths.h"
#include "platform/foundation/Text.h"
#include "platform/foundation/UserDefaults.h"
#include "platform/ui/Window.h"

#include <cstdio>

namespace {

// Stored gate in front of the login screen: 0 and 2 hold it back, and 2 also records that a login
// was requested. Other numbers let it open.
constexpr const char* kSplashGateKey = "isloadshowFirstTipView";

// Follows nested navigation stacks down to the screen on top. An empty stack is its own answer, a
// controller that is no stack comes back unchanged, and null gives null, so callers can pass a
// missing presented controller.
ui::ViewController* topOf(ui::ViewController* controller) {
    while (controller) {
        if (auto* nav = dynamic_cast<ui::NavigationController*>(controller)) {
            ui::ViewController* top = nav->topViewController();
            if (!top || top == controller) return controller;
            controller = top;
            continue;
        }
        return controller;
    }
    return nullptr;
}

bool isCurrentUserGuest() {
    auto user = LMWebClientManager::defaultWebClient().currentUserItem();
    // With nobody logged in the answer is false, so the guest checks below stop guests but not a
    // missing user.
    return user && user->isGuest();
}

}  // namespace

LMViewUitily& LMViewUitily::defaultUitily() {
    // Never deleted, so no destructor runs at exit and code that runs late can still use the
    // object.
    static LMViewUitily* const utility = new LMViewUitily;
    return *utility;
}

LMViewUitily::LMViewUitily() {
    auto& center = foundation::NotificationCenter::defaultCenter();
    // "RoomLostReConnection" may come from the room kernel's thread; its tip goes through
    // titleAlert, which moves to the main thread.
    center.addObserver(token_, "RoomLostReConnection", nullptr,
                       [this](const foundation::Notification&) { OnRoomReConnection(); });
    // Unlike the reconnection tip, this handler changes the navigation stack directly, without
    // moving to the main thread, so the notification has to be posted there.
    center.addObserver(token_, "OnUserSequeezeLogOut", nullptr,
                       [this](const foundation::Notification&) { OnUserSequeezeLogOut(); });
    center.addObserver(token_, "backgroundNoAudioLogOutTime", nullptr,
                       [this](const foundation::Notification& n) { backgroundNoAudioLogoutTime(n); });
}

LMViewUitily::~LMViewUitily() { foundation::NotificationCenter::defaultCenter().removeObserver(token_); }

// --- Window, stacks and container -------------------------------------------------------------

ui::Window* LMViewUitily::currentWindow() const {
    LMApplicationShell* app = LMApplicationShell::shared();
    return app ? app->window().get() : nullptr;
}

SlideFrameController* LMViewUitily::menuController() const {
    LMApplicationShell* app = LMApplicationShell::shared();
    return app ? app->menuController().get() : nullptr;
}

LMNavigationController* LMViewUitily::currentNavigationController() const {
    SlideFrameController* container = menuController();
    // A root controller of another type gives null just like a missing container, so callers have
    // one case to test.
    return container ? dynamic_cast<LMNavigationController*>(container->rootViewController().get()) : nullptr;
}

void LMViewUitily::currentViewControlerSpan(bool spans) {
    if (SlideFrameController* container = menuController()) container->setIsSpans(spans);
}

void LMViewUitily::popToHallViewController(bool animated) {
    LMNavigationController* nav = currentNavigationController();
    if (!nav) return;
    // A copy of the stack: it holds on to the popped screens until this method returns, which
    // matters when the call comes from one of them, as in logOutRoom.
    const auto stack = nav->viewControllers();
    if (stack.empty()) return;
    // Looks for the lowest room screen and goes to the screen under it, so a video screen above
    // the room goes too: [home, list, room, video] ends as [home, list]. Without a room screen the
    // target stays the top one and nothing is popped; a room at the very bottom has nothing under
    // it and stays as well.
    ui::ViewController* target = stack.back().get();
    for (size_t i = 0; i < stack.size(); ++i) {
        if (dynamic_cast<LMRoomBaseViewController*>(stack[i].get())) {
            target = i > 0 ? stack[i - 1].get() : nullptr;
            break;
        }
    }
    if (target && target != stack.back().get()) nav->popToViewController(target, animated);
}

ui::ViewController* LMViewUitily::visibleViewController() const {
    LMNavigationController* nav = currentNavigationController();
    if (!nav) return nullptr;
    // A stack presented over the visible one shows instead (the login screen, ...).
    ui::ViewController* shown = nav;
    // Climbs from one presented controller to the next. The limit of 16 ends the loop even if the
    // controllers should point at each other in a circle.
    for (int depth = 0; depth < 16; ++depth) {
        ui::ViewController* presented = shown->presentedViewController();
        if (!presented || presented == shown) break;
        shown = presented;
    }
    return topOf(shown);
}

LMBaseViewController* LMViewUitily::tipScreen() const {
    // Null when the visible screen is not an LMBaseViewController; the tip methods then drop their
    // message.
    return dynamic_cast<LMBaseViewController*>(visibleViewController());
}

// --- Screens ----------------------------------------------------------------------------------

void LMViewUitily::enterLoginViewWithType(int type) {
    // A request that has to wait leaves just the number 2 behind; its type is not stored.
    auto& defaults = foundation::UserDefaults::standard();
    const int64_t gate = defaults.integerForKey(kSplashGateKey);
    if (gate == 0 || gate == 2) {
        // The splash is running (a request may already wait): it opens the login screen
        // when it ends.
        defaults.setInteger(kSplashGateKey, 2);
        defaults.synchronize();
        return;
    }
    LMNavigationController* nav = currentNavigationController();
    const LMScreenMakers& makers = LMScreenMakers::shared();
    if (!nav || !makers.login || !makers.isLogin) return;
    // Two places can already hold a login screen: the top of a stack presented over this one, and
    // this stack itself. Either one ends the call, so repeated requests do not pile up login
    // screens.
    if (makers.isLogin(topOf(nav->presentedViewController()))) return;
    if (makers.isLogin(nav->topViewController())) return;
    auto& app = ui::Application::sharedApplication();
    // enterRoomHomeView hides the status bar, so it is brought back here for a login that follows
    // a room.
    app.setStatusBarStyle(ui::StatusBarStyle::BlackOpaque);
    app.setStatusBarHidden(false);
    auto login = makers.login(type);
    // The presented screen gets a navigation stack of its own, which gives it a navigation bar and
    // lets it push further screens.
    auto stack = std::make_shared<LMNavigationController>(login);
    nav->presentViewController(stack, true);
    LMShellEvents::post("login screen opened");
}

void LMViewUitily::enterRegisterViewPush(bool push) {
    LMNavigationController* nav = currentNavigationController();
    if (!nav) return;
    // The negated flag is the maker's isFinish: a presented screen has no back button to leave by
    // and asks for a finish button, a pushed one does not.
    auto screen = LMScreenMakers::make(LMScreenMakers::shared().registration, !push);
    if (!screen) return;
    if (push) {
        nav->pushViewController(screen, true);
    } else {
        nav->presentViewController(std::make_shared<LMNavigationController>(screen), true);
    }
}

void LMViewUitily::enterRechargeViewPush(bool push) {
    // Guests are offered the login alert instead. This comes before the stack lookup, so the alert
    // does not depend on a navigation controller.
    if (isCurrentUserGuest()) {
        tipUserResgisterAlert();
        return;
    }
    LMNavigationController* nav = currentNavigationController();
    if (!nav) return;
    auto screen = LMScreenMakers::make(LMScreenMakers::shared().recharge, !push);
    if (!screen) return;
    if (push) {
        nav->pushViewController(screen, true);
    } else {
        nav->presentViewController(std::make_shared<LMNavigationController>(screen), true);
    }
}

void LMViewUitily::enterWebViewWithTitle(const std::string& title, const std::string& url, const ui::Rect& frame) {
    LMNavigationController* nav = currentNavigationController();
    if (!nav) return;
    auto screen = LMScreenMakers::make(LMScreenMakers::shared().webPage, url, title, frame, std::nullopt,
                                       std::vector<std::shared_ptr<LMUserItem>>{});
    if (!screen) return;
    screen->setShouldShowTabBar(false);
    // The bottom bar is hidden on push before iOS 7 and left alone from iOS 7 on. Both this and
    // the tab bar setting are made before the push, while the screen is not yet on the stack.
    screen->setHidesBottomBarWhenPushed(!LMNavigationController::isIOS7());
    nav->pushViewController(screen, true);
}

void LMViewUitily::enterWebViewWithTitle(const std::string& title, const std::string& url, const ui::Rect& frame,
                                         int webType, const std::vector<std::shared_ptr<LMUserItem>>& otherData) {
    LMNavigationController* nav = currentNavigationController();
    if (!nav) return;
    // Differs from the overload above in passing a web type and the users that go with it.
    auto screen = LMScreenMakers::make(LMScreenMakers::shared().webPage, url, title, frame, webType, otherData);
    if (!screen) return;
    screen->setShouldShowTabBar(false);
    screen->setHidesBottomBarWhenPushed(!LMNavigationController::isIOS7());
    nav->pushViewController(screen, true);
}

void LMViewUitily::enterChangeUserInfoView(float) {
    LMNavigationController* nav = currentNavigationController();
    if (!nav) return;
    auto screen = LMScreenMakers::make(LMScreenMakers::shared().profileEditor);
    if (!screen) return;
    screen->setIsPush(true);
    nav->pushViewController(screen, true);
}

void LMViewUitily::enterRoomHomeView() {
    LMNavigationController* nav = currentNavigationController();
    const LMScreenMakers& makers = LMScreenMakers::shared();
    // The maker is tested before anything changes, because the status bar is hidden before the
    // screen is made; without this order an empty maker would leave the status bar hidden over the
    // old screen.
    if (!nav || !makers.room) return;
    ui::Application::sharedApplication().setStatusBarHidden(true, ui::StatusBarAnimation::Fade);
    auto room = makers.room();
    room->setHidesBottomBarWhenPushed(!LMNavigationController::isIOS7());
    room->setWantsFullScreenLayout(true);
    room->setShouldShowBaseImageView(false);
    room->setShouldShowTabBar(false);
    // Pushed without animation, after the layout settings above, so the screen has them when it
    // comes up.
    nav->pushViewController(room, false);
    LMShellEvents::post("room screen opened");
}

void LMViewUitily::enterChatView(const std::shared_ptr<LMUserItem>& user) {
    // The checks go from the caller to the person addressed: guest, missing user, ID 0, then
    // oneself. The first that applies shows its message and ends the call, and the null test has
    // to precede the reads of the ID.
    if (isCurrentUserGuest()) {
        tipUserResgisterAlert();
        return;
    }
    if (!user) {
        titleAlert(LMLocalizedString("ERROR_USER_LEAVE", "用户已经离开了房间！"));
        return;
    }
    if (user->ID() == 0) {
        titleAlert("不是有效的用户！");
        return;
    }
    auto current = LMWebClientManager::defaultWebClient().currentUserItem();
    if (current && current->ID() == user->ID()) {
        titleAlert("您不能和自己聊天");
        return;
    }
    if (LMUitily::defaultUitily().isNotUserItem(user->ID())) titleAlert("不是有效的用户！");
}

void LMViewUitily::enterUserInfoView(const std::shared_ptr<LMUserItem>&) {}

void LMViewUitily::enterGiftListView(const std::shared_ptr<LMUserItem>&) {}

// --- Logins and room entry -------------------------------------------------------------------

bool LMViewUitily::loginWithSaveUser() {
    // 101 alone counts as success. 1001 shows the network tip, 102 sends the user to the login
    // screen, and other codes fail without a message.
    switch (LMManagerSeam::loginWithSaveUser()) {
        case 101: return true;
        case 1001: noNetWorkTip(); return false;
        case 102: enterLoginViewWithType(0); return false;
        default: return false;
    }
}

bool LMViewUitily::loginWithUserName(const std::string& name, const std::string& password, bool shouldShowLoginView,
                                     double yDistence) {
    switch (LMManagerSeam::loginWithUserName(name, password)) {
        case 101: return true;
        case 1001:
            // The tip goes up first, on the screen visible now; the login screen is then presented
            // over it if the caller wants one. yDistence just places the tip.
            noNetWorkTipWithDis(yDistence);
            if (shouldShowLoginView) enterLoginViewWithType(0);
            return false;
        case 100:
            titleAlert(LMLocalizedString("ERROR_LogInUser_fail", "用户登录失败，请您重新尝试！"), yDistence);
            return false;
        default: return false;
    }
}

void LMViewUitily::loginRoomWithRoomItem(const std::shared_ptr<LMRoomItem>& room, LMBaseViewController* viewController,
                                         int currentMicIndex) {
    if (!room) {
        titleAlert(LMLocalizedString("ERROR_CBY_LOGIN_ROOM_ERROR", "进入房间失败，请您重新尝试！"));
        return;
    }
    // Looked up anew on each call, because the user's current room is read both before and after
    // loginRoom.
    auto currentRoom = [] {
        auto user = LMWebClientManager::defaultWebClient().currentUserItem();
        return user ? user->currentRoomItem() : nullptr;
    };
    // Microphone 0 has no page and no picture (an offline anchor's tile names it): the room
    // is watched at microphone 1 from the entry on, as its first frame would make it, so the
    // caption and the opened video agree with the picture shown. A negative index from the
    // directory's answer names no microphone either.
    const uint32_t watched = currentMicIndex <= 0 ? 1u : static_cast<uint32_t>(currentMicIndex);
    // The room kept while it reconnects opens again too, instead of a fresh entry that could
    // give up during the outage.
    if (LMManagerSeam::roomSessionKept()) {
        auto open = currentRoom();
        // A kept session for a different room does not count; the code goes on to log in to the
        // requested one.
        if (open && open->ID() == room->ID()) {
            open->setCurrentMicIndex(watched);
            enterRoomHomeView();
            return;
        }
    }
    // A refusal at this point is reported as a network problem, and neither the delegate nor the
    // waiting state is touched.
    if (!LMManagerSeam::loginRoom(room)) {
        noNetWorkTip();
        return;
    }
    if (auto entered = currentRoom()) entered->setCurrentMicIndex(watched);
    // Without a calling screen the login still goes ahead, but nobody is registered as delegate
    // and no loading view appears.
    if (!viewController) return;
    // A true result from loginRoom does not open the room here. The calling screen becomes the
    // room delegate and stays up under a loading view, and beginRoomEntry notes that it is the one
    // waiting.
    LMManagerSeam::setRoomDelegate(viewController);
    beginRoomEntry(*viewController);
    viewController->addFullLoadView(LMLocalizedString("NETWORK_LOADING", "加载中...."), 0.7);
    if (auto* hall = dynamic_cast<LMHallBaseViewController*>(viewController)) hall->showRoomBannerView();
}

void LMViewUitily::beginRoomEntry(const LMBaseViewController& screen) {
    // There is one slot, so a new entry replaces an unfinished one. The weak reference is empty
    // for a screen that no shared pointer owns, and roomEntryOwned_ records that, so endRoomEntry
    // can tell such a screen from one that has died.
    roomEntryScreen_ = &screen;
    roomEntryOwner_ = screen.weak_from_this();
    roomEntryOwned_ = !roomEntryOwner_.expired();
}

bool LMViewUitily::endRoomEntry(const LMBaseViewController& screen) {
    // A question from another screen leaves the waiting entry as it is.
    if (roomEntryScreen_ != &screen) return false;
    // An equal address is not proof enough: if the waiting screen was destroyed and a new one was
    // created in the same memory, the pointers match but the weak reference has expired, and the
    // answer is false. A screen without a shared owner is judged by its address alone.
    const bool waiting = !roomEntryOwned_ || !roomEntryOwner_.expired();
    // Cleared whatever the answer, so an entry can be claimed once; asking again gives false.
    roomEntryScreen_ = nullptr;
    roomEntryOwner_.reset();
    return waiting;
}

// --- Tips ---------------------------------------------------------------------------------------

void LMViewUitily::titleAlert(const std::string& message) {
    // Any thread: the tip is shown on the main thread, without waiting.
    foundation::RunLoop::main().post(token_, [this, message] { titleAlertPart(message); });
}

void LMViewUitily::titleAlertPart(const std::string& message) {
    // The screen is looked up when the posted work runs, so the tip lands on the screen visible
    // then, which may differ from the one at the time of the call.
    if (LMBaseViewController* screen = tipScreen()) screen->addTipView(message);
}

void LMViewUitily::titleAlertEXT(const std::string& message) {
    if (LMBaseViewController* screen = tipScreen()) screen->addTipViewEXT(message);
}

void LMViewUitily::titleAlert(const std::string& message, double yDistance) {
    // This overload and the ones with a picture show the tip at once instead of posting it, so
    // they belong on the main thread.
    if (LMBaseViewController* screen = tipScreen()) screen->addTipView(message, yDistance);
}

void LMViewUitily::titleAlert(const std::string& message, const std::string& imageString) {
    if (LMBaseViewController* screen = tipScreen()) screen->addTipView(message, imageString);
}

void LMViewUitily::titleAlert(const std::string& message, const std::string& imageString, double distance) {
    if (LMBaseViewController* screen = tipScreen()) screen->addTipView(message, imageString, distance);
}

void LMViewUitily::noNetWorkTip() {
    titleAlert(LMLocalizedString("ERROR_NETWORK_SET_NETWORK", "无法连接网络，请配置您的网络重新尝试！"),
               std::string("Icon_not_work"));
}

void LMViewUitily::noNetWorkTipWithDis(double y) {
    titleAlert(LMLocalizedString("ERROR_NETWORK_SET_NETWORK", "无法连接网络，请配置您的网络重新尝试！"),
               std::string("Icon_not_work"), y);
}

// --- Alerts ----------------------------------------------------------------------------------------

std::shared_ptr<ui::AlertView> LMViewUitily::showTaggedAlert(const std::string& title, const std::string& message,
                                                             int tag, const std::string& cancelTitle,
                                                             const std::vector<std::string>& others) {
    // The alert reports to this object, and the tag is all that tells
    // alertViewClickedButtonAtIndex which question was answered. A new kind of alert needs its own
    // tag and a case there.
    auto alert = std::make_shared<ui::AlertView>(title, message, this, cancelTitle, others);
    alert->setTag(tag);
    alert->show();
    return alert;
}

void LMViewUitily::tipUserLoginAlert() {
    showTaggedAlert(LMLocalizedString("ALERT_BUTTON_TITLE", "提示"),
                    LMLocalizedString("LOGIN_MESSAGES_ALERT", "登录后体验更多精彩,还等什么?"), kLoginAlertTag,
                    LMLocalizedString("LMViewUitilylogin", "稍等一下"),
                    {LMLocalizedString("USER_LOGIN_TEXT1", "马上登录")});
}

// Shows the login alert, so its second button leads to the login screen and not to registration.
void LMViewUitily::tipUserResgisterAlert() { tipUserLoginAlert(); }

void LMViewUitily::tipUserResgisterAlert2() { tipUserLoginAlert(); }

void LMViewUitily::balanceNoEnoughAlert() {
    showTaggedAlert(LMLocalizedString("ALERT_BUTTON_TITLE", "提示"),
                    LMLocalizedString("ERROR_SEND_GIFT_AVAILABLE_REDUEC", "您的余额不足,请您充值后再操作！"),
                    kBalanceAlertTag, LMLocalizedString("ALERT_BUTTON_CAN", "取消"),
                    {LMLocalizedString("LMViewUitily6", "去充值")});
}

void LMViewUitily::showAlerTitle(const std::string& title, ui::AlertViewDelegate* deleage,
                                 const std::string& alertMessage, const std::string& canButtonTitle,
                                 const std::vector<std::string>& otherButtonS) {
    // The answer goes to the caller's delegate, not to this class. mainAlert_ keeps the latest
    // alert, and the next call puts a new one in its place.
    mainAlert_ = std::make_shared<ui::AlertView>(title, alertMessage, deleage, canButtonTitle);
    for (const auto& other : otherButtonS) mainAlert_->addButtonWithTitle(other);
    mainAlert_->show();
}

void LMViewUitily::alertViewClickedButtonAtIndex(ui::AlertView& alertView, int buttonIndex) {
    // The alert's own cancel index is compared rather than a fixed 0, so the cases below do not
    // depend on the button order.
    const bool cancel = buttonIndex == alertView.cancelButtonIndex();
    switch (alertView.tag()) {
        case kRegisterAlertTag:
            if (!cancel) enterRegisterViewPush(false);
            break;
        case kBalanceAlertTag:
            // Opens modally, and passes through the guest check of enterRechargeViewPush once
            // more.
            if (!cancel) enterRechargeViewPush(false);
            break;
        case kNoWifiAlertTag:
            // Emptying the pointer is what allows isNotWifiAlert to show the warning again; the
            // no-network case below works the same way.
            if (cancel) noWifiAlert_.reset();
            break;
        case kNoNetworkAlertTag:
            if (cancel) noNetWorkAlert1_.reset();
            break;
        case kGuestTimeOutAlertTag:
            // Here cancel is the exit button, which ends the process with status 0. The other
            // button tries the saved login again.
            if (cancel)
                LMProcessExit::exitProcess(0);
            else
                loginWithSaveUser();
            break;
        case kLoginAlertTag:
            if (!cancel) enterLoginViewWithType(0);
            break;
        default: break;
    }
}

void LMViewUitily::isNotWifiAlert() {
    // A set pointer means that the warning is still up, so repeated network changes do not stack
    // copies of it.
    if (noWifiAlert_) return;
    noWifiAlert_ = showTaggedAlert(
        LMLocalizedString("ALERT_BUTTON_TITLE", "提示"),
        LMLocalizedString("ERROR_NETWORK_NOT_WIFI",
                          "您正在使用非wifi上网，本产品可能会消耗较多流量并产生额外费用，建议您将上网方式改为wifi。"),
        kNoWifiAlertTag, LMLocalizedString("ALERT_BUTTON_OK", "确定"), {});
}

void LMViewUitily::cancelNoWifiAlert() {
    if (noWifiAlert_) noWifiAlert_->dismissWithClickedButtonIndex(0, false);
    // Reset here too, so that the warning can return later whether or not the dismissal reaches
    // the click handler.
    noWifiAlert_.reset();
}

void LMViewUitily::noNetWorkAlert() {
    if (noNetWorkAlert1_) return;
    noNetWorkAlert1_ =
        showTaggedAlert(LMLocalizedString("ALERT_BUTTON_TITLE", "提示"),
                        LMLocalizedString("ERROR_NETWORK_SET_NETWORK", "无法连接网络，请配置您的网络重新尝试！"),
                        kNoNetworkAlertTag, LMLocalizedString("ALERT_BUTTON_OK", "确定"), {});
}

void LMViewUitily::cancelNetWorkAlert() {
    if (noNetWorkAlert1_) noNetWorkAlert1_->dismissWithClickedButtonIndex(0, false);
    noNetWorkAlert1_.reset();
}

void LMViewUitily::notExistAlert() { titleAlertView(LMLocalizedString("ERROR_USER_LEAVE", "用户已经离开了房间！")); }

void LMViewUitily::loginFailedAlert(const std::string& reason) { titleAlertView(reason); }

void LMViewUitily::titleAlertView(const std::string& message) {
    // May be called from another thread: the alert itself is built and shown on the main one. The
    // message is copied into the posted work, so the caller's string may be gone by then.
    foundation::RunLoop::main().post(token_, [this, message] { titleAlertViewPart(message); });
}

void LMViewUitily::titleAlertViewPart(const std::string& message) {
    // No delegate is given, so the button just closes the alert.
    auto alert = std::make_shared<ui::AlertView>(LMLocalizedString("ALERT_BUTTON_TITLE", "提示"), message, nullptr,
                                                 LMLocalizedString("ALERT_BUTTON_OK", "确定"));
    alert->show();
}

void LMViewUitily::guestLoginOutTimeAlertView() {
    foundation::RunLoop::main().post(token_, [this] { guestLoginOutTimeAlertViewPart(); });
}

void LMViewUitily::guestLoginOutTimeAlertViewPart() {
    showTaggedAlert(LMLocalizedString("ALERT_BUTTON_TITLE", "提示"), LMLocalizedString("LMViewUitily7", "游客登录超时"),
                    kGuestTimeOutAlertTag, LMLocalizedString("LMViewUitily8", "退出"),
                    {LMLocalizedString("LMViewUitily9", "重试")});
}

void LMViewUitily::titleAlert(const std::string& message, ui::AlertViewDelegate* delegate) {
    // Shown directly rather than posted, and the button is reported to the caller's delegate.
    auto alert = std::make_shared<ui::AlertView>(LMLocalizedString("ALERT_BUTTON_TITLE", "提示"), message, delegate,
                                                 LMLocalizedString("ALERT_BUTTON_OK", "确定"));
    alert->show();
}

// --- Chat faces, cached pictures, icons ---------------------------------------------------------------

std::vector<std::string> LMViewUitily::chatFaceList() const {
    std::vector<std::string> names;
    // When the face list cannot be had the result is an empty list, and createChatFaceView then
    // builds a grid with a count of 0.
    if (auto faces = LMBundleFiles::chatFaceList())
        for (const auto& face : *faces) names.push_back(face.imageName);
    return names;
}

std::shared_ptr<MYShowBoxScrollView> LMViewUitily::createChatFaceView(MYShowBoxScrollViewDelegate* delegate) const {
    const int count = static_cast<int>(chatFaceList().size());
    // The sizes fit the frame: seven cells of 45 points take 315 of the 320 width, and five take
    // 225 of the 230 height.
    auto grid =
        std::make_shared<MYShowBoxScrollView>(ui::Rect(0, 200, 320, 230), count, 5, 7, ui::Size{45, 45}, delegate);
    grid->setShouldAddTapButton(false);
    auto background = std::make_shared<ui::ImageView>(ui::Image::named("gitViewbg.png"));
    grid->setBackgroundImageView(background);
    return grid;
}

std::optional<std::filesystem::path> LMViewUitily::PathAtTemporary(const std::string& fileName) const {
    return LMUitily::defaultUitily().PathAtTemporary(fileName);
}

std::optional<std::string> LMViewUitily::userPowerImageName(int power) {
    if (power > 0) return "Icon_user_power" + std::to_string(power);
    return std::nullopt;
}

std::optional<std::string> LMViewUitily::userLevelImageName(int peerLevel, int vipLevel) {
    // The peer level wins over the VIP level, so (2, 50) gives "Icon_peer2". Without one, VIP 5
    // gives "Icon_vip5", and from 128 on the count restarts at 1: 130 gives "Purple_show_star3"
    // and 136 gives "Purple_show_star9". 0 and 137 give no picture.
    if (peerLevel > 0) return "Icon_peer" + std::to_string(peerLevel);
    if (vipLevel >= 1 && vipLevel <= 127) return "Icon_vip" + std::to_string(vipLevel);
    if (vipLevel >= 128 && vipLevel <= 136) return "Purple_show_star" + std::to_string(vipLevel - 127);
    return std::nullopt;
}

std::optional<std::string> LMViewUitily::userSellerImageName(bool seller) {
    if (seller) return std::string("Icon_user_seller");
    return std::nullopt;
}

namespace {
std::optional<std::string> withPng(std::optional<std::string> name) {
    // A missing name stays missing, so callers never get a bare ".png".
    if (name) *name += ".png";
    return name;
}
}  // namespace

std::optional<std::string> LMViewUitily::userPowerFullImageName(int power) {
    return withPng(userPowerImageName(power));
}

std::optional<std::string> LMViewUitily::userLevelFullImageName(int peerLevel, int vipLevel) {
    return withPng(userLevelImageName(peerLevel, vipLevel));
}

std::optional<std::string> LMViewUitily::userSellerFullImageName(bool seller) {
    return withPng(userSellerImageName(seller));
}

// --- Animations ---------------------------------------------------------------------------------------

void LMViewUitily::moveViewAnimations(float seconds, bool repeatAuto) {
    // Opens an animation block that commitAnimations has to close; the view changes made between
    // the two calls are what is animated.
    ui::View::beginAnimations("animationID");
    ui::View::setAnimationDuration(seconds);
    ui::View::setAnimationCurve(ui::AnimationCurve::EaseInOut);
    ui::View::setAnimationRepeatAutoreverses(repeatAuto);
}

void LMViewUitily::commitAnimations() { ui::View::commitAnimations(); }

// A push from pushAnimationWithView is filed under its own key and is not touched here;
// removePushAnimationsWithView takes that one away.
void LMViewUitily::removeAnimationsWithView(ui::View* view) {
    if (!view) return;
    // Block animations are filed under the property they animate.
    static const char* const kBlockKeys[] = {"position", "bounds", "transform", "opacity", "backgroundColor"};
    for (const char* key : kBlockKeys) view->layer().removeAnimation(key);
}

void LMViewUitily::pushAnimationWithView(ui::View* view, int direction, double duration) {
    if (!view) return;
    static const ui::TransitionSubtype kSides[] = {ui::TransitionSubtype::FromTop, ui::TransitionSubtype::FromLeft,
                                                   ui::TransitionSubtype::FromBottom, ui::TransitionSubtype::FromRight};
    ui::Transition push;
    push.type = ui::TransitionType::Push;
    // 0 to 3 pick top, left, bottom and right. Other numbers, such as -1 or 4, fall back to the
    // top instead of reading outside the table.
    push.subtype = kSides[direction >= 0 && direction < 4 ? direction : 0];
    push.duration = duration;
    push.timingFunction = ui::TimingFunction::easeInEaseOut();
    view->layer().addAnimation(push, "pushAnimation");
}

void LMViewUitily::removePushAnimationsWithView(ui::View* view) {
    if (view) view->layer().removeAnimation("pushAnimation");
}

void LMViewUitily::addSelectorWhenAnimationsStop(std::function<void()> selector) {
    // Belongs between moveViewAnimations and commitAnimations, as it sets the stop action of the
    // open block. The function is held by copy, and an empty one is skipped when the animation
    // ends.
    ui::View::setAnimationDidStop([selector](const std::string&, bool, void*) {
        if (selector) selector();
    });
}

// --- Markup ----------------------------------------------------------------------------------------------

LMViewUitily::Markup LMViewUitily::attrStringFromMarkup(const std::string& text) {
    // A text holds no broken UTF-8: each ill-formed sequence reads as U+FFFD, so the
    // pieces count the same apart as together.
    const std::string markup = foundation::isValidUtf8(text) ? text : foundation::fromUtf16(foundation::toUtf16(text));
    // Example: ab<img src="f1">c gives the text "ab", the character 2, then "c", and one picture
    // "f1" at position 2.
    Markup out;
    size_t units = 0;  // UTF-16 length of out.stirng
    // Text goes in through this one place so that units stays in step with it. Bytes would not do
    // for positions: "é" is two bytes but one unit, and an emoji outside the basic plane is four
    // bytes and two units.
    auto append = [&](std::string_view piece) {
        out.stirng.append(piece);
        units += foundation::utf16Length(piece);
    };
    // A tag is "<", at least one character that is not ">", then ">"; everything between
    // tags is text, kept whole.
    size_t textStart = 0;
    // pos is where the search goes on, textStart where the text not yet copied begins. They part
    // after "<>", which is stepped over but remains text.
    size_t pos = 0;
    while (pos < markup.size()) {
        const size_t open = markup.find('<', pos);
        if (open == std::string::npos) break;
        const size_t close = markup.find('>', open + 1);
        // A "<" that is never closed ends the search, and the final append keeps it with the rest:
        // "a<b" comes out unchanged.
        if (close == std::string::npos) break;
        // In "<><b>" the search resumes behind the first "<", finds the tag b, and copies "<>" as
        // the text before it.
        if (close == open + 1) {  // "<>" starts no tag
            pos = open + 1;
            continue;
        }
        append(std::string_view(markup).substr(textStart, open - textStart));
        const std::string_view tag = std::string_view(markup).substr(open + 1, close - open - 1);
        // Other tags vanish and their content stays, so "<b>x</b>" gives "x". The match is on
        // three lower-case letters at the very start of the tag.
        if (tag.substr(0, 3) == "img") {
            static constexpr std::string_view kSrc = "src=\"";
            size_t at = 0;
            // Each src in the tag adds a picture. The tag ends at the first ">", even one inside
            // the quotes; such a value has no closing quote left in the tag and yields no picture.
            while ((at = tag.find(kSrc, at)) != std::string_view::npos) {
                const size_t valueStart = at + kSrc.size();
                const size_t valueEnd = tag.find('"', valueStart);
                if (valueEnd == std::string_view::npos) break;
                // The position is taken before the placeholder is added, so it is the
                // placeholder's own index in the text.
                out.imageArray.push_back(
                    {std::string(tag.substr(valueStart, valueEnd - valueStart)), static_cast<int>(units)});
                append("\x02");
                at = valueEnd + 1;
            }
        }
        pos = textStart = close + 1;
    }
    // Copies what follows the last tag, or the whole text if there was none. After a tag at the
    // very end this is an empty piece.
    append(std::string_view(markup).substr(textStart));
    return out;
}

// --- Notification handlers ----------------------------------------------------------------------------------

void LMViewUitily::backgroundNoAudioLogoutTime(const foundation::Notification&) {
    // If the application has come back to the foreground in the meantime, the user stays logged
    // in.
    if (!LMWebClientManager::defaultWebClient().isEnterBackground()) return;
    LMWebClientManager::defaultWebClient().logOutLumora();
    // The room screens go first, without animation, so the login screen is presented over the hall
    // and not over a room already left.
    popToHallViewController(false);
    enterLoginViewWithType(0);
}

void LMViewUitily::OnUserSequeezeLogOut() {
    popToHallViewController(false);
    enterLoginViewWithType(0);
    // This overload posts the tip, so it runs after the login screen has been presented and
    // appears there rather than on the hall beneath.
    titleAlert(LMLocalizedString("ERROR_SEQUEEZE_LOGOUT", "您的帐号在另一个地点登录，您被迫下线!"));
}

void LMViewUitily::OnRoomReConnection() {
    titleAlert(LMLocalizedString("EXCEPTION_RECONNECTIONROOM_INFO", "与房间失去连接，稍后重连！"));
}
