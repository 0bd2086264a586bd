/*
 * Gives a screen its common frame and reactions: navigation look, tips and loading covers, upgrade
 * notices, alerts for manager events and a fan-out menu. On appearing, a screen makes itself the
 * delegate of the web client and the room seam, so their callbacks reach the screen that appeared
 * last. Overlays are found again by tag rather than by stored pointers, so adding and removing
 * must agree on the tag and on the container. Tip timers and upgrade alerts run on the main run
 * loop under token_, and alert answers come back to one handler that tells them apart by tag.
 */
#include "screenbase/LMBaseViewController.h"

#include "LumoraModel/model/LMCurrentRoomItem.h"
#include "LumoraModel/model/LMCurrentUserItem.h"
#include "LumoraModel/model/LMUitily.h"
#include "widgets/DeviceIdentity.h"
#include "widgets/LMImageCategory.h"
#include "screenbase/LMLocalized.h"
#include "screenbase/LMHallBaseViewController.h"
#include "screenbase/LMNavigationController.h"
#include "screenbase/LMProcessExit.h"
#include "screenbase/LMScreenMakers.h"
#include "screenbase/LMShellEvents.h"
#include "screenbase/LMViewUitily.h"
#include "screenbase/SlideFrameController.h"
#include "platform/foundation/Log.h"
#include "platform/foundation/UserDefaults.h"
#include "platform/ui/ActivityIndicatorView.h"
#include "platform/ui/ImageView.h"
#include "platform/ui/Label.h"
#include "platform/ui/Screen.h"
#include "platform/ui/Window.h"

#include <chrono>
#include <cmath>
#include <mutex>
#include <numbers>

namespace {

double screenHeight() { return ui::Screen::mainScreen().bounds().height(); }

std::shared_ptr<ui::Label> whiteLabel(const ui::Rect& frame, const ui::Font& font) {
    auto label = std::make_shared<ui::Label>(frame);
    label->setTextColor(ui::Color::whiteColor());
    label->setBackgroundColor(ui::Color::clearColor());
    label->setFont(font);
    return label;
}

std::shared_ptr<ui::ActivityIndicatorView> largeSpinner(const ui::Rect& frame) {
    auto spinner = std::make_shared<ui::ActivityIndicatorView>(ui::ActivityIndicatorViewStyle::WhiteLarge);
    spinner->setFrame(frame);
    spinner->startAnimating();
    return spinner;
}

constexpr const char* kUpgradeNoticeKey = "showUpgradeAlert";
constexpr const char* kUpgradeAlertTimeKey = "showUpgradeAlertTime";

// A date that was never stored counts as outside the interval, so the first notice is due. Exactly
// the full interval is outside too: with 60 seconds, an age of 59.9 is within and 60 is not. A
// stored date in the future gives a negative age and counts as within.
bool withinInterval(const std::optional<foundation::UserDefaults::Date>& since, double seconds) {
    if (!since) return false;
    const auto elapsed = std::chrono::duration<double>(std::chrono::system_clock::now() - *since).count();
    return elapsed < seconds;
}

// True when a view with the tag was there and is removed.
bool removeTagged(ui::View* container, int tag) {
    if (!container) return false;
    auto view = container->sharedViewWithTag(tag);
    // The search can return the container itself when its own tag matches, and that must not be
    // taken off its parent. At most one view goes per call, so two overlays with one tag need two
    // calls.
    if (!view || view.get() == container) return false;
    view->removeFromSuperview();
    return true;
}

}  // namespace

// The defaults are assigned here, before a subclass constructor body runs, so a screen that wants
// other flags sets them in its own constructor or from outside, after this has finished.
LMBaseViewController::LMBaseViewController(Creation creation) {
    initBase();
    setHidesBottomBarWhenPushed(true);
    if (creation == Creation::Init) {
        setWantsFullScreenLayout(true);
        initBase();
    }
}

LMBaseViewController::~LMBaseViewController() {
    // Nothing may call a screen that is gone: the managers and its alerts forget it.
    auto& web = LMWebClientManager::defaultWebClient();
    // Cleared just when it still points here: a newer screen may have claimed the delegate in its
    // viewWillAppear, and resetting it regardless would cut that screen off. The room delegate and
    // the alerts below are tested for the same reason.
    if (web.delegate() == this) web.setDelegate(nullptr);
    if (LMManagerSeam::roomDelegate() == this) LMManagerSeam::setRoomDelegate(nullptr);
    for (auto& weak : alerts_)
        if (auto alert = weak.lock(); alert && alert->delegate() == this) alert->setDelegate(nullptr);
    if (auto main = LMViewUitily::defaultUitily().mainAlert(); main && main->delegate() == this)
        main->setDelegate(nullptr);
    // Its tips on the window go with it (their timers went with the screen).
    for (auto& weak : windowTips_)
        if (auto tip = weak.lock()) tip->removeFromSuperview();
}

