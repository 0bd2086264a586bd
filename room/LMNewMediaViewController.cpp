// The room screen: its state, view tree, overlay bars, life cycle and application events.
// The pager is in LMNewMediaViewControllerVideo.cpp, the tabs in ...Tabs.cpp, the menu in
// ...Menu.cpp.
#include "room/LMNewMediaViewController.h"

#include "LumoraModel/model/LMCurrentRoomItem.h"
#include "LumoraModel/model/LMCurrentUserItem.h"
#include "LumoraModel/model/LMMicInfoItem.h"
#include "LumoraModel/model/LMUitily.h"
#include "LumoraModel/services/LMWebClientManager.h"
#include "widgets/DeviceIdentity.h"
#include "screenbase/LMLocalized.h"
#include "screenbase/LMNavigationController.h"
#include "screenbase/LMShellEvents.h"
#include "screenbase/LMViewUitily.h"
#include "platform/ui/Application.h"
#include "platform/ui/Button.h"
#include "platform/ui/ImageView.h"
#include "platform/ui/Label.h"
#include "platform/ui/Screen.h"
#include "platform/ui/TableViewCell.h"
#include "platform/ui/TextField.h"
#include "platform/ui/Window.h"
#include "room/LMShowVideoView.h"
#include "room/TextFlowView.h"
#include "room/XXYSubTitleView.h"

#include <cstdio>
#include <cstdlib>

namespace {

// These keys name the screen's two run loop timers. Scheduling and cancelling must use the same
// key together with token_, or the cancel misses its timer.
constexpr const char* kHideBarsKey = "hideTopNavAndcontrolVideoView";
constexpr const char* kPlayKey = "openShouldPlayVideo";

double screenHeight() { return ui::Screen::mainScreen().bounds().height(); }

// The device category's system version, compared as a number.
bool systemBelowSeven() { return std::atof(ui::Device::currentDevice().systemVersion().c_str()) < 7.0; }

std::shared_ptr<ui::ImageView> imageViewNamed(const ui::Rect& frame, const std::string& name) {
    auto view = std::make_shared<ui::ImageView>(frame);
    view->setImage(ui::Image::named(name));
    return view;
}

}  // namespace

// Runs before a view exists and before a shared pointer owns the object, so nothing here may build
// views or use weak_from_this. The observer captures the bare pointer, which is sound because
// token_ ends the observation when the screen is destroyed.
LMNewMediaViewController::LMNewMediaViewController() : LMRoomBaseViewController(Creation::InitWithNibName) {
    // Reads the other way round from its name: false means the bars count as shown, true that they
    // were hidden. showTopNavAndcontrolVideoView clears it, hideTopNavAndcontrolVideoView sets it,
    // and tapVideo picks between the two by it.
    isShowState_ = false;
    currentLeftButtonTag_ = kPublicTab;
    // kNoGift (9999) stands for no chosen tile, since 0 could be the index of a real one.
    currentSelectGiftTag_ = kNoGift;
    isloadGiftState_ = true;
    isPublic_ = true;
    currentRecentTag_ = 0;
    isChatView_ = isDragging_ = isUserInfo_ = isUpdateMsgButton_ = false;
    theSubArray_.reserve(10);
    recommendArray_.reserve(10);
    setIsInputState(false);
    foundation::NotificationCenter::defaultCenter().addObserver(
        token_, LMShowVideoView::kUpdateVideoBGImageViewNotification, nullptr,
        [this](const foundation::Notification&) { updateVideoBGImageView(); });
}

