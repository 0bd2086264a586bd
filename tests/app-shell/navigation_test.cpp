// The program's navigation controller: bar pictures by system version, title views, bar
// buttons and their switches, always on the screen on top.
#include "ShellTestSupport.h"

#include "widgets/LMCustomSegmentedView.h"
#include "platform/ui/Button.h"
#include "platform/ui/ImageView.h"
#include "platform/ui/Label.h"

namespace {

using namespace shell_test;

// Builds the navigation controller under test in the base fixture's window, without launching the
// whole program. The two button helpers read a screen's navigation item, which is where the
// controller puts what it builds, so a test can see which screen was changed.
class NavigationTest : public ShellTest {
protected:
    // A stack of `depth` screens shown in the window.
    std::shared_ptr<LMNavigationController> makeStack(int depth = 1) {
        // The first screen comes with the controller, so the loop below starts at 1: a depth of 3
        // gives "first", "s1" and "s2".
        auto nav = std::make_shared<LMNavigationController>(std::make_shared<CountingScreen>("first"));
        window->setRootViewController(nav);
        for (int i = 1; i < depth; ++i)
            nav->pushViewController(std::make_shared<CountingScreen>("s" + std::to_string(i)), false);
        // Lets the stack settle in the window, so that buttons have their places before a test
        // taps them.
        driver->advance(1);
        return nav;
    }
    // Gives null both when the screen has no right item and when the item's custom view is not a
    // button. The button belongs to the item, so the pointer is good only as long as the item
    // lives.
    static ui::Button* rightButton(ui::ViewController& screen) {
        auto item = screen.navigationItem().rightBarButtonItem();
        return item ? dynamic_cast<ui::Button*>(item->customView().get()) : nullptr;
    }
    static ui::Button* leftButton(ui::ViewController& screen) {
        auto item = screen.navigationItem().leftBarButtonItem();
        return item ? dynamic_cast<ui::Button*>(item->customView().get()) : nullptr;
    }
};

TEST_F(NavigationTest, BarPictureFollowsTheSystemVersion) {
    const struct {
        const char* version;
        const char* picture;
        ui::BarStyle style;
    } cases[] = {{"7.0", "nav_bg_ios7", ui::BarStyle::Default},
                 {"7.1", "nav_bg_ios7", ui::BarStyle::Default},
                 {"6.1", "nav_bg", ui::BarStyle::Black}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.version);
        ui::Device::currentDevice().setSystemVersion(c.version);
        // The bar picture is shared by all navigation bars and would survive from the case before.
        // Cleared first, it can have been set only by the controller built next.
        ui::NavigationBar::setAppearanceBackgroundImage(nullptr);
        auto nav = std::make_shared<LMNavigationController>(std::make_shared<CountingScreen>());
        ASSERT_TRUE(ui::NavigationBar::appearanceBackgroundImage());
        // Compares the image objects and not their contents, which relies on a named image being
        // handed out as the same object each time.
        EXPECT_EQ(ui::NavigationBar::appearanceBackgroundImage().get(),
                  ui::Image::named(std::string(c.picture) + ".png").get());
        // Unlike the picture, the style is set on this controller's own bar.
        EXPECT_EQ(nav->navigationBar().barStyle(), c.style);
    }
}