void LMBaseViewController::initBase() {
    if (DeviceIdentity::foundationVersionNumber() > 993) setEdgesForExtendedLayout(ui::kRectEdgeNone);
    shouldShowBackItem_ = true;
    shouldShowCurveMenu_ = false;
    shouldSpansRoot_ = false;
    shouldShowBaseImageView_ = true;
    shouldShowTabBar_ = true;
    shouldShowNavLine_ = true;
    isFirstLoad_ = true;
    isPush_ = true;
    shouldTipForcedUpgrade_.store(false);
}

::LMNavigationController* LMBaseViewController::lmNavigationController() const {
    return dynamic_cast<::LMNavigationController*>(navigationController());
}

void LMBaseViewController::viewDidLoad() {
    ui::ViewController::viewDidLoad();
    if (auto* nav = lmNavigationController()) nav->setNavigationBarImage();
    setBackGroudImage();
    // The back item and fan-out flags are read while the view loads, so they must be set before
    // then, as spreadMenuDidSelectIndex does for the screens it makes.
    if (shouldShowBackItem_)
        if (auto* nav = lmNavigationController()) nav->setUpBackItem("返回");
    if (shouldShowCurveMenu_) loadCurveMenu();
    // This white shows when there is no base picture, either because the screen switched it off or
    // because the image could not be loaded.
    view().setBackgroundColor(ui::Color::whiteColor());
}

void LMBaseViewController::viewWillAppear(bool animated) {
    ui::ViewController::viewWillAppear(animated);
    // Claimed on appearing rather than at construction, so going back to an earlier screen gives
    // it the callbacks again. An override must call this method, or events keep going to the
    // screen shown before.
    LMWebClientManager::defaultWebClient().setDelegate(this);
    LMManagerSeam::setRoomDelegate(this);
    LMViewUitily::defaultUitily().currentViewControlerSpan(shouldSpansRoot_);
}

void LMBaseViewController::viewDidAppear(bool animated) {
    ui::ViewController::viewDidAppear(animated);
    // Nothing here lowers the flag after showForcedUpgradeAlert has raised it, so the question
    // returns on each appearance of the screen, with the text the web client holds at that time.
    if (shouldTipForcedUpgrade_.load())
        showForcedUpgradeAlert(LMWebClientManager::defaultWebClient().updateContent().value_or(""));
}

bool LMBaseViewController::shouldAutorotateToInterfaceOrientation(ui::InterfaceOrientation orientation) {
    return orientation == ui::InterfaceOrientation::Portrait;
}

void LMBaseViewController::setBackGroudImage() {
    if (!shouldShowBaseImageView_) return;
    auto picture = LMImageCategory::imageWithName(showsDarkBaseImage_ ? "BG_base_view_dark@2x" : "BG_base_view@2x", "png");
    if (!picture) return;
    auto background = std::make_shared<ui::ImageView>(ui::Rect(0, 0, view().bounds().width(), screenHeight()));
    background->setImage(picture);
    // Index 0 puts the picture behind whatever is already in the view. It takes the view's width
    // but the height of the whole screen.
    view().insertSubview(background, 0);
}

// --- Overlays -------------------------------------------------------------------------------------

std::shared_ptr<LMCoverView> LMBaseViewController::makeCover(const ui::Rect& frame) const {
    auto cover = std::make_shared<LMCoverView>(frame);
    cover->setBackgroundColor(ui::Color::clearColor());
    return cover;
}

// Alpha applies to a view together with its subviews, so callers add their labels and pictures to
// the cover beside the box, not inside it; inside, the text would turn translucent as well.
std::shared_ptr<ui::View> LMBaseViewController::makeBox(const ui::Rect& frame, double alpha, bool shadow) const {
    auto box = std::make_shared<ui::View>(frame);
    box->setBackgroundColor(ui::Color::blackColor());
    box->setAlpha(alpha);
    box->layer().setCornerRadius(10);
    if (shadow) {
        box->layer().setShadowColor(ui::Color::whiteColor());
        box->layer().setShadowOffset(ui::Size{1, 1});
        box->layer().setShadowOpacity(1);
    }
    return box;
}

bool LMBaseViewController::isMovedAsideByMenu() const {
    const SlideFrameController* container = SlideFrameController::holding(*this);
    return container && container->rootOffset() != 0;
}