// The views are held by shared pointers and may live on elsewhere, so the pointers they hold back
// to this screen are cleared one by one. A pane or panel that was not built is null here, hence
// the checks.
LMNewMediaViewController::~LMNewMediaViewController() {
    // Nothing reaches a screen that is gone: no frame, no notification, no orientation.
    if (LMManagerSeam::mediaDelegate() == this) LMManagerSeam::setMediaDelegate(nullptr);
    // Balances the begin call of viewDidLoad; the flag keeps a screen whose view was not loaded
    // from ending a request it did not make.
    if (generatesOrientation_) ui::Device::currentDevice().endGeneratingDeviceOrientationNotifications();
    {
        // The engine thread looks up its view in this map, so it is emptied under the same lock.
        std::lock_guard<std::mutex> hold(videoViewsLock_);
        videoViews_.clear();
    }
    if (scrollView_) scrollView_->setDelegate(nullptr);
    if (recomendView_) recomendView_->setDelegate(nullptr);
    if (giftScrollView_) giftScrollView_->setDelegate(nullptr);
    if (pickView_) {
        pickView_->setDelegate(nullptr);
        pickView_->setDataSource(nullptr);
    }
    // The popover is held weakly: lock gives null when it has already gone, and then there is
    // nothing to detach.
    if (auto cheers = cheerPopover_.lock()) cheers->setDelegate(nullptr);
    if (publicTableView_) {
        publicTableView_->setTouchDelegate(nullptr);
        publicTableView_->setDelegate(nullptr);
        publicTableView_->setDataSource(nullptr);
    }
    for (auto* table : {chatListTableView_.get(), userListTableView_.get()}) {
        if (!table) continue;
        table->setDelegate(nullptr);
        table->setDataSource(nullptr);
    }
    if (searchBar_) searchBar_->setDelegate(nullptr);
    // The field and the face panel may outlive the screen inside the keyboard.
    if (chatTextField_) chatTextField_->setDelegate(nullptr);
    if (chatFaceView_) chatFaceView_->setDelegate(nullptr);
    if (searchDC_) {
        searchDC_->setDelegate(nullptr);
        searchDC_->setSearchResultsDelegate(nullptr);
        searchDC_->setSearchResultsDataSource(nullptr);
    }
    genieView_ = nullptr;
}

std::shared_ptr<LMCurrentUserItem> LMNewMediaViewController::user() {
    return LMWebClientManager::defaultWebClient().currentUserItem();
}

// Null without a user as well as without an entered room, so callers need one check for both.
std::shared_ptr<LMCurrentRoomItem> LMNewMediaViewController::room() {
    auto current = user();
    return current ? current->currentRoomItem() : nullptr;
}

// Binds a press to a method without arguments. The button's closure holds the screen weakly: a
// press after the screen has gone does nothing, and during a press the locked pointer keeps the
// screen alive, even when the action pops it, as dismissView does. It must be called once a shared
// pointer owns the screen; from the constructor the weak pointer would be empty and the button
// dead.
void LMNewMediaViewController::addTarget(ui::Button& button, void (LMNewMediaViewController::*action)()) {
    std::weak_ptr<ui::ViewController> weakSelf = weak_from_this();
    button.addTarget(
        this,
        [weakSelf, action](ui::Control&, const ui::Event*) {
            if (auto me = std::dynamic_pointer_cast<LMNewMediaViewController>(weakSelf.lock())) (me.get()->*action)();
        },
        ui::kControlEventTouchUpInside);
}

// Like addTarget, but hands the pressed button to the method, so that one action can serve several
// buttons and tell them apart, for instance by tag. The action is skipped when the screen is gone
// or the control is not a button.
void LMNewMediaViewController::addButtonTarget(ui::Button& button,
                                               void (LMNewMediaViewController::*action)(ui::Button&)) {
    std::weak_ptr<ui::ViewController> weakSelf = weak_from_this();
    button.addTarget(
        this,
        [weakSelf, action](ui::Control& control, const ui::Event*) {
            auto me = std::dynamic_pointer_cast<LMNewMediaViewController>(weakSelf.lock());
            if (auto* pressed = dynamic_cast<ui::Button*>(&control); me && pressed) (me.get()->*action)(*pressed);
        },
        ui::kControlEventTouchUpInside);
}

// --- View tree -----------------------------------------------------------------------------------

void LMNewMediaViewController::loadView() {
    // The layout is fixed at 320 points wide; the screen contributes its height alone.
    const ui::Rect whole(0, 0, 320, screenHeight());
    auto root = std::make_shared<ui::View>(whole);
    root->setBackgroundColor(ui::Color::blackColor());
    auto black = std::make_shared<ui::View>(whole);
    black->setBackgroundColor(ui::Color::blackColor());
    root->addSubview(black);
    // The add methods below put their parts into view(), so the root has to be set before them.
    // Their order is also the stacking order: a part added later lies above an earlier one until
    // bringSubviewToFront changes that, which is why the show and hide methods raise the bars.
    setView(root);
    addTopNavView();
    addSubTitleView();
    addbigSurpriseView();
    addvideoView();
    setUpVideoViews();
    addControlVideoView();
    addMainView();
}

