// The side-menu container: opening by button, by drag and by code; the drag's start rule,
// its end animation and bounce; closing by tap; replacing the main screen; pushing; the
// right-hand side and the delegate nothing uses.
#include "ShellTestSupport.h"

#include "account/tools/LMFeedBackViewController.h"
#include "platform/ui/Button.h"
#include "screenbase/LMManagerSeam.h"

#include <cmath>
#include <functional>

namespace {

using namespace shell_test;

// The fixture puts a sliding container with one root stack and one left menu on a 320-point-wide
// window. The tests read the container's state mostly from the root's x: 0 is closed, 275 is open
// to the left menu with a 45-point strip of the root still visible, and -275 is open to the right
// one.
class SideMenuTest : public ShellTest {
protected:
    // The base set-up runs first because the window and the driver used below come from it. The
    // home screen allows spans before it is wrapped, since the container takes its own spans flag
    // from a root's first screen.
    void SetUp() override {
        ShellTest::SetUp();
        home_ = std::make_shared<CountingScreen>("home");
        home_->setShouldSpansRoot(true);
        menu_ = std::make_shared<CountingMenu>();
        container_ = std::make_shared<SlideFrameController>(std::make_shared<LMNavigationController>(home_));
        container_->setLeftViewController(menu_);
        container_->setWantsFullScreenLayout(true);
        window->setRootViewController(container_);
        driver->advance(1);
    }
    // Members outlive TearDown and go only with the fixture object, so the container is let go
    // here, while the base fixture is still up.
    void TearDown() override {
        container_.reset();
        ShellTest::TearDown();
    }

    ui::View& rootView() { return container_->rootViewController()->view(); }
    // This is the view's own frame, which can already hold the end value while a slide runs. A
    // test that wants a position on the way asks the layer's presentation instead.
    double rootX() { return rootView().frame().x(); }
    // Null when the home screen has no left item or the item's custom view is not a button, so
    // callers check it before they use it.
    ui::Button* menuButton() {
        auto item = home_->navigationItem().leftBarButtonItem();
        return item ? dynamic_cast<ui::Button*>(item->customView().get()) : nullptr;
    }
    // Half a second is enough for the opening slide to end. A failed ASSERT leaves only this
    // helper; the calling test goes on to its next check.
    void openByButton() {
        ASSERT_TRUE(menuButton());
        ASSERT_TRUE(driver->tap(*menuButton()));
        driver->advance(0.5);
    }
    // A finger down at `from`, moved by (dx, dy) in `steps` equal moves over `seconds`; not
    // lifted.
    void dragWithoutLifting(Point from, double dx, double dy, double seconds, int steps = 10) {
        driver->host().touchDown(from);
        // Set before moveOn, which takes its starting point from here.
        last_ = from;
        moveOn(dx, dy, seconds, steps);
    }
    // The finger down moves on by (dx, dy).
    void moveOn(double dx, double dy, double seconds, int steps = 10) {
        // Each point is worked out from this fixed start, so rounding does not add up over the
        // steps. The clock moves before each touch, which gives the drag its speed: 150 points in
        // 1.5 s and 30 steps are 5 points every 0.05 s, or 100 points per second.
        const Point from = last_;
        for (int i = 1; i <= steps; ++i) {
            driver->advance(seconds / steps);
            driver->host().touchMove(Point{from.x + dx * i / steps, from.y + dy * i / steps});
        }
        last_ = Point{from.x + dx, from.y + dy};
    }
    // No time passes between the last move and the release, so the finger leaves with the speed of
    // the moves before it.
    void lift() { driver->host().touchUp(last_); }
    // Null when no keyframe animation is stored under "position". The layer owns the result, so a
    // test reads it right after the release, before the clock runs on.
    const ui::KeyframeAnimation* rootSlide() {
        return dynamic_cast<const ui::KeyframeAnimation*>(rootView().layer().animationForKey("position"));
    }