// Null means the screen is not moved aside, its view is not loaded or there is no window; frame is
// then left untouched and the caller uses the screen's own view. Otherwise frame is where the view
// would lie with the menu closed.
ui::Window* LMBaseViewController::restingPlace(ui::Rect& frame) {
    const SlideFrameController* container = SlideFrameController::holding(*this);
    const double offset = container ? container->rootOffset() : 0;
    // Testing isViewLoaded first keeps a mere tip from loading the view through view().
    if (offset == 0 || !isViewLoaded()) return nullptr;
    ui::Window* window = view().window() ? view().window() : LMViewUitily::defaultUitily().currentWindow();
    if (!window) return nullptr;
    // In the window's space, or the container's when a presented screen took it off the
    // window (it fills the window then).
    frame = view().convertRect(view().bounds(), nullptr);
    // The converted frame still includes the menu's shift, so it is taken out: with an offset of
    // 260, an x of 260 becomes 0.
    frame.origin.x -= offset;
    return window;
}

void LMBaseViewController::showTip(const std::shared_ptr<ui::View>& cover) {
    ui::Rect resting;
    if (ui::Window* window = restingPlace(resting)) {
        // Off the window, or a strip beside the menu: the tip shows where the screen lies at
        // rest, over the menu (and over a screen presented meanwhile), and lets their touches
        // through.
        cover->setFrame(resting);
        cover->setUserInteractionEnabled(false);
        window->addSubview(cover);
        // Tips already gone leave expired entries behind; dropping them here keeps the list from
        // growing with each tip shown.
        std::erase_if(windowTips_, [](const std::weak_ptr<ui::View>& tip) { return tip.expired(); });
        // Held weakly, since the window owns the tip. removeTip and the destructor need the entry,
        // because a search of the screen's own view would not find it.
        windowTips_.push_back(cover);
        return;
    }
    addOverlay(cover);
}

void LMBaseViewController::addOverlay(const std::shared_ptr<ui::View>& overlay) {
    // The level, not the order of adding, keeps the overlay above views the screen adds to itself
    // later.
    overlay->setStackingLevel(kOverlayLevel);
    view().addSubview(overlay);
}

// Looks in both places instead of asking where the menu stands now, since it may have opened or
// closed between showing the tip and removing it.
void LMBaseViewController::removeTip(int tag) {
    if (removeTagged(&view(), tag)) return;
    for (auto it = windowTips_.begin(); it != windowTips_.end(); ++it) {
        auto tip = it->lock();
        if (!tip || tip->tag() != tag) continue;
        tip->removeFromSuperview();
        // Erasing makes the iterator unusable, so the loop must end here.
        windowTips_.erase(it);
        return;
    }
}

void LMBaseViewController::addTipView(const std::string& message) {
    if (message.empty()) return;
    // Centres the 100-point-high box: in a view 480 high it starts at (480 - 100) / 2 = 190. An
    // empty message has returned by now, leaving a tip already on show in place.
    addTipView(message, (view().bounds().height() - 100) / 2);
}

void LMBaseViewController::addTipView(const std::string& message, double yDistance) {
    // A new tip replaces the old one. Both would carry kTipTag, and since removal takes one view
    // at a time, the second could stay behind.
    removeTipViewWithTitle();
    const ui::Rect bounds = view().bounds();
    auto cover = makeCover(ui::Rect(0, 0, bounds.width(), bounds.height()));
    cover->setTag(kTipTag);
    const double x = (bounds.width() - 150) / 2;
    const double y = yDistance >= 0 ? yDistance : (bounds.height() - 150) / 2;
    cover->addSubview(makeBox(ui::Rect(x, y, 150, 100), 0.7, true));
    auto label = whiteLabel(ui::Rect(x + 10, y + 5, 130, 90), ui::Font::boldSystem(14));
    label->setTextAlignment(ui::TextAlignment::Center);
    label->setNumberOfLines(0);
    label->setText(message);
    cover->addSubview(label);
    showTip(cover);
    // The task captures a bare this, so it is scheduled under token_, which ties it to the
    // screen's life; without that it could run on a destroyed screen.
    foundation::RunLoop::main().schedule(token_, "removeTipViewWithTitle", kTipSeconds,
                                         [this] { removeTipViewWithTitle(); });
}

void LMBaseViewController::removeTipViewWithTitle() { removeTip(kTipTag); }

// The strip goes into the screen's own view through addOverlay, even with the menu open, which is
// why its remover searches nowhere else.
void LMBaseViewController::addTipViewEXT(const std::string& message) {
    removeTipViewWithTitleEXT();
    auto cover = makeCover(ui::Rect(0, 0, view().bounds().width(), 60));
    cover->setTag(kStripTipTag);
    auto strip = std::make_shared<ui::View>(ui::Rect(0, 0, 320, 60));
    strip->setBackgroundColor(ui::Color::blackColor());
    strip->setAlpha(0.7);
    cover->addSubview(strip);
    auto label = whiteLabel(ui::Rect(0, 0, 300, 60), ui::Font::system(14));
    label->setTextAlignment(ui::TextAlignment::Center);
    label->setNumberOfLines(0);
    label->setText(message);
    cover->addSubview(label);
    addOverlay(cover);
    foundation::RunLoop::main().schedule(token_, "removeTipViewWithTitleEXT", kStripTipSeconds,
                                         [this] { removeTipViewWithTitleEXT(); });
}

