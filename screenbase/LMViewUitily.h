// The UI utility: finds the window, the visible navigation stack and the side-menu
// container (through the application delegate); opens the login, registration, recharge,
// web-page, personal-data and room screens; shows tips on the visible screen and the shared
// alerts with their follow-up actions; logs in with a saved account; enters rooms; reacts
// to the squeeze-out, lost-room and background no-audio notifications; and gives the
// chat-face panel, the level icons and the markup splitter. Main thread, except titleAlert,
// which may be called from any thread.
#pragma once

#include "platform/foundation/Json.h"
#include "platform/foundation/NotificationCenter.h"
#include "platform/foundation/RunLoop.h"
#include "platform/ui/AlertView.h"
#include "platform/ui/Geometry.h"

#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <vector>

class LMBaseViewController;
class LMNavigationController;
class LMRoomItem;
class LMUserItem;
class MYShowBoxScrollView;
class MYShowBoxScrollViewDelegate;
class SlideFrameController;

namespace ui {
class View;
class ViewController;
class Window;
}  // namespace ui

class LMViewUitily : public ui::AlertViewDelegate {
public:
    // Alert tags of the utility.
    static constexpr int kRegisterAlertTag = 1000;
    static constexpr int kBalanceAlertTag = 1001;
    static constexpr int kNoWifiAlertTag = 1002;
    static constexpr int kNoNetworkAlertTag = 1003;
    static constexpr int kGuestTimeOutAlertTag = 1004;
    static constexpr int kLoginAlertTag = 1005;

    // Markup split: the text with one U+0002 per image, and the images in order.
    struct MarkupImage {
        std::string fileName;
        int location = 0;  // UTF-16 index of the image's U+0002 in the text
    };
    struct Markup {
        std::string stirng;
        std::vector<MarkupImage> imageArray;
    };

    static LMViewUitily& defaultUitily();

    // Window, stacks and container.
    ui::Window* currentWindow() const;
    LMNavigationController* currentNavigationController() const;
    SlideFrameController* menuController() const;
    void currentViewControlerSpan(bool spans);
    void popToHallViewController(bool animated);
    // The screen that shows: the top of the visible stack, or of a stack presented over it.
    ui::ViewController* visibleViewController() const;

    // Screens.
    void enterLoginViewWithType(int type);
    void enterRegisterViewPush(bool push);
    void enterRechargeViewPush(bool push);
    void enterWebViewWithTitle(const std::string& title, const std::string& url, const ui::Rect& frame);
    void enterWebViewWithTitle(const std::string& title, const std::string& url, const ui::Rect& frame, int webType,
                               const std::vector<std::shared_ptr<LMUserItem>>& otherData);
    void enterChangeUserInfoView(float unused);
    void enterRoomHomeView();
    void enterChatView(const std::shared_ptr<LMUserItem>& user);
    void enterUserInfoView(const std::shared_ptr<LMUserItem>& user);
    void enterGiftListView(const std::shared_ptr<LMUserItem>& user);

    // Logins and room entry.
    bool loginWithSaveUser();
    bool loginWithUserName(const std::string& name, const std::string& password, bool shouldShowLoginView,
                           double yDistence);
    void loginRoomWithRoomItem(const std::shared_ptr<LMRoomItem>& room, LMBaseViewController* viewController,
                               int currentMicIndex);
    // The screen that started the room entry in progress waits for its answer. The room
    // manager's delegate also hears logins it did not ask for (the held room logged in
    // again after an account login or a lost connection): a hall screen opens the room
    // screen only when the answer ends its own wait.
    void beginRoomEntry(const LMBaseViewController& screen);
    // True when `screen` was waiting; the wait ends either way.
    bool endRoomEntry(const LMBaseViewController& screen);

    // Tips on the visible screen.
    void titleAlert(const std::string& text);
    void titleAlertPart(const std::string& text);
    void titleAlertEXT(const std::string& text);
    void titleAlert(const std::string& text, double yDistance);
    void titleAlert(const std::string& text, const std::string& imageString);
    void titleAlert(const std::string& text, const std::string& imageString, double distance);
    void noNetWorkTip();
    void noNetWorkTipWithDis(double y);

