// Navigation controllers: a stack of screens, the top one shown under a navigation bar.
// Pushing slides the new screen in from the right, popping slides the top one out, both
// in 0.35 s on the main run loop's clock (touches are ignored meanwhile); a transition
// started while another runs finishes the earlier one first.
#pragma once

#include "platform/foundation/RunLoop.h"
#include "platform/ui/NavigationBar.h"
#include "platform/ui/ViewController.h"

#include <functional>
#include <memory>
#include <vector>

namespace ui {

class NavigationController : public ViewController {
public:
    explicit NavigationController(std::shared_ptr<ViewController> rootViewController = nullptr);
    ~NavigationController() override;

    // A controller already in a container or presented is refused (console line).
    void pushViewController(std::shared_ptr<ViewController> controller, bool animated);
    // Null when only the root is left.
    std::shared_ptr<ViewController> popViewControllerAnimated(bool animated);
    std::vector<std::shared_ptr<ViewController>> popToRootViewControllerAnimated(bool animated);
    // Empty when the controller is not in the stack (or is its top).
    std::vector<std::shared_ptr<ViewController>> popToViewController(ViewController* controller, bool animated);
    const std::vector<std::shared_ptr<ViewController>>& viewControllers() const { return childViewControllers(); }
    void setViewControllers(std::vector<std::shared_ptr<ViewController>> controllers, bool animated = false);
    ViewController* topViewController() const;
    // What shows: a controller presented over the stack, or its top.
    ViewController* visibleViewController() const;

    NavigationBar& navigationBar() const { return *bar_; }
    bool isNavigationBarHidden() const { return barHidden_; }
    // Animated: the bar slides up out of view (or down into it) in 0.2 s.
    void setNavigationBarHidden(bool hidden, bool animated = false);

    void loadView() override;
    void addChildViewController(std::shared_ptr<ViewController> child) override;

    // Where a screen of the stack is shown in the controller's view.
    Rect contentFrameFor(const ViewController& controller) const;

    static constexpr double kTransitionDuration = 0.35;
    static constexpr double kBarAnimationDuration = 0.2;
    static constexpr double kBarHeight = 44;

protected:
    std::vector<ViewController*> appearanceChildren() const override;

private:
    class ContainerView;
    void layoutContent();
    double statusBarInset() const;
    void finishTransition();
    void transition(ViewController* from, ViewController* to, bool forward, bool animated,
                    std::vector<std::shared_ptr<ViewController>> leaving);

    std::shared_ptr<NavigationBar> bar_;
    bool barHidden_ = false;
    std::function<void()> pendingFinish_;
    bool ignoringTouches_ = false;
    foundation::OwnerToken timers_;
};

}  // namespace ui