void LMNewMediaViewController::addTopNavView() {
    // Starts at 20 to leave room for the status bar and ends at 64. It is transparent until
    // showTopNavAndcontrolVideoView raises its alpha.
    topNavView_ = std::make_shared<ui::View>(ui::Rect(0, 20, 320, 44));
    topNavView_->setBackgroundColor(ui::Color::clearColor());
    topNavView_->setAlpha(0);
    const double width = topNavView_->bounds().width();
    // The version is read as a decimal number: "6.1.3" gives 6.1 and gets the background image,
    // "7.0" does not.
    if (systemBelowSeven()) topNavView_->addSubview(imageViewNamed(topNavView_->bounds(), "topNavImageView.png"));
    auto back = std::make_shared<ui::Button>(ui::Rect(0, 8, 50, 25));
    back->setImage(ui::Image::named("buttonBack.png"));
    back->setAccessibilityLabel("back");
    addTarget(*back, &LMNewMediaViewController::dismissView);
    topNavView_->addSubview(back);
    std::string title;
    if (auto current = room()) {
        // The title is the name followed by the room's number: name "Blue" and ID 42 give "Blue
        // (42)", a missing name gives " (42)". A 64-bit number has at most 20 characters with its
        // sign, so 64 bytes hold it with the brackets. Outside a room the title stays empty.
        char text[64];
        std::snprintf(text, sizeof text, " (%lld)", static_cast<long long>(current->ID()));
        title = current->name().value_or("") + text;
    }
    const double backWidth = back->frame().width();
    // The title fills the gap between the buttons: it starts at 50, is 320 - 50 - 40 = 230 wide
    // and ends at 280, five points before the menu button at 285.
    textPaoma_ = std::make_shared<TextFlowView>(ui::Rect(backWidth, 8, width - backWidth - 40, 25), title);
    topNavView_->addSubview(textPaoma_);
    auto more = std::make_shared<ui::Button>(ui::Rect(width - 10 - 25, 8, 25, 25));
    more->setImage(ui::Image::named("buttonMore.png"));
    more->setAccessibilityLabel("room menu");
    addTarget(*more, &LMNewMediaViewController::showRoomSettings);
    topNavView_->addSubview(more);
    view().addSubview(topNavView_);
}

void LMNewMediaViewController::addSubTitleView() {
    // The marquee is created once and kept; a repeated call adds the same view again, with its
    // settings untouched.
    if (!subTitleView_) {
        subTitleView_ = std::make_shared<XXYSubTitleView>(ui::Rect(0, 221, view().bounds().width(), 40));
        subTitleView_->setDirection(0);
        subTitleView_->setBackgroundColor(ui::Color::clearColor());
        // Invisible until the bars hide and there is something to run; see the end of
        // hideTopNavAndcontrolVideoView.
        subTitleView_->setAlpha(0);
        subTitleView_->setSpeed(100);
    }
    view().addSubview(subTitleView_);
}

void LMNewMediaViewController::addbigSurpriseView() {
    // Spans 190 to 220, just above the marquee that starts at 221, so the two can show together
    // without overlapping.
    bigSurpriseView_ = std::make_shared<ui::View>(ui::Rect(0, 190, view().bounds().width(), 30));
    bigSurpriseView_->setBackgroundColor(ui::Color::clearColor());
    bigSurpriseView_->setAlpha(0);
    bigSupriseLabel_ = std::make_shared<ui::Label>(bigSurpriseView_->bounds());
    bigSupriseLabel_->setFont(ui::Font::boldSystem(15));
    bigSupriseLabel_->setTextColor(ui::Color::redColor());
    bigSupriseLabel_->setBackgroundColor(ui::Color::clearColor());
    bigSupriseLabel_->setTextAlignment(ui::TextAlignment::Center);
    // A long award text is shrunk to fit the single banner line.
    bigSupriseLabel_->setAdjustsFontSizeToFitWidth(true);
    bigSurpriseView_->addSubview(bigSupriseLabel_);
    view().addSubview(bigSurpriseView_);
}

