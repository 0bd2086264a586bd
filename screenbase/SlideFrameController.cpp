/*
 * Slides one main screen sideways over a left or right menu that lies beneath it in the same
 * container view. The menu button, a tap, a drag or a direct call ends in showLeftController,
 * showRightController or showRootController, which settle the root's frame, the touch handling and
 * the menu flags. A drag moves the frame itself in pan; panEnded then animates the layer and calls
 * one of those three. The paths share menuFlags_ and the menus' place in the view tree. The view
 * must be loaded before a menu opens or closes, because viewDidLoad creates the cover and the tap
 * recogniser.
 */
#include "screenbase/SlideFrameController.h"

#include "screenbase/LMBaseViewController.h"
#include "screenbase/LMHallBaseViewController.h"
#include "screenbase/LMManagerSeam.h"
#include "widgets/LMImageCategory.h"
#include "screenbase/LMNavigationController.h"
#include "screenbase/LMScreenMakers.h"
#include "screenbase/LMShellEvents.h"
#include "screenbase/LMTabBarController.h"
#include "platform/foundation/Log.h"
#include "platform/ui/Animation.h"
#include "platform/ui/Button.h"
#include "platform/ui/ImageView.h"
#include "platform/ui/Screen.h"
#include "platform/ui/Window.h"

#include <cmath>
#include <cstdio>

namespace {

void setX(ui::View& view, double x) {
    ui::Rect frame = view.frame();
    frame.origin.x = x;
    view.setFrame(frame);
}

// Runs `changes` animated, or with view animations off when not animated.
void slide(bool animated, double duration, std::function<void()> changes, std::function<void(bool)> done) {
    if (animated) {
        ui::View::animate(duration, std::move(changes), std::move(done));
        return;
    }
    // The previous setting is put back rather than plain true, so a caller that had already turned
    // animations off keeps them off.
    const bool enabled = ui::View::areAnimationsEnabled();
    ui::View::setAnimationsEnabled(false);
    ui::View::animate(duration, std::move(changes), std::move(done));
    ui::View::setAnimationsEnabled(enabled);
}

}  // namespace

SlideFrameController::SlideFrameController(std::shared_ptr<ui::ViewController> rootViewController)
    : root_(std::move(rootViewController)) {
    isSpans_ = false;
}

// The recognisers were given a raw `this` as delegate and are shared with the views they sit on,
// so the pointer is cleared in case one outlives the container. pan_ and coverPan_ can be the same
// object; clearing it twice does no harm.
SlideFrameController::~SlideFrameController() {
    if (tap_) tap_->setDelegate(nullptr);
    if (pan_) pan_->setDelegate(nullptr);
    if (coverPan_) coverPan_->setDelegate(nullptr);
}

// Works only once a shared_ptr owns the container, so it can't be used from the constructor, and
// the owner must exist before the view loads. Callbacks keep this weak pointer and lock it when
// they run, so a pending slide neither keeps the container alive nor touches it after it has gone.
std::weak_ptr<SlideFrameController> SlideFrameController::weakSelf() {
    return std::static_pointer_cast<SlideFrameController>(shared_from_this());
}

void SlideFrameController::viewDidLoad() {
    ui::ViewController::viewDidLoad();
    // setRootViewController could not install a root while the view was not loaded. Emptying root_
    // first makes it skip the branch that takes down an old root and do just the installation.
    auto kept = root_;
    root_.reset();
    setRootViewController(kept);
    std::weak_ptr<SlideFrameController> self = weakSelf();
    tap_ = std::make_shared<ui::TapGestureRecognizer>([self](ui::GestureRecognizer& r) {
        if (auto me = self.lock()) me->tap(r);
    });
    tap_->setDelegate(this);
    view().addGestureRecognizer(tap_);
    // Stays off while no menu is open; the end of an opening slide turns it on, and tap or
    // showRootController turns it off.
    tap_->setEnabled(false);
    const ui::Rect rootFrame = root_ ? root_->view().frame() : view().bounds();
    coverView_ = std::make_shared<ui::View>(rootFrame);
    coverView_->setBackgroundColor(ui::Color::clearColor());
}

void SlideFrameController::viewDidUnload() {
    ui::ViewController::viewDidUnload();
    // tap_ may be null from here until the view loads again, which is why its users test it first.
    tap_.reset();
    pan_.reset();
}

