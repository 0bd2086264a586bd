/*
 * Shows the user's current room as a banner on the window and passes the account manager's answers
 * on to the side menu. On appearing, a screen takes the account delegate's place and rebuilds the
 * banner, which is found by its tag and so shared by the screens that show it. The banner starts
 * hidden; the play button in the navigation bar and taps or swipes on the banner itself switch it
 * through bannerAnimate. Its strip leads into the room, its close button out of it, by way of a
 * question when unread messages would be lost. Room login results bring banner and room session
 * back into step.
 */
#include "screenbase/LMHallBaseViewController.h"

#include "LumoraModel/model/LMCurrentRoomItem.h"
#include "LumoraModel/model/LMCurrentUserItem.h"
#include "LumoraModel/model/LMDownImageOperation.h"
#include "LumoraModel/model/LMUitily.h"
#include "LumoraModel/model/LMServiceConfig.h"
#include "widgets/LMImageCategory.h"
#include "widgets/LMImageView.h"
#include "screenbase/LMLocalized.h"
#include "screenbase/LMShellEvents.h"
#include "screenbase/LMViewUitily.h"
#include "screenbase/SlideFrameController.h"
#include "platform/ui/Button.h"
#include "platform/ui/ImageView.h"
#include "platform/ui/Label.h"
#include "platform/ui/Screen.h"
#include "platform/ui/Window.h"

#include <filesystem>

namespace {

// Null both without a user and when the user has no current room, so callers check the result
// before using it.
std::shared_ptr<LMCurrentRoomItem> currentRoom() {
    auto user = LMWebClientManager::defaultWebClient().currentUserItem();
    return user ? user->currentRoomItem() : nullptr;
}

// The room's picture, or the activity picture named by its id.
std::string roomPictureUrl(const LMCurrentRoomItem& room) {
    // A missing and an empty address are treated alike: a room with ID 77 and no picture gets the
    // activity base followed by "77.jpg".
    if (auto url = room.picURL(); url && !url->empty()) return *url;
    return LMServiceConfig::activityPictureBase() + std::to_string(room.ID()) + ".jpg";
}

}  // namespace

// Both switches start off. A screen that wants the banner has to set them before viewWillAppear
// runs; with the banner off, appearing takes down whatever banner is on the window.
LMHallBaseViewController::LMHallBaseViewController(Creation creation) : LMBaseViewController(creation) {
    shouldShowRoomBanner_ = false;
    shouldShowRightButton_ = false;
}

LMHallBaseViewController::~LMHallBaseViewController() {
    // Cleared only while it still points here: another screen may have appeared since and taken
    // the place, and its registration must survive this destructor.
    if (LMManagerSeam::accountDelegate() == this) LMManagerSeam::setAccountDelegate(nullptr);
    // The banner outlives the screen that built it; its recognisers forget this one.
    if (ui::View* banner = roomBanner())
        for (const auto& recognizer : banner->gestureRecognizers())
            if (recognizer->delegate() == this) recognizer->setDelegate(nullptr);
}

void LMHallBaseViewController::viewWillAppear(bool animated) {
    LMBaseViewController::viewWillAppear(animated);
    // Taken on each appearance, because the manager holds one account delegate and another screen
    // may have replaced this one in the meantime.
    takeAccountDelegate();
    showRoomBannerView();
}

void LMHallBaseViewController::takeAccountDelegate() { LMManagerSeam::setAccountDelegate(this); }

// --- The account manager's answers -----------------------------------------------------------------

LMOMGWebClientDelegate* LMHallBaseViewController::accountRelay() const {
    // The relay is the menu that the slide container over this screen is showing. It is null
    // without a container, and also when the menu does not take account answers, since the cast
    // then fails.
    SlideFrameController* container = SlideFrameController::presentingOver(*this);
    auto* menu = container ? dynamic_cast<LMOMGWebClientDelegate*>(container->showingMenu()) : nullptr;
    // If the menu is this very object, relaying would call the same method again without end, so
    // it counts as no relay.
    return menu == static_cast<const LMOMGWebClientDelegate*>(this) ? nullptr : menu;
}