void LMNewMediaViewController::addControlVideoView() {
    // Spans 230 to 260, so its lower edge meets the top of the main view. It crosses the marquee's
    // strip at 221 to 261, which is why showing the bars makes the marquee transparent.
    controlVideoView_ = std::make_shared<ui::View>(ui::Rect(0, 230, 320, 30));
    controlVideoView_->setBackgroundColor(ui::Color::clearColor());
    controlVideoView_->setAlpha(0);
    const double width = controlVideoView_->bounds().width();
    controlVideoView_->addSubview(imageViewNamed(controlVideoView_->bounds(), "controlVideoImageView.png"));
    // The parts are chained from left to right, each placed by the one before. At width 320 the
    // speaker text is 110 wide, the divider stands at 122, and the play, full-screen and share
    // buttons start at 129, 189 and 249. The last ends at 299, so widening one part moves those
    // after it towards the edge at 320.
    currentSpickerLabel_ = std::make_shared<TextFlowView>(ui::Rect(5, 2, width - 210, 25), "");
    controlVideoView_->addSubview(currentSpickerLabel_);
    auto split = imageViewNamed(ui::Rect(currentSpickerLabel_->frame().width() + 12, 0, 2, 25), "splitImage.png");
    controlVideoView_->addSubview(split);
    playButton_ = std::make_shared<ui::Button>(ui::Rect(split->frame().maxX() + 5, 0, 50, 25));
    playButton_->setImage(ui::Image::named("noPlayButton.png"));
    playButton_->setAccessibilityLabel("play");
    addTarget(*playButton_, &LMNewMediaViewController::switchIsOpenVideo);
    controlVideoView_->addSubview(playButton_);
    auto full = std::make_shared<ui::Button>(ui::Rect(playButton_->frame().maxX() + 10, 0, 50, 25));
    full->setImage(ui::Image::named("fullButton.png"));
    full->setAccessibilityLabel("full screen");
    addTarget(*full, &LMNewMediaViewController::showFullVideoView);
    controlVideoView_->addSubview(full);
    auto share = std::make_shared<ui::Button>(ui::Rect(full->frame().maxX() + 10, 0, 50, 25));
    share->setImage(ui::Image::named("shareButton.png"));
    share->setAccessibilityLabel("share");
    addTarget(*share, &LMNewMediaViewController::showShareView);
    controlVideoView_->addSubview(share);
    view().addSubview(controlVideoView_);
    // Called last, when the label and the play button exist.
    updateCurrentSpickerInfo();
}

void LMNewMediaViewController::addMainView() {
    unreadNum_ = 0;
    // The lower part takes what the 260 points of video leave: 308 on a screen of 568, 220 on one
    // of 480. The tab column uses 50 of the width and the panes 270.
    const double height = screenHeight() - 260;
    mainView_ = std::make_shared<ui::View>(ui::Rect(0, 260, 320, height));
    mainView_->addSubview(imageViewNamed(ui::Rect(0, 0, 320, height), "mainbgView.png"));
    leftView_ = std::make_shared<ui::View>(ui::Rect(0, 0, 50, height));
    leftView_->setBackgroundColor(ui::Color::clearColor());
    rightView_ = std::make_shared<ui::View>(ui::Rect(50, 0, 270, height));
    rightView_->setBackgroundColor(ui::Color::clearColor());
    mainView_->addSubview(leftView_);
    mainView_->addSubview(rightView_);
    const double spacing = tabSpacing(screenHeight());
    for (int i = 0; i < 4; ++i) {
        leftView_->addSubview(makeTabButton(i, spacing));
        // The unread dot belongs to the second tab. It is added right after that tab's button and
        // so lies over it, one spacing down the column, and starts hidden.
        if (i == 1) {
            chatMegTagImageView_ = imageViewNamed(ui::Rect(37, 5 + spacing, 9, 9), "leftbuttoninfo.png");
            chatMegTagImageView_->setHidden(true);
            leftView_->addSubview(chatMegTagImageView_);
        }
    }
    view().addSubview(mainView_);
    // Registered after the dot was made, because the handler updates it. The bare pointer is
    // covered by token_, as in the constructor.
    foundation::NotificationCenter::defaultCenter().addObserver(
        token_, "newPrivateMessage", nullptr, [this](const foundation::Notification& note) { updateBadgeViewNot(note); });
    // Builds the pane of the remembered tab, public chat on a new screen. It needs rightView_ and
    // the tab buttons, so it follows them.
    creatLeftButtonView(currentLeftButtonTag_);
    createInPutView();
    updateBadgeView();
}