void SlideFrameController::viewDidAppear(bool animated) {
    ui::ViewController::viewDidAppear(animated);
    // Back on the window with a menu open (a presented screen went, the login screen for
    // one): the menu is about to be seen again and hears it after the main screen did, so
    // its header follows a login made meanwhile.
    if (menuFlags_.showingLeftView && left_ && left_->isViewLoaded() && left_->view().superview() == &view())
        left_->viewWillAppear(animated);
    else if (menuFlags_.showingRightView && right_ && right_->isViewLoaded() && right_->view().superview() == &view())
        right_->viewWillAppear(animated);
}

std::vector<ui::ViewController*> SlideFrameController::appearanceChildren() const {
    // Only the main screen follows the container; the menus hear viewWillAppear when they
    // are about to be shown.
    if (root_ && root_->isViewLoaded() && isViewLoaded() &&
        root_->view().isDescendantOf(&const_cast<SlideFrameController*>(this)->view()))
        return {root_.get()};
    return {};
}

// Each call gives a new recogniser, one for a newly installed root view and one for the cover.
// Both report to pan and ask gestureRecognizerShouldBegin, so a drag follows the same rules with
// the menu open or closed.
std::shared_ptr<ui::PanGestureRecognizer> SlideFrameController::makePan() {
    std::weak_ptr<SlideFrameController> self = weakSelf();
    auto recognizer = std::make_shared<ui::PanGestureRecognizer>([self](ui::GestureRecognizer& r) {
        if (auto me = self.lock()) me->pan(r);
    });
    recognizer->setDelegate(this);
    return recognizer;
}

// Swaps the main screen without a slide. While the container is visible, the old root's
// disappearance is opened before its view is removed and closed after, and the new root's
// appearance brackets addSubview in the same way. Null just takes the old root down.
void SlideFrameController::setRootViewController(std::shared_ptr<ui::ViewController> controller) {
    const bool shown = isViewLoaded() && isVisible();
    if (root_) {
        if (shown) root_->beginAppearanceTransition(false, false);
        if (root_->isViewLoaded()) {
            if (pan_ && root_->view().gestureRecognizers().size()) root_->view().removeGestureRecognizer(pan_.get());
            root_->view().removeFromSuperview();
        }
        if (shown) root_->endAppearanceTransition();
        root_->removeFromParentViewController();
    }
    root_ = std::move(controller);
    if (!root_) return;
    if (!isViewLoaded()) return;  // installed by viewDidLoad
    addChildViewController(root_);
    // The new root starts at the container's full bounds, at rest; a caller that wants it
    // elsewhere, as setRootController does, must move it after this call.
    root_->view().setFrame(view().bounds());
    if (shown) root_->beginAppearanceTransition(true, false);
    view().addSubview(root_->sharedView());
    pan_ = makePan();
    root_->view().addGestureRecognizer(pan_);
    resetNavButtons();
    if (shown) root_->endAppearanceTransition();
}

void SlideFrameController::setLeftViewController(std::shared_ptr<ui::ViewController> controller) {
    left_ = std::move(controller);
    // The flag follows the pointer, so code that finds canShowLeft set can use left_ without a
    // null test. Passing null also takes the menu button off through resetNavButtons.
    menuFlags_.canShowLeft = left_ != nullptr;
    resetNavButtons();
}

void SlideFrameController::setRightViewController(std::shared_ptr<ui::ViewController> controller) {
    right_ = std::move(controller);
    menuFlags_.canShowRight = right_ != nullptr;
    resetNavButtons();
}

void SlideFrameController::setDelegate(SlideFrameControllerDelegate* delegate) {
    delegate_ = delegate;
    // The answer is asked once and kept, so a delegate that changes its mind must be set again.
    // The delegate is not owned: clear it here with null before it is destroyed.
    menuFlags_.respondsToWillShowViewController = delegate && delegate->respondsToWillShowViewController();
}

