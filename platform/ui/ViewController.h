// View controllers: a screen's view (made on first use: loadView, then viewDidLoad), its
// appearance calls, its navigation item and orientation rules; containment (navigation
// controllers, custom containers) and modal presentation.
//
// The appearance calls come in the platform's order:
//   push B on A:        B viewDidLoad, A viewWillDisappear, B viewWillAppear,
//                       A viewDidDisappear, B viewDidAppear
//   pop B off A:        B viewWillDisappear, A viewWillAppear, B viewDidDisappear,
//                       A viewDidAppear
//   present C over A:   C viewDidLoad, A viewWillDisappear, C viewWillAppear,
//                       C viewDidAppear, A viewDidDisappear
//   dismiss C:          C viewWillDisappear, A viewWillAppear, A viewDidAppear,
//                       C viewDidDisappear
// Animated transitions finish on the main run loop's clock; the second half of the calls
// comes then. Containers pass the calls on to the children whose views they show.
//
// Controllers are held by shared_ptr: a container owns its children, a presenting
// controller the one it presents, a window its root controller.
#pragma once

#include "platform/ui/Application.h"
#include "platform/ui/BarItem.h"
#include "platform/ui/View.h"

#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace ui {

class NavigationController;
class Window;

// On a phone-sized screen every style presents full screen.
enum class ModalPresentationStyle { FullScreen, PageSheet, FormSheet, CurrentContext };
enum class ModalTransitionStyle { CoverVertical, FlipHorizontal, CrossDissolve, PartialCurl };

enum RectEdge : unsigned { kRectEdgeNone = 0, kRectEdgeTop = 1, kRectEdgeLeft = 2, kRectEdgeBottom = 4, kRectEdgeRight = 8, kRectEdgeAll = 15 };

class ViewController : public Responder, public std::enable_shared_from_this<ViewController> {
public:
    ViewController();
    ~ViewController() override;

    // The view, made on first use.
    View& view();
    std::shared_ptr<View> sharedView();
    bool isViewLoaded() const { return view_ != nullptr; }
    void setView(std::shared_ptr<View> view);

    // Makes the view (the default: a plain view as large as the screen less the status
    // bar, resizing with its superview). Call setView from overrides.
    virtual void loadView();
    virtual void viewDidLoad() {}
    virtual void viewWillAppear(bool /*animated*/) {}
    virtual void viewDidAppear(bool /*animated*/) {}
    virtual void viewWillDisappear(bool /*animated*/) {}
    virtual void viewDidDisappear(bool /*animated*/) {}
    // Never called here (views are not unloaded); kept for screens that clean up in it.
    virtual void viewDidUnload() {}
    virtual void didReceiveMemoryWarning() {}

    const std::string& title() const { return title_; }
    // Also the navigation item's title.
    virtual void setTitle(const std::string& title);
    NavigationItem& navigationItem();
    const std::shared_ptr<NavigationItem>& sharedNavigationItem();
    // Items of the navigation controller's tool bar (stored for containers).
    const std::vector<std::shared_ptr<BarButtonItem>>& toolbarItems() const { return toolbarItems_; }
    void setToolbarItems(std::vector<std::shared_ptr<BarButtonItem>> items) { toolbarItems_ = std::move(items); }

    // Containment.
    ViewController* parentViewController() const { return parent_; }
    // The nearest navigation controller above this one.
    NavigationController* navigationController() const;
    const std::vector<std::shared_ptr<ViewController>>& childViewControllers() const { return children_; }
    // The container shows the child's view itself; appearance calls reach children whose
    // views lie inside this one's.
    virtual void addChildViewController(std::shared_ptr<ViewController> child);
    virtual void removeFromParentViewController();
    virtual void willMoveToParentViewController(ViewController* /*parent*/) {}
    virtual void didMoveToParentViewController(ViewController* /*parent*/) {}

