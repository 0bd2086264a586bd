// The base class of every screen that is not a room screen. Beside the screen base class it
// becomes the account manager's delegate when it is about to be shown, keeps the user in
// touch with a room session still open after the room screen was left with the back button
// (a floating banner on the window with the room's picture, name and id, shown and hidden
// by a playing-indicator button), and offers a no-network picture and a re-login with the
// saved account when the network comes back. A room that reconnects after a lost connection
// counts as an open session: it can be reopened and left from the banner meanwhile. Main
// thread.
#pragma once

#include "screenbase/LMBaseViewController.h"
#include "screenbase/LMManagerSeam.h"
#include "platform/ui/GestureRecognizer.h"

class LMHallBaseViewController : public LMBaseViewController,
                                 public LMOMGWebClientDelegate,
                                 public ui::GestureRecognizerDelegate {
public:
    // On the window.
    static constexpr int kBannerTag = 4001;
    // Inside the banner.
    static constexpr int kBannerPictureTag = 2001;
    static constexpr int kBannerNameTag = 2002;
    static constexpr int kBannerIdTag = 2003;
    // The no-network picture.
    static constexpr int kNoNetworkPictureTag = 5001;
    static constexpr int kNoNetworkTextTag = 5002;
    static constexpr int kNoNetworkBackgroundTag = 5003;
    static constexpr double kBannerFadeSeconds = 0.5;

    explicit LMHallBaseViewController(Creation creation = Creation::Init);
    ~LMHallBaseViewController() override;

    void viewWillAppear(bool animated) override;
    // The account manager's answers come to this screen (the delegate step of its
    // appearance, alone: the side menu's close gives the delegate back with it).
    void takeAccountDelegate();

    bool shouldShowRoomBanner() const { return shouldShowRoomBanner_; }
    void setShouldShowRoomBanner(bool on) { shouldShowRoomBanner_ = on; }
    bool shouldShowRightButton() const { return shouldShowRightButton_; }
    void setShouldShowRightButton(bool on) { shouldShowRightButton_ = on; }

    void showRoomBannerView();
    void bannerAnimate();
    void enterRoomHomeView();
    void tipLogOutAlertView();
    void logOutRoom() override;
    void closeRoom();
    void addRightVidioButton();
    bool showNoNetworkView();
    void removeNoNetworkView();

    void OnNetWorkStatus(int networkType) override;

    // The account manager's answers. A screen presented over the side menu while the menu
    // shows (the login screen of the menu's header, the recharge centre, a screen pushed on
    // theirs) holds the manager's answers; those it does not take go on to the menu, which
    // passes them to the screen it covers, so a wait of that screen still ends. Elsewhere an
    // answer a screen does not take is dropped.
    bool implements(Selector selector) const override;
    void OnLoginWithType(int code, int64_t userId, const std::optional<std::string>& failReason) override;
    void OnUserSequeezeLogOut(int64_t userId) override;
    void OnUserInfo(int64_t userId) override;
    void OnUserInfoFail(int64_t userId) override;
    void OnOMGUserValueOfUserLevel(int64_t userId) override;
    void OnOMGUserBalance() override;
    // The saved-room answer: the screen base answers it, unless it goes on to the menu.
    void OnStoreRoom(int64_t roomId, int type, bool isSuc) override;
    void OnChgUserInfo(bool success, const std::string& reason, int type) override;
    void OnChgUserPhoto(int result) override;
    void OnRegisterResult(int64_t code, const std::optional<std::string>& errorMessage) override;
    void OnRegisterPhoneResult(int64_t code, const std::optional<std::string>& errorMessage) override;
    void OnSubmitQRLoginResult(const std::optional<foundation::Json>& answer) override;
    void OnChangePassword(int result) override;
    void OnRecharge(int result) override;
    void OnFeedBackResult(bool success) override;
    void OnGetPurchaseList(bool lastPage) override;
    // Where the answers this screen does not take go: the menu showing under the stack
    // presented over the side-menu container that holds this screen; null elsewhere.
    virtual LMOMGWebClientDelegate* accountRelay() const;
    void OnNeedInputRoomPassword() override;
    // The kept room logged in again, or was refused, while this screen is shown: its button
    // and banner follow (roomSessionChanged).
    void OnLoginRoomSucc() override;
    void OnLoginRoomFailed(int code, const std::optional<std::string>& reason) override;
    // A room login's outcome that is not this screen's own entry: the button and banner come
    // for a kept session (one already on the window stays as it is) and go for none. Screens
    // that enter rooms themselves call this for the outcomes of other logins.
    void roomSessionChanged();
    void alertViewClickedButtonAtIndex(ui::AlertView& alertView, int buttonIndex) override;
    bool gestureRecognizerShouldReceiveTouch(ui::GestureRecognizer& recognizer, ui::Touch& touch) override;

    // The banner on the window (null when there is none).
    static ui::View* roomBanner();

private:
    static void removeRoomBanner();
    void removeRightButton();

    bool shouldShowRoomBanner_ = false;
    bool shouldShowRightButton_ = false;
};