    std::shared_ptr<CountingScreen> home_;
    std::shared_ptr<CountingMenu> menu_;
    std::shared_ptr<SlideFrameController> container_;
    Point last_;
};

TEST_F(SideMenuTest, MenuButtonOpensAndTheStripClosesIt) {
    ASSERT_TRUE(menuButton());
    EXPECT_EQ(menuButton()->frame(), Rect(0, 0, 40, 40));
    EXPECT_TRUE(menuButton()->imageForState(ui::kControlStateHighlighted));
    openByButton();
    EXPECT_DOUBLE_EQ(rootX(), 275);
    EXPECT_TRUE(container_->menuFlags().showingLeftView);
    EXPECT_EQ(menu_->view().frame(), Rect(0, 0, 320, 480));
    // The first subview is the lowest one: the menu lies under the root and is uncovered as the
    // root slides away.
    EXPECT_EQ(container_->view().subviews().front().get(), &menu_->view());
    EXPECT_TRUE(container_->tapRecognizer()->isEnabled());
    EXPECT_DOUBLE_EQ(rootView().layer().shadowOpacity(), 0.8);
    EXPECT_TRUE(recorder.saw("menu opened"));

    // A tap on the menu itself leaves it open; one on the visible strip of the root closes it.
    driver->tap(Point{100, 240});
    driver->advance(0.5);
    EXPECT_DOUBLE_EQ(rootX(), 275);
    // With the root at 275, x = 300 falls on its visible strip (275 to 320), while the earlier tap
    // at 100 fell on the menu.
    driver->tap(Point{300, 240});
    driver->advance(0.5);
    EXPECT_DOUBLE_EQ(rootX(), 0);
    EXPECT_FALSE(container_->menuFlags().showingLeftView);
    EXPECT_EQ(menu_->view().superview(), nullptr);
    EXPECT_DOUBLE_EQ(rootView().layer().shadowOpacity(), 0);
    EXPECT_FALSE(container_->tapRecognizer()->isEnabled());
}

TEST_F(SideMenuTest, EveryOpeningTellsTheMenuOnceAndAddsNoSecondCoverDrag) {
    container_->setIsSpans(true);
    for (int i = 1; i <= 3; ++i) {
        SCOPED_TRACE(i);
        openByButton();
        // Each round opens twice, first by button and then by drag, so the count is 2i - 1 here
        // and 2i after the drag: 1 and 2, then 3 and 4, then 5 and 6.
        EXPECT_EQ(menu_->willAppear, 2 * i - 1);
        container_->showRootController(false);
        driver->advance(0.5);
        // Opened by a drag: the menu hears it once, when the drag settles open.
        dragWithoutLifting(Point{40, 200}, 150, 0, 1.5, 30);
        lift();
        driver->advance(1);
        EXPECT_DOUBLE_EQ(rootX(), 275);
        EXPECT_EQ(menu_->willAppear, 2 * i);
        container_->showRootController(false);
        driver->advance(0.5);
    }
    // Six openings have passed by now; a recognizer added at each one would show up here as more
    // than one.
    EXPECT_EQ(container_->coverView()->gestureRecognizers().size(), 1u);
    EXPECT_EQ(container_->panRecognizer().get(), container_->coverView()->gestureRecognizers().front().get());
}

TEST_F(SideMenuTest, DragStartsOnlySlowAndMostlyHorizontal) {
    container_->setIsSpans(true);
    // The first two cases bracket the speed limit: 65 points in 0.1 s are 650 per second and
    // refused, 30 in 0.06 s are 500 and accepted. The third moves right at only 40 points per
    // second, so its direction alone, 30 down against 20 right, rules it out.
    const struct {
        const char* what;
        double dx, dy, seconds;
        bool opens;
    } cases[] = {
        {"650 points per second", 65, 0, 0.1, false},
        {"500 points per second, 30 right and 10 down", 30, 10, 0.06, true},
        {"steeper than the diagonal", 20, 30, 0.5, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        dragWithoutLifting(Point{40, 200}, c.dx, c.dy, c.seconds);
        EXPECT_EQ(rootX() > 0, c.opens) << rootX();
        lift();
        driver->advance(1);
        // An accepted drag may settle open, and the next case has to start from a closed menu.
        container_->showRootController(false);
        driver->advance(1);
    }
}

TEST_F(SideMenuTest, WithoutSpansADragDoesNothingButTheButtonStillOpens) {
    // Overrides the flag taken from the home screen, which allows spans. The position is checked
    // both during the drag and after the release, so neither the following nor the end animation
    // may move the root.
    container_->setIsSpans(false);
    dragWithoutLifting(Point{40, 200}, 150, 0, 1.0);
    EXPECT_DOUBLE_EQ(rootX(), 0);
    lift();
    driver->advance(1);
    EXPECT_DOUBLE_EQ(rootX(), 0);
    EXPECT_FALSE(container_->menuFlags().showingLeftView);
    openByButton();
    EXPECT_DOUBLE_EQ(rootX(), 275);
}

TEST_F(SideMenuTest, DraggingLeftFromClosedKeepsTheRootAtZero) {
    container_->setIsSpans(true);
    // The fixture sets no right menu, so there is nothing to uncover on that side and the root
    // must not follow the finger below 0.
    dragWithoutLifting(Point{250, 200}, -120, 0, 1.0);
    EXPECT_DOUBLE_EQ(rootX(), 0);
    lift();
    driver->advance(1);
    EXPECT_DOUBLE_EQ(rootX(), 0);
}

TEST_F(SideMenuTest, DragEndAnimations) {
    container_->setIsSpans(true);
    // The distance the root travels. A slow release takes the share of 0.3 s that is left to go:
    // opened to 200, 75 / 275 * 0.3 is about 0.08 s; closing from 200, 200 / 275 * 0.3 is about
    // 0.22 s. The fast release, 180 points in 0.18 s or 1000 per second, takes 275 / 1000 + 0.3 =
    // 0.575 s and overshoots to 285.
    const double D = 275;
    const struct {
        const char* what;
        double startX;       // 0 closed, 275 open
        double dx, seconds;  // a slow start of 20 points in 0.2 s, then this
        double duration;
        std::optional<double> bounceX;  // root x at the overshoot
        double endX;
    } cases[] = {
        {"slow, opening", 0, 180, 1.8, (D - 200) / D * 0.3, std::nullopt, 275},
        {"fast, opening", 0, 180, 0.18, D / 1000 + 0.3, 285, 275},
        {"slow, closing from the open position", 275, -55, 0.55, 200 / D * 0.3, std::nullopt, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        if (c.startX > 0) openByButton();
        // The finger must land on the root: x = 290 is on the strip when the menu is open, x = 40
        // on the closed root.
        const Point from{c.startX > 0 ? 290.0 : 40.0, 200};
        // The first 20 points take 0.2 s, 100 per second, so that the drag is accepted. The fast
        // case moves at 1000 per second, and a drag that began at that speed would be refused.
        const double start = c.dx > 0 ? 20 : -20;
        dragWithoutLifting(from, start, 0, 0.2, 4);
        moveOn(c.dx, 0, c.seconds, 20);
        const double releasedAt = rootX();
        EXPECT_NEAR(releasedAt, c.startX + start + c.dx, 0.5);
        lift();
        const ui::KeyframeAnimation* slide = rootSlide();
        ASSERT_TRUE(slide);
        EXPECT_NEAR(slide->duration, c.duration, 0.01);
        EXPECT_FALSE(slide->removedOnCompletion);
        EXPECT_EQ(slide->fillMode, ui::FillMode::Forwards);
        // The keyframes hold the layer's position, which is the view's centre. Taking off half the
        // width, 160, gives the left edge, so the overshoot at 285 is stored as 445.
        const double half = rootView().frame().width() / 2;
        ASSERT_EQ(slide->values.size(), c.bounceX ? 3u : 2u);
        if (c.bounceX) {
            EXPECT_NEAR(std::get<Point>(slide->values[1]).x - half, *c.bounceX, 0.01);
            // The last 0.3 s are the way back from the overshoot: 1 - 0.3 / 0.575 puts the turning
            // point at about 0.48 of the slide.
            EXPECT_NEAR(slide->keyTimes[1], 1 - 0.3 / slide->duration, 1e-9);
        }
        EXPECT_NEAR(std::get<Point>(slide->values.back()).x - half, c.endX, 0.01);
        driver->advance(c.duration + 0.1);
        EXPECT_DOUBLE_EQ(rootX(), c.endX);
        // The slide is kept on its layer after its time, so it has to be taken off explicitly once
        // the frame holds the end position.
        EXPECT_FALSE(rootView().layer().hasAnimations());
        container_->showRootController(false);
        driver->advance(1);
    }
}

// A menu that takes the account manager's answers when it is about to show, as the left
// menu does for its balance.
class AccountTakingMenu : public CountingMenu, public LMOMGWebClientDelegate {
public:
    // The seam was given a bare pointer, which must not outlive this object. It is cleared only
    // while it still points here; otherwise another receiver that took over since would lose its
    // answers.
    ~AccountTakingMenu() override {
        if (LMManagerSeam::accountDelegate() == this) LMManagerSeam::setAccountDelegate(nullptr);
    }
    void viewWillAppear(bool animated) override {
        CountingMenu::viewWillAppear(animated);
        LMManagerSeam::setAccountDelegate(this);
    }
};

// However the menu closes, the screen it uncovers hears the account manager again, and only
// that step of its appearance runs.
TEST_F(SideMenuTest, ClosingTheMenuGivesTheAccountManagerBackToTheScreen) {
    auto menu = std::make_shared<AccountTakingMenu>();
    container_->setLeftViewController(menu);
    // The first drag back covers 230 points and leaves the root near 45, so its end animation does
    // the rest. The second covers 280, more than the 275 available, so the root is already at 0
    // before the finger lifts.
    const struct {
        const char* how;
        std::function<void()> close;
    } closes[] = {
        {"a tap on the strip", [&] { driver->tap(Point{300, 200}); }},
        {"a drag back", [&] { driver->drag(Point{290, 200}, Point{60, 200}, 1.0, 20); }},
        {"by code (the current row chosen)", [&] { container_->showRootController(true); }},
        // Past the menu's width: the drag takes the menu away before its end closes it.
        {"a drag back past the menu's width", [&] { driver->drag(Point{300, 200}, Point{20, 200}, 1.0, 20); }},
    };
    for (const auto& c : closes) {
        SCOPED_TRACE(c.how);
        openByButton();
        ASSERT_EQ(LMManagerSeam::accountDelegate(), static_cast<LMOMGWebClientDelegate*>(menu.get()));
        // Both counts run on through the four ways of closing, so each pass compares with the
        // values taken just before it.
        const int appearances = home_->willAppear;
        const long closedLines = recorder.count("menu closed");
        c.close();
        driver->advance(1);
        ASSERT_FALSE(container_->menuFlags().showingLeftView);
        EXPECT_DOUBLE_EQ(rootX(), 0);
        EXPECT_EQ(LMManagerSeam::accountDelegate(), static_cast<LMOMGWebClientDelegate*>(home_.get()));
        EXPECT_EQ(home_->willAppear, appearances);
        EXPECT_EQ(recorder.count("menu closed"), closedLines + 1);
    }
}

// A tip of the screen the menu has moved aside would lie off the window: it shows on the
// window at the screen's place at rest, over the menu and uncovered, lets the strip's tap
// through, and stays for the tip's time whether the menu closes meanwhile or not; it goes
// with the screen. With the menu closed a tip is the screen's own, as before.
TEST_F(SideMenuTest, ATipOfTheScreenTheMenuMovedAsideShowsOverTheMenuForItsTime) {
    const struct {
        const char* what;
        int tag;
        std::function<void(LMBaseViewController&)> show;
    } tips[] = {
        {"the text tip", LMBaseViewController::kTipTag, [](LMBaseViewController& s) { s.addTipView("已收到", 30); }},
        {"the picture tip", LMBaseViewController::kImageTipTag,
         [](LMBaseViewController& s) { s.addTipView("已收到", std::string("Icon_not_work")); }},
    };
    for (const auto& t : tips) {
        SCOPED_TRACE(t.what);
        openByButton();
        t.show(*home_);
        EXPECT_EQ(tipReadOnWindow(*driver, t.tag), "已收到");
        driver->advance(1);
        driver->tap(Point{300, 240});
        // The advances add up to 1.9 s since the tip appeared, and the next 0.2 s bring them to
        // 2.1: the tip's time must end between the two, although the menu closed on the way.
        driver->advance(0.9);
        ASSERT_FALSE(container_->menuFlags().showingLeftView) << "the strip's tap went through the tip";
        EXPECT_EQ(tipReadOnWindow(*driver, t.tag), "已收到") << "gone before its time";
        driver->advance(0.2);
        EXPECT_EQ(tipReadOnWindow(*driver, t.tag), "");
        EXPECT_FALSE(window->viewWithTag(t.tag));
    }

    home_->addTipView("菜单关着");
    ui::View* own = home_->view().viewWithTag(LMBaseViewController::kTipTag);
    EXPECT_TRUE(own && own != &home_->view()) << "not on the screen";
    EXPECT_EQ(tipReadOnWindow(*driver), "菜单关着");
    // Lets this tip run out first, as the next part looks for the same tag on the window.
    driver->advance(2.1);

    // A screen that goes while its tip shows over the menu takes the tip with it.
    auto pushed = std::make_shared<CountingScreen>("pushed");
    auto* stack = dynamic_cast<ui::NavigationController*>(container_->rootViewController().get());
    ASSERT_TRUE(stack);
    stack->pushViewController(pushed, false);
    driver->advance(0.5);
    container_->showLeftController(false);
    driver->advance(0.5);
    pushed->addTipView("走了");
    EXPECT_EQ(tipReadOnWindow(*driver), "走了");
    // Watches the screen without keeping it alive. The test's own reference goes before the pop,
    // so the stack's is the one that counts; if anything else held the screen, the expiry check
    // would stop the test before the tip is looked at.
    std::weak_ptr<ui::ViewController> gone = pushed;
    pushed.reset();
    stack->popViewControllerAnimated(false);
    driver->advance(0.1);
    ASSERT_TRUE(gone.expired());
    EXPECT_FALSE(window->viewWithTag(LMBaseViewController::kTipTag));
}

TEST_F(SideMenuTest, ReplacingTheRootWhileOpenSlidesOldOutAndNewIn) {
    openByButton();
    auto next = std::make_shared<CountingScreen>("next");
    auto nextStack = std::make_shared<LMNavigationController>(next);
    // Held here because the container drops the old stack during the swap, while the test still
    // reads its view through a reference afterwards.
    auto oldStack = container_->rootViewController();
    ui::View& old = oldStack->view();
    container_->setRootController(nextStack, true);
    EXPECT_TRUE(ui::Application::sharedApplication().isIgnoringInteractionEvents());
    EXPECT_DOUBLE_EQ(old.frame().x(), 320);
    driver->advance(0.1);
    EXPECT_FALSE(ui::Application::sharedApplication().isIgnoringInteractionEvents());
    ASSERT_EQ(container_->rootViewController(), nextStack);
    EXPECT_EQ(old.superview(), nullptr);
    EXPECT_EQ(next->willAppear, 1);
    // The new screen comes in from the right edge to 0 in 0.3 s.
    driver->advance(0.15);
    // The frame may already say 0, so the moving position comes from the presentation layer; it is
    // a centre, and 160, half the width, is taken off to get the left edge.
    const double midway = nextStack->view().layer().presentation().position.x - 160;
    EXPECT_GT(midway, 0);
    EXPECT_LT(midway, 320);
    driver->advance(0.2);
    EXPECT_DOUBLE_EQ(nextStack->view().frame().x(), 0);
    EXPECT_FALSE(container_->menuFlags().showingLeftView);
    // The new stack's first screen got the menu button.
    EXPECT_TRUE(next->navigationItem().leftBarButtonItem());
}

TEST_F(SideMenuTest, TouchesComeBackWhenTheReplacingSlideIsCutShort) {
    openByButton();
    auto nextStack = std::make_shared<LMNavigationController>(std::make_shared<CountingScreen>("next"));
    auto oldStack = container_->rootViewController();
    ui::View& old = oldStack->view();
    container_->setRootController(nextStack, true);
    ASSERT_TRUE(ui::Application::sharedApplication().isIgnoringInteractionEvents());
    // Ends the old root's slide before its time. The step that installs the new stack and lets
    // touches in again must run then too, or the application would go on ignoring them.
    old.layer().removeAllAnimations();
    driver->settle();
    EXPECT_FALSE(ui::Application::sharedApplication().isIgnoringInteractionEvents());
    EXPECT_EQ(container_->rootViewController(), nextStack);
}

TEST_F(SideMenuTest, ReplacingTheRootWhileClosed) {
    auto nextStack = std::make_shared<LMNavigationController>(std::make_shared<CountingScreen>("next"));
    container_->setRootController(nextStack, false);
    driver->settle();
    EXPECT_EQ(container_->rootViewController(), nextStack);
    EXPECT_DOUBLE_EQ(nextStack->view().frame().x(), 0);
    EXPECT_FALSE(ui::Application::sharedApplication().isIgnoringInteractionEvents());
    // A null root is accepted and just takes the current root's view away.
    container_->setRootController(nullptr, false);
    EXPECT_EQ(nextStack->view().superview(), nullptr);
}

TEST_F(SideMenuTest, FirstScreensSpansAndTheMenuButton) {
    auto screen = std::make_shared<CountingScreen>("no spans");
    screen->setShouldSpansRoot(false);
    // Switched on first, so that the false read below can only come from the new stack's first
    // screen.
    container_->setIsSpans(true);
    container_->setRootController(std::make_shared<LMNavigationController>(screen), false);
    EXPECT_FALSE(container_->isSpans());
    ASSERT_TRUE(screen->navigationItem().leftBarButtonItem());
    // Without a left menu the container takes its own button away, and only that one.
    container_->setLeftViewController(nullptr);
    EXPECT_FALSE(screen->navigationItem().leftBarButtonItem());
    auto mine = std::make_shared<ui::BarButtonItem>("自己的", ui::BarButtonItemStyle::Plain);
    screen->navigationItem().setLeftBarButtonItem(mine);
    // Even without a left menu, a button the screen set itself must survive; the check compares
    // the very same object.
    container_->resetNavButtons();
    EXPECT_EQ(screen->navigationItem().leftBarButtonItem(), mine);
}

TEST_F(SideMenuTest, OpeningOverTheFeedbackScreenClosesItsKeyboard) {
    auto feedback = std::make_shared<LMFeedBackViewController>();
    container_->setRootController(std::make_shared<LMNavigationController>(feedback), false);
    driver->advance(1);
    ASSERT_TRUE(feedback->inputTextView()->becomeFirstResponder());
    // The keyboard goes within this call, before the slide has had any time to run.
    container_->showLeft();
    EXPECT_FALSE(feedback->inputTextView()->isFirstResponder());
    driver->advance(0.5);
    EXPECT_TRUE(container_->menuFlags().showingLeftView);
}

TEST_F(SideMenuTest, PushGoesOnTheRootStack) {
    container_->pushViewController(std::make_shared<CountingScreen>("pushed"), false);
    driver->advance(1);
    EXPECT_EQ(driver->navigationTitles(), (std::vector<std::string>{"home", "pushed"}));

    auto plain = std::make_shared<CountingScreen>("plain");
    container_->setRootController(plain, false);
    // Capturing starts right before the push, so the text compared holds that push's output and
    // nothing from the earlier steps.
    testing::internal::CaptureStdout();
    container_->pushViewController(std::make_shared<CountingScreen>("lost"), false);
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "root controller is not a navigation controller.\n");
}

// Records the menus it is told about. Its answer to the responds question is fixed at
// construction, so one instance can stand for a delegate without the method and another for one
// with it.
class WillShowDelegate : public SlideFrameControllerDelegate {
public:
    explicit WillShowDelegate(bool responds) : responds_(responds) {}
    bool respondsToWillShowViewController() const override { return responds_; }
    void menuControllerWillShowViewController(SlideFrameController&, ui::ViewController& menu) override {
        shown.push_back(&menu);
    }
    std::vector<ui::ViewController*> shown;

private:
    bool responds_;
};

TEST_F(SideMenuTest, RightSideAndDelegateNothingUses) {
    auto right = std::make_shared<CountingMenu>();
    container_->setRightViewController(right);
    EXPECT_TRUE(container_->menuFlags().canShowRight);
    WillShowDelegate silent(false), listening(true);
    // The container stores the delegate's answer in its flags when the delegate is set, and a
    // false one means the call is not made, as the empty list shows after the right menu has
    // opened.
    container_->setDelegate(&silent);
    EXPECT_FALSE(container_->menuFlags().respondsToWillShowViewController);
    container_->showRight();
    driver->advance(0.5);
    EXPECT_TRUE(silent.shown.empty());
    EXPECT_TRUE(container_->menuFlags().showingRightView);
    EXPECT_EQ(right->view().frame(), Rect(0, 0, 320, 480));
    EXPECT_DOUBLE_EQ(rootX(), -275);
    EXPECT_FALSE(rootView().isUserInteractionEnabled());
    EXPECT_TRUE(container_->tapRecognizer()->isEnabled());
    EXPECT_EQ(right->willAppear, 1);

    // A push under the right menu: a picture of the container slides out while the
    // screen is pushed without animation; then the root shows again.
    container_->pushViewController(std::make_shared<CountingScreen>("pushed"), true);
    // The container's view goes a full window width to the left at once; after the 0.3 s the
    // transform must be the identity again, or the container would stay off the window.
    EXPECT_EQ(container_->view().transform(), ui::AffineTransform::translation(-320, 0));
    driver->advance(0.3);
    EXPECT_EQ(driver->navigationTitles(), (std::vector<std::string>{"home", "pushed"}));
    EXPECT_TRUE(container_->view().transform().isIdentity());
    EXPECT_DOUBLE_EQ(rootX(), 0);
    EXPECT_FALSE(container_->menuFlags().showingRightView);

    container_->setDelegate(&listening);
    EXPECT_TRUE(container_->menuFlags().respondsToWillShowViewController);
    container_->showLeftController(false);
    driver->advance(0.5);
    ASSERT_EQ(listening.shown.size(), 1u);
    EXPECT_EQ(listening.shown.front(), menu_.get());
    // Both delegates are locals of this test and end before TearDown releases the container, so it
    // must not keep a pointer to one.
    container_->setDelegate(nullptr);
}

TEST_F(SideMenuTest, RotationIsPassedToTheRoot) {
    EXPECT_EQ(container_->shouldAutorotateToInterfaceOrientation(ui::InterfaceOrientation::LandscapeLeft),
              container_->rootViewController()->shouldAutorotateToInterfaceOrientation(
                  ui::InterfaceOrientation::LandscapeLeft));
    openByButton();
    container_->willRotateToInterfaceOrientation(ui::InterfaceOrientation::Portrait, 0.3);
    // While the menu is open only the left margin may stretch, so the root keeps its width during
    // the turn. Afterwards its place at 275 and its shadow are set again; a closed root instead
    // resizes with the container in both directions.
    EXPECT_EQ(rootView().autoresizingMask(), ui::kAutoresizingFlexibleLeftMargin);
    container_->didRotateFromInterfaceOrientation(ui::InterfaceOrientation::Portrait);
    EXPECT_EQ(rootView().frame(), Rect(275, 0, 320, 480));
    EXPECT_DOUBLE_EQ(rootView().layer().shadowOpacity(), 0.8);
    container_->showRootController(false);
    driver->advance(0.5);
    container_->willRotateToInterfaceOrientation(ui::InterfaceOrientation::Portrait, 0.3);
    EXPECT_EQ(rootView().autoresizingMask(), ui::kAutoresizingFlexibleWidth | ui::kAutoresizingFlexibleHeight);

    container_->viewDidUnload();
    EXPECT_FALSE(container_->tapRecognizer());
    EXPECT_FALSE(container_->panRecognizer());
}

}  // namespace
