/*
 * Drives screens through their life: makes a controller's view on first use, sends paired will-
 * and did- appearance calls, and shows controllers as a window's root, as contained children or as
 * modals. Ownership runs downwards by shared_ptr (children, presented controller), while parent
 * and presenter are raw back pointers that are cleared when a link ends. Presenting and dismissing
 * first settle any slide still running, then link or find the controllers, fix the orientation,
 * place the view and begin both transitions. The second half runs at once, or waits in one shared
 * pending slot for a timer. Placement reads the application's interface orientation, so that must
 * be set before a view is placed.
 */
#include "platform/ui/ViewController.h"

#include "platform/foundation/RunLoop.h"
#include "platform/ui/Keyboard.h"
#include "platform/ui/NavigationController.h"
#include "platform/ui/Screen.h"
#include "platform/ui/Window.h"
#include "platform/ui/internal/ControllerTree.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <optional>

namespace ui {

using foundation::RunLoop;

namespace {

// Only reported to the rotation callbacks; rotate itself places the view at once and starts no
// animation.
constexpr double kRotationDuration = 0.3;

// The end of a modal slide still under way (one at a time for the whole interface).
struct PendingPresentation {
    // Empty when no slide is waiting. Otherwise it holds the second half of a presentation or
    // dismissal, including the caller's completion.
    std::function<void()> finish;
    foundation::OwnerToken timers;
};

// Allocated once and never destroyed, so code that runs during static destruction can still use
// it.
PendingPresentation& pending() {
    static auto* state = new PendingPresentation();
    return *state;
}

// Climbs to the outermost container and returns the controller itself when it has no parent.
// Presentation links are kept on this root, so a child deep inside a container presents and
// dismisses through it.
ViewController* containmentRoot(const ViewController* controller) {
    auto* c = const_cast<ViewController*>(controller);
    while (c->parentViewController()) c = c->parentViewController();
    return c;
}

// Keeps the keyboard over everything else in the window.
void keyboardToFront(Window& window) {
    Keyboard& keyboard = window.keyboard();
    // Only a keyboard view lying directly in this window is raised; one that is not shown is left
    // alone.
    if (View* view = keyboard.view(); view && view->superview() == &window) window.bringSubviewToFront(view);
}

// The landscape names cross over because the interface turns against the device to stay upright: a
// device in LandscapeLeft needs the interface in LandscapeRight. Positions with no matching
// interface orientation give nullopt, which callers take as "keep what we have".
std::optional<InterfaceOrientation> interfaceFor(DeviceOrientation o) {
    switch (o) {
    case DeviceOrientation::Portrait: return InterfaceOrientation::Portrait;
    case DeviceOrientation::PortraitUpsideDown: return InterfaceOrientation::PortraitUpsideDown;
    case DeviceOrientation::LandscapeLeft: return InterfaceOrientation::LandscapeRight;
    case DeviceOrientation::LandscapeRight: return InterfaceOrientation::LandscapeLeft;
    default: return std::nullopt;
    }
}

void relayoutTree(ViewController& controller) {
    // Tests isViewLoaded first, since view() would load the view of a child that has not been
    // shown yet.
    if (controller.isViewLoaded()) controller.view().setNeedsLayout();
    for (const auto& child : controller.childViewControllers()) relayoutTree(*child);
}

}  // namespace

// Controller tree ------------------------------------------------------------------------

std::vector<ViewController*> ControllerTree::chain(Window& window) {
    std::vector<ViewController*> out;
    // Runs from the root controller up through each presented one, so the last entry is the screen
    // on top. A window without a root gives an empty list.
    for (ViewController* c = window.rootViewController().get(); c; c = c->presented_.get()) out.push_back(c);
    return out;
}

ViewController* ControllerTree::top(Window& window) {
    auto all = chain(window);
    return all.empty() ? nullptr : all.back();
}

// Fits the view to the window by centre, bounds and transform. The bounds are in the interface's
// own axes, so width and height swap in landscape, while the centre stays in window coordinates.
// Loads the view if needed.
void ControllerTree::place(ViewController& controller, Window& window) {
    View& view = controller.view();
    const Rect w = window.bounds();
    const InterfaceOrientation o = Application::sharedApplication().interfaceOrientation();
    const bool underBar = !controller.wantsFullScreenLayout() && !Application::sharedApplication().isStatusBarHidden();
    const double inset = underBar ? Screen::kStatusBarHeight : 0;
    // Only what changes is set: the status bar shown or hidden inside an animation block
    // would otherwise animate every unchanged screen, which takes no touches meanwhile.
    auto apply = [&view](Size size, Point center, const AffineTransform& transform) {
        if (view.transform() != transform) view.setTransform(transform);
        // Replaces the size only; the bounds' origin is kept, so a view that scrolls by its origin
        // does not jump.
        const Rect bounds(view.bounds().origin, size);
        if (view.bounds() != bounds) view.setBounds(bounds);
        if (view.center() != center) view.setCenter(center);
    };
    switch (o) {
    // The inset comes off the edge where the interface has its top. In a 320 by 480 window with an
    // inset of 20, the view is 320 by 460 centred at (160, 250), covering y from 20 to 480.
    case InterfaceOrientation::Portrait:
        apply(Size{w.width(), w.height() - inset}, Point{w.width() / 2, inset + (w.height() - inset) / 2},
              AffineTransform::identity());
        break;
    // With the same numbers the centre is (160, 230), covering y from 0 to 460, so the free strip
    // is at the window's bottom, which is the interface's top.
    case InterfaceOrientation::PortraitUpsideDown:
        apply(Size{w.width(), w.height() - inset}, Point{w.width() / 2, (w.height() - inset) / 2},
              AffineTransform{-1, 0, 0, -1, 0, 0});  // half a turn, exactly
        break;
    // With the same numbers the bounds are 480 by 300 and the centre (150, 240). Once turned, the
    // view covers x from 0 to 300.
    case InterfaceOrientation::LandscapeRight:
        // The interface's top is at the window's right edge.
        apply(Size{w.height(), w.width() - inset}, Point{(w.width() - inset) / 2, w.height() / 2},
              AffineTransform{0, 1, -1, 0, 0, 0});  // a quarter turn clockwise
        break;
    // Here the centre is (170, 240), so the turned view covers x from 20 to 320 and the strip is
    // at the left.
    case InterfaceOrientation::LandscapeLeft:
        apply(Size{w.height(), w.width() - inset}, Point{inset + (w.width() - inset) / 2, w.height() / 2},
              AffineTransform{0, -1, 1, 0, 0, 0});  // a quarter turn back
        break;
    }
    // Done even when the frame stayed the same, so loaded views throughout the containment tree
    // get a layout pass after any placement.
    relayoutTree(controller);
}

// Tries the device's position, then the current interface orientation, then the controller's
// preference. For a landscape-only controller with device and interface both in portrait, the
// first two fail the mask and the default preference gives LandscapeRight.
InterfaceOrientation ControllerTree::orientationFor(ViewController& controller) {
    const unsigned mask = controller.supportedInterfaceOrientations();
    // As the device is held, when the controller allows it: a screen that forced another
    // orientation and goes leaves the interface as the device stands, not turned.
    if (const auto held = interfaceFor(Device::currentDevice().orientation()); held && (mask & maskOf(*held)))
        return *held;
    const InterfaceOrientation current = Application::sharedApplication().interfaceOrientation();
    if (mask & maskOf(current)) return current;
    return controller.preferredInterfaceOrientationForPresentation();
}

namespace {
// The orientation means the new one in phases 0 and 1, but the old one in the last phase.
void sendRotation(ViewController& c, int phase, InterfaceOrientation o, double duration) {
    if (phase == 0) c.willRotateToInterfaceOrientation(o, duration);
    else if (phase == 1) c.willAnimateRotationToInterfaceOrientation(o, duration);
    else c.didRotateFromInterfaceOrientation(o);
}
}  // namespace

void ControllerTree::rotate(ViewController& controller, InterfaceOrientation to, bool notify) {
    Application& app = Application::sharedApplication();
    const InterfaceOrientation from = app.interfaceOrientation();
    if (from == to) return;
    std::vector<ViewController*> heard{&controller};
    // Breadth-first walk over a list that grows as it is read, hence the index: push_back may
    // reallocate and would invalidate iterators. The list is gathered once, so the same
    // controllers hear all three phases.
    for (size_t i = 0; i < heard.size(); ++i)
        for (ViewController* child : heard[i]->appearanceChildren()) heard.push_back(child);
    if (notify)
        for (ViewController* c : heard) sendRotation(*c, 0, to, kRotationDuration);
    // Must come after the "will" calls, which still see the old orientation, and before place,
    // which reads the new one.
    app.setInterfaceOrientation(to);
    if (controller.isViewLoaded())
        if (Window* window = controller.view().window()) place(controller, *window);
    if (notify) {
        for (ViewController* c : heard) sendRotation(*c, 1, to, kRotationDuration);
        // A separate pass, so no controller hears that the rotation ended before all have had
        // their animation call.
        for (ViewController* c : heard) sendRotation(*c, 2, from, 0);
    }
}

// Only the topmost screen is asked and turned. Presenters beneath it are left as they are;
// dismissal chooses an orientation for the one it uncovers and places it again.
void ControllerTree::deviceOrientationChanged(DeviceOrientation orientation) {
    const auto to = interfaceFor(orientation);
    Window* window = Window::keyWindow();
    if (!to || !window) return;
    ViewController* controller = top(*window);
    if (!controller || !controller->shouldAutorotate() || !(controller->supportedInterfaceOrientations() & maskOf(*to)))
        return;
    rotate(*controller, *to, true);
}

void ControllerTree::statusBarChanged() {
    Window* window = Window::keyWindow();
    if (!window) return;
    // Covers the whole presentation chain but skips presenters whose views have left the window,
    // without loading any view.
    for (ViewController* c : chain(*window))
        if (c->isViewLoaded() && c->view().window() == window) place(*c, *window);
}

// Called by the slide's timer and at the start of each presentation or dismissal, whichever comes
// first. Does nothing when no slide is waiting.
void ControllerTree::finishPendingPresentation() {
    auto& p = pending();
    // Without this, a timer from a slide finished early could later cut short the next one.
    RunLoop::main().cancelAll(p.timers);
    if (auto finish = std::move(p.finish)) {
        // The slot is emptied before the call because the completion may start another slide and
        // store its own finish here; clearing afterwards would erase that one. The explicit null
        // is needed since a moved-from std::function has no defined content.
        p.finish = nullptr;
        finish();
    }
}

// Window root ----------------------------------------------------------------------------

void Window::setRootViewController(std::shared_ptr<ViewController> controller) {
    // Setting the same root again sends no appearance calls. Null is accepted and just removes the
    // present root.
    if (controller == rootViewController_) return;
    if (controller && (controller->parentViewController() || controller->presentingViewController())) {
        std::fprintf(stderr, "ui: a contained or presented controller cannot be a window's root\n");
        return;
    }
    // Keeps the outgoing controller alive through its disappearance calls and the reassignment
    // below.
    auto old = rootViewController_;
    if (old) {
        old->beginAppearanceTransition(false, false);
        if (old->isViewLoaded() && old->view().window() == this) old->view().removeFromSuperview();
        old->endAppearanceTransition();
    }
    rootViewController_ = controller;
    if (!controller) return;
    controller->view().setAutoresizingMask(kAutoresizingFlexibleWidth | kAutoresizingFlexibleHeight);
    // Goes to the back, so other views already in the window, such as the keyboard, stay above it.
    insertSubview(controller->sharedView(), 0);
    ControllerTree::setInterfaceOrientation(ControllerTree::orientationFor(*controller));
    ControllerTree::place(*controller, *this);
    // Both halves run together once the view is in the window and placed, so viewWillAppear
    // already sees the final geometry.
    controller->beginAppearanceTransition(true, false);
    controller->endAppearanceTransition();
}

// View controllers -----------------------------------------------------------------------

ViewController::ViewController() = default;

// Children and a presented controller can outlive this one if others hold them, so their raw
// pointers back to it are cleared. The view is released only if it still names this controller, as
// it may have been given to another.
ViewController::~ViewController() {
    if (view_ && view_->controller() == this) view_->setController(nullptr);
    for (auto& child : children_) child->parent_ = nullptr;
    if (presented_) presented_->presenting_ = nullptr;
}

// viewDidLoad runs after view_ is set, so it can use view() freely. An override of loadView must
// call setView before view(), or loading would start over inside itself. An override that sets
// nothing gets a plain view.
View& ViewController::view() {
    if (!view_) {
        loadView();
        if (!view_) setView(std::make_shared<View>(Screen::mainScreen().applicationFrame()));
        viewDidLoad();
    }
    return *view_;
}

std::shared_ptr<View> ViewController::sharedView() {
    view();
    return view_;
}

void ViewController::setView(std::shared_ptr<View> view) {
    if (view_ && view_->controller() == this) view_->setController(nullptr);
    view_ = std::move(view);
    if (view_) view_->setController(this);
}

void ViewController::loadView() {
    auto v = std::make_shared<View>(Screen::mainScreen().applicationFrame());
    v->setAutoresizingMask(kAutoresizingFlexibleWidth | kAutoresizingFlexibleHeight);
    setView(std::move(v));
}

void ViewController::setTitle(const std::string& title) {
    title_ = title;
    navigationItem().setTitle(title);
}

NavigationItem& ViewController::navigationItem() { return *sharedNavigationItem(); }

const std::shared_ptr<NavigationItem>& ViewController::sharedNavigationItem() {
    // Made with the title known so far; later changes reach it through setTitle.
    if (!navigationItem_) navigationItem_ = std::make_shared<NavigationItem>(title_);
    return navigationItem_;
}

NavigationController* ViewController::navigationController() const {
    // The search starts at the parent, so a navigation controller does not find itself.
    for (ViewController* p = parent_; p; p = p->parent_)
        if (auto* nav = dynamic_cast<NavigationController*>(p)) return nav;
    return nullptr;
}

// Null, itself and a child already held here are ignored. Only willMoveToParentViewController is
// sent, and the child's view is not added: showing it and its appearance calls are left to the
// container.
void ViewController::addChildViewController(std::shared_ptr<ViewController> child) {
    if (!child || child.get() == this || child->parent_ == this) return;
    // Leaves the old parent first, so a controller is never in two child lists.
    if (child->parent_) child->removeFromParentViewController();
    child->willMoveToParentViewController(this);
    child->parent_ = this;
    children_.push_back(std::move(child));
}

void ViewController::removeFromParentViewController() {
    ViewController* parent = parent_;
    if (!parent) return;
    // The parent's list may hold the last reference; without this the object could be destroyed by
    // the erase, before parent_ is cleared and didMoveToParentViewController is sent.
    auto keep = shared_from_this();
    auto& list = parent->children_;
    list.erase(std::remove(list.begin(), list.end(), keep), list.end());
    parent_ = nullptr;
    didMoveToParentViewController(nullptr);
}

void ViewController::setWantsFullScreenLayout(bool on) {
    wantsFullScreenLayout_ = on;
    if (view_) view_->setNeedsLayout();
}

InterfaceOrientation ViewController::preferredInterfaceOrientationForPresentation() {
    const unsigned mask = supportedInterfaceOrientations();
    const InterfaceOrientation current = Application::sharedApplication().interfaceOrientation();
    if (mask & maskOf(current)) return current;
    // Reached when the current orientation is not allowed; the order of this list decides among
    // several allowed ones. An empty mask ends in Portrait.
    for (auto o : {InterfaceOrientation::Portrait, InterfaceOrientation::LandscapeRight, InterfaceOrientation::LandscapeLeft,
                   InterfaceOrientation::PortraitUpsideDown})
        if (mask & maskOf(o)) return o;
    return InterfaceOrientation::Portrait;
}

InterfaceOrientation ViewController::interfaceOrientation() const {
    return Application::sharedApplication().interfaceOrientation();
}

Responder* ViewController::nextResponder() const { return view_ ? view_->superview() : nullptr; }

// A child counts only if its view is loaded and lies inside this one's, so children a container
// holds but does not show hear nothing.
std::vector<ViewController*> ViewController::appearanceChildren() const {
    std::vector<ViewController*> out;
    if (!view_) return out;
    for (const auto& child : children_)
        if (child->view_ && child->view_->isDescendantOf(view_.get())) out.push_back(child.get());
    return out;
}

// The state is changed before the callback, so a repeated begin from inside it is ignored. A
// reversal is allowed: beginning to disappear while Appearing sends viewWillDisappear, and the
// following end sends viewDidDisappear with no viewDidAppear between.
void ViewController::beginAppearanceTransition(bool appearing, bool animated) {
    auto keep = shared_from_this();
    if (appearing) {
        if (appearance_ == Appearance::Appearing || appearance_ == Appearance::Appeared) return;
        appearance_ = Appearance::Appearing;
        // Loads the view first, so viewDidLoad comes before viewWillAppear.
        view();
        appearanceAnimated_ = animated;
        viewWillAppear(animated);
    } else {
        if (appearance_ == Appearance::Disappearing || appearance_ == Appearance::Disappeared) return;
        appearance_ = Appearance::Disappearing;
        appearanceAnimated_ = animated;
        viewWillDisappear(animated);
    }
    // Children are gathered after this controller's own callback, so a child view added in
    // viewWillAppear is included.
    for (ViewController* child : appearanceChildren()) child->beginAppearanceTransition(appearing, animated);
}

// Completes whichever direction was begun, with the animated flag remembered from begin. With
// nothing under way it returns without reaching the children.
void ViewController::endAppearanceTransition() {
    auto keep = shared_from_this();
    if (appearance_ == Appearance::Appearing) {
        appearance_ = Appearance::Appeared;
        viewDidAppear(appearanceAnimated_);
    } else if (appearance_ == Appearance::Disappearing) {
        appearance_ = Appearance::Disappeared;
        viewDidDisappear(appearanceAnimated_);
    } else {
        return;
    }
    for (ViewController* child : appearanceChildren()) child->endAppearanceTransition();
}

// Presentation ---------------------------------------------------------------------------

ViewController* ViewController::presentedViewController() const {
    // A contained controller normally has no link of its own, so the answer comes from the top of
    // its containment.
    if (presented_) return presented_.get();
    return containmentRoot(this)->presented_.get();
}

ViewController* ViewController::presentingViewController() const {
    if (presenting_) return presenting_;
    return containmentRoot(this)->presenting_;
}

void ViewController::presentViewController(std::shared_ptr<ViewController> controller, bool animated,
                                           std::function<void()> completion) {
    if (!controller) return;
    // Comes before the checks: while a dismissal is still sliding, presented_ is still set and the
    // new presentation would be refused.
    ControllerTree::finishPendingPresentation();
    ViewController* presenter = containmentRoot(this);
    if (presenter->presented_) {
        std::fprintf(stderr, "ui: a controller is already presented here; the new presentation is refused\n");
        return;
    }
    if (controller->parent_ || controller->presenting_ || controller.get() == presenter) {
        std::fprintf(stderr, "ui: a contained or presented controller cannot be presented\n");
        return;
    }
    Window* window = presenter->isViewLoaded() ? presenter->view().window() : nullptr;
    if (!window) {
        std::fprintf(stderr, "ui: presenting from a controller whose view is in no window is refused\n");
        return;
    }
    auto keepPresenter = presenter->shared_from_this();
    // Both links are set before the view is loaded, so viewDidLoad can already ask for the
    // presenting controller.
    presenter->presented_ = controller;
    controller->presenting_ = presenter;
    View& view = controller->view();
    const InterfaceOrientation orientation = ControllerTree::orientationFor(*controller);
    if (orientation != Application::sharedApplication().interfaceOrientation())
        ControllerTree::setInterfaceOrientation(orientation);
    ControllerTree::place(*controller, *window);
    window->addSubview(controller->sharedView());
    keyboardToFront(*window);
    presenter->beginAppearanceTransition(false, animated);
    controller->beginAppearanceTransition(true, animated);

    // Weak, so a finish waiting in the pending slot does not keep either controller alive.
    std::weak_ptr<ViewController> weakPresented = controller;
    std::weak_ptr<ViewController> weakPresenter = keepPresenter;
    auto finish = [weakPresented, weakPresenter, animated, completion] {
        // Pairs with the begin made before the slide starts.
        if (animated) Application::sharedApplication().endIgnoringInteractionEvents();
        auto presented = weakPresented.lock();
        auto presenting = weakPresenter.lock();
        if (presented) presented->endAppearanceTransition();
        if (presenting) {
            presenting->endAppearanceTransition();
            // A full-screen presentation covers the presenter: its view leaves the window.
            if (presenting->presented_ == presented && presenting->isViewLoaded()) presenting->view().removeFromSuperview();
        }
        if (completion) completion();
    };
    if (!animated) {
        finish();
        return;
    }
    Application::sharedApplication().beginIgnoringInteractionEvents();
    const Point rest = view.center();
    // Starts one window height below its resting place: a centre at y 240 in a window 480 high
    // starts at 720 and slides up to 240.
    view.setCenter(Point{rest.x, rest.y + window->bounds().height()});
    View::animate(kPresentationDuration, 0, kAnimationCurveEaseOut, [&view, rest] { view.setCenter(rest); });
    // The timer calls through the slot rather than holding finish itself, so an early finish and a
    // timed one share the same path and it runs once.
    pending().finish = finish;
    RunLoop::main().schedule(pending().timers, "present", kPresentationDuration,
                             [] { ControllerTree::finishPendingPresentation(); });
}

void ViewController::dismissViewControllerAnimated(bool animated, std::function<void()> completion) {
    ControllerTree::finishPendingPresentation();
    ViewController* root = containmentRoot(this);
    // If A presents C and C presents D, a call on D dismisses D, a call on C also dismisses D, and
    // a call on A dismisses both. A controller with nothing presented turns to its presenter.
    ViewController* dismisser = root->presented_ ? root : root->presenting_;
    if (!dismisser || !dismisser->presented_) {
        // Having nothing to dismiss still counts as done, so a caller waiting on the completion is
        // not left hanging.
        if (completion) completion();
        return;
    }
    auto keepDismisser = dismisser->shared_from_this();
    // Holds the presented controllers from lowest to topmost. The strong references keep them and
    // their views alive through the slide and while finish takes the chain apart.
    std::vector<std::shared_ptr<ViewController>> stack;
    for (auto c = dismisser->presented_; c; c = c->presented_) stack.push_back(c);
    std::shared_ptr<ViewController> top = stack.back();
    Window* window = top->isViewLoaded() ? top->view().window() : nullptr;
    // The screen underneath comes back, in an orientation it allows.
    if (window) {
        // The view left the window when the presentation finished, so it is put back before
        // sliding: at the back for the root, otherwise just beneath the screen that is leaving.
        if (dismisser == window->rootViewController().get()) window->insertSubview(dismisser->sharedView(), 0);
        else window->insertSubviewBelow(dismisser->sharedView(), &top->view());
        const InterfaceOrientation orientation = ControllerTree::orientationFor(*dismisser);
        if (orientation != Application::sharedApplication().interfaceOrientation())
            ControllerTree::setInterfaceOrientation(orientation);
        ControllerTree::place(*dismisser, *window);
    }
    // Only the topmost screen is visible, so only it is told to disappear; those between already
    // did when they were covered.
    top->beginAppearanceTransition(false, animated);
    dismisser->beginAppearanceTransition(true, animated);

    auto finish = [stack, weakDismisser = std::weak_ptr<ViewController>(keepDismisser), animated, completion] {
        if (animated) Application::sharedApplication().endIgnoringInteractionEvents();
        if (auto d = weakDismisser.lock()) {
            d->endAppearanceTransition();
            // Cleared only if it still points at this stack, so a controller presented since then
            // is kept.
            if (d->presented_ == stack.front()) d->presented_.reset();
        }
        stack.back()->endAppearanceTransition();
        // Clearing the links frees each controller to be presented again, which
        // presentViewController refuses while presenting_ is set.
        for (const auto& c : stack) {
            if (c->isViewLoaded()) c->view().removeFromSuperview();
            c->presenting_ = nullptr;
            c->presented_.reset();
        }
        if (completion) completion();
    };
    if (!animated || !window) {
        finish();
        return;
    }
    Application::sharedApplication().beginIgnoringInteractionEvents();
    View& view = top->view();
    const Point away{view.center().x, view.center().y + window->bounds().height()};
    View::animate(kPresentationDuration, 0, kAnimationCurveEaseIn, [&view, away] { view.setCenter(away); });
    pending().finish = finish;
    RunLoop::main().schedule(pending().timers, "dismiss", kPresentationDuration,
                             [] { ControllerTree::finishPendingPresentation(); });
}

}  // namespace ui