// Answers for the relay, not for this class: although the methods below exist, without a relay
// every selector is reported as not implemented.
bool LMHallBaseViewController::implements(Selector selector) const {
    const LMOMGWebClientDelegate* relay = accountRelay();
    return relay && relay->implements(selector);
}

// As in the answers that follow, the relay is looked up afresh and never stored, so the answer
// reaches the menu showing at that moment. With no relay it is dropped.
void LMHallBaseViewController::OnLoginWithType(int code, int64_t userId, const std::optional<std::string>& failReason) {
    if (LMOMGWebClientDelegate* relay = accountRelay()) relay->OnLoginWithType(code, userId, failReason);
}

void LMHallBaseViewController::OnUserSequeezeLogOut(int64_t userId) {
    if (LMOMGWebClientDelegate* relay = accountRelay()) relay->OnUserSequeezeLogOut(userId);
}

void LMHallBaseViewController::OnUserInfo(int64_t userId) {
    if (LMOMGWebClientDelegate* relay = accountRelay()) relay->OnUserInfo(userId);
}

void LMHallBaseViewController::OnUserInfoFail(int64_t userId) {
    if (LMOMGWebClientDelegate* relay = accountRelay()) relay->OnUserInfoFail(userId);
}

void LMHallBaseViewController::OnOMGUserValueOfUserLevel(int64_t userId) {
    // The relay is asked again at the moment of the call, because the menu may have changed since
    // the manager asked implements.
    if (LMOMGWebClientDelegate* relay = accountRelay())
        if (relay->implements(Selector::OnOMGUserValueOfUserLevel)) relay->OnOMGUserValueOfUserLevel(userId);
}

void LMHallBaseViewController::OnOMGUserBalance() {
    if (LMOMGWebClientDelegate* relay = accountRelay()) relay->OnOMGUserBalance();
}

// Unlike the other answers, this one is not dropped when there is no relay: the base class handles
// it. Exactly one of the two acts, so the user is not told twice.
void LMHallBaseViewController::OnStoreRoom(int64_t roomId, int type, bool isSuc) {
    if (LMOMGWebClientDelegate* relay = accountRelay())
        relay->OnStoreRoom(roomId, type, isSuc);
    else
        LMBaseViewController::OnStoreRoom(roomId, type, isSuc);
}

void LMHallBaseViewController::OnChgUserInfo(bool success, const std::string& reason, int type) {
    if (LMOMGWebClientDelegate* relay = accountRelay()) relay->OnChgUserInfo(success, reason, type);
}

void LMHallBaseViewController::OnChgUserPhoto(int result) {
    if (LMOMGWebClientDelegate* relay = accountRelay()) relay->OnChgUserPhoto(result);
}

void LMHallBaseViewController::OnRegisterResult(int64_t code, const std::optional<std::string>& errorMessage) {
    if (LMOMGWebClientDelegate* relay = accountRelay())
        if (relay->implements(Selector::OnRegisterResult)) relay->OnRegisterResult(code, errorMessage);
}

void LMHallBaseViewController::OnRegisterPhoneResult(int64_t code, const std::optional<std::string>& errorMessage) {
    if (LMOMGWebClientDelegate* relay = accountRelay()) relay->OnRegisterPhoneResult(code, errorMessage);
}

void LMHallBaseViewController::OnSubmitQRLoginResult(const std::optional<foundation::Json>& answer) {
    if (LMOMGWebClientDelegate* relay = accountRelay()) relay->OnSubmitQRLoginResult(answer);
}

void LMHallBaseViewController::OnChangePassword(int result) {
    if (LMOMGWebClientDelegate* relay = accountRelay()) relay->OnChangePassword(result);
}

void LMHallBaseViewController::OnRecharge(int result) {
    if (LMOMGWebClientDelegate* relay = accountRelay()) relay->OnRecharge(result);
}

void LMHallBaseViewController::OnFeedBackResult(bool success) {
    if (LMOMGWebClientDelegate* relay = accountRelay()) relay->OnFeedBackResult(success);
}