// The strip has one fixed place at the top of the view, so the distance is accepted and not used.
void LMBaseViewController::addTipViewEXT(const std::string& message, double) { addTipViewEXT(message); }

void LMBaseViewController::removeTipViewWithTitleEXT() { removeTagged(&view(), kStripTipTag); }

void LMBaseViewController::addTipView(const std::string& message, const std::string& imageString) {
    // A negative distance asks for the vertical centre; zero is a real position at the top.
    addTipView(message, imageString, -1);
}

void LMBaseViewController::addTipView(const std::string& message, const std::string& imageString, double distance) {
    const ui::Rect bounds = view().bounds();
    auto cover = makeCover(ui::Rect(0, 0, bounds.width(), bounds.height()));
    cover->setTag(kImageTipTag);
    const double x = (bounds.width() - 150) / 2;
    // In a view 480 high the centred box starts at (480 - 150) / 2 = 165 and ends at 315. The
    // picture then spans 190 to 252 and the label 257 to 307, so both stay inside it.
    const double y = distance >= 0 ? distance : (bounds.height() - 150) / 2;
    cover->addSubview(makeBox(ui::Rect(x, y, 150, 150), 0.7, true));
    auto picture = std::make_shared<ui::ImageView>(ui::Rect((bounds.width() - 62) / 2, y + 25, 62, 62));
    picture->setImage(LMImageCategory::imageWithName(imageString));
    cover->addSubview(picture);
    auto label = whiteLabel(ui::Rect(x, picture->frame().maxY() + 5, 150, 50), ui::Font::boldSystem(12));
    label->setAdjustsFontSizeToFitWidth(true);
    label->setNumberOfLines(0);
    label->setTextAlignment(ui::TextAlignment::Center);
    label->setText(message);
    cover->addSubview(label);
    showTip(cover);
    foundation::RunLoop::main().schedule(token_, "removeTipView", kTipSeconds, [this] { removeTipView(); });
}

void LMBaseViewController::removeTipView() { removeTip(kImageTipTag); }

// Has no timer: the cover stays until removeLoadViewWithTitle is called. Each call adds one cover
// and each removal takes one, so the two must be paired. The horizontal numbers assume a width of
// 320, where (320 - 150) / 2 gives the box its x of 85 and (320 - 70) / 2 gives the spinner 125.
void LMBaseViewController::addLoadView(const std::string& title) {
    const double height = view().bounds().height();
    auto cover = makeCover(ui::Rect(0, 0, 320, height));
    cover->setTag(kLoadingTag);
    cover->addSubview(makeBox(ui::Rect(85, (height - 150) / 2, 150, 150), 0.7, false));
    auto spinner = largeSpinner(ui::Rect(125, (height - 70) / 2 - 20, 70, 70));
    cover->addSubview(spinner);
    auto label = whiteLabel(ui::Rect(85, spinner->frame().maxY(), 150, 20), ui::Font::boldSystem(14));
    label->setTextAlignment(ui::TextAlignment::Center);
    label->setText(title);
    cover->addSubview(label);
    addOverlay(cover);
}

void LMBaseViewController::removeLoadViewWithTitle() { removeTagged(&view(), kLoadingTag); }

void LMBaseViewController::addLoadViewEXT(const std::string& title) {
    const double height = view().bounds().height();
    auto cover = makeCover(ui::Rect(0, 0, 320, height));
    cover->setTag(kRotatingLoadingTag);
    cover->addSubview(makeBox(ui::Rect(85, (height - 150) / 2, 150, 150), 0.7, false));
    auto picture = std::make_shared<ui::ImageView>(ui::Rect(125, (height - 70) / 2 - 20, 70, 70));
    picture->setImage(LMImageCategory::imageWithName("tsalertView_loading"));
    picture->setTag(kRotatingPictureTag);
    cover->addSubview(picture);
    auto label = whiteLabel(ui::Rect(85, picture->frame().maxY() + 20, 150, 20), ui::Font::system(17));
    label->setTextAlignment(ui::TextAlignment::Center);
    label->setText(title);
    cover->addSubview(label);
    addOverlay(cover);
    // Must be set before the animation starts, because the completion of each step reads it to
    // decide whether to go on.
    isloading_ = true;
    startAnimation();
}

void LMBaseViewController::startAnimation() { turnLoadingPicture(false); }