// Puts the menu button on the bottom screen of a navigation root, on the selected controller of a
// tab root, or on the root itself. It also refreshes isSpans_, the switch that lets pan act, but
// just when the bottom screen of a navigation root is an LMBaseViewController; otherwise the
// earlier value stays.
void SlideFrameController::resetNavButtons() {
    if (!root_) return;
    ui::ViewController* top = root_.get();
    if (auto* nav = dynamic_cast<LMNavigationController*>(root_.get())) {
        top = nav->viewControllers().empty() ? nullptr : nav->viewControllers().front().get();
        if (auto* screen = dynamic_cast<LMBaseViewController*>(top)) isSpans_ = screen->shouldSpansRoot();
    } else if (auto* tabs = dynamic_cast<LMTabBarController*>(root_.get())) {
        top = tabs->selectedViewController();
    }
    if (!top) return;
    if (menuFlags_.canShowLeft) {
        auto button = std::make_shared<ui::Button>(ui::Rect(0, 0, 40, 40));
        button->setBackgroundColor(ui::Color::clearColor());
        button->setImage(LMImageCategory::imageWithName("nav_menu_icon"));
        button->setImage(LMImageCategory::imageWithName("nav_menu_icon_select"), ui::kControlStateHighlighted);
        button->setAccessibilityLabel("menu");
        std::weak_ptr<SlideFrameController> self = weakSelf();
        button->addTarget(
            this,
            [self](ui::Control&, const ui::Event*) {
                if (auto me = self.lock()) me->showLeft();
            },
            ui::kControlEventTouchUpInside);
        // Remembered weakly, so that the removal below can tell this button from a left item the
        // screen set itself.
        menuButton_ = button;
        top->navigationItem().setLeftBarButtonItem(std::make_shared<ui::BarButtonItem>(button));
    } else {
        const auto& item = top->navigationItem().leftBarButtonItem();
        // customView is tested for null before the comparison, because an expired menuButton_ also
        // locks to null and the two would match.
        if (item && item->customView() && item->customView() == menuButton_.lock())
            top->navigationItem().setLeftBarButtonItem(nullptr);
    }
}

// The shadow path is taken from the container's bounds at the time of the call, so a change of
// size needs another call, as didRotateFromInterfaceOrientation makes.
void SlideFrameController::showShadow(bool show) {
    if (!root_) return;
    ui::Layer& layer = root_->view().layer();
    if (show) {
        layer.setShadowOpacity(0.8);
        layer.setCornerRadius(4);
        layer.setShadowOffset(ui::Size{0, 0});
        layer.setShadowRadius(4);
        layer.setShadowPath(view().bounds());
    } else {
        layer.setShadowOpacity(0);
    }
}

// The bottom screen's input gives up focus before the menu slides in. Both the hook and the
// responder it returns may be null.
void SlideFrameController::showLeft() {
    const auto& feedbackInput = LMScreenMakers::shared().feedbackInput;
    if (auto* nav = dynamic_cast<ui::NavigationController*>(root_.get()))
        if (!nav->viewControllers().empty() && feedbackInput)
            if (ui::Responder* input = feedbackInput(nav->viewControllers().front().get()))
                input->resignFirstResponder();
    showLeftController(true);
}

void SlideFrameController::showRight() { showRightController(true); }

// Opens the left menu, or settles it after a drag that has already put it in place; frame, flags
// and tree position are set again either way. A right menu still in the tree is removed first, so
// the two don't lie under the root together.
void SlideFrameController::showLeftController(bool animated) {
    if (!menuFlags_.canShowLeft || !root_) return;
    if (right_ && right_->isViewLoaded() && right_->view().superview() == &view()) {
        right_->view().removeFromSuperview();
        menuFlags_.showingRightView = false;
    }
    if (menuFlags_.respondsToWillShowViewController && delegate_)
        delegate_->menuControllerWillShowViewController(*this, *left_);
    menuFlags_.showingLeftView = true;
    showShadow(true);
    const ui::Rect bounds = view().bounds();
    left_->view().setFrame(ui::Rect(bounds.x(), bounds.y(), kMenuWidth, bounds.height()));
    // Index 0 puts the menu beneath the root, which uncovers it by moving away.
    view().insertSubview(left_->sharedView(), 0);
    // Called by hand because appearanceChildren reports just the root, so the container's own
    // appearance steps don't reach a menu.
    left_->viewWillAppear(animated);

    ui::View& rootView = root_->view();
    // The cover is a child of the root view, so its frame starts at 0,0 and it travels with the
    // root. It takes the touches meant for the main screen while its own recogniser still lets a
    // drag close the menu.
    coverView_->setFrame(ui::Rect(0, 0, rootView.frame().width(), rootView.frame().height()));
    coverView_->setHidden(false);
    rootView.addSubview(coverView_);
    coverView_->setUserInteractionEnabled(true);
    // One drag recogniser on the cover, however often the menu opens.
    if (!coverPan_) {
        coverPan_ = makePan();
        coverView_->addGestureRecognizer(coverPan_);
    }
    pan_ = coverPan_;

    // With the container's bounds at 0 this is 320 - 45 = 275, the same as kVisibleMenuWidth, so
    // this slide and the one in panEnded stop at the same place.
    const double openX = left_->view().frame().maxX() - kMenuEdgeInset;
    std::weak_ptr<SlideFrameController> self = weakSelf();
    ui::View* rootViewPtr = &rootView;
    slide(
        animated, kSlideDuration, [rootViewPtr, openX] { setX(*rootViewPtr, openX); },
        [self](bool) {
            auto me = self.lock();
            if (!me) return;
            // Enabled at the end of the slide, so a tap made during the opening doesn't close the
            // menu at once.
            if (me->tap_) me->tap_->setEnabled(true);
            // The flag is read again because the menu may have been closed or replaced while the
            // slide ran.
            if (me->menuFlags_.showingLeftView) LMShellEvents::post("menu opened");
        });
}

