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
    // The saved-room answer comes from the account manager; the screen base answers it.
    void OnStoreRoom(int64_t roomId, int type, bool isSuc) override {
        LMBaseViewController::OnStoreRoom(roomId, type, isSuc);
    }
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
