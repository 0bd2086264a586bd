// View controllers: the order of the life-cycle calls for push, pop, pop to root or to a
// controller, present and dismiss (full screen and form sheet, animated or not, a whole
// stack at once), the navigation bar, refused transitions and orientation rules.
#include "platform/foundation/NotificationCenter.h"
#include "platform/ui/Layer.h"
#include "platform/ui/NavigationController.h"
#include "platform/ui/Screen.h"
#include "platform/ui/TestDriver.h"
#include "platform/ui/Window.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

using namespace ui;

namespace {

// Shared by the screens of a test, so the calls of several controllers land in one list and their
// order relative to each other can be compared. Being global, it outlives a test; SetUp empties
// it, and shownStack empties it again once the stack is up.
std::vector<std::string> gLog;

// A controller that writes its name and the callback to gLog, as in "A viewDidLoad". The rotation
// answers come from two public fields, so a test can change them after construction, before the
// controller is shown.
class Screen_ : public ViewController {
public:
    // The title is read from name_ and not from the parameter, because the initialiser has already
    // moved the parameter's text away.
    explicit Screen_(std::string name) : name_(std::move(name)) { setTitle(name_); }
    void viewDidLoad() override { gLog.push_back(name_ + " viewDidLoad"); }
    void viewWillAppear(bool) override { gLog.push_back(name_ + " viewWillAppear"); }
    void viewDidAppear(bool) override { gLog.push_back(name_ + " viewDidAppear"); }
    void viewWillDisappear(bool) override { gLog.push_back(name_ + " viewWillDisappear"); }
    void viewDidDisappear(bool) override { gLog.push_back(name_ + " viewDidDisappear"); }
    // The logged number is the enum's raw value, so the expected strings in the rotation test
    // depend on the values of InterfaceOrientation.
    void willRotateToInterfaceOrientation(InterfaceOrientation to, double) override {
        gLog.push_back(name_ + " willRotate " + std::to_string(static_cast<int>(to)));
    }
    void didRotateFromInterfaceOrientation(InterfaceOrientation from) override {
        gLog.push_back(name_ + " didRotate " + std::to_string(static_cast<int>(from)));
    }
    unsigned supportedInterfaceOrientations() override { return mask; }
    bool shouldAutorotate() override { return autorotates; }

