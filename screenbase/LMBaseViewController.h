// The base class of every screen: navigation-bar look and back button, the background
// picture, the optional fan-out menu of the main sections (above whatever the screen lays on
// its view, before or after the base adds it), the transient overlays (tips, loading views,
// above the menu) found by their tags, and the default answers to the manager callbacks
// that every screen handles the same way. A screen becomes the delegate of the web and
// room managers when it is about to appear; a destroyed screen is taken off the managers
// and its alerts, so nothing calls it afterwards. Main thread, except OnVersionUpdate and
// showUpgradeAlert, which may be called from any thread.
#pragma once

#include "LumoraModel/services/LMWebClientManager.h"
#include "widgets/LMCoverView.h"
#include "widgets/LMCustomSegmentedView.h"
#include "screenbase/LMManagerSeam.h"
#include "widgets/LMToolView.h"
#include "widgets/MYShowBoxScrollView.h"
#include "screenbase/SpreadMenu.h"
#include "platform/foundation/Json.h"
#include "platform/foundation/RunLoop.h"
#include "platform/ui/AlertView.h"
#include "platform/ui/GestureRecognizer.h"
#include "platform/ui/TextField.h"
#include "platform/ui/ViewController.h"

#include <atomic>
#include <cstdint>
#include <memory>
#include <string>

class LMNavigationController;