// Mirrors showLeftController, but uses no cover and posts no event.
void SlideFrameController::showRightController(bool animated) {
    if (!menuFlags_.canShowRight || !root_) return;
    if (left_ && left_->isViewLoaded() && left_->view().superview() == &view()) {
        left_->view().removeFromSuperview();
        menuFlags_.showingLeftView = false;
    }
    if (menuFlags_.respondsToWillShowViewController && delegate_)
        delegate_->menuControllerWillShowViewController(*this, *right_);
    menuFlags_.showingRightView = true;
    showShadow(true);
    const ui::Rect bounds = view().bounds();
    right_->view().setFrame(
        ui::Rect(bounds.x() + bounds.width() - kMenuWidth, bounds.y(), kMenuWidth, bounds.height()));
    view().insertSubview(right_->sharedView(), 0);
    right_->viewWillAppear(animated);
    ui::View& rootView = root_->view();
    // Without a cover, the main screen is kept from reacting by turning its touches off. The tap
    // recogniser sits on the container's view, so a tap on the visible strip can still close the
    // menu; showRootController turns the touches on again.
    rootView.setUserInteractionEnabled(false);
    // For a root as wide as the container, say 320, this is -(320 - (320 - 275)) = -275, the
    // mirror image of the left menu's open position.
    const double x = -(rootView.frame().width() - (bounds.width() - kVisibleMenuWidth));
    std::weak_ptr<SlideFrameController> self = weakSelf();
    ui::View* rootViewPtr = &rootView;
    slide(
        animated, kSlideDuration, [rootViewPtr, x] { setX(*rootViewPtr, x); },
        [self](bool) {
            if (auto me = self.lock(); me && me->tap_) me->tap_->setEnabled(true);
        });
}

// Closes whichever menu is open. It also runs with none open, after a root swap or a drag that
// ended at rest, and then posts no event. coverView_ is used without a test, so the view must have
// been loaded.
void SlideFrameController::showRootController(bool animated) {
    if (!root_) return;
    // A drag back past the menu's width takes the menu away before the drag's end closes it,
    // so the menu's own hold on the account manager tells whether one was shown, not its flags.
    const bool menuHeldAnswers = menuHoldsAccountDelegate();
    const bool wasShowingMenu = menuFlags_.showingLeftView || menuFlags_.showingRightView || menuHeldAnswers;
    // The screen the menu uncovers takes the account manager's answers back (its other
    // appearance steps did not stop while it was covered).
    if (menuHeldAnswers)
        if (auto* screen = dynamic_cast<LMHallBaseViewController*>(visibleScreen())) screen->takeAccountDelegate();
    coverView_->setHidden(true);
    coverView_->setUserInteractionEnabled(false);
    if (tap_) tap_->setEnabled(false);
    ui::View& rootView = root_->view();
    rootView.setUserInteractionEnabled(true);
    std::weak_ptr<SlideFrameController> self = weakSelf();
    ui::View* rootViewPtr = &rootView;
    slide(
        animated, kSlideDuration, [rootViewPtr] { setX(*rootViewPtr, 0); },
        [self, wasShowingMenu](bool) {
            auto me = self.lock();
            if (!me) return;
            // The menus leave the tree and the flags are cleared only when the slide has ended, so
            // the menu stays visible while the root moves back over it. Until then showingMenu
            // still returns it.
            if (me->left_ && me->left_->isViewLoaded() && me->left_->view().superview() == &me->view())
                me->left_->view().removeFromSuperview();
            if (me->right_ && me->right_->isViewLoaded() && me->right_->view().superview() == &me->view())
                me->right_->view().removeFromSuperview();
            me->menuFlags_.showingLeftView = false;
            me->menuFlags_.showingRightView = false;
            me->showShadow(false);
            if (wasShowingMenu) LMShellEvents::post("menu closed");
        });
}

