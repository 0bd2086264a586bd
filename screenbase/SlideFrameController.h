// The window's root screen: it holds the main screen (the root controller, a navigation
// controller) and the left menu, and slides the root aside to show the menu underneath, by
// the menu button, by a horizontal drag, or by code. A right menu and a delegate are
// supported though nothing sets them. Main thread.
#pragma once

#include "platform/ui/GestureRecognizer.h"
#include "platform/ui/ViewController.h"

#include <memory>

class SlideFrameController;

class SlideFrameControllerDelegate {
public:
    virtual ~SlideFrameControllerDelegate() = default;
    // Whether menuControllerWillShowViewController is implemented (asked when the delegate
    // is set).
    virtual bool respondsToWillShowViewController() const { return false; }
    virtual void menuControllerWillShowViewController(SlideFrameController& /*container*/,
                                                      ui::ViewController& /*menu*/) {}
};

class SlideFrameController : public ui::ViewController, public ui::GestureRecognizerDelegate {
public:
    static constexpr double kMenuWidth = 320;
    static constexpr double kVisibleMenuWidth = 275;
    static constexpr double kMenuEdgeInset = 45;
    static constexpr double kBounce = 10;
    static constexpr double kDragStartVelocityLimit = 600;
    static constexpr double kFastDragVelocity = 800;
    static constexpr double kSlideDuration = 0.3;
    static constexpr double kReplaceSlideDuration = 0.1;

    struct MenuFlags {
        bool respondsToWillShowViewController = false;
        bool showingLeftView = false;
        bool showingRightView = false;
        bool canShowRight = false;
        bool canShowLeft = false;
    };

    explicit SlideFrameController(std::shared_ptr<ui::ViewController> rootViewController);
    ~SlideFrameController() override;

    void viewDidLoad() override;
    void viewDidUnload() override;
    void viewDidAppear(bool animated) override;

    const std::shared_ptr<ui::ViewController>& rootViewController() const { return root_; }
    void setRootViewController(std::shared_ptr<ui::ViewController> controller);
    const std::shared_ptr<ui::ViewController>& leftViewController() const { return left_; }
    void setLeftViewController(std::shared_ptr<ui::ViewController> controller);
    const std::shared_ptr<ui::ViewController>& rightViewController() const { return right_; }
    void setRightViewController(std::shared_ptr<ui::ViewController> controller);
    SlideFrameControllerDelegate* delegate() const { return delegate_; }
    void setDelegate(SlideFrameControllerDelegate* delegate);

    // Replaces the main screen; while the left menu shows, the old one slides off first.
    void setRootController(std::shared_ptr<ui::ViewController> controller, bool animated);
    void showRootController(bool animated);
    void showLeftController(bool animated);
    void showRightController(bool animated);
    // The menu button's action (and the right one's).
    void showLeft();
    void showRight();
    void tap(ui::GestureRecognizer& recognizer);
    void pan(ui::GestureRecognizer& recognizer);
    void pushViewController(std::shared_ptr<ui::ViewController> controller, bool animated);
    void resetNavButtons();
    void showShadow(bool show);

    // The screen on top of the root's stack (of the selected tab's stack).
    ui::ViewController* visibleScreen() const;
    // Whether a menu holds the account manager's answers (it takes them when it is about to
    // show; every close gives them back to the visible screen).
    bool menuHoldsAccountDelegate() const;
    // The menu that shows beside the main screen, null when none does.
    ui::ViewController* showingMenu() const;
    // How far a menu or a drag has moved the main screen's view aside (0 at rest).
    double rootOffset() const;
    // The container whose main screen holds `screen` (at any depth of its stacks), or null.
    static SlideFrameController* holding(const ui::ViewController& screen);
    // The container over which `screen` is presented (directly or over another presented
    // stack), or null: while a menu shows, a screen the menu opened (the login screen of its
    // header, ...).
    static SlideFrameController* presentingOver(const ui::ViewController& screen);

    bool isSpans() const { return isSpans_; }
    void setIsSpans(bool spans) { isSpans_ = spans; }
    const MenuFlags& menuFlags() const { return menuFlags_; }
    const std::shared_ptr<ui::TapGestureRecognizer>& tapRecognizer() const { return tap_; }
    const std::shared_ptr<ui::PanGestureRecognizer>& panRecognizer() const { return pan_; }
    const std::shared_ptr<ui::View>& coverView() const { return coverView_; }
    double panOriginX() const { return panOriginX_; }
    ui::Point panVelocity() const { return panVelocity_; }
    int panDirection() const { return panDirection_; }

    // Gesture delegate.
    bool gestureRecognizerShouldBegin(ui::GestureRecognizer& recognizer) override;
    bool gestureRecognizerShouldRecognizeSimultaneously(ui::GestureRecognizer& recognizer,
                                                        ui::GestureRecognizer& other) override;

    // Rotation, passed on to the root.
    bool shouldAutorotateToInterfaceOrientation(ui::InterfaceOrientation orientation) override;
    void willRotateToInterfaceOrientation(ui::InterfaceOrientation to, double duration) override;
    void willAnimateRotationToInterfaceOrientation(ui::InterfaceOrientation to, double duration) override;
    void didRotateFromInterfaceOrientation(ui::InterfaceOrientation from) override;

protected:
    std::vector<ui::ViewController*> appearanceChildren() const override;

private:
    std::shared_ptr<ui::PanGestureRecognizer> makePan();
    void panEnded(ui::PanGestureRecognizer& recognizer);
    std::weak_ptr<SlideFrameController> weakSelf();

    std::shared_ptr<ui::ViewController> root_;
    std::shared_ptr<ui::ViewController> left_;
    std::shared_ptr<ui::ViewController> right_;
    SlideFrameControllerDelegate* delegate_ = nullptr;
    std::shared_ptr<ui::TapGestureRecognizer> tap_;
    std::shared_ptr<ui::PanGestureRecognizer> pan_;
    std::shared_ptr<ui::PanGestureRecognizer> coverPan_;
    std::shared_ptr<ui::View> coverView_;
    std::weak_ptr<ui::View> menuButton_;
    bool isSpans_ = false;
    double panOriginX_ = 0;
    ui::Point panVelocity_;
    int panDirection_ = 0;
    MenuFlags menuFlags_;
};