void LMHallBaseViewController::OnGetPurchaseList(bool lastPage) {
    if (LMOMGWebClientDelegate* relay = accountRelay()) relay->OnGetPurchaseList(lastPage);
}

ui::View* LMHallBaseViewController::roomBanner() {
    ui::Window* window = LMViewUitily::defaultUitily().currentWindow();
    if (!window) return nullptr;
    ui::View* banner = window->viewWithTag(kBannerTag);
    // The search can return the window itself if it carries the tag. That is ruled out here, or
    // removeRoomBanner would try to take the window down.
    return banner == window ? nullptr : banner;
}

void LMHallBaseViewController::removeRoomBanner() {
    if (ui::View* banner = roomBanner()) banner->removeFromSuperview();
}

void LMHallBaseViewController::removeRightButton() { navigationItem().setRightBarButtonItem(nullptr); }

// Brings the banner into line with the room session. Banner switched off: only the banner goes. No
// session kept: the bar button goes as well. Otherwise any old banner is replaced by a new, hidden
// one, filled from the current room.
void LMHallBaseViewController::showRoomBannerView() {
    if (!shouldShowRoomBanner_) {
        removeRoomBanner();
        return;
    }
    if (ui::View* banner = roomBanner()) banner->setHidden(true);
    if (!LMManagerSeam::roomSessionKept()) {
        removeRightButton();
        removeRoomBanner();
        return;
    }
    auto room = currentRoom();
    if (shouldShowRightButton_) addRightVidioButton();
    removeRoomBanner();
    ui::Window* window = LMViewUitily::defaultUitily().currentWindow();
    // The old banner is already gone here, so without a window or a room the screen is left with
    // none.
    if (!window || !room) return;

    const double height = ui::Screen::mainScreen().bounds().height();
    // The container spans the full screen height, not just the strip, so while it is shown a tap
    // or swipe below the strip also puts it away.
    auto container = std::make_shared<ui::View>(ui::Rect(0, 0, 320, height));
    container->setBackgroundColor(ui::Color::clearColor());
    container->setTag(kBannerTag);
    // Hidden and fully transparent together: bannerAnimate reads the hidden flag to choose its
    // direction and fades up from alpha 0.
    container->setHidden(true);
    container->setAlpha(0);
    // The banner hangs on the window and can outlive this screen, so its handlers hold the screen
    // weakly and do nothing once it is gone.
    std::weak_ptr<ui::ViewController> weakSelf = weak_from_this();
    auto animate = [weakSelf](ui::GestureRecognizer&) {
        if (auto me = std::dynamic_pointer_cast<LMHallBaseViewController>(weakSelf.lock())) me->bannerAnimate();
    };
    auto tap = std::make_shared<ui::TapGestureRecognizer>(animate);
    tap->numberOfTapsRequired = 1;
    // Lets the buttons inside the container keep their touches although the tap recogniser sees
    // them too.
    tap->setCancelsTouchesInView(false);
    // This is a plain pointer that the weak reference above does not protect; the destructor has
    // to clear it.
    tap->setDelegate(this);
    container->addGestureRecognizer(tap);
    auto swipe = std::make_shared<ui::SwipeGestureRecognizer>(animate);
    swipe->numberOfTouchesRequired = 1;
    swipe->direction = ui::kSwipeRight | ui::kSwipeLeft | ui::kSwipeUp | ui::kSwipeDown;
    container->addGestureRecognizer(swipe);

    auto button = std::make_shared<ui::Button>(ui::Rect(0, 57, 320, 60));
    if (auto background = LMImageCategory::imageWithName("roomBannerImagebg"))
        button->setBackgroundImage(background->stretchable(-50, 15));
    button->setBackgroundColor(ui::Color::clearColor());
    button->setAlpha(1.0);
    button->addTarget(
        this,
        [weakSelf](ui::Control&, const ui::Event*) {
            if (auto me = std::dynamic_pointer_cast<LMHallBaseViewController>(weakSelf.lock())) me->enterRoomHomeView();
        },
        ui::kControlEventTouchUpInside);
    container->addSubview(button);

    auto frame = std::make_shared<ui::ImageView>(ui::Rect(10, 10, 42, 42));
    frame->setImage(ui::Image::named("left_head_image_head_bg.png"));
    button->addSubview(frame);
    auto picture = std::make_shared<LMImageView>(ui::Rect(10, 10, 40, 40));
    picture->setTag(kBannerPictureTag);
    picture->setBackgroundColor(ui::Color::clearColor());
    picture->layer().setCornerRadius(5);
    picture->setClipsToBounds(true);
    button->addSubview(picture);
    // With the picture at x 10, the name starts at 63 and ends at 240, leaving 20 points before
    // the close button at 260.
    auto name = std::make_shared<ui::Label>(ui::Rect(picture->frame().x() + 53, 10, 177, 20));
    name->setTag(kBannerNameTag);
    name->setFont(ui::Font::system(14));
    name->setTextColor(ui::Color::whiteColor());
    name->setBackgroundColor(ui::Color::clearColor());
    name->setText(room->name().value_or(""));
    button->addSubview(name);
    // Directly below the name: from y 30 to 50, level with the bottom of the picture.
    auto id = std::make_shared<ui::Label>(ui::Rect(name->frame().x(), name->frame().maxY(), name->frame().width(), 20));
    id->setTag(kBannerIdTag);
    id->setFont(ui::Font::system(12));
    id->setTextColor(ui::Color::whiteColor());
    id->setBackgroundColor(ui::Color::clearColor());
    id->setText(room->idString());
    button->addSubview(id);
    auto close = std::make_shared<ui::Button>(ui::Rect(260, 10, 40, 40));
    // Half of the 40-point side, which makes the button's layer a circle.
    close->layer().setCornerRadius(20);
    close->titleLabel().setFont(ui::Font::system(12));
    close->setBackgroundColor(ui::Color::clearColor());
    close->setImage(LMImageCategory::imageWithName("BG_room_close"));
    close->setImage(LMImageCategory::imageWithName("BG_room_close_select"), ui::kControlStateHighlighted);
    close->setAccessibilityLabel("close room");
    close->addTarget(
        this,
        [weakSelf](ui::Control&, const ui::Event*) {
            if (auto me = std::dynamic_pointer_cast<LMHallBaseViewController>(weakSelf.lock()))
                me->tipLogOutAlertView();
        },
        ui::kControlEventTouchUpInside);
    button->addSubview(close);
    window->addSubview(container);

    // The same string looks up the cached file, orders the download and tells the picture which
    // image to observe, so it is worked out once.
    const std::string url = roomPictureUrl(*room);
    // A cached picture that no longer decodes is fetched again.
    const auto cached = LMDownImageOperation::localPathForUrl(url, LMDownImageOperation::kSaveAtTemporaryRoomPic);
    if (ui::ImagePtr image = cached ? ui::Image::fromFile(cached->string()) : nullptr) {
        picture->setImage(image);
    } else {
        LMWebClientManager::defaultWebClient().addDownImageWithImageUrl(url, LMDownImageOperation::kSaveAtTemporaryRoomPic);
        picture->addObserverOfImage(url);
    }
}