    // Alerts.
    void tipUserLoginAlert();
    void tipUserResgisterAlert();
    void tipUserResgisterAlert2();
    void balanceNoEnoughAlert();
    void showAlerTitle(const std::string& title, ui::AlertViewDelegate* deleage, const std::string& alertMessage,
                       const std::string& canButtonTitle, const std::vector<std::string>& otherButtonS);
    void alertViewClickedButtonAtIndex(ui::AlertView& alertView, int buttonIndex) override;
    const std::shared_ptr<ui::AlertView>& mainAlert() const { return mainAlert_; }
    const std::shared_ptr<ui::AlertView>& noNetWorkAlert1() const { return noNetWorkAlert1_; }
    const std::shared_ptr<ui::AlertView>& noWifiAlert() const { return noWifiAlert_; }
    bool isShowVideoTapFunctionTip() const { return isShowVideoTapFunctionTip_; }
    void setIsShowVideoTapFunctionTip(bool on) { isShowVideoTapFunctionTip_ = on; }

    // Alerts and tips nothing calls.
    void isNotWifiAlert();
    void cancelNoWifiAlert();
    void noNetWorkAlert();
    void cancelNetWorkAlert();
    void notExistAlert();
    void loginFailedAlert(const std::string& reason);
    void titleAlertView(const std::string& text);
    void titleAlertViewPart(const std::string& text);
    void guestLoginOutTimeAlertView();
    void guestLoginOutTimeAlertViewPart();
    void titleAlert(const std::string& text, ui::AlertViewDelegate* delegate);

    // Chat faces, cached room pictures.
    std::vector<std::string> chatFaceList() const;
    std::shared_ptr<MYShowBoxScrollView> createChatFaceView(MYShowBoxScrollViewDelegate* delegate) const;
    std::optional<std::filesystem::path> PathAtTemporary(const std::string& fileName) const;

    // Icon names of the user lists.
    static std::optional<std::string> userPowerImageName(int power);
    static std::optional<std::string> userLevelImageName(int peerLevel, int vipLevel);
    static std::optional<std::string> userSellerImageName(bool seller);
    static std::optional<std::string> userPowerFullImageName(int power);
    static std::optional<std::string> userLevelFullImageName(int peerLevel, int vipLevel);
    static std::optional<std::string> userSellerFullImageName(bool seller);

    // Animations: a block named "animationID" (ease-in-out, autoreverse as given), its
    // commit, and removing a view's block animations.
    void moveViewAnimations(float seconds, bool repeatAuto);
    void commitAnimations();
    void removeAnimationsWithView(ui::View* view);
    // A push transition from the top, left, bottom or right (directions 0 to 3), key
    // "pushAnimation", and its removal; a handler run when the next block stops.
    void pushAnimationWithView(ui::View* view, int direction, double duration);
    void removePushAnimationsWithView(ui::View* view);
    void addSelectorWhenAnimationsStop(std::function<void()> selector);

    // Text with <img src="..."> tags into plain text and a list of images.
    static Markup attrStringFromMarkup(const std::string& markup);

    // Notification handlers.
    void backgroundNoAudioLogoutTime(const foundation::Notification& notification);
    void OnUserSequeezeLogOut();
    void OnRoomReConnection();

    LMViewUitily(const LMViewUitily&) = delete;
    LMViewUitily& operator=(const LMViewUitily&) = delete;

private:
    LMViewUitily();
    ~LMViewUitily() override;
    std::shared_ptr<ui::AlertView> showTaggedAlert(const std::string& title, const std::string& message, int tag,
                                                   const std::string& cancelTitle,
                                                   const std::vector<std::string>& others);
    LMBaseViewController* tipScreen() const;

    std::shared_ptr<ui::AlertView> mainAlert_;
    std::shared_ptr<ui::AlertView> noNetWorkAlert1_;
    std::shared_ptr<ui::AlertView> noWifiAlert_;
    bool isShowVideoTapFunctionTip_ = false;
    // Compared, never followed: the weak reference tells a gone screen from a new one at
    // the same address.
    const LMBaseViewController* roomEntryScreen_ = nullptr;
    std::weak_ptr<const ui::ViewController> roomEntryOwner_;
    bool roomEntryOwned_ = false;
    foundation::OwnerToken token_;
};