bool SlideFrameController::menuHoldsAccountDelegate() const {
    const LMOMGWebClientDelegate* holder = LMManagerSeam::accountDelegate();
    // Needed before the loop: a menu that isn't such a delegate casts to null, and a null holder
    // would then compare equal to it.
    if (!holder) return false;
    for (const auto* menu : {left_.get(), right_.get()})
        if (menu && dynamic_cast<const LMOMGWebClientDelegate*>(menu) == holder) return true;
    return false;
}

// During a closing slide this still gives the menu, since the flags are cleared at its end.
ui::ViewController* SlideFrameController::showingMenu() const {
    if (menuFlags_.showingLeftView) return left_.get();
    if (menuFlags_.showingRightView) return right_.get();
    return nullptr;
}

double SlideFrameController::rootOffset() const {
    return root_ && root_->isViewLoaded() ? root_->view().frame().x() : 0;
}

// The search starts at the parent, so a container is not found for itself, and the nearest one
// wins. The menu setters make no parent link, so a menu is not linked to its container by them.
SlideFrameController* SlideFrameController::holding(const ui::ViewController& screen) {
    for (ui::ViewController* parent = screen.parentViewController(); parent; parent = parent->parentViewController())
        if (auto* container = dynamic_cast<SlideFrameController*>(parent)) return container;
    return nullptr;
}

// Follows the presenting chain instead of the parents, and finds a container only where it is
// itself one of the presenters.
SlideFrameController* SlideFrameController::presentingOver(const ui::ViewController& screen) {
    for (ui::ViewController* presenter = screen.presentingViewController(); presenter;
         presenter = presenter->presentingViewController())
        if (auto* container = dynamic_cast<SlideFrameController*>(presenter)) return container;
    return nullptr;
}

ui::ViewController* SlideFrameController::visibleScreen() const {
    ui::ViewController* shown = root_.get();
    // The tab step must come before the navigation step, since a selected tab may itself be a
    // navigation controller. With no root both casts give null and so does the result.
    if (auto* tabs = dynamic_cast<LMTabBarController*>(shown)) shown = tabs->selectedViewController();
    if (auto* nav = dynamic_cast<ui::NavigationController*>(shown)) shown = nav->topViewController();
    return shown;
}

void SlideFrameController::setRootController(std::shared_ptr<ui::ViewController> controller, bool animated) {
    if (!controller) {
        setRootViewController(nullptr);
        return;
    }
    // With the left menu open the swap happens out of sight. The old root slides on from 275 to
    // its full width, say 320, the new one is placed there, and showRootController brings it back
    // to 0. The callback holds the new controller, which keeps it alive until the swap.
    if (menuFlags_.showingLeftView && root_) {
        ui::Application::sharedApplication().beginIgnoringInteractionEvents();
        ui::View& rootView = root_->view();
        ui::Rect away = rootView.frame();
        away.origin.x = away.width();
        std::weak_ptr<SlideFrameController> self = weakSelf();
        ui::View* rootViewPtr = &rootView;
        ui::View::animate(
            kReplaceSlideDuration, [rootViewPtr, away] { rootViewPtr->setFrame(away); },
            [self, controller, away, animated](bool) {
                // Touches come back whatever happened to the slide.
                ui::Application::sharedApplication().endIgnoringInteractionEvents();
                auto me = self.lock();
                if (!me) return;
                me->setRootViewController(controller);
                // Must follow setRootViewController, which sets the frame to the container's
                // bounds; without it the new screen would cover the menu at once instead of
                // sliding in.
                controller->view().setFrame(away);
                me->showRootController(animated);
            });
        return;
    }
    setRootViewController(controller);
    showRootController(animated);
}

void SlideFrameController::tap(ui::GestureRecognizer& recognizer) {
    // Disabled before the slide starts, so a second tap doesn't start another close. The next
    // opening enables it again.
    recognizer.setEnabled(false);
    showRootController(true);
}