    // Modal presentation. The controller at the top of this one's containment presents
    // (one at a time: a second presentation while one is shown is refused with a console
    // line, as is presenting from a controller whose view is in no window). Dismissing
    // asks the presenting controller: called on the presented controller (or inside it)
    // it dismisses that one; called on a presenting controller it dismisses everything it
    // presented, in one step.
    void presentViewController(std::shared_ptr<ViewController> controller, bool animated,
                               std::function<void()> completion = {});
    void dismissViewControllerAnimated(bool animated, std::function<void()> completion = {});
    void presentModalViewController(std::shared_ptr<ViewController> controller, bool animated) {
        presentViewController(std::move(controller), animated);
    }
    void dismissModalViewControllerAnimated(bool animated) { dismissViewControllerAnimated(animated); }
    // Presented by this controller or by the top of its containment.
    ViewController* presentedViewController() const;
    ViewController* presentingViewController() const;
    ViewController* modalViewController() const { return presentedViewController(); }
    ModalPresentationStyle modalPresentationStyle() const { return presentationStyle_; }
    void setModalPresentationStyle(ModalPresentationStyle style) { presentationStyle_ = style; }
    ModalTransitionStyle modalTransitionStyle() const { return transitionStyle_; }
    void setModalTransitionStyle(ModalTransitionStyle style) { transitionStyle_ = style; }

    // Layout wishes: under the status bar too; what a tab bar would do on push; iOS 7's
    // edges under bars (stored).
    bool wantsFullScreenLayout() const { return wantsFullScreenLayout_; }
    void setWantsFullScreenLayout(bool on);
    bool hidesBottomBarWhenPushed() const { return hidesBottomBarWhenPushed_; }
    void setHidesBottomBarWhenPushed(bool on) { hidesBottomBarWhenPushed_ = on; }
    unsigned edgesForExtendedLayout() const { return edgesForExtendedLayout_; }
    void setEdgesForExtendedLayout(unsigned edges) { edgesForExtendedLayout_ = edges; }

    // Orientation rules: the interface turns with the device when the screen on top
    // (the top of the presentation chain) says yes to shouldAutorotate and its mask
    // holds the orientation; a presented screen that does not allow the current
    // orientation is shown in its preferred one.
    virtual bool shouldAutorotateToInterfaceOrientation(InterfaceOrientation orientation) {
        return orientation == InterfaceOrientation::Portrait;
    }
    virtual bool shouldAutorotate() { return true; }
    virtual unsigned supportedInterfaceOrientations() { return kInterfaceOrientationMaskAllButUpsideDown; }
    virtual InterfaceOrientation preferredInterfaceOrientationForPresentation();
    InterfaceOrientation interfaceOrientation() const;
    virtual void willRotateToInterfaceOrientation(InterfaceOrientation /*to*/, double /*duration*/) {}
    virtual void willAnimateRotationToInterfaceOrientation(InterfaceOrientation /*to*/, double /*duration*/) {}
    virtual void didRotateFromInterfaceOrientation(InterfaceOrientation /*from*/) {}

    // Appearance transitions, for containers that show children themselves: begin sends
    // will-appear (will-disappear), end the matching did-. Repeated calls in the same
    // direction are ignored.
    void beginAppearanceTransition(bool appearing, bool animated);
    void endAppearanceTransition();
    bool isVisible() const { return appearance_ == Appearance::Appeared || appearance_ == Appearance::Appearing; }

    // The view's superview, as for views.
    Responder* nextResponder() const override;

    // Length of the modal slide.
    static constexpr double kPresentationDuration = 0.4;

protected:
    // The children whose appearance follows this controller's.
    virtual std::vector<ViewController*> appearanceChildren() const;

private:
    friend class NavigationController;
    friend struct ControllerTree;
    enum class Appearance { Disappeared, Appearing, Appeared, Disappearing };

    std::shared_ptr<View> view_;
    std::string title_;
    std::shared_ptr<NavigationItem> navigationItem_;
    std::vector<std::shared_ptr<BarButtonItem>> toolbarItems_;
    ViewController* parent_ = nullptr;
    std::vector<std::shared_ptr<ViewController>> children_;
    std::shared_ptr<ViewController> presented_;
    ViewController* presenting_ = nullptr;
    ModalPresentationStyle presentationStyle_ = ModalPresentationStyle::FullScreen;
    ModalTransitionStyle transitionStyle_ = ModalTransitionStyle::CoverVertical;
    bool wantsFullScreenLayout_ = false;
    bool hidesBottomBarWhenPushed_ = false;
    unsigned edgesForExtendedLayout_ = kRectEdgeAll;
    Appearance appearance_ = Appearance::Disappeared;
    bool appearanceAnimated_ = false;
};

}  // namespace ui