// --- Overlay bars ----------------------------------------------------------------------------------

bool LMNewMediaViewController::recommendPageShown() const {
    // The recommended rooms come after the microphones' pages: with 3 microphones pageCount() is
    // 4, and the page is shown when the current tag is 4. Before the pages are built the answer is
    // false, whatever the tag holds.
    return pagesBuilt_ && pageCount() > 0 && currentScrollViewTag_ == pageCount();
}

void LMNewMediaViewController::showTopNavAndcontrolVideoView() {
    // Set before the fade starts, so a tap during it already counts the bars as shown.
    isShowState_ = false;
    // Shared by the immediate and the animated path. With raiseControlBar false the control bar is
    // brought to the front but keeps its present alpha, so a transparent one stays transparent on
    // the recommended page.
    auto show = [this](bool raiseControlBar) {
        ui::Application::sharedApplication().setStatusBarHidden(false);
        if (topNavView_) {
            topNavView_->setAlpha(1);
            view().bringSubviewToFront(topNavView_.get());
        }
        if (controlVideoView_) {
            if (raiseControlBar) controlVideoView_->setAlpha(1);
            view().bringSubviewToFront(controlVideoView_.get());
        }
        view().setNeedsLayout();
        // The marquee shares its strip with the control bar, so it gives way while the bars are
        // up.
        if (subTitleView_) subTitleView_->setAlpha(0);
    };
    // The last page (recommended rooms) shows the bars at once and leaves the control bar.
    if (recommendPageShown()) {
        show(false);
    } else {
        // The bars take presses while they fade in: a quick press on one of their buttons
        // right after the tap that brought them would otherwise land on the video beneath and
        // hide them again.
        std::weak_ptr<ui::ViewController> weakSelf = weak_from_this();
        // The closure carries the bare pointer inside show, so the weak pointer is locked before
        // it is used.
        ui::View::animate(kBarSeconds, 0, ui::kAnimationAllowUserInteraction, [weakSelf, show] {
            if (weakSelf.lock()) show(true);
        });
    }
    // The bars hide by themselves after 5 seconds, on the recommended page too. token_ ends the
    // timer with the screen, so the bare pointer is enough here.
    foundation::RunLoop::main().schedule(token_, kHideBarsKey, kBarsShownSeconds,
                                         [this] { hideTopNavAndcontrolVideoView(); });
}

void LMNewMediaViewController::hideTopNavAndcontrolVideoView() {
    // Set at once rather than when the 0.3 second fade ends, so a tap in between brings the bars
    // back instead of hiding them again.
    isShowState_ = true;
    std::weak_ptr<ui::ViewController> weakSelf = weak_from_this();
    ui::View::animate(
        kBarSeconds,
        [this, weakSelf] {
            // The view is touched through the bare pointer, so the block gives up when the screen
            // has gone.
            if (!weakSelf.lock()) return;
            ui::Application::sharedApplication().setStatusBarHidden(true);
            for (auto* bar : {topNavView_.get(), controlVideoView_.get()}) {
                if (!bar) continue;
                bar->setAlpha(0);
                view().bringSubviewToFront(bar);
            }
            view().setNeedsLayout();
        },
        [this, weakSelf](bool) {
            if (weakSelf.lock()) foundation::RunLoop::main().cancel(token_, kHideBarsKey);
        });
    // With the bars away the marquee may have its strip back, but not while gifts are filtered
    // out, while the user searches, or when its queue is empty.
    if (!LMUitily::defaultUitily().getLimitGiftShow() && !isSearchState_ && marqueeHasQueue() && subTitleView_) {
        subTitleView_->setAlpha(1);
        startMarquee();
    }
}