void LMHallBaseViewController::bannerAnimate() {
    ui::View* found = roomBanner();
    if (!found) return;
    // The animation blocks share ownership, so the banner stays alive until the fade ends even if
    // it is removed from the window meanwhile.
    std::shared_ptr<ui::View> banner = found->shared_from_this();
    if (banner->isHidden()) {
        // Unhidden before the fade, as a hidden view would not be drawn while its alpha rises.
        banner->setHidden(false);
        ui::View::animate(kBannerFadeSeconds, [banner] { banner->setAlpha(1.0); });
        LMShellEvents::post("room banner shown");
    } else {
        // Hidden only in the completion, so the fade can be seen. Until then isHidden is still
        // false, and a further call fades out again instead of in.
        ui::View::animate(
            kBannerFadeSeconds, [banner] { banner->setAlpha(0); }, [banner](bool) { banner->setHidden(true); });
    }
}

void LMHallBaseViewController::OnLoginRoomSucc() { roomSessionChanged(); }

void LMHallBaseViewController::OnLoginRoomFailed(int, const std::optional<std::string>&) { roomSessionChanged(); }

void LMHallBaseViewController::roomSessionChanged() {
    // With the session kept and a banner present nothing is rebuilt, so a banner the user has open
    // is not replaced by a hidden one. In the other cases showRoomBannerView builds or removes it.
    if (LMManagerSeam::roomSessionKept() && roomBanner()) return;
    showRoomBannerView();
}

