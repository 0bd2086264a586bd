/*
 * Keeps a stack of screens, a navigation bar and one container view in step. The child list is the
 * stack, its last entry the top screen. The methods that push, pop or replace screens first end a
 * slide still running, then update the child list and the bar's items, and hand the moving of
 * views and the appearance and parent calls to transition. For a slide, the closing half of that
 * work waits in pendingFinish_ until a main run loop timer or the next stack change runs it. Until
 * then layout places only the bar.
 */
#include "platform/ui/NavigationController.h"

#include "platform/ui/Screen.h"
#include "platform/ui/Window.h"

#include <algorithm>
#include <cstdio>

namespace ui {

using foundation::RunLoop;

// The controller's view: lays out the bar and the top screen.
class NavigationController::ContainerView : public View {
public:
    explicit ContainerView(NavigationController* owner, const Rect& frame) : View(frame), owner_(owner) {
        setAutoresizingMask(kAutoresizingFlexibleWidth | kAutoresizingFlexibleHeight);
        setClipsToBounds(true);
    }
    // The view is shared and may outlive the controller, so the destructor clears the pointer
    // here; later layout passes then do nothing.
    void forget() { owner_ = nullptr; }
    void layoutSubviews() override {
        if (owner_) owner_->layoutContent();
    }

private:
    NavigationController* owner_;
};

NavigationController::NavigationController(std::shared_ptr<ViewController> rootViewController) {
    bar_ = std::make_shared<NavigationBar>();
    bar_->setBackAction([this] { popViewControllerAnimated(true); });
    if (rootViewController) {
        if (rootViewController->parentViewController() || rootViewController->presentingViewController()) {
            std::fprintf(stderr, "ui: a contained or presented controller cannot be a navigation root\n");
        } else {
            // The root is added by hand because pushViewController calls shared_from_this, which
            // cannot work while the object is still being constructed. With no slide to wait for,
            // the parent call follows at once.
            addChildViewController(rootViewController);
            bar_->pushNavigationItem(rootViewController->sharedNavigationItem());
            rootViewController->didMoveToParentViewController(this);
        }
    }
}

// The bar's back action, the timer and the pending closing work all hold a plain this. The closing
// work is dropped without running, so the block on touches that it would have lifted is lifted
// here; otherwise the application would go on ignoring them.
NavigationController::~NavigationController() {
    RunLoop::main().cancelAll(timers_);
    if (ignoringTouches_) Application::sharedApplication().endIgnoringInteractionEvents();
    bar_->setBackAction(nullptr);
    if (isViewLoaded())
        if (auto* container = dynamic_cast<ContainerView*>(&view())) container->forget();
}

void NavigationController::loadView() {
    auto container = std::make_shared<ContainerView>(this, Screen::mainScreen().applicationFrame());
    container->addSubview(bar_);
    setView(container);
    // Only the top screen's view goes in. A lower screen's view is inserted by transition when a
    // pop reaches it.
    if (ViewController* top = topViewController()) container->insertSubviewBelow(top->sharedView(), bar_.get());
    layoutContent();
}

void NavigationController::addChildViewController(std::shared_ptr<ViewController> child) {
    ViewController::addChildViewController(std::move(child));
}

ViewController* NavigationController::topViewController() const {
    const auto& stack = childViewControllers();
    return stack.empty() ? nullptr : stack.back().get();
}

ViewController* NavigationController::visibleViewController() const {
    if (ViewController* presented = presentedViewController()) {
        // Follows a chain of presentations to its last controller. The second test stops the walk
        // at a controller that names itself as the one it presents, which would otherwise loop for
        // ever.
        while (presented->presentedViewController() && presented->presentedViewController() != presented)
            presented = presented->presentedViewController();
        return presented;
    }
    return topViewController();
}

std::vector<ViewController*> NavigationController::appearanceChildren() const {
    if (ViewController* top = topViewController()) return {top};
    return {};
}

double NavigationController::statusBarInset() const {
    if (Application::sharedApplication().isStatusBarHidden() || !isViewLoaded()) return 0;
    const View& v = const_cast<NavigationController*>(this)->view();
    if (!v.window()) return 0;
    // The inset is the part of the status bar that overlaps this view: the full height for a view
    // at the window's top edge, 0 for one that starts at or below the status bar's lower edge.
    const double top = v.convertPoint(Point{0, 0}, nullptr).y;
    return std::max(0.0, Screen::kStatusBarHeight - top);
}

// With bounds of 320 by 480 and an inset of 20, a shown bar gives y 64 and height 416, a hidden
// one y 20 and height 460. A wish for full screen layout counts only while the bar is hidden, and
// then gives the whole 480.
Rect NavigationController::contentFrameFor(const ViewController& controller) const {
    const Rect b = const_cast<NavigationController*>(this)->view().bounds();
    const double inset = statusBarInset();
    double top = barHidden_ ? inset : inset + kBarHeight;
    if (barHidden_ && controller.wantsFullScreenLayout()) top = 0;
    return Rect(0, top, b.width(), std::max(0.0, b.height() - top));
}

void NavigationController::layoutContent() {
    if (!isViewLoaded()) return;
    const Rect b = view().bounds();
    const double inset = statusBarInset();
    // Screens' views go in below the bar; views others lay over the controller's view (a
    // cover while a side menu is out) stay above it.
    bar_->setFrame(Rect(0, barHidden_ ? inset - kBarHeight : inset, b.width(), kBarHeight));
    if (pendingFinish_) return;  // a transition places the views itself
    // The loaded test comes first so that a layout pass does not itself load the top screen's
    // view.
    if (ViewController* top = topViewController())
        if (top->isViewLoaded() && top->view().superview() == &view()) top->view().setFrame(contentFrameFor(*top));
}

void NavigationController::setNavigationBarHidden(bool hidden, bool animated) {
    if (hidden == barHidden_) return;
    barHidden_ = hidden;
    if (!isViewLoaded()) return;
    // A bar coming back must be visible before it slides in; one going away is hidden only after
    // its slide has ended.
    if (!hidden) bar_->setHidden(false);
    if (!animated) {
        bar_->setHidden(hidden);
        layoutContent();
        return;
    }
    std::weak_ptr<ViewController> weak = weak_from_this();
    // The completion runs later, so it checks that the controller still exists and that the bar
    // was not shown again in the meantime.
    View::animate(kBarAnimationDuration, [this] { layoutContent(); }, [weak, this](bool) {
        if (weak.lock() && barHidden_) bar_->setHidden(true);
    });
}

// Transitions ----------------------------------------------------------------------------

void NavigationController::finishTransition() {
    // Also called before the timer is due, so the timer is cancelled to keep it from ending a
    // later transition too soon.
    RunLoop::main().cancel(timers_, "transition");
    // The closing work is taken out of the member before it runs. Callbacks inside it may change
    // the stack again, and a nested call here then finds nothing pending instead of running it
    // twice.
    if (auto finish = std::move(pendingFinish_)) {
        pendingFinish_ = nullptr;
        finish();
    }
}

// Moves the container from one screen to the other once the stack itself is already changed.
// Either screen may be null. The callbacks made here can release the controller, hence the
// reference kept for the whole call.
void NavigationController::transition(ViewController* from, ViewController* to, bool forward, bool animated,
                                      std::vector<std::shared_ptr<ViewController>> leaving) {
    auto keep = shared_from_this();
    // With no container there is nothing to show, so only the parent links are settled. The
    // screens' views stay unloaded.
    if (!isViewLoaded()) {
        for (auto& c : leaving) {
            c->willMoveToParentViewController(nullptr);
            c->removeFromParentViewController();
        }
        if (forward && to) to->didMoveToParentViewController(this);
        return;
    }
    View& container = view();
    const bool showing = isVisible() && container.window() != nullptr;
    if (to) to->view();  // loaded (viewDidLoad) before the appearance calls
    if (showing) {
        if (from) from->beginAppearanceTransition(false, animated);
        if (to) to->beginAppearanceTransition(true, animated);
    }
    const double width = container.bounds().width();
    if (to) {
        View& toView = to->view();
        container.insertSubviewBelow(to->sharedView(), bar_.get());
        const Rect frame = contentFrameFor(*to);
        // A pushed screen starts one width to the right, a popped-to one a width to the left: x
        // 320 or -320 in a container 320 wide. Without a slide it goes straight to its final
        // place.
        toView.setFrame(animated && showing && from ? frame.offsetBy(forward ? width : -width, 0) : frame);
    }
    // The closing work may run much later, so it holds both screens weakly. The leaving list is
    // captured by value and keeps those controllers alive until they have had their last calls.
    std::weak_ptr<ViewController> weakFrom = from ? from->weak_from_this() : std::weak_ptr<ViewController>();
    std::weak_ptr<ViewController> weakTo = to ? to->weak_from_this() : std::weak_ptr<ViewController>();
    auto finish = [this, weakFrom, weakTo, showing, forward, leaving, animated] {
        if (animated && ignoringTouches_) {
            ignoringTouches_ = false;
            Application::sharedApplication().endIgnoringInteractionEvents();
        }
        auto fromController = weakFrom.lock();
        auto toController = weakTo.lock();
        if (fromController && fromController->isViewLoaded()) {
            View& fromView = fromController->view();
            if (fromView.superview() == &view()) fromView.removeFromSuperview();
        }
        for (auto& c : leaving)
            if (c->isViewLoaded() && c->view().superview() == &view()) c->view().removeFromSuperview();
        if (showing) {
            if (fromController) fromController->endAppearanceTransition();
            if (toController) toController->endAppearanceTransition();
        }
        // The parent link is cut only after the appearance calls, so a leaving screen can still
        // reach this controller while it disappears.
        for (auto& c : leaving) {
            c->willMoveToParentViewController(nullptr);
            c->removeFromParentViewController();
        }
        if (forward && toController) toController->didMoveToParentViewController(this);
        // The bounds or the bar may have changed during the slide, when layoutContent left this
        // view alone, so the frame is worked out afresh.
        if (toController && toController->isViewLoaded()) toController->view().setFrame(contentFrameFor(*toController));
    };
    if (!(animated && showing && from && to)) {
        finish();
        return;
    }
    View& fromView = from->view();
    View& toView = to->view();
    const Rect fromFrame = fromView.frame();
    const Rect toFrame = contentFrameFor(*to);
    // The block captures locals by reference, so it must run before animate returns. The end of
    // the slide is left to the timer below rather than a completion, because finishTransition has
    // to be able to bring it forward.
    View::animate(kTransitionDuration, [&] {
        toView.setFrame(toFrame);
        fromView.setFrame(fromFrame.offsetBy(forward ? -width : width, 0));
    });
    ignoringTouches_ = true;
    Application::sharedApplication().beginIgnoringInteractionEvents();
    pendingFinish_ = finish;
    RunLoop::main().schedule(timers_, "transition", kTransitionDuration, [this] { finishTransition(); });
}

void NavigationController::pushViewController(std::shared_ptr<ViewController> controller, bool animated) {
    if (!controller) return;
    if (controller->parentViewController() || controller->presentingViewController() || controller.get() == this) {
        std::fprintf(stderr, "ui: a contained or presented controller cannot be pushed\n");
        return;
    }
    finishTransition();
    auto keep = shared_from_this();
    // Read before the new child is added, since the top is whatever comes last in the child list.
    ViewController* from = topViewController();
    addChildViewController(controller);
    bar_->pushNavigationItem(controller->sharedNavigationItem(), animated);
    transition(from, controller.get(), true, animated, {});
}

std::vector<std::shared_ptr<ViewController>> NavigationController::popToViewController(ViewController* target,
                                                                                          bool animated) {
    finishTransition();
    // Looked up after finishTransition, whose callbacks may have changed the stack. In a stack A,
    // B, C, D a pop to B returns C and D, slides D out and leaves the bar the items of A and B.
    auto it = std::find_if(children_.begin(), children_.end(), [&](const auto& c) { return c.get() == target; });
    if (it == children_.end() || it + 1 == children_.end()) return {};
    auto keep = shared_from_this();
    std::vector<std::shared_ptr<ViewController>> popped(it + 1, children_.end());
    ViewController* from = popped.back().get();
    std::vector<std::shared_ptr<NavigationItem>> items;
    for (auto s = children_.begin(); s != it + 1; ++s) items.push_back((*s)->sharedNavigationItem());
    // The popped screens leave the stack now (still knowing their navigation controller);
    // they leave the container when the slide ends. Only the top one of them was showing.
    children_.erase(it + 1, children_.end());
    bar_->setItems(std::move(items), animated);
    transition(from, target, false, animated, popped);
    return popped;
}

std::shared_ptr<ViewController> NavigationController::popViewControllerAnimated(bool animated) {
    finishTransition();
    const auto& stack = childViewControllers();
    if (stack.size() < 2) return nullptr;
    auto popped = popToViewController(stack[stack.size() - 2].get(), animated);
    return popped.empty() ? nullptr : popped.back();
}

std::vector<std::shared_ptr<ViewController>> NavigationController::popToRootViewControllerAnimated(bool animated) {
    finishTransition();
    const auto& stack = childViewControllers();
    if (stack.empty()) return {};
    return popToViewController(stack.front().get(), animated);
}

void NavigationController::setViewControllers(std::vector<std::shared_ptr<ViewController>> controllers, bool animated) {
    finishTransition();
    auto keep = shared_from_this();
    // The whole list is checked before anything changes, so a refusal leaves the stack as it was.
    // Controllers already in this stack are accepted.
    for (auto& c : controllers)
        if (!c || (c->parentViewController() && c->parentViewController() != this) || c->presentingViewController()) {
            std::fprintf(stderr, "ui: a contained or presented controller cannot join a navigation stack\n");
            return;
        }
    ViewController* from = topViewController();
    ViewController* to = controllers.empty() ? nullptr : controllers.back().get();
    std::vector<std::shared_ptr<ViewController>> leaving;
    for (auto& c : childViewControllers())
        if (std::find(controllers.begin(), controllers.end(), c) == controllers.end()) leaving.push_back(c);
    std::vector<std::shared_ptr<NavigationItem>> items;
    for (auto& c : controllers) items.push_back(c->sharedNavigationItem());
    // Decides the direction of the slide. Going from A, B, C to A, D pushes D, as it is new; going
    // to A alone slides back, as A was there before.
    const bool wasInStack = std::any_of(childViewControllers().begin(), childViewControllers().end(),
                                        [&](const auto& c) { return c.get() == to; });
    // The stack becomes the new list; leaving controllers stay children until the end.
    children_.clear();
    for (auto& c : controllers) {
        c->parent_ = this;
        children_.push_back(c);
    }
    for (auto& c : leaving) c->parent_ = this;
    bar_->setItems(std::move(items), animated);
    // The same screen stays on top, so there is no slide and no appearance call; the others are
    // just detached.
    if (from == to) {
        for (auto& c : leaving) {
            if (c->isViewLoaded() && isViewLoaded() && c->view().superview() == &view()) c->view().removeFromSuperview();
            c->parent_ = nullptr;
        }
        return;
    }
    transition(from, to, !wasInStack, animated, leaving);
}

}  // namespace ui