void LMNewMediaViewController::tapVideo() {
    // While the user is typing, a tap on the video just closes the keyboard and gives the face
    // button its usual picture back; the bars stay as they are until the next tap.
    if (chatTextField_ && chatTextField_->isFirstResponder()) {
        chatTextField_->resignFirstResponder();
        isShowChatFace_ = false;
        if (faceButton_) faceButton_->setImage(ui::Image::named("faceButton.png"));
        return;
    }
    // True means hidden, so this shows hidden bars and hides shown ones.
    if (isShowState_)
        showTopNavAndcontrolVideoView();
    else
        hideTopNavAndcontrolVideoView();
}

void LMNewMediaViewController::updateVideoBGImageView() {
    // The observer is registered in the constructor, so the notification can come before there is
    // a view to search.
    if (!isViewLoaded()) return;
    // The search by tag can return the root view itself, which must not be removed; hence the
    // comparison.
    if (auto placeholder = view().sharedViewWithTag(kVideoPlaceholderTag); placeholder && placeholder.get() != &view())
        placeholder->removeFromSuperview();
}

void LMNewMediaViewController::dismissView() {
    // Without a navigation controller nothing is popped, but the event is posted all the same.
    if (auto* nav = lmNavigationController()) nav->popViewControllerAnimated(true);
    LMShellEvents::post("room screen left");
}

// --- Life cycle ------------------------------------------------------------------------------------

void LMNewMediaViewController::viewDidLoad() {
    LMRoomBaseViewController::viewDidLoad();
    // The flag limits the screen to one begin call, which the destructor matches with one end
    // call.
    if (!generatesOrientation_) {
        ui::Device::currentDevice().beginGeneratingDeviceOrientationNotifications();
        generatesOrientation_ = true;
    }
}

void LMNewMediaViewController::viewWillAppear(bool animated) {
    LMRoomBaseViewController::viewWillAppear(animated);
    // Rotation is followed while the screen is in front: viewWillDisappear removes this observer
    // and clears the flag. The flag stops a second registration, which would handle one turn
    // twice.
    if (!observesRotation_) {
        foundation::NotificationCenter::defaultCenter().addObserver(
            token_, ui::kDeviceOrientationDidChangeNotification, nullptr,
            [this](const foundation::Notification&) { receivedRotate(); });
        observesRotation_ = true;
    }
    // From here on the media manager's frames and events go to this screen, until it disappears.
    LMManagerSeam::setMediaDelegate(this);
    // A login or a reconnection round may have brought the room's users anew while another
    // screen lay over this one and heard of it in its place; the private tab's dot is counted
    // anew from the room's unread lines for the same reason.
    renewChatTargets();
    updateBadgeView();
    // Set anew at each appearance. Code that opens something over the room and wants the video to
    // go on clears it through setShouldCloseVideo before this screen disappears.
    shouldCloseVideo_ = true;
    auto& app = ui::Application::sharedApplication();
    app.setStatusBarStyle(ui::StatusBarStyle::BlackTranslucent);
    app.setStatusBarHidden(true);
    if (auto* nav = lmNavigationController()) nav->hideNavigationBar(false);
}

void LMNewMediaViewController::viewDidAppear(bool animated) {
    LMRoomBaseViewController::viewDidAppear(animated);
    // Playing starts 1 second after the screen appears; leaving sooner cancels the timer by its
    // key, so a short visit opens no video.
    foundation::RunLoop::main().schedule(token_, kPlayKey, kPlayDelaySeconds, [this] { openShouldPlayVideo(); });
    viewDidAppearYES_ = true;
    // The rows may have changed while another screen was in front, so the table of the selected
    // tab is reloaded. The applications tab has no table to reload.
    switch (currentLeftButtonTag_) {
        case kUserListTab:
            if (userListTableView_) userListTableView_->reloadData();
            break;
        case kPrivateTab:
            if (chatListTableView_) chatListTableView_->reloadData();
            if (isChatView_) refreshChatList();  // its partner may have been renewed
            break;
        case kPublicTab:
            // The reload comes first, because scrolling to the end relies on the current number of
            // rows.
            if (publicTableView_) publicTableView_->reloadData();
            tableScrollPositionBottom(true);
            break;
        default: break;
    }
    updateVideoStates();
    showTopNavAndcontrolVideoView();
    updateGiftBalance();
    // Opened again while its room reconnects (from the hall's banner): say why it is empty.
    if (LMManagerSeam::isReconnecting()) addTipView(LMRoomWebClientManager::reconnectionText());
}