class LMBaseViewController : public ui::ViewController,
                             public LMWebClientDelegate,
                             public LMRoomWebClientDelegate,
                             public SpreadMenuDelegate,
                             public LMCustomSegmentedViewDelegate,
                             public LMCoverViewDelegate,
                             public MYShowBoxScrollViewDelegate,
                             public LMToolViewDelegate,
                             public ui::AlertViewDelegate,
                             public ui::TextFieldDelegate {
public:
    // Overlay tags.
    static constexpr int kTipTag = 3005;
    static constexpr int kStripTipTag = 3006;
    static constexpr int kImageTipTag = 3002;
    static constexpr int kLoadingTag = 7004;
    static constexpr int kRotatingLoadingTag = 7006;
    static constexpr int kRotatingPictureTag = 7005;
    static constexpr int kFullLoadingTag = 70001;
    static constexpr int kPlainLoadingTag = 3000;
    static constexpr int kCurveMenuTag = 10000;
    static constexpr int kTopTipTag = 7002;
    static constexpr int kCoverTag = 8001;
    // Stacking levels on the screen's view: the screen's own views lie at 0, the fan-out menu
    // above them, the tips, loading views and covers above the menu.
    static constexpr int kCurveMenuLevel = 1;
    static constexpr int kOverlayLevel = 2;
    // Alert tags.
    static constexpr int kOptionalUpgradeAlertTag = 8002;
    static constexpr int kForcedUpgradeAlertTag = 8003;
    static constexpr int kOperatedAlertTag = 8005;
    static constexpr int kRoomPasswordAlertTag = 2001;
    static constexpr int kLeaveRoomAlertTag = 2002;

    static constexpr double kTipSeconds = 2.0;
    static constexpr double kStripTipSeconds = 4.0;
    static constexpr double kUpgradeNoticeInterval = 10800;

    // The creation roads: `init` (most screens) also asks for the full-screen layout;
    // `initWithNibName:bundle:` (the room screen) does not.
    enum class Creation { Init, InitWithNibName };
    explicit LMBaseViewController(Creation creation = Creation::Init);
    ~LMBaseViewController() override;

    void initBase();

    // Life cycle.
    void viewDidLoad() override;
    void viewWillAppear(bool animated) override;
    void viewDidAppear(bool animated) override;
    bool shouldAutorotateToInterfaceOrientation(ui::InterfaceOrientation orientation) override;
    bool shouldAutorotate() override { return false; }
    unsigned supportedInterfaceOrientations() override { return ui::kInterfaceOrientationMaskPortrait; }

    // The screen's navigation controller, when it is one of the program's.
    class LMNavigationController* lmNavigationController() const;
    void setBackGroudImage();

    // Properties.
    bool shouldShowBackItem() const { return shouldShowBackItem_; }
    void setShouldShowBackItem(bool on) { shouldShowBackItem_ = on; }
    bool shouldShowCurveMenu() const { return shouldShowCurveMenu_; }
    void setShouldShowCurveMenu(bool on) { shouldShowCurveMenu_ = on; }
    bool shouldSpansRoot() const { return shouldSpansRoot_; }
    void setShouldSpansRoot(bool on) { shouldSpansRoot_ = on; }
    bool shouldShowBaseImageView() const { return shouldShowBaseImageView_; }
    void setShouldShowBaseImageView(bool on) { shouldShowBaseImageView_ = on; }
    // The base picture is drawn light for the dark texts most screens give on it; screens
    // that give light texts on it take its dark drawing.
    void setShowsDarkBaseImage(bool on) { showsDarkBaseImage_ = on; }
    bool shouldShowTabBar() const { return shouldShowTabBar_; }
    void setShouldShowTabBar(bool on) { shouldShowTabBar_ = on; }
    bool shouldShowNavLine() const { return shouldShowNavLine_; }
    void setShouldShowNavLine(bool on) { shouldShowNavLine_ = on; }
    bool isFirstLoad() const { return isFirstLoad_; }
    void setIsFirstLoad(bool on) { isFirstLoad_ = on; }
    bool isPush() const { return isPush_; }
    void setIsPush(bool on) { isPush_ = on; }
    bool shouldTipForcedUpgrade() const { return shouldTipForcedUpgrade_.load(); }
    int angle() const { return angle_; }
    bool isloading() const { return isloading_; }

    // Overlays. While the side menu (or a drag) has moved the screen aside, a tip (the text
    // tips and the picture tips) is drawn on the window at the screen's place at rest, over
    // the menu, where it is read; there it takes no touches, and it goes after its time, or
    // with the screen.
    void addTipView(const std::string& text);
    void addTipView(const std::string& text, double yDistance);
    void removeTipViewWithTitle();
    void addTipViewEXT(const std::string& text);
    void addTipViewEXT(const std::string& text, double yDistance);
    void removeTipViewWithTitleEXT();
    void addTipView(const std::string& text, const std::string& imageString);
    void addTipView(const std::string& text, const std::string& imageString, double distance);
    void removeTipView();
    void addLoadView(const std::string& title);
    void removeLoadViewWithTitle();
    void addLoadViewEXT(const std::string& title);
    void removeLoadViewWithTitleEXT();
    void startAnimation();
    void addFullLoadView(const std::string& title, double alpha);
    void removeFullLoadView();
    void addLoadView();
    void removeLoadView();
    void loadCurveMenu();
    // A 35-point strip sliding in from the top, and its removals.
    void tipFromTopView(const std::string& text);
    void removeTipFromTopView();
    void removeTipFromTopViewAnimated();
    void addCoverView(ui::View& view, const ui::Rect& frame);
    void removeCoverView();
    void pop();
    // Whether the side menu (or a drag) has moved the screen's view aside.
    bool isMovedAsideByMenu() const;

    // Upgrade notices.
    void showUpgradeAlert(const std::string& text, bool needCheckDate);
    void showUpgradeAlertView(const std::string& text);
    void showForcedUpgradeAlert(const std::string& text);
    // An upgrade push message's payload.
    void OnUpgradeAPNS(const foundation::Json& payload);

    // Web manager callbacks.
    void OnVersionUpdate(const std::string& content, int type) override;
    void OnStoreAnchorsType(int type, bool isSuc, const std::string& errMessage) override;
    void OnApplicationDidEnterBackground() override {}
    void OnApplicationWillResignActive() override {}
    void OnApplicationWillEnterForeground() override;
    void OnNetWorkStatus(int networkType) override;

    // Room manager callbacks.
    void OnUserBeOperatedNotify(int64_t operatorId, int64_t userId, int opType, const std::string& describe) override;
    void OnNeedInputRoomPassword() override;
    // Account manager answer on saved rooms.
    virtual void OnStoreRoom(int64_t roomId, int type, bool isSuc);

    virtual void logOutRoom() {}
    void selectedItemIndex(int /*index*/) override {}
    std::shared_ptr<ui::View> styleBoxViewCellWithIndex(int /*index*/) override { return nullptr; }

    // Fan-out menu choice.
    void spreadMenuDidSelectIndex(SpreadMenu& menu, int index) override;

    // Alerts of this class.
    void alertViewClickedButtonAtIndex(ui::AlertView& alertView, int buttonIndex) override;

protected:
    // Alerts this screen made; their delegate is cleared when the screen goes.
    std::shared_ptr<ui::AlertView> showAlert(const std::string& title, const std::string& message, int tag,
                                             const std::string& cancelTitle, const std::vector<std::string>& others);
    foundation::OwnerToken& performToken() { return token_; }
    // The turning picture (tag 7005) turns while this is set; cleared, it stops.
    void setIsloading(bool loading) { isloading_ = loading; }
    // The turning step: the picture (tag 7005) turns 10 degrees every 0.03 s while loading;
    // once loading ends it stops where it is, or stands upright again when asked.
    void turnLoadingPicture(bool uprightWhenDone);

private:
    std::shared_ptr<LMCoverView> makeCover(const ui::Rect& frame) const;
    std::shared_ptr<ui::View> makeBox(const ui::Rect& frame, double alpha, bool shadow) const;
    // While a menu or a drag has moved the screen aside: the window, and the frame there that
    // the screen's view has when the side-menu container holding it is at rest (the container
    // may be off the window under a screen presented over it). Null otherwise.
    ui::Window* restingPlace(ui::Rect& frame);
    // A tip's cover (as large as the view) shown on the view, or on the window while the
    // screen is moved aside; one of the tag is taken off again, from the view first.
    void showTip(const std::shared_ptr<ui::View>& cover);
    // Adds a tip or loading view to the screen's view, above the fan-out menu.
    void addOverlay(const std::shared_ptr<ui::View>& overlay);
    void removeTip(int tag);

    bool shouldShowBackItem_ = true;
    bool shouldShowCurveMenu_ = false;
    bool shouldSpansRoot_ = false;
    bool shouldShowBaseImageView_ = true;
    bool showsDarkBaseImage_ = false;
    bool shouldShowTabBar_ = true;
    bool shouldShowNavLine_ = true;
    bool isFirstLoad_ = true;
    bool isPush_ = true;
    std::atomic<bool> shouldTipForcedUpgrade_{false};
    int angle_ = 0;
    bool isloading_ = false;
    std::vector<std::weak_ptr<ui::AlertView>> alerts_;
    // Tips shown on the window, oldest first.
    std::vector<std::weak_ptr<ui::View>> windowTips_;
    foundation::OwnerToken token_;
};