void LMBaseViewController::turnLoadingPicture(bool uprightWhenDone) {
    ui::View* picture = view().viewWithTag(kRotatingPictureTag);
    if (!picture) return;
    // The completion may run after the screen has gone, so it holds the screen weakly and gives up
    // if it cannot be locked.
    std::weak_ptr<ui::ViewController> self = weak_from_this();
    const double radians = angle_ * (std::numbers::pi / 180);
    ui::View::animate(
        0.03, 0, ui::kAnimationCurveLinear,
        [picture, radians] { picture->setTransform(ui::AffineTransform::rotation(radians)); },
        [self, uprightWhenDone](bool) {
            auto me = std::dynamic_pointer_cast<LMBaseViewController>(self.lock());
            if (!me) return;
            if (me->isloading_) {
                me->angle_ += 10;
                me->turnLoadingPicture(uprightWhenDone);
            } else if (uprightWhenDone) {
                // Looked up again rather than reusing the earlier pointer, since the loading cover
                // may have been removed while the step ran.
                if (ui::View* turned = me->view().viewWithTag(kRotatingPictureTag))
                    turned->setTransform(ui::AffineTransform::identity());
            }
        });
}

void LMBaseViewController::removeLoadViewWithTitleEXT() {
    // Lowering the flag lets the step still running end the chain instead of starting another.
    isloading_ = false;
    removeTagged(&view(), kRotatingLoadingTag);
}

// Lies on the window, so it also covers the navigation bar and outlives a change of screen; the
// destructor does not take it down. It is found by tag on the current window, so another screen
// can remove it. An earlier one is removed first, which keeps a single cover there however often
// this is called.
void LMBaseViewController::addFullLoadView(const std::string& title, double alpha) {
    ui::Window* window = LMViewUitily::defaultUitily().currentWindow();
    if (!window) return;
    removeFullLoadView();
    const double height = screenHeight();
    auto cover = makeCover(ui::Rect(0, 0, 320, height));
    cover->setTag(kFullLoadingTag);
    cover->addSubview(makeBox(ui::Rect(85, (height - 150) / 2, 150, 150), alpha, false));
    auto spinner = largeSpinner(ui::Rect(125, (height - 70) / 2 - 20, 70, 70));
    cover->addSubview(spinner);
    auto label = whiteLabel(ui::Rect(85, spinner->frame().maxY(), 150, 20), ui::Font::boldSystem(14));
    label->setTextAlignment(ui::TextAlignment::Center);
    label->setText(title);
    cover->addSubview(label);
    window->addSubview(cover);
}

void LMBaseViewController::removeFullLoadView() {
    // The window may be null; removeTagged then does nothing.
    removeTagged(LMViewUitily::defaultUitily().currentWindow(), kFullLoadingTag);
}

void LMBaseViewController::addLoadView() {
    const ui::Rect bounds = view().bounds();
    auto cover = std::make_shared<LMCoverView>(ui::Rect(0, 0, bounds.width(), bounds.height()));
    cover->setBackgroundColor(ui::Color::blackColor());
    cover->setAlpha(0.3);
    cover->setTag(kPlainLoadingTag);
    cover->addSubview(largeSpinner(ui::Rect((bounds.width() - 70) / 2, (bounds.height() - 70) / 2, 70, 70)));
    addOverlay(cover);
}

void LMBaseViewController::removeLoadView() { removeTagged(&view(), kPlainLoadingTag); }

void LMBaseViewController::loadCurveMenu() {
    // The order is a contract with spreadMenuDidSelectIndex, which gets the position as its index:
    // 0 opens home, 1 the photo ranking, 2 the user's home and 3 recharge. Reordering the pictures
    // means reordering the cases there.
    static const char* const kContents[] = {"story-shouye", "story-xiu", "story-user", "story-chong"};
    SpreadMenu::Items items;
    for (const char* content : kContents)
        items.push_back(std::make_shared<SpreadMenuItem>(LMImageCategory::imageWithName("story-button"),
                                                         LMImageCategory::imageWithName("story-button-pressed"),
                                                         LMImageCategory::imageWithName(content), nullptr));
    auto menu = std::make_shared<SpreadMenu>(view().bounds(), std::move(items));
    menu->setDelegate(this);
    menu->setType(0);
    // Measured up from the bottom of the screen: on one 480 high the menu starts at y = 391.
    menu->setStartPoint(ui::Point{25, screenHeight() - 89});
    menu->setTag(kCurveMenuTag);
    // Over whatever the screen adds to its view, now or later; under the tips and loading views.
    menu->setStackingLevel(kCurveMenuLevel);
    view().addSubview(menu);
}