TEST_F(NavigationTest, TitleLabelAndItsSecondLine) {
    // Two screens, so that the last check can show that the one below the top got no title view.
    auto nav = makeStack(2);
    ui::ViewController& top = *nav->topViewController();
    nav->setUpTitleView("标题");
    // The pointer stays in use after the label is moved into a container below: the controller has
    // to keep this same label and not build a new one.
    auto* title = dynamic_cast<ui::Label*>(top.navigationItem().titleView().get());
    ASSERT_TRUE(title);
    EXPECT_EQ(title->tag(), LMNavigationController::kTitleTag);
    EXPECT_EQ(title->frame(), Rect(0, 0, 120, 30));
    EXPECT_EQ(title->text(), "标题");
    EXPECT_TRUE(title->adjustsFontSizeToFitWidth());

    // The first second line wraps the label in a container; the next one only replaces
    // the text of that line.
    for (const char* line : {"第二行", "又一行"}) {
        SCOPED_TRACE(line);
        nav->setupDetailTitleView(line);
        auto container = top.navigationItem().titleView();
        ASSERT_TRUE(container);
        // The title view is no longer the label itself but a plain view around it.
        EXPECT_FALSE(dynamic_cast<ui::Label*>(container.get()));
        // The height of 33 is the title's 20 plus the second line's 13. The label, 30 high while
        // alone, shrinks to 20 to make room.
        EXPECT_EQ(container->frame(), Rect(0, 0, 120, 33));
        // Still two views after the second call, so that call neither wrapped the container again
        // nor added another line.
        ASSERT_EQ(container->subviews().size(), 2u);
        EXPECT_EQ(container->subviews()[0].get(), title);
        EXPECT_EQ(title->frame(), Rect(0, 0, 120, 20));
        auto* second = dynamic_cast<ui::Label*>(container->viewWithTag(LMNavigationController::kDetailTitleTag));
        ASSERT_TRUE(second);
        EXPECT_EQ(second->frame(), Rect(0, 20, 120, 13));
        EXPECT_EQ(second->text(), line);
    }
    // The screen below is untouched.
    EXPECT_FALSE(nav->viewControllers().front()->navigationItem().titleView());
}

TEST_F(NavigationTest, SecondLineWithoutTitleViewShowsNothing) {
    auto nav = makeStack();
    // With no title label to put the line under, the call does nothing instead of creating a title
    // view of its own.
    nav->setupDetailTitleView("第二行");
    EXPECT_FALSE(nav->topViewController()->navigationItem().titleView());
}

TEST_F(NavigationTest, TitleWithSearchButtonLayouts) {
    // The flag picks between two fixed layouts. In both, the button starts before the label ends:
    // at 150 of 180, and at 215 of 220.
    const struct {
        bool right;
        double container, label, buttonX;
    } cases[] = {{false, 180, 180, 150}, {true, 280, 220, 215}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.right);
        auto nav = makeStack();
        ui::ViewController* asked = nullptr;
        // The action is given the screen it acts for, and the test keeps that pointer to compare
        // it with the top screen.
        nav->setUpTitlevButtonView(
            "搜索", "ignored", [&](ui::ViewController& screen) { asked = &screen; }, c.right);
        auto view = nav->topViewController()->navigationItem().titleView();
        ASSERT_TRUE(view);
        EXPECT_EQ(view->frame(), Rect(0, 0, c.container, 44));
        // The label is added first and the button second, so the button lies above the label where
        // the two overlap and receives the touch there.
        ASSERT_EQ(view->subviews().size(), 2u);
        auto* label = dynamic_cast<ui::Label*>(view->subviews()[0].get());
        auto* button = dynamic_cast<ui::Button*>(view->subviews()[1].get());
        ASSERT_TRUE(label && button);
        EXPECT_EQ(label->frame(), Rect(0, 7, c.label, 30));
        EXPECT_EQ(label->text(), "搜索");
        EXPECT_EQ(button->frame(), Rect(c.buttonX, 2, 40, 40));
        EXPECT_TRUE(button->imageForState(ui::kControlStateNormal));
        button->sendActionsForControlEvents(ui::kControlEventTouchUpInside);
        EXPECT_EQ(asked, nav->topViewController());
    }
}