    // Set this before presenting the screen: the rotation test expects the interface to be turned
    // as soon as the unanimated presentation returns.
    unsigned mask = kInterfaceOrientationMaskPortrait;
    bool autorotates = true;

private:
    std::string name_;
};

std::shared_ptr<Screen_> screen(const std::string& name) { return std::make_shared<Screen_>(name); }

using Log = std::vector<std::string>;

class ControllerTest : public ::testing::Test {
protected:
    // Application and Device are shared objects, so they are reset before the window is made;
    // otherwise a hidden status bar or a turned device would carry over from an earlier test. The
    // expected frames are all worked out from this 320 x 480 window.
    void SetUp() override {
        gLog.clear();
        Application::sharedApplication().reset();
        Device::currentDevice().reset();
        window = std::make_shared<Window>(Rect(0, 0, 320, 480));
        window->makeKeyAndVisible();
        driver = std::make_unique<TestDriver>(window);
    }
    // Taking the root controller out may still write to gLog, which does no harm because the next
    // SetUp clears it. The shared objects are reset here too, so nothing leaks into tests that use
    // another fixture.
    void TearDown() override {
        window->setRootViewController(nullptr);
        Application::sharedApplication().reset();
        Device::currentDevice().reset();
    }
    // A navigation stack with `a` shown as the window's root.
    std::shared_ptr<NavigationController> shownStack(const std::shared_ptr<ViewController>& a) {
        // Setting the stack as root makes `a` load and appear. Those calls are cleared from the
        // log before returning, so a test's expected list starts with its own first action.
        auto nav = std::make_shared<NavigationController>(a);
        window->setRootViewController(nav);
        gLog.clear();
        return nav;
    }
    std::shared_ptr<Window> window;
    std::unique_ptr<TestDriver> driver;
};

TEST_F(ControllerTest, ARootControllerLoadsLazilyAndAppearsWithTheWindow) {
    auto a = screen("A");
    // Having a title set in the constructor must not load the view, so this is checked before the
    // controller gets near the window.
    EXPECT_FALSE(a->isViewLoaded());
    EXPECT_TRUE(gLog.empty());
    window->setRootViewController(a);
    EXPECT_EQ(gLog, (Log{"A viewDidLoad", "A viewWillAppear", "A viewDidAppear"}));
    // The status bar takes 20 points: the view starts at y 20 and is 480 - 20 = 460 high.
    EXPECT_EQ(a->view().frame(), Rect(0, 20, 320, 460)) << "under the status bar";
    a->setWantsFullScreenLayout(true);
    Application::sharedApplication().setStatusBarHidden(true);
    // The frame is read with no layout call or clock step in between, so the change has to reach
    // the view at once.
    EXPECT_EQ(a->view().frame(), Rect(0, 0, 320, 480));
}

// A screen fades its bars and shows or hides the status bar in one animation block: a
// full-screen view, whose place does not change, keeps taking touches meanwhile; one under
// the bar moves with it.
TEST_F(ControllerTest, TheStatusBarInAnAnimationMovesOnlyTheScreensItShifts) {
    auto full = screen("Full");
    full->setWantsFullScreenLayout(true);
    window->setRootViewController(full);
    const Point inside{160, 300};
    // This is the baseline: the same point must hit the view before the animation, or the check
    // during it would prove nothing.
    ASSERT_EQ(window->hitTest(inside, nullptr), &full->view());
    // The clock is not advanced until both checks below are done, so they see the state at the
    // start of the 0.3 second animation.
    View::animate(0.3, [] { Application::sharedApplication().setStatusBarHidden(true); });
    EXPECT_EQ(window->hitTest(inside, nullptr), &full->view()) << "the unchanged screen takes no touches";
    EXPECT_TRUE(full->view().layer().animationKeys().empty());
    // One second takes the clock past the 0.3 second animation, so nothing is left running when
    // the second half starts.
    driver->advance(1);

    auto under = screen("Under");
    // The status bar is still hidden from the first half. Showing it again is therefore what moves
    // this view down by 20 points.
    window->setRootViewController(under);
    View::animate(0.3, [] { Application::sharedApplication().setStatusBarHidden(false); });
    // The frame already holds its final value while the movement is still to be played; the
    // layer's animation keys show that it is pending.
    EXPECT_EQ(under->view().frame(), Rect(0, 20, 320, 460));
    EXPECT_FALSE(under->view().layer().animationKeys().empty());
    driver->advance(1);
}

TEST_F(ControllerTest, PushAndPopCallTheLifeCycleInThePlatformsOrder) {
    // Both rounds must end with the same log. Animation just splits it in two: the "will" calls
    // come at once and the "did" calls when the slide ends.
    for (const bool animated : {false, true}) {
        SCOPED_TRACE(animated ? "animated" : "not animated");
        gLog.clear();
        auto a = screen("A");
        auto nav = shownStack(a);
        nav->pushViewController(screen("B"), animated);
        if (animated) {
            // Checked before the clock moves: B is loaded and both screens are warned, but no
            // "did" call has come, and touches are ignored while the slide lasts.
            EXPECT_EQ(gLog, (Log{"B viewDidLoad", "A viewWillDisappear", "B viewWillAppear"}));
            EXPECT_TRUE(Application::sharedApplication().isIgnoringInteractionEvents());
            driver->advance(1);
        }
        EXPECT_FALSE(Application::sharedApplication().isIgnoringInteractionEvents());
        EXPECT_EQ(gLog, (Log{"B viewDidLoad", "A viewWillDisappear", "B viewWillAppear", "A viewDidDisappear",
                             "B viewDidAppear"}));
        EXPECT_EQ(nav->viewControllers().size(), 2u);
        EXPECT_EQ(nav->topViewController()->navigationController(), nav.get());
        EXPECT_EQ(a->view().superview(), nullptr) << "the covered screen leaves the view tree";

        gLog.clear();
        auto popped = nav->popViewControllerAnimated(animated);
        ASSERT_TRUE(popped);
        // The stack is down to one controller before the clock moves, even when the pop is
        // animated; just the slide and the "did" calls are still to come.
        EXPECT_EQ(nav->viewControllers().size(), 1u) << "the stack changes at once";
        driver->advance(1);
        EXPECT_EQ(gLog, (Log{"B viewWillDisappear", "A viewWillAppear", "B viewDidDisappear", "A viewDidAppear"}));
        // A popped controller is cut loose from its container, while the returned pointer keeps it
        // available for this check.
        EXPECT_EQ(popped->parentViewController(), nullptr);
        EXPECT_EQ(nav->popViewControllerAnimated(animated), nullptr) << "the root stays";
        // Empties the window before the next round builds a new stack; any calls this logs are
        // dropped by the clear at the top of the loop.
        window->setRootViewController(nullptr);
    }
}

TEST_F(ControllerTest, PoppingSeveralScreensTellsOnlyTheOneShowing) {
    auto a = screen("A");
    auto nav = shownStack(a);
    auto b = screen("B");
    nav->pushViewController(b, false);
    nav->pushViewController(screen("C"), false);
    nav->pushViewController(screen("D"), false);
    gLog.clear();
    // The stack is A, B, C, D, so popping to B returns two controllers, C and D. C was already
    // covered by D and had its disappear calls then, which is why the log names D and B alone.
    auto popped = nav->popToViewController(b.get(), true);
    ASSERT_EQ(popped.size(), 2u);
    driver->advance(1);
    EXPECT_EQ(gLog, (Log{"D viewWillDisappear", "B viewWillAppear", "D viewDidDisappear", "B viewDidAppear"}));
    gLog.clear();
    // The stack is now A, B, so this pops one screen, and without animation the four calls are
    // there when it returns.
    nav->popToRootViewControllerAnimated(false);
    EXPECT_EQ(gLog, (Log{"B viewWillDisappear", "A viewWillAppear", "B viewDidDisappear", "A viewDidAppear"}));
    // A is alone and on top by now, so there is nothing above it to remove, and both kinds of pop
    // return an empty list.
    EXPECT_TRUE(nav->popToViewController(a.get(), false).empty()) << "the top is no pop";
    EXPECT_TRUE(nav->popToRootViewControllerAnimated(false).empty());
}

TEST_F(ControllerTest, APushDuringASlideFinishesTheFirstOne) {
    auto nav = shownStack(screen("A"));
    nav->pushViewController(screen("B"), true);
    // The clock has not moved since B was pushed, so B's slide is still at its start. The log
    // shows A's and B's "did" calls before C even loads: the first transition is completed before
    // the second begins, and the pairs never interleave.
    nav->pushViewController(screen("C"), true);
    driver->advance(1);
    EXPECT_EQ(gLog, (Log{"B viewDidLoad", "A viewWillDisappear", "B viewWillAppear", "A viewDidDisappear",
                         "B viewDidAppear", "C viewDidLoad", "B viewWillDisappear", "C viewWillAppear",
                         "B viewDidDisappear", "C viewDidAppear"}));
    // Refused: a controller already in a stack.
    gLog.clear();
    // The front controller is A, the root of this very stack. The refusal leaves the three
    // controllers in place and calls nothing.
    nav->pushViewController(nav->viewControllers().front(), false);
    EXPECT_EQ(nav->viewControllers().size(), 3u);
    EXPECT_TRUE(gLog.empty());
}

TEST_F(ControllerTest, PresentAndDismissCallTheLifeCycleInThePlatformsOrder) {
    struct Case {
        ModalPresentationStyle style;
        bool animated;
    };
    // The four cases share one set of expectations: in this window a form sheet is expected to
    // fill the same frame and cover the presenter just as a full-screen presentation does.
    for (const Case c : {Case{ModalPresentationStyle::FullScreen, false}, Case{ModalPresentationStyle::FullScreen, true},
                         Case{ModalPresentationStyle::FormSheet, false}, Case{ModalPresentationStyle::FormSheet, true}}) {
        SCOPED_TRACE(std::string(c.style == ModalPresentationStyle::FormSheet ? "form sheet" : "full screen") +
                     (c.animated ? ", animated" : ""));
        auto a = screen("A");
        auto nav = shownStack(a);
        auto presented = screen("C");
        presented->setModalPresentationStyle(c.style);
        bool completed = false;
        // Without animation the completion block runs before this call returns; with it, the block
        // waits for the clock. It holds a reference to the local flag, so the clock must be
        // advanced while the flag is in scope.
        a->presentViewController(presented, c.animated, [&] { completed = true; });
        EXPECT_EQ(completed, !c.animated);
        driver->advance(1);
        EXPECT_TRUE(completed);
        // The presenter's container hears it and passes it to the screen it shows.
        EXPECT_EQ(gLog, (Log{"C viewDidLoad", "A viewWillDisappear", "C viewWillAppear", "C viewDidAppear",
                             "A viewDidDisappear"}));
        // The presentation was asked of A, yet the presenting controller is the navigation
        // controller around it. A still reports the presented screen as its own, so code in A
        // needs no knowledge of the container.
        EXPECT_EQ(a->presentedViewController(), presented.get());
        EXPECT_EQ(presented->presentingViewController(), nav.get());
        EXPECT_EQ(presented->view().frame(), Rect(0, 20, 320, 460));
        EXPECT_EQ(nav->view().window(), nullptr) << "covered by a full-screen presentation";

        gLog.clear();
        // The presented screen dismisses itself here; the whole-stack test below asks the
        // presenter instead.
        presented->dismissViewControllerAnimated(c.animated);
        driver->advance(1);
        // The returning screen gets both its appear calls before the dismissed one gets
        // viewDidDisappear, again unlike a pop.
        EXPECT_EQ(gLog, (Log{"C viewWillDisappear", "A viewWillAppear", "A viewDidAppear", "C viewDidDisappear"}));
        EXPECT_EQ(a->presentedViewController(), nullptr);
        EXPECT_EQ(presented->presentingViewController(), nullptr);
        EXPECT_EQ(nav->view().window(), window.get());
        EXPECT_EQ(presented->view().window(), nullptr);
        window->setRootViewController(nullptr);
        gLog.clear();
    }
}

TEST_F(ControllerTest, DismissingFromTheBottomTakesTheWholeStackAway) {
    auto a = screen("A");
    shownStack(a);
    // This builds three levels: A's stack presents loginNav, and loginNav presents the
    // registration screen. loginNav comes up without animation, so it is in the window before its
    // own screen presents.
    auto loginNav = std::make_shared<NavigationController>(screen("Login"));
    a->presentViewController(loginNav, false);
    auto login = loginNav->topViewController();
    auto registration = screen("Register");
    login->presentViewController(registration, true);
    driver->advance(1);
    // The login screen asked for the presentation, but its container is recorded as the presenter.
    EXPECT_EQ(registration->presentingViewController(), loginNav.get());
    // A second presentation over the same controller is refused.
    login->presentViewController(screen("Other"), false);
    EXPECT_EQ(loginNav->presentedViewController(), registration.get());

    gLog.clear();
    // Called on the lowest presenter, this removes both levels in one transition. The login stack
    // must also forget the registration screen, which the checks after the log cover.
    a->dismissViewControllerAnimated(true);
    driver->advance(1);
    // The login screen in the middle was not showing: it hears nothing.
    EXPECT_EQ(gLog, (Log{"Register viewWillDisappear", "A viewWillAppear", "A viewDidAppear",
                         "Register viewDidDisappear"}));
    EXPECT_EQ(a->presentedViewController(), nullptr);
    EXPECT_EQ(loginNav->presentedViewController(), nullptr);
    EXPECT_EQ(loginNav->view().window(), nullptr);
    EXPECT_EQ(registration->view().window(), nullptr);
    // Presenting from a screen in no window is refused.
    screen("Loose")->presentViewController(screen("X"), false);
}

TEST_F(ControllerTest, TheNavigationBarShowsTheTopScreensItemsAndItsBackButtonPops) {
    Application::sharedApplication().setStatusBarHidden(true);
    auto nav = shownStack(screen("首页"));
    // With the status bar hidden the bar sits at y 0 and is 44 high, leaving 480 - 44 = 436 for
    // the screen below it.
    EXPECT_EQ(nav->navigationBar().frame(), Rect(0, 0, 320, 44));
    EXPECT_EQ(nav->topViewController()->view().frame(), Rect(0, 44, 320, 436));
    nav->pushViewController(screen("Detail"), false);
    ASSERT_TRUE(nav->navigationBar().backButton());
    // The back button takes its title from the screen underneath, not from the one showing.
    EXPECT_EQ(nav->navigationBar().backButton()->displayedTitle(), "首页");
    ASSERT_TRUE(driver->findByText("Detail"));

    int rightTaps = 0;
    // The item is set after the push, so the bar has to pick up a change to the screen it already
    // shows. The handler counts through a reference to the local, which outlives the tap.
    nav->topViewController()->navigationItem().setRightBarButtonItem(
        std::make_shared<BarButtonItem>("Save", BarButtonItemStyle::Done, [&](BarButtonItem&) { ++rightTaps; }));
    ASSERT_TRUE(driver->tap(*driver->findByTitle("Save")));
    EXPECT_EQ(rightTaps, 1);

    ASSERT_TRUE(driver->tap(*nav->navigationBar().backButton()));
    // Lets any slide finish before the bar is hidden, so the two movements do not overlap.
    driver->advance(1);
    EXPECT_EQ(nav->viewControllers().size(), 1u);

    // Hidden bar: the screen takes the bar's room; animated, it slides away on the clock.
    nav->setNavigationBarHidden(true, true);
    driver->advance(1);
    EXPECT_TRUE(nav->navigationBar().isHidden());
    EXPECT_EQ(nav->topViewController()->view().frame(), Rect(0, 0, 320, 480));
    // Under a visible status bar the bar moves down by it.
    nav->setNavigationBarHidden(false);
    Application::sharedApplication().setStatusBarHidden(false);
    nav->setWantsFullScreenLayout(true);
    // Taking the stack out and putting it back makes the window place it anew with the full-screen
    // setting; the layout pass must then run before the frames are read.
    window->setRootViewController(nullptr);
    window->setRootViewController(nav);
    window->layoutIfNeeded();
    EXPECT_EQ(nav->view().frame(), Rect(0, 0, 320, 480));
    // The stack's view now starts at y 0, behind the status bar, so its bar begins at 20 and ends
    // at 20 + 44 = 64. The screen gets the remaining 480 - 64 = 416.
    EXPECT_EQ(nav->navigationBar().frame(), Rect(0, 20, 320, 44));
    EXPECT_EQ(nav->topViewController()->view().frame(), Rect(0, 64, 320, 416));
}

TEST_F(ControllerTest, TheInterfaceTurnsOnlyAsTheScreenOnTopAllows) {
    auto a = screen("Room");
    window->setRootViewController(a);
    gLog.clear();
    // This screen has the default portrait mask, so the turned device changes neither the
    // interface nor the log.
    Device::currentDevice().setOrientation(DeviceOrientation::LandscapeLeft);
    EXPECT_EQ(Application::sharedApplication().interfaceOrientation(), InterfaceOrientation::Portrait);
    EXPECT_TRUE(gLog.empty());

    // A landscape-only screen comes up turned, whatever the device says.
    Device::currentDevice().setOrientation(DeviceOrientation::Portrait);
    auto video = screen("Video");
    video->mask = kInterfaceOrientationMaskLandscape;
    video->setWantsFullScreenLayout(true);
    a->presentViewController(video, false);
    EXPECT_TRUE(isLandscape(Application::sharedApplication().interfaceOrientation()));
    // The bounds are in the view's own turned coordinates, 480 wide, while the frame is in the
    // window's coordinates, which stay 320 x 480. Code that lays out a turned screen must use the
    // bounds.
    EXPECT_EQ(video->view().bounds().size, (Size{480, 320}));
    EXPECT_EQ(video->view().frame(), Rect(0, 0, 320, 480));
    // Turning between the landscape sides follows the device and tells the screen.
    gLog.clear();
    Device::currentDevice().setOrientation(DeviceOrientation::LandscapeRight);
    // Device and interface sides are opposite: a device turned to LandscapeRight gives the
    // interface orientation LandscapeLeft.
    EXPECT_EQ(Application::sharedApplication().interfaceOrientation(), InterfaceOrientation::LandscapeLeft);
    // willRotate gets the orientation being entered and didRotate the one being left, so the turn
    // goes from 3 to 4.
    EXPECT_EQ(gLog, (Log{"Video willRotate 4", "Video didRotate 3"}));
    // Back to the portrait screen: portrait again.
    video->dismissViewControllerAnimated(false);
    // The device is still on its side here; the portrait mask of the uncovered screen is what
    // brings the interface back.
    EXPECT_EQ(Application::sharedApplication().interfaceOrientation(), InterfaceOrientation::Portrait);
    EXPECT_EQ(a->view().frame(), Rect(0, 20, 320, 460));
    // The notification is posted only while asked for.
    int heard = 0;
    // The observer is in place before both turns below, so the count tells whether the first one
    // was posted.
    auto observation = foundation::NotificationCenter::defaultCenter().observe(
        kDeviceOrientationDidChangeNotification, nullptr, [&](const foundation::Notification&) { ++heard; });
    // This turn comes before generation is switched on and must not count. The next one comes
    // after it and does, giving 1; swapping these lines would change the result.
    Device::currentDevice().setOrientation(DeviceOrientation::PortraitUpsideDown);
    Device::currentDevice().beginGeneratingDeviceOrientationNotifications();
    Device::currentDevice().setOrientation(DeviceOrientation::Portrait);
    EXPECT_EQ(heard, 1);
}

}  // namespace