void LMBaseViewController::tipFromTopView(const std::string& message) {
    removeTipFromTopView();
    // Starts just above the view's top edge, its 35 points of height at y = -35, so that the
    // animation can slide it in to 0. No timer takes it away; one of the two removers must be
    // called.
    auto strip = std::make_shared<ui::View>(ui::Rect(0, -35, 320, 35));
    strip->setTag(kTopTipTag);
    auto background = std::make_shared<ui::ImageView>(ui::Rect(0, 0, 320, 35));
    background->setImage(LMImageCategory::imageWithName("BG_tip_WWANS"));
    strip->addSubview(background);
    auto icon = std::make_shared<ui::ImageView>(ui::Rect(10, 7.5, 20, 20));
    icon->setImage(LMImageCategory::imageWithName("Icon_tip_WWANS"));
    strip->addSubview(icon);
    auto label = whiteLabel(ui::Rect(40, 0, 270, 35), ui::Font::system(14));
    label->setText(message);
    strip->addSubview(label);
    addOverlay(strip);
    // A bare pointer is enough here, as the view has owned the strip since addOverlay.
    ui::View* raw = strip.get();
    ui::View::animate(0.3, [raw] { raw->setFrame(ui::Rect(0, 0, 320, 35)); });
}

void LMBaseViewController::removeTipFromTopView() { removeTagged(&view(), kTopTipTag); }

void LMBaseViewController::removeTipFromTopViewAnimated() {
    auto strip = view().sharedViewWithTag(kTopTipTag);
    if (!strip || strip.get() == &view()) return;
    // Both closures share ownership of the strip, so it lives until the slide ends even if
    // something else removes it first. Until then it is still in the view and still found by its
    // tag.
    ui::View::animate(
        0.3, [strip] { strip->setFrame(ui::Rect(0, -35, 320, 35)); }, [strip](bool) { strip->removeFromSuperview(); });
}

void LMBaseViewController::addCoverView(ui::View& parent, const ui::Rect& frame) {
    auto cover = std::make_shared<LMCoverView>(frame);
    cover->setAlpha(0.4);
    cover->setTag(kCoverTag);
    cover->setDelegate(this);
    cover->setStackingLevel(kOverlayLevel);
    parent.addSubview(cover);
}

void LMBaseViewController::removeCoverView() {
    // addCoverView lets the caller choose the parent, which may lie outside this screen's view, so
    // the search starts at the window and falls back to the view when it is on none.
    ui::Window* window = view().window();
    removeTagged(window ? static_cast<ui::View*>(window) : &view(), kCoverTag);
}

void LMBaseViewController::pop() {
    if (auto* nav = navigationController()) nav->popViewControllerAnimated(true);
}

// --- Upgrade notices -------------------------------------------------------------------------------

void LMBaseViewController::OnVersionUpdate(const std::string& content, int type) {
    auto& defaults = foundation::UserDefaults::standard();
    if (type == 3) {
        // Notices may come from several threads at once: one of them takes the interval.
        static std::mutex noticeLock;
        bool due = false;
        {
            std::lock_guard<std::mutex> lock(noticeLock);
            due = !withinInterval(defaults.dateForKey(kUpgradeNoticeKey), kUpgradeNoticeInterval);
            // The date is tested and written under the same lock: with two notices at once, the
            // second finds the first one's date and is not due. The alert itself waits until the
            // lock has been released.
            if (due) defaults.setDate(kUpgradeNoticeKey, std::chrono::system_clock::now());
        }
        if (due) showUpgradeAlert(content, true);
        defaults.synchronize();
    } else if (type == 4) {
        // A forced upgrade skips the interval checks and goes straight to the main run loop, where
        // the alert can be built.
        foundation::RunLoop::main().post(token_, [this, content] { showForcedUpgradeAlert(content); });
    }
}

void LMBaseViewController::showUpgradeAlert(const std::string& message, bool needCheckDate) {
    // kUpgradeAlertTimeKey is written when an alert is really put up, whereas OnVersionUpdate's
    // own key records that a notice was taken. Passing false, as the push path does, skips this
    // check.
    if (needCheckDate &&
        withinInterval(foundation::UserDefaults::standard().dateForKey(kUpgradeAlertTimeKey), kUpgradeNoticeInterval))
        return;
    foundation::RunLoop::main().post(token_, [this, message] { showUpgradeAlertView(message); });
}

void LMBaseViewController::showUpgradeAlertView(const std::string& message) {
    // Returns before the date is written, so a notice without text does not use up the interval.
    if (message.empty()) return;
    auto& defaults = foundation::UserDefaults::standard();
    defaults.setDate(kUpgradeAlertTimeKey, std::chrono::system_clock::now());
    defaults.synchronize();
    showAlert(LMLocalizedString("LMBaseViewController1", "升级"), message, kOptionalUpgradeAlertTag,
              LMLocalizedString("LMBaseViewController2", "稍后升级"),
              {LMLocalizedString("LMBaseViewController3", "现在升级")});
}