TEST_F(NavigationTest, RightItemSizes) {
    // The expected widths are measured with the fonts the controller should use: bold 16 for a
    // title alone, bold 12 for a title over a picture. A wrong font thus shows up as a wrong
    // width.
    const ui::Font bold16 = ui::Font::boldSystem(16);
    const ui::Font bold12 = ui::Font::boldSystem(12);
    // With a title, the picture becomes the button's background; without one it is the button's
    // image, in a fixed square of 40. Right alignment is expected just for a title alone from iOS
    // 7. For "i" the width is 10 + 30 = 40.
    const struct {
        const char* version;
        const char* title;
        const char* image;
        Rect frame;
        bool rightAligned;
        bool hasImage, hasBackground;
    } cases[] = {
        {"7.0", "确定", "", Rect(0, 13, bold16.sizeOf("确定").width + 30, 40), true, false, false},
        {"6.1", "确定", "", Rect(0, 13, bold16.sizeOf("确定").width + 30, 40), false, false, false},
        {"7.0", "完成", "Nav_back", Rect(0, 13, bold12.sizeOf("完成").width + 30, 40), false, false, true},
        {"7.0", "", "Nav_back", Rect(0, 0, 40, 40), false, true, false},
        // A name may give its extension.
        {"7.0", "", "Nav_back.png", Rect(0, 0, 40, 40), false, true, false},
        // A title narrower than 10 points still counts 10.
        {"7.0", "i", "", Rect(0, 13, 40, 40), true, false, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.version) + " " + c.title + " " + c.image);
        ui::Device::currentDevice().setSystemVersion(c.version);
        // The stack is built after the version is set, and is new for each case, so nothing is
        // left over from the item before.
        auto nav = makeStack();
        int taps = 0;
        nav->setUpRightItem(c.title, c.image, [&](ui::ViewController&) { ++taps; });
        ui::Button* button = rightButton(*nav->topViewController());
        ASSERT_TRUE(button);
        EXPECT_EQ(button->frame(), c.frame);
        // Compares two truth values, so a case that expects no right alignment fails if the button
        // has it.
        EXPECT_EQ(button->contentHorizontalAlignment() == ui::ContentHorizontalAlignment::Right, c.rightAligned);
        EXPECT_EQ(button->imageForState(ui::kControlStateNormal) != nullptr, c.hasImage);
        EXPECT_EQ(button->backgroundImageForState(ui::kControlStateNormal) != nullptr, c.hasBackground);
        EXPECT_EQ(button->titleForState(ui::kControlStateNormal), c.title);
        button->sendActionsForControlEvents(ui::kControlEventTouchUpInside);
        EXPECT_EQ(taps, 1);
    }
}

TEST_F(NavigationTest, ActionOfAScreenThatIsGoneReachesNobody) {
    auto nav = makeStack(2);
    int taps = 0;
    nav->setUpRightItem("好", "", [&](ui::ViewController&) { ++taps; });
    // Holding the item keeps its button alive after the screen is popped, which is the situation
    // under test: a button that can still fire for a screen that no longer exists.
    auto item = nav->topViewController()->navigationItem().rightBarButtonItem();
    nav->popViewControllerAnimated(false);
    driver->advance(1);
    ASSERT_TRUE(item);
    // The event is sent straight to the button, since it is no longer on any visible bar to be
    // tapped. The action must find its screen gone and not run.
    static_cast<ui::Control*>(item->customView().get())->sendActionsForControlEvents(ui::kControlEventTouchUpInside);
    EXPECT_EQ(taps, 0);
}

TEST_F(NavigationTest, BackAndFinishItems) {
    auto nav = makeStack(2);
    nav->setUpBackItem("返回");
    ui::Button* back = leftButton(*nav->topViewController());
    ASSERT_TRUE(back);
    // The back button keeps its square of 40 whatever title it is given, unlike a right item,
    // whose width follows the text.
    EXPECT_EQ(back->frame(), Rect(0, 0, 40, 40));
    EXPECT_TRUE(back->showsTouchWhenHighlighted());
    ASSERT_TRUE(driver->tap(*back));
    driver->advance(1);
    // The back item goes back one screen, which leaves the first of the two.
    EXPECT_EQ(nav->viewControllers().size(), 1u);

    // A stack presented modally closes with its finish item.
    auto presented = std::make_shared<LMNavigationController>(std::make_shared<CountingScreen>("modal"));
    nav->presentViewController(presented, false);
    driver->advance(1);
    presented->setUpFinishItem("完成");
    // The finish item sits on the left, in the place of the back item.
    ui::Button* finish = leftButton(*presented->topViewController());
    ASSERT_TRUE(finish);
    EXPECT_EQ(finish->titleLabel().font(), ui::Font::boldSystem(16));
    ASSERT_TRUE(driver->tap(*finish));
    driver->advance(1);
    EXPECT_EQ(nav->presentedViewController(), nullptr);
}