bool SlideFrameController::gestureRecognizerShouldBegin(ui::GestureRecognizer& recognizer) {
    // Every drag recogniser asking here is one of the container's (the root's or the cover's).
    if (auto* panning = dynamic_cast<ui::PanGestureRecognizer*>(&recognizer)) {
        const ui::Point velocity = panning->velocityInView(&view());
        const ui::Point translation = panning->translationInView(&view());
        // A drag is refused when it is already at 600 or faster sideways as it starts.
        if (std::fabs(velocity.x) >= kDragStartVelocityLimit) return false;
        // Handles the purely horizontal drag apart from the ratio, which would divide by zero.
        // Otherwise sideways movement must exceed vertical: 12 by 8 gives 1.5 and begins, 8 by 8
        // gives 1 and is left to others.
        if (translation.y == 0) return translation.x != 0;
        return std::fabs(translation.x) / std::fabs(translation.y) > 1;
    }
    if (&recognizer == tap_.get()) {
        if (!(menuFlags_.showingLeftView || menuFlags_.showingRightView) || !root_) return false;
        // Just the strip of the main screen still in view counts. With the root at 275 in a
        // container 320 wide that is x from 275 up to 320, so taps on the menu itself don't close
        // it.
        return root_->view().frame().contains(recognizer.locationInView(&view()));
    }
    return true;
}

bool SlideFrameController::gestureRecognizerShouldRecognizeSimultaneously(ui::GestureRecognizer&,
                                                                          ui::GestureRecognizer& other) {
    // Lets a drag be recognised together with the closing tap; other pairs are not allowed from
    // here.
    return &other == tap_.get();
}

// Follows the finger with the root's frame and puts the matching menu underneath as the root
// crosses 0. Drags do nothing unless isSpans_ is set. A cancelled drag is settled in the same way
// as a finished one.
void SlideFrameController::pan(ui::GestureRecognizer& recognizer) {
    if (!isSpans_ || !root_) return;
    auto& panning = static_cast<ui::PanGestureRecognizer&>(recognizer);
    ui::View& rootView = root_->view();
    switch (recognizer.state()) {
        case ui::GestureState::Began: {
            showShadow(true);
            panOriginX_ = rootView.frame().x();
            panVelocity_ = ui::Point{0, 0};
            // 1 stands for rightwards, 0 for leftwards. panEnded reads the last value to decide
            // where the root goes.
            panDirection_ = panning.velocityInView(&view()).x > 0 ? 1 : 0;
            break;
        }
        case ui::GestureState::Changed: {
            const ui::Point velocity = panning.velocityInView(&view());
            // A negative dot product means the finger turned back. After (200, 0), a velocity of
            // (-50, 0) gives -10000 and flips the direction. The stored velocity starts at zero,
            // so the first change can't flip it.
            if (velocity.x * panVelocity_.x + velocity.y * panVelocity_.y < 0)
                panDirection_ = panDirection_ == 1 ? 0 : 1;
            panVelocity_ = velocity;
            // The translation counts from the start of the drag, so it is added to the starting x
            // and not to the current one. From an open menu at 275, moving 100 to the left gives
            // 175.
            double x = panOriginX_ + panning.translationInView(&view()).x;
            const ui::Rect bounds = view().bounds();
            // The flag limits this to the first step past 0. At exactly 0 neither branch runs and
            // the menus stay as they are.
            if (x > 0 && !menuFlags_.showingLeftView) {
                if (menuFlags_.showingRightView && right_) {
                    right_->view().removeFromSuperview();
                    menuFlags_.showingRightView = false;
                }
                if (menuFlags_.canShowLeft) {
                    menuFlags_.showingLeftView = true;
                    left_->view().setFrame(ui::Rect(bounds.x(), bounds.y(), kMenuWidth, bounds.height()));
                    // No viewWillAppear here: the menu gets it from showLeftController if the drag
                    // ends with the menu open.
                    view().insertSubview(left_->sharedView(), 0);
                } else {
                    x = 0;
                }
            } else if (x < 0 && !menuFlags_.showingRightView) {
                if (menuFlags_.showingLeftView && left_) {
                    left_->view().removeFromSuperview();
                    menuFlags_.showingLeftView = false;
                }
                if (menuFlags_.canShowRight) {
                    menuFlags_.showingRightView = true;
                    right_->view().setFrame(
                        ui::Rect(bounds.x() + bounds.width() - kMenuWidth, bounds.y(), kMenuWidth, bounds.height()));
                    view().insertSubview(right_->sharedView(), 0);
                } else {
                    x = 0;
                }
            }
            // Dragging never moves the root to the left of 0.
            setX(rootView, x > 0 ? x : 0);
            break;
        }
        case ui::GestureState::Ended:
        case ui::GestureState::Cancelled: panEnded(panning); break;
        default: break;
    }
}