void LMHallBaseViewController::enterRoomHomeView() {
    // Removed in both cases, since the container covers the screen and would lie over the room or
    // the tip.
    removeRoomBanner();
    // Checked again because the session may have ended after the banner was built.
    if (LMManagerSeam::roomSessionKept())
        LMViewUitily::defaultUitily().enterRoomHomeView();
    else
        addTipView(LMLocalizedString("ERROR_CBY_ROOM_LOGOUT", "房间已退出，请重新登录！"));
}

void LMHallBaseViewController::tipLogOutAlertView() {
    auto room = currentRoom();
    auto user = LMWebClientManager::defaultWebClient().currentUserItem();
    // The question is put only when there are unread messages and the user's setting asks for the
    // warning. Otherwise the room is left without asking.
    if (room && room->isExistUnreadMessage() && user && user->isNeedTipUnReadSetting()) {
        showAlert(LMLocalizedString("ALERT_BUTTON_TITLE", "提示"),
                  LMLocalizedString("ERROR_Has_UnRead_Message", "您还有未读消息，退出房间消息将被清除，确定退出？"),
                  kLeaveRoomAlertTag, LMLocalizedString("ALERT_BUTTON_CAN", "取消"),
                  {LMLocalizedString("ALERT_BUTTON_OK", "确定")});
        return;
    }
    removeRightButton();
    std::weak_ptr<ui::ViewController> weakSelf = weak_from_this();
    // Leaving is posted to the main loop because logOutRoom removes the banner, and with it the
    // close button whose handler may be running now. The call is virtual, so a derived screen's
    // own logOutRoom runs.
    foundation::RunLoop::main().post(performToken(), [weakSelf] {
        if (auto me = std::dynamic_pointer_cast<LMHallBaseViewController>(weakSelf.lock())) me->logOutRoom();
    });
}

// Ends the session and takes the banner down before announcing anything, so listeners find the
// banner already gone. The bar button is not touched here; the callers in this class remove it
// beforehand.
void LMHallBaseViewController::logOutRoom() {
    LMManagerSeam::LogOutRoom();
    removeRoomBanner();
    foundation::NotificationCenter::defaultCenter().post("updateNavTitleView", nullptr);
    LMShellEvents::post("room left");
}

// Leaves the room silently: unlike logOutRoom it posts neither the title update nor the shell
// event.
void LMHallBaseViewController::closeRoom() {
    LMManagerSeam::LogOutRoom();
    removeRoomBanner();
}

void LMHallBaseViewController::addRightVidioButton() {
    auto button = std::make_shared<ui::Button>(ui::Rect(0, 0, 40, 40));
    button->setBackgroundColor(ui::Color::clearColor());
    button->setAccessibilityLabel("room playing");
    std::weak_ptr<ui::ViewController> weakSelf = weak_from_this();
    button->addTarget(
        this,
        [weakSelf](ui::Control&, const ui::Event*) {
            if (auto me = std::dynamic_pointer_cast<LMHallBaseViewController>(weakSelf.lock())) me->bannerAnimate();
        },
        ui::kControlEventTouchUpInside);
    auto playing = std::make_shared<ui::ImageView>(ui::Rect(0, 0, 40, 40));
    std::vector<ui::ImagePtr> frames;
    // Loads nav_play_state1.png to nav_play_state4.png; four frames in 1.0 second show each for
    // 0.25 seconds.
    for (int i = 1; i <= 4; ++i) frames.push_back(ui::Image::named("nav_play_state" + std::to_string(i) + ".png"));
    playing->setAnimationImages(std::move(frames));
    playing->setAnimationDuration(1.0);
    // Zero repeats the animation without end.
    playing->setAnimationRepeatCount(0);
    playing->startAnimating();
    button->addSubview(playing);
    navigationItem().setRightBarButtonItem(std::make_shared<ui::BarButtonItem>(button));
}