// Undoes what appearing set up, so that the next screen finds neither timers, rotation handling
// nor a hidden status bar left over from the room.
void LMNewMediaViewController::viewWillDisappear(bool animated) {
    LMRoomBaseViewController::viewWillDisappear(animated);
    // The gift count picker sits in the window, not in this screen's view, and would stay on top
    // of the next screen. The comparison keeps the window itself from being removed should the
    // search return it.
    if (ui::Window* key = ui::Window::keyWindow())
        if (auto picker = key->sharedViewWithTag(kGiftCountPickerTag); picker && picker.get() != key)
            picker->removeFromSuperview();
    // Cleared only if it is still this screen: another one may have taken the place already.
    if (LMManagerSeam::mediaDelegate() == this) LMManagerSeam::setMediaDelegate(nullptr);
    shouldPlayVideo_.store(false);
    foundation::RunLoop::main().cancel(token_, kPlayKey);
    // A caller that cleared the flag keeps the watched microphone's video open behind the next
    // screen.
    if (shouldCloseVideo_)
        if (auto current = room()) LMManagerSeam::closeVideoMicOfIndex(static_cast<int>(current->currentMicIndex()));
    if (LMManagerSeam::mediaDelegate() == this) LMManagerSeam::setMediaDelegate(nullptr);
    // Removed by name, so the token's other observers, such as the one for new private messages,
    // go on while the screen is covered.
    foundation::NotificationCenter::defaultCenter().removeObserver(token_, ui::kDeviceOrientationDidChangeNotification);
    observesRotation_ = false;
    // A hide timer still running would otherwise fire over the next screen and take away its
    // status bar.
    foundation::RunLoop::main().cancel(token_, kHideBarsKey);
    // Made transparent without animation; viewDidAppear fades them in again on return.
    if (topNavView_) topNavView_->setAlpha(0);
    if (controlVideoView_) controlVideoView_->setAlpha(0);
    auto& app = ui::Application::sharedApplication();
    app.setStatusBarStyle(ui::StatusBarStyle::BlackOpaque);
    app.setStatusBarHidden(false);
    if (auto* nav = LMViewUitily::defaultUitily().currentNavigationController()) nav->showNavigationbar(true);
}

void LMNewMediaViewController::viewDidDisappear(bool animated) { LMRoomBaseViewController::viewDidDisappear(animated); }

void LMNewMediaViewController::didReceiveMemoryWarning() { LMRoomBaseViewController::didReceiveMemoryWarning(); }

// --- Room events -------------------------------------------------------------------------------------

void LMNewMediaViewController::OnLoginRoomSucc() {
    // The pager goes back to its start before its content is emptied, so no offset from the former
    // pages remains.
    if (scrollView_) {
        scrollView_->setContentOffset(ui::Point{0, 0});
        scrollView_->setContentSize(ui::Size{0, 0});
    }
    isUpdateMsgButton_ = false;
    removeFullLoadView();
    updateBadgeView();
    refresh();
    // The user card and the conversation show people of the earlier login, so both leave the
    // screen. Their objects are kept, so a non-null pointer does not mean that one is shown;
    // isUserInfo_ and isChatView_, cleared below, tell that.
    if (userInfoView_) userInfoView_->removeFromSuperview();
    if (chatView_) chatView_->removeFromSuperview();
    hideInputView();
    isChatView_ = false;
    isUserInfo_ = false;
    updateBOOLvariable();
    // Stopping also empties the queue, so gift texts from before the login do not run on.
    stopMarquee();
}

void LMNewMediaViewController::OnLoginRoomFailed(int, const std::optional<std::string>& error) {
    // Without an error text the localized fallback is shown.
    const std::string reason = error ? *error : LMLocalizedString("ERROR_CBY_UNKNOW_ERROR", "未知错误，请您重新尝试连接！");
    leaveForTheHall();
    // The room's view leaves the window with it: the reason shows on the screen that remains.
    LMViewUitily::defaultUitily().titleAlert(reason);
}