// Finishes a drag with a layer animation, then lets one of the show methods set the real state. A
// menu opens only if the last direction points its way and it is already in place; a drag to the
// right that turns back before release therefore closes the left menu.
void SlideFrameController::panEnded(ui::PanGestureRecognizer& recognizer) {
    ui::View& rootView = root_->view();
    enum class Target { Left, Right, Root };
    Target target = Target::Root;
    if (panDirection_ == 1 && menuFlags_.showingLeftView) target = Target::Left;
    if (panDirection_ == 0 && menuFlags_.showingRightView) target = Target::Right;

    const double W = view().bounds().width();
    const double width = rootView.frame().width();
    // The full travel between rest and open: for equal widths of 320, 320 - (320 - 275) = 275.
    const double D = width - (W - kVisibleMenuWidth);
    const double v = std::fabs(recognizer.velocityInView(&view()).x);
    const double x = rootView.frame().x();
    // The slide covers what is left of the way: to the open position from x, or back to 0.
    double remaining = 0;
    switch (target) {
        case Target::Left: remaining = D - x; break;
        case Target::Right: remaining = D - std::fabs(x); break;
        case Target::Root: remaining = std::fabs(x); break;
    }
    // A fast release covers the full travel at the finger's speed: at 1100 that is 275 / 1100 =
    // 0.25 s. A slow one takes its share of 0.3 s: released at 165 on the way to the left menu,
    // 110 / 275 * 0.3 = 0.12 s.
    double duration = v > kFastDragVelocity ? D / v : remaining / D * kSlideDuration;

    const double y = rootView.layer().position().y;
    // The animated position is the middle of the layer, hence the half widths. With both widths at
    // 320 the left target is 275 + 160 = 435 and the right one 45 - 160 = -115, which are frames
    // at 275 and -275.
    ui::Point resting;
    switch (target) {
        case Target::Left: resting = {D + width / 2, y}; break;
        case Target::Right: resting = {(W - kVisibleMenuWidth) - width / 2, y}; break;
        case Target::Root: resting = {width / 2, y}; break;
    }
    auto position = ui::KeyframeAnimation::make("position");
    const ui::Point from = rootView.layer().position();
    if (v > kFastDragVelocity) {
        ui::Point bounce;
        switch (target) {
            case Target::Left: bounce = {D + width / 2 + kBounce, y}; break;
            case Target::Right: bounce = {(W - kVisibleMenuWidth - kBounce) - width / 2, y}; break;
            case Target::Root: bounce = {width / 2 + (panDirection_ == 1 ? kBounce : -kBounce), y}; break;
        }
        // The extra 0.3 s is for the way back from the overshoot of 10. With 0.25 s of travel the
        // total is 0.55 s, and the overshoot is reached at 1 - 0.3 / 0.55, about 0.45 of it.
        duration += kSlideDuration;
        position.values = {from, bounce, resting};
        position.keyTimes = {0, 1 - kSlideDuration / duration, 1};
        position.timingFunctions = {ui::TimingFunction::easeIn(), ui::TimingFunction::easeOut()};
    } else {
        position.values = {from, resting};
        position.timingFunctions = {ui::TimingFunction::easeIn()};
    }
    position.duration = duration;
    // The animation leaves the root's frame where the finger let go. Holding the last value keeps
    // the root from jumping back there before the completion block has set the frame.
    position.removedOnCompletion = false;
    position.fillMode = ui::FillMode::Forwards;

    std::weak_ptr<SlideFrameController> self = weakSelf();
    ui::Transaction::begin();
    ui::Transaction::setCompletionBlock([self, target] {
        auto me = self.lock();
        if (!me || !me->root_) return;
        switch (target) {
            case Target::Left: me->showLeftController(false); break;
            case Target::Right: me->showRightController(false); break;
            case Target::Root: me->showRootController(false); break;
        }
        // Comes after the show method has moved the frame to its final place; removed earlier, the
        // held animation would uncover the old position for a moment.
        me->root_->view().layer().removeAllAnimations();
        me->view().setUserInteractionEnabled(true);
    });
    rootView.layer().addAnimation(position, "position");
    ui::Transaction::commit();
}