// Returns true only if it put the notice up, which takes both a network status of 0 and no login.
// Each such call adds a fresh set of three views, while removeNoNetworkView takes off one view per
// tag, so the calls should be paired.
bool LMHallBaseViewController::showNoNetworkView() {
    if (LMUitily::defaultUitily().examineNetWorkStatus() != 0 || LMManagerSeam::isLogin()) return false;
    const double height = ui::Screen::mainScreen().bounds().height();
    // On a screen 568 points high the background is 415 high and ends at 453.5. It is added first
    // so that the picture and the text lie above it.
    auto background = std::make_shared<ui::ImageView>(ui::Rect(0, 38.5, 320, height - 153));
    background->setImage(ui::Image::named("BG_base_view.png"));
    background->setTag(kNoNetworkBackgroundTag);
    view().addSubview(background);
    auto picture = std::make_shared<ui::ImageView>(ui::Rect(95, 100, 130, 140));
    picture->setImage(LMImageCategory::imageWithName("Icon_no_network_pic"));
    picture->setTag(kNoNetworkPictureTag);
    view().addSubview(picture);
    auto label = std::make_shared<ui::Label>(ui::Rect(0, picture->frame().maxY(), 320, 20));
    label->setText(LMLocalizedString("ERROR_LOAD_WEBVIEW_DATA_FAIL", "网页加载失败，请您稍后重新尝试！"));
    label->setFont(ui::Font::system(16));
    label->setTextColor(ui::Color::rgb255(74, 68, 65));
    label->setTextAlignment(ui::TextAlignment::Center);
    label->setBackgroundColor(ui::Color::clearColor());
    label->setTag(kNoNetworkTextTag);
    view().addSubview(label);
    return true;
}

void LMHallBaseViewController::removeNoNetworkView() {
    // Tags that are not found are skipped, so this may be called with no notice showing. The
    // screen's root view is excluded in case it carries one of the tags itself.
    for (int tag : {kNoNetworkPictureTag, kNoNetworkTextTag, kNoNetworkBackgroundTag})
        if (auto found = view().sharedViewWithTag(tag); found && found.get() != &view()) found->removeFromSuperview();
}

void LMHallBaseViewController::OnNetWorkStatus(int networkType) {
    LMBaseViewController::OnNetWorkStatus(networkType);
    // Logs in again with the saved user once a network is there (0 is the status showNoNetworkView
    // takes as none), but not if already logged in or if the client reports the user as logged
    // out.
    if (!LMManagerSeam::isLogin() && networkType != 0 && !LMWebClientManager::defaultWebClient().getUserIsLogOut())
        LMViewUitily::defaultUitily().loginWithSaveUser();
}

void LMHallBaseViewController::OnNeedInputRoomPassword() { LMBaseViewController::OnNeedInputRoomPassword(); }

void LMHallBaseViewController::alertViewClickedButtonAtIndex(ui::AlertView& alertView, int buttonIndex) {
    // Any answer but cancel removes the bar button, as the path without a question does; cancel
    // leaves it in place. The base class then gets the answer in either case.
    if (alertView.tag() == kLeaveRoomAlertTag && buttonIndex != alertView.cancelButtonIndex()) removeRightButton();
    LMBaseViewController::alertViewClickedButtonAtIndex(alertView, buttonIndex);
}

bool LMHallBaseViewController::gestureRecognizerShouldReceiveTouch(ui::GestureRecognizer&, ui::Touch& touch) {
    // Touches on the banner's buttons are accepted too, so a tap there can also reach
    // bannerAnimate; only a touch without a view is refused.
    return touch.view() != nullptr;
}