void LMBaseViewController::showForcedUpgradeAlert(const std::string& message) {
    // Raised before the test for empty text: if the text has not arrived yet, nothing shows now,
    // but the next appearance or return to the foreground asks again.
    shouldTipForcedUpgrade_.store(true);
    if (message.empty()) return;
    // One at a time: activation and the return to the foreground both ask for it.
    if (ui::Window* key = ui::Window::keyWindow())
        for (const auto& sub : key->subviews())
            if (auto* alert = dynamic_cast<ui::AlertView*>(sub.get());
                alert && alert->tag() == kForcedUpgradeAlertTag && alert->isVisible())
                return;
    showAlert(LMLocalizedString("LMBaseViewController1", "升级"), message, kForcedUpgradeAlertTag,
              LMLocalizedString("LMBaseViewController10", "退出程序"),
              {LMLocalizedString("LMBaseViewController4", "马上升级")});
}

void LMBaseViewController::OnUpgradeAPNS(const foundation::Json& payload) {
    if (!LMWebClientManager::defaultWebClient().currentUserItem()) return;
    // When the application is not active the upgrade starts at once, with no alert; the question
    // is put just to someone already using it.
    if (ui::Application::sharedApplication().applicationState() != ui::ApplicationState::Active) {
        LMUitily::defaultUitily().upgradeApplication();
        return;
    }
    const foundation::Json* aps = foundation::json::member(payload, "aps");
    // A payload without "aps" gives an empty text, which showUpgradeAlertView drops without
    // showing an alert.
    showUpgradeAlert(aps ? foundation::json::stringValue(*aps, "alert") : std::string(), false);
}

// --- Manager callbacks ---------------------------------------------------------------------------------

void LMBaseViewController::OnStoreAnchorsType(int type, bool isSuc, const std::string& errMessage) {
    if (!isSuc) {
        // Shows the reason given by the caller; an empty one shows nothing, because addTipView
        // ignores empty messages.
        addTipView(errMessage);
        return;
    }
    if (type == 11) addTipView("收藏成功");
    if (type == 12) addTipView("取消成功");
}

void LMBaseViewController::OnStoreRoom(int64_t, int type, bool) {
    if (type == 11) addTipView("收藏成功");
    if (type == 12) addTipView("取消成功");
}

void LMBaseViewController::OnApplicationWillEnterForeground() {
    if (shouldTipForcedUpgrade_.load())
        showForcedUpgradeAlert(LMWebClientManager::defaultWebClient().updateContent().value_or(""));
}

void LMBaseViewController::OnNetWorkStatus(int networkType) {
    if (networkType == 2)
        addTipView(LMLocalizedString(
            "ERROR_NETWORK_NOT_WIFI",
            "您正在使用非wifi上网，本产品可能会消耗较多流量并产生额外费用，建议您将上网方式改为wifi。"));
}

void LMBaseViewController::OnUserBeOperatedNotify(int64_t, int64_t userId, int opType, const std::string& describe) {
    if (describe.empty()) return;
    auto user = LMWebClientManager::defaultWebClient().currentUserItem();
    // Notices about other users stop here; what follows concerns the person signed in.
    if (!user || user->ID() != userId) return;
    switch (opType) {
        case 14:
        case 15:
        case 16:
        case 29:
        case 30:
        case 31:
        case 100:
            // These operations get an alert whose one button is the cancel button, so
            // acknowledging it takes the handler's cancel branch and logs out of the room. Other
            // types show a passing tip and leave the room alone.
            showAlert(LMLocalizedString("ALERT_BUTTON_TITLE", "提示"), describe, kOperatedAlertTag,
                      LMLocalizedString("ALERT_BUTTON_OK", "确定"), {});
            break;
        default: addTipView(describe); break;
    }
}

// Builds its alert by hand because showAlert shows at once, while the secure input style has to be
// set before show. The answer comes back in alertViewClickedButtonAtIndex by way of
// kRoomPasswordAlertTag.
void LMBaseViewController::OnNeedInputRoomPassword() {
    auto alert =
        std::make_shared<ui::AlertView>(LMLocalizedString("LMBaseViewController7", "请输入密码"), std::string(10, ' '),
                                        this, LMLocalizedString("ALERT_BUTTON_CAN", "取消"),
                                        std::vector<std::string>{LMLocalizedString("ALERT_BUTTON_OK", "确定")});
    alert->setTag(kRoomPasswordAlertTag);
    alert->setAlertViewStyle(ui::AlertViewStyle::SecureTextInput);
    alerts_.push_back(alert);
    alert->show();
    if (ui::TextField* field = alert->textFieldAtIndex(0)) {
        field->setKeyboardType(ui::KeyboardType::EmailAddress);
        field->setKeyboardAppearance(ui::KeyboardAppearance::Default);
        field->setFont(ui::Font::system(17));
        field->becomeFirstResponder();
    }
}