// Pushes onto the root's own navigation controller or, for a tab root, onto the selected tab's. If
// neither exists the controller is dropped with a printed message. With the left menu open this is
// an ordinary push and the menu stays.
void SlideFrameController::pushViewController(std::shared_ptr<ui::ViewController> controller, bool animated) {
    ui::NavigationController* nav = dynamic_cast<LMNavigationController*>(root_.get());
    if (!nav)
        if (auto* tabs = dynamic_cast<LMTabBarController*>(root_.get()))
            nav = dynamic_cast<ui::NavigationController*>(tabs->selectedViewController());
    if (!nav) {
        std::printf("root controller is not a navigation controller.\n");
        return;
    }
    if (!menuFlags_.showingRightView) {
        nav->pushViewController(std::move(controller), animated);
        return;
    }
    // Under the right menu the push is disguised: a picture of the container slides out
    // while the pushed screen is put in place underneath.
    auto snapshot = std::make_shared<ui::ImageView>(view().bounds());
    {
        ui::Canvas canvas(view().bounds().size);
        view().layer().renderInContext(canvas);
        snapshot->setImage(canvas.makeImage());
    }
    view().addSubview(snapshot);
    // Not animated, because the picture already covers the container and its slide is the movement
    // the user sees.
    nav->pushViewController(std::move(controller), false);
    // Parks the root just beyond the right edge. As the container shifts left by the same
    // distance, say 320, the picture goes to -320 and the root arrives at 320 - 320 = 0.
    setX(root_->view(), root_->view().frame().width());
    auto& app = ui::Application::sharedApplication();
    const ui::Rect appFrame = ui::Screen::mainScreen().applicationFrame();
    // In landscape the sideways distance is read from the frame's height.
    const double distance = ui::isLandscape(app.statusBarOrientation()) ? appFrame.height() : appFrame.width();
    std::weak_ptr<SlideFrameController> self = weakSelf();
    ui::View* container = &view();
    ui::View::animate(
        0.25, [container, distance] { container->setTransform(ui::AffineTransform::translation(-distance, 0)); },
        [self, snapshot](bool) {
            snapshot->removeFromSuperview();
            auto me = self.lock();
            if (!me) return;
            // The root's return to 0 and the reset of the transform belong together: each moves
            // the root by the container's width, in opposite directions, so it stays where the
            // slide left it.
            me->showRootController(false);
            me->view().setTransform(ui::AffineTransform::identity());
        });
}

bool SlideFrameController::shouldAutorotateToInterfaceOrientation(ui::InterfaceOrientation orientation) {
    return root_ ? root_->shouldAutorotateToInterfaceOrientation(orientation) : false;
}

void SlideFrameController::willRotateToInterfaceOrientation(ui::InterfaceOrientation to, double duration) {
    if (!root_) return;
    root_->willRotateToInterfaceOrientation(to, duration);
    // At rest the root stretches with the container. With a menu open it keeps its width and one
    // margin gives way instead; the left flag is tested last and wins if both are set.
    unsigned mask = ui::kAutoresizingFlexibleWidth | ui::kAutoresizingFlexibleHeight;
    if (menuFlags_.showingRightView) mask = ui::kAutoresizingFlexibleRightMargin;
    if (menuFlags_.showingLeftView) mask = ui::kAutoresizingFlexibleLeftMargin;
    root_->view().setAutoresizingMask(mask);
}

void SlideFrameController::willAnimateRotationToInterfaceOrientation(ui::InterfaceOrientation to, double duration) {
    if (root_) root_->willAnimateRotationToInterfaceOrientation(to, duration);
}

void SlideFrameController::didRotateFromInterfaceOrientation(ui::InterfaceOrientation from) {
    if (!root_) return;
    root_->didRotateFromInterfaceOrientation(from);
    // Lays the root out again from the rotated bounds, moved 275 to the side of an open menu. This
    // also replaces the temporary resizing mask and renews the shadow for the new size.
    ui::Rect frame = view().bounds();
    if (menuFlags_.showingLeftView) frame.origin.x = kVisibleMenuWidth;
    if (menuFlags_.showingRightView) frame.origin.x = -kVisibleMenuWidth;
    root_->view().setFrame(frame);
    root_->view().setAutoresizingMask(view().autoresizingMask());
    showShadow(menuFlags_.showingLeftView || menuFlags_.showingRightView);
}