TEST_F(NavigationTest, ItemSwitchesActOnTheTopScreensButtons) {
    auto nav = makeStack(2);
    nav->setUpRightItem("好", "", {});
    nav->setUpBackItem("");
    ui::ViewController& top = *nav->topViewController();
    ui::Button* right = rightButton(top);
    ui::Button* left = leftButton(top);
    ASSERT_TRUE(right && left);
    // The cases run on the same two buttons and build on each other, so their order matters. Each
    // states both values: hiding the right item, for example, must leave it enabled as the case
    // before made it.
    const struct {
        const char* name;
        // A pointer to a member function, so that one loop can call each switch by value.
        void (LMNavigationController::*call)();
        ui::Button* button;
        bool hidden, enabled;
    } cases[] = {
        {"setRightItemUnEnable", &LMNavigationController::setRightItemUnEnable, right, false, false},
        {"setRightItemEnable", &LMNavigationController::setRightItemEnable, right, false, true},
        {"hideRightItem", &LMNavigationController::hideRightItem, right, true, true},
        {"setLeftItemHide", &LMNavigationController::setLeftItemHide, left, true, true},
        {"setLeftItemShow", &LMNavigationController::setLeftItemShow, left, false, true},
        {"setLeftItemUnEnable", &LMNavigationController::setLeftItemUnEnable, left, false, false},
        {"setLeftItemEnable", &LMNavigationController::setLeftItemEnable, left, false, true},
        // The back button is the left item: the system back item's switches leave it alone.
        {"setBackItemUnEnable", &LMNavigationController::setBackItemUnEnable, left, false, true},
        {"setBackItemEnable", &LMNavigationController::setBackItemEnable, left, false, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        (nav.get()->*c.call)();
        EXPECT_EQ(c.button->isHidden(), c.hidden);
        EXPECT_EQ(c.button->isEnabled(), c.enabled);
    }
    // Without items nothing happens.
    top.navigationItem().setRightBarButtonItem(nullptr);
    top.navigationItem().setLeftBarButtonItem(nullptr);
    // The calls have no result to check; the test passes if they cope with a missing item.
    nav->hideRightItem();
    nav->setLeftItemHide();
    nav->setBackItemUnEnable();
}

TEST_F(NavigationTest, SystemBackItemCanBeDisabled) {
    auto nav = makeStack(2);
    // This button stands in the back item and not in the left item, the one place
    // setBackItemUnEnable looks. The left button in the test above was therefore left alone.
    auto custom = std::make_shared<ui::Button>(Rect(0, 0, 40, 40));
    nav->topViewController()->navigationItem().setBackBarButtonItem(std::make_shared<ui::BarButtonItem>(custom));
    nav->setBackItemUnEnable();
    EXPECT_FALSE(custom->isEnabled());
}

TEST_F(NavigationTest, MembersNothingCalls) {
    auto nav = makeStack();
    ui::ViewController& top = *nav->topViewController();

    int taps = 0;
    // The width follows the rule of the right item, the bold 16 text plus 30, but the button is 30
    // high instead of 40 and its title is aligned to the left.
    nav->setUpLeftItem(
        "编辑", "ignored", [&](ui::ViewController&) { ++taps; }, 3);
    ui::Button* left = leftButton(top);
    ASSERT_TRUE(left);
    EXPECT_EQ(left->frame(), Rect(0, 0, ui::Font::boldSystem(16).sizeOf("编辑").width + 30, 30));
    EXPECT_EQ(left->contentHorizontalAlignment(), ui::ContentHorizontalAlignment::Left);
    EXPECT_EQ(left->titleColorForState(ui::kControlStateNormal), ui::Color::whiteColor());
    left->sendActionsForControlEvents(ui::kControlEventTouchUpInside);
    EXPECT_EQ(taps, 1);

    nav->setUpTitleView(std::vector<std::string>{"甲", "乙"}, 200);
    auto* segmented = dynamic_cast<LMCustomSegmentedView*>(top.navigationItem().titleView().get());
    ASSERT_TRUE(segmented);
    EXPECT_EQ(segmented->frame(), Rect(2, 0, 200, 44));
    EXPECT_EQ(segmented->style(), 1);
    // The cast gives null if the top screen is not a segmented view's delegate, and then the
    // control is expected to have none either.
    EXPECT_EQ(segmented->delegate(), dynamic_cast<LMCustomSegmentedViewDelegate*>(&top));

    // Four titles are given, but there are places for three: 68, 95 and 37 points wide, 200
    // together, each starting where the one before ends. The fourth label is still added, with an
    // empty frame.
    nav->setUpTitleViewWithTitleList({"一", "二", "三", "四"});
    auto list = top.navigationItem().titleView();
    ASSERT_TRUE(list);
    EXPECT_EQ(list->frame(), Rect(0, 0, 200, 30));
    ASSERT_EQ(list->subviews().size(), 4u);
    const Rect frames[] = {Rect(0, 0, 68, 30), Rect(68, 0, 95, 30), Rect(163, 0, 37, 30), Rect()};
    const ui::TextAlignment alignments[] = {ui::TextAlignment::Left, ui::TextAlignment::Center,
                                            ui::TextAlignment::Right};
    for (size_t i = 0; i < 4; ++i) {
        SCOPED_TRACE(i);
        auto* label = dynamic_cast<ui::Label*>(list->subviews()[i].get());
        ASSERT_TRUE(label);
        EXPECT_EQ(label->frame(), frames[i]);
        // The fourth label has no entry in the alignments, so the index must not go past 2.
        if (i < 3) {
            EXPECT_EQ(label->textAlignment(), alignments[i]);
        }
    }

    // The test above passed false and true, that is 0 and 1, here. The value 7 is neither, and
    // gives the narrow layout of 180 like 0 does.
    nav->setUpTitlevButtonView("标题", "", {}, 7);
    EXPECT_EQ(top.navigationItem().titleView()->frame(), Rect(0, 0, 180, 44));

    nav->setUpCustomNavigationBarWithTitle("自定义");
    // The custom bar is put into the screen's own view and not into the navigation bar, so it and
    // its title are found there by their tags.
    auto* bar = dynamic_cast<ui::ImageView*>(top.view().viewWithTag(LMNavigationController::kCustomBarTag));
    auto* barTitle = dynamic_cast<ui::Label*>(top.view().viewWithTag(LMNavigationController::kCustomBarTitleTag));
    ASSERT_TRUE(bar && barTitle);
    EXPECT_EQ(bar->frame(), Rect(5, 0, 310, 25));
    EXPECT_EQ(barTitle->frame(), Rect(35, 0, 240, 25));
    nav->updateCustomNavigationBarTitle("换了");
    // Read through the pointer taken before the update: the text of the existing label is changed,
    // and no second label is made.
    EXPECT_EQ(barTitle->text(), "换了");

    EXPECT_FALSE(nav->shouldAutorotate());
    EXPECT_EQ(nav->supportedInterfaceOrientations(), ui::kInterfaceOrientationMaskPortrait);
    // Hiding and showing are checked as a pair, so the bar ends up visible again.
    nav->hideNavigationBar(false);
    EXPECT_TRUE(nav->isNavigationBarHidden());
    nav->showNavigationbar(false);
    EXPECT_FALSE(nav->isNavigationBarHidden());
}

}  // namespace