void LMNewMediaViewController::leaveForTheHall() {
    // The loading view goes first, then the room is logged out, then the hall is shown.
    removeFullLoadView();
    LMManagerSeam::LogOutRoom();
    LMViewUitily::defaultUitily().popToHallViewController(true);
}

void LMNewMediaViewController::OnMicOrderList() {
    // With another tab selected the new order causes no reload here.
    if (currentLeftButtonTag_ == kUserListTab) refresh();
}

// --- Application events --------------------------------------------------------------------------------

void LMNewMediaViewController::OnApplicationDidEnterBackground() {
    LMRoomBaseViewController::OnApplicationDidEnterBackground();
    auto current = room();
    // Outside a room the index falls back to 0, and videoViewForMic may return null for it, hence
    // the check.
    const int mic = current ? static_cast<int>(current->currentMicIndex()) : 0;
    if (auto* video = videoViewForMic(mic)) video->setShouldPlay(false);
    // The view's own switch and the screen's flag are both turned off before the microphone is
    // closed, so a late frame finds them off.
    shouldPlayVideo_.store(false);
    LMManagerSeam::closeVideoMicOfIndex(mic);
}

void LMNewMediaViewController::OnApplicationWillEnterForeground() {
    LMRoomBaseViewController::OnApplicationWillEnterForeground();
    auto current = room();
    if (auto* video = videoViewForMic(current ? static_cast<int>(current->currentMicIndex()) : 0))
        video->setShouldPlay(true);
    // The flag is raised before updateVideoStates, so the states are worked out with playing
    // allowed again.
    shouldPlayVideo_.store(true);
    updateVideoStates();
    updateCurrentSpickerInfo();
}

void LMNewMediaViewController::OnApplicationWillResignActive() {
    LMRoomBaseViewController::OnApplicationWillResignActive();
    // Going inactive clears just the flag; closing the microphone is left to the move into the
    // background.
    shouldPlayVideo_.store(false);
}

void LMNewMediaViewController::OnNetWorkStatus(int networkType) {
    LMRoomBaseViewController::OnNetWorkStatus(networkType);
    // Ignored in the background, where the video was closed on purpose; returning to the
    // foreground updates the states anyway.
    if (!LMWebClientManager::defaultWebClient().isEnterBackground()) updateVideoStates();
}

// --- Tables (their rows come with the later parts) ---------------------------------------------------

int LMNewMediaViewController::tableViewNumberOfRowsInSection(ui::TableView& table, int) {
    // One object serves several tables, so each table method branches by tag. Counting the public
    // rows also takes the snapshot from which cells and heights are read, so lines arriving
    // between two reloads cannot shift the rows. A table with an unknown tag has no rows.
    if (isUsersTable(table.tag())) return usersRows(table);
    if (table.tag() == kPublicTableTag) return publicRowCount(table);
    return 0;
}

std::shared_ptr<ui::TableViewCell> LMNewMediaViewController::tableViewCellForRowAtIndexPath(ui::TableView& table,
                                                                                           const ui::IndexPath& path) {
    if (isUsersTable(table.tag())) return usersCell(table, path);
    if (table.tag() == kPublicTableTag) return publicCellForRow(path);
    // A plain cell rather than null for a table that neither branch knows.
    return std::make_shared<ui::TableViewCell>(ui::TableViewCellStyle::Default, "Cell");
}

double LMNewMediaViewController::tableViewHeightForRowAtIndexPath(ui::TableView& table, const ui::IndexPath& path) {
    // The branches must match those of the row count and the cells, or a table would get heights
    // meant for another one's rows.
    if (isUsersTable(table.tag())) return usersRowHeight(table, path);
    if (table.tag() == kPublicTableTag) return publicHeightForRow(path);
    return table.rowHeight();
}

void LMNewMediaViewController::tableViewDidSelectRowAtIndexPath(ui::TableView& table, const ui::IndexPath& path) {
    // Selection matters for the user tables alone; taps on the public list go through
    // publicListTapped, which looks at the name under the finger.
    if (isUsersTable(table.tag())) usersDidSelect(table, path);
}