std::shared_ptr<ui::AlertView> LMBaseViewController::showAlert(const std::string& title, const std::string& message,
                                                               int tag, const std::string& cancelTitle,
                                                               const std::vector<std::string>& others) {
    auto alert = std::make_shared<ui::AlertView>(title, message, this, cancelTitle, others);
    alert->setTag(tag);
    // Remembered so the destructor can clear the alert's delegate, and held weakly so the list
    // does not keep a closed alert alive.
    alerts_.push_back(alert);
    alert->show();
    return alert;
}

void LMBaseViewController::alertViewClickedButtonAtIndex(ui::AlertView& alertView, int buttonIndex) {
    const int tag = alertView.tag();
    // Compared with the alert's own cancel index rather than a fixed number, since the meaning of
    // a tag depends on which side was pressed: cancelling the forced upgrade ends the process,
    // while cancelling the optional one does nothing.
    const bool cancel = buttonIndex == alertView.cancelButtonIndex();
    if (cancel) {
        if (tag == kOperatedAlertTag) logOutRoom();
        if (tag == kForcedUpgradeAlertTag) LMProcessExit::exitProcess(0);
    } else if (tag == kOptionalUpgradeAlertTag || tag == kForcedUpgradeAlertTag) {
        LMUitily::defaultUitily().upgradeApplication();
    }
    if (cancel && tag == kRoomPasswordAlertTag) {
        // Giving up on the password ends the whole room entry, so a loading cover on the window
        // has to go too; it would otherwise stay over the screen.
        removeFullLoadView();
        LMViewUitily::defaultUitily().endRoomEntry(*this);
    }
    if (!cancel && tag == kLeaveRoomAlertTag) logOutRoom();
    if (!cancel && tag == kRoomPasswordAlertTag) {
        ui::TextField* field = alertView.textFieldAtIndex(0);
        const std::string password = field ? field->text() : std::string();
        auto user = LMWebClientManager::defaultWebClient().currentUserItem();
        // Stored on the current room when there is one; the entry request below is made either
        // way, with its own copy of the password.
        if (auto room = user ? user->currentRoomItem() : nullptr) room->setPassword(password);
        // Posted without token_, unlike the tasks above: it captures the password by value and
        // nothing of the screen, so the entry goes ahead even if the screen is destroyed first.
        foundation::RunLoop::main().post([password] { LMManagerSeam::enterRoomWithPassword(password); });
    }
}

// --- Fan-out menu --------------------------------------------------------------------------------------

void LMBaseViewController::spreadMenuDidSelectIndex(SpreadMenu&, int index) {
    LUMORA_LOG("Select the index : %d", index);
    foundation::NotificationCenter::defaultCenter().post("updateCellSelectState", nullptr);
    if (auto* menu = dynamic_cast<SpreadMenu*>(view().viewWithTag(kCurveMenuTag))) menu->setExpanding(false);
    const LMScreenMakers& makers = LMScreenMakers::shared();
    std::shared_ptr<LMHallBaseViewController> screen;
    switch (index) {
        case 0:
            screen = LMScreenMakers::make(makers.home);
            if (screen) screen->setShouldShowRightButton(true);
            break;
        case 1: screen = LMScreenMakers::make(makers.photoRanking); break;
        case 2:
            // A guest counts as not signed in here, so both cases lead to the login view and the
            // current root stays.
            if (!(LMManagerSeam::isLogin() && !LMManagerSeam::isGuest())) {
                LMViewUitily::defaultUitily().enterLoginViewWithType(0);
                return;
            }
            screen = LMScreenMakers::make(makers.userHome);
            break;
        case 3: {
            auto user = LMWebClientManager::defaultWebClient().currentUserItem();
            if (user && user->isGuest()) {
                LMViewUitily::defaultUitily().tipUserResgisterAlert();
                return;
            }
            screen = LMScreenMakers::make(makers.recharge, false);
            break;
        }
        default: return;
    }
    // No screen was made for this choice, so the root in place is kept.
    if (!screen) return;
    // Set before the navigation controller takes the screen, because viewDidLoad reads these
    // flags. As a root it has nothing to go back to, hence no back item; recharge, index 3, is the
    // one choice without the fan-out menu.
    screen->setShouldShowCurveMenu(index != 3);
    screen->setShouldShowBackItem(false);
    screen->setShouldSpansRoot(true);
    LMShellEvents::post("fan-out choice " + std::to_string(index));
    // The choice replaces the container's root with a fresh navigation stack instead of being
    // pushed on the current one. With no container, nothing takes the new screen and it is
    // released on return.
    if (SlideFrameController* container = LMViewUitily::defaultUitily().menuController())
        container->setRootController(std::make_shared<::LMNavigationController>(screen), true);
}
