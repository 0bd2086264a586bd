// Controls and simple views: touch events of controls (inside, outside, cancelled by a
// scroll, disabled), buttons' per-state values and content layout, labels that shrink to
// fit, image views' frame animation, switches, segmented controls, page controls,
// spinners and progress bars.
#include "platform/ui/ActivityIndicatorView.h"
#include "platform/ui/Button.h"
#include "platform/ui/ImageView.h"
#include "platform/ui/Label.h"
#include "platform/ui/ScrollView.h"
#include "platform/ui/Switch.h"
#include "platform/ui/Canvas.h"
#include "platform/ui/TestDriver.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

using namespace ui;

namespace {

using Log = std::vector<std::string>;

// Makes a one-colour picture. Each call draws a new image, so pictures of equal size can still be
// told apart when a test compares them.
ImagePtr solid(Size size, Color color) {
    Canvas canvas(size);
    canvas.setFillColor(color);
    canvas.fillRect(Rect(Point{}, size));
    return canvas.makeImage();
}

class ControlsTest : public ::testing::Test {
protected:
    // A new fixture object is made for each test, so the log starts empty without being cleared
    // here.
    void SetUp() override {
        window = std::make_shared<Window>(Rect(0, 0, 320, 480));
        driver = std::make_unique<TestDriver>(window);
    }
    // Logs the touch events of a control.
    void watch(Control& control) {
        const std::pair<unsigned, const char*> names[] = {
            {kControlEventTouchDown, "down"},           {kControlEventTouchUpInside, "up-inside"},
            {kControlEventTouchUpOutside, "up-outside"}, {kControlEventTouchCancel, "cancel"},
            {kControlEventTouchDragExit, "exit"},        {kControlEventValueChanged, "value-changed"},
        };
        // The handler holds its own string copy of the name, since the array is gone once this
        // method returns. It writes through `this`, and `this` is also the target, which lets a
        // test remove the handlers again by passing the fixture.
        for (const auto& [event, name] : names)
            control.addTarget(this, [this, name = std::string(name)](Control&, const Event*) { log.push_back(name); }, event);
    }
    std::shared_ptr<Window> window;
    std::unique_ptr<TestDriver> driver;
    Log log;
};

TEST_F(ControlsTest, ControlsTurnTouchesIntoEvents) {
    // The button covers x 100 to 200 and y 100 to 140; the drags below are measured from its lower
    // edge at 140.
    auto button = std::make_shared<Button>(Rect(100, 100, 100, 40));
    window->addSubview(button);
    watch(*button);
    driver->tap(*button);
    EXPECT_EQ(log, (Log{"down", "up-inside"}));
    // Lifting within the slop around the control still counts as inside; far away not.
    log.clear();
    // The finger lifts at y 190, which is 50 points below the button, and that still counts as a
    // press.
    driver->drag(Point{150, 120}, Point{150, 190}, 0.3, 5);
    EXPECT_EQ(log, (Log{"down", "up-inside"}));
    log.clear();
    driver->drag(Point{150, 120}, Point{150, 400}, 0.3, 5);
    // Lifting at y 400 is 260 points below the button. The exit is logged once, when the finger
    // leaves the slop, and the lift then counts as outside.
    EXPECT_EQ(log, (Log{"down", "exit", "up-outside"}));
    EXPECT_FALSE(button->isHighlighted());
    // Removing a target silences it.
    log.clear();
    // The mask covers all events, so this one call undoes the six registrations made by watch.
    button->removeTarget(this, kControlEventAllEvents);
    driver->tap(*button);
    EXPECT_TRUE(log.empty());
}

TEST_F(ControlsTest, AScrollCancelsTheTouchOfAControlInside) {
    auto scroll = std::make_shared<ScrollView>(Rect(0, 0, 320, 480));
    // The content is 2000 high in a view of 480, so there is room to scroll.
    scroll->setContentSize(Size{320, 2000});
    window->addSubview(scroll);
    auto button = std::make_shared<Button>(Rect(100, 100, 100, 40));
    scroll->addSubview(button);
    watch(*button);
    // A finger held on the button long enough to be no drag presses it, and the scroll
    // that follows cancels that.
    driver->host().touchDown(Point{150, 120});
    // Holding still for 0.3 seconds is what delivers the press to the button. Without this pause
    // the moves below would count as a drag from the start, like the case at the end of the test.
    driver->advance(0.3);
    EXPECT_EQ(log, (Log{"down"}));
    // Ten moves of 10 points take the finger from y 120 to 20, spread over 0.3 seconds.
    for (int i = 1; i <= 10; ++i) {
        driver->advance(0.03);
        driver->host().touchMove(Point{150, 120 - 10.0 * i});
    }
    driver->host().touchUp(Point{150, 20});
    driver->settle();
    // The finger does lift at the end, but the control has already been told "cancel", so neither
    // kind of touch-up follows.
    EXPECT_EQ(log, (Log{"down", "cancel"}));
    EXPECT_GT(scroll->contentOffset().y, 0);
    // One that drags at once never presses it.
    driver->advance(3);
    // Puts the button back under y 120, where the next drag starts; with the content still
    // scrolled the finger would miss it and the empty log would mean nothing.
    scroll->setContentOffset(Point{0, 0});
    log.clear();
    // The path and time are those of the moves above, but without the pause first.
    driver->drag(Point{150, 120}, Point{150, 20}, 0.3, 10);
    EXPECT_TRUE(log.empty());
}

// Records the touches that reach it through the responder chain.
class Row : public View {
public:
    using View::View;
    int lifts = 0;
    // The touch ends here, as the base version is not called; the counter shows that the lift got
    // this far.
    void touchesEnded(const TouchSet&, const Event&) override { ++lifts; }
};

TEST_F(ControlsTest, ADisabledControlPassesTouchesToWhatIsBehind) {
    auto row = std::make_shared<Row>(Rect(0, 0, 320, 100));
    window->addSubview(row);
    auto button = std::make_shared<Button>(Rect(10, 10, 80, 40));
    // The button is a child of the row, so a touch it does not take can go to the row underneath.
    row->addSubview(button);
    watch(*button);
    button->setEnabled(false);
    driver->tap(*button);
    EXPECT_TRUE(log.empty());
    EXPECT_EQ(row->lifts, 1);
    // The state is compared as a whole, so this also shows that the tap left no highlighted bit
    // behind.
    EXPECT_EQ(button->state(), unsigned(kControlStateDisabled));
}

TEST_F(ControlsTest, ButtonValuesFallBackToTheNormalState) {
    auto button = std::make_shared<Button>(Rect(0, 0, 100, 40));
    button->setTitle("Follow");
    button->setTitle("Following", kControlStateSelected);
    button->setTitleColor(Color::redColor(), kControlStateHighlighted);
    // No title was set for the highlighted state, so the lookup falls back to the normal one,
    // "Follow".
    EXPECT_EQ(button->titleForState(kControlStateHighlighted), "Follow");
    // The combination has no title of its own either, but here the selected title is used before
    // falling back to the normal one.
    EXPECT_EQ(button->titleForState(kControlStateSelected | kControlStateHighlighted), "Following");
    EXPECT_EQ(button->titleColorForState(kControlStateNormal), Color::whiteColor()) << "custom buttons: white titles";
    button->setSelected(true);
    EXPECT_EQ(button->currentTitle(), "Following");
    EXPECT_EQ(button->displayedTitle(), "Following");
    button->setHighlighted(true);
    // The button is now selected and highlighted at once, so the label must follow the same
    // fallback as the lookup above.
    EXPECT_EQ(button->titleLabel().text(), "Following");
    // The highlight stays on, so the colour now comes from the highlighted state alone, which was
    // set to red.
    button->setSelected(false);
    EXPECT_EQ(button->currentTitleColor(), Color::redColor());
    // A rounded-rect button has blue titles.
    EXPECT_EQ(Button(ButtonType::RoundedRect).titleColorForState(kControlStateNormal), Color::rgb(0.196, 0.310, 0.522));
}

// Disabled, a button's background picture is drawn lighter, whatever lies behind it.
TEST_F(ControlsTest, ADisabledButtonsPictureIsDrawnLighter) {
    // Black makes the test tell lightening from transparency: a half-transparent picture would
    // come out darker over it.
    window->setBackgroundColor(Color::blackColor());
    auto button = std::make_shared<Button>(Rect(0, 0, 40, 20));
    button->setBackgroundImage(solid(Size{40, 20}, Color::rgb255(200, 100, 0)));
    window->addSubview(button);
    // Draws the window into a canvas of the button's size and reads the pixel in the middle of the
    // button. The pixel is laid out as alpha, red, green, blue, so 200, 100, 0 reads as
    // 0xFFC86400.
    auto shown = [&] {
        Canvas canvas(Size{40, 20});
        window->layer().renderInContext(canvas);
        return canvas.makeImage()->pixel(20, 10);
    };
    EXPECT_EQ(shown(), 0xFFC86400u);
    button->setEnabled(false);
    // Any layout left pending by the change of state is done before the window is drawn again.
    window->layoutIfNeeded();
    const uint32_t dim = shown();
    // Each channel is averaged with 255: (200 + 255) / 2 = 227.5, then 177.5 for 100 and 127.5 for
    // 0. The tolerance of 2 leaves room for rounding.
    EXPECT_NEAR(static_cast<int>((dim >> 16) & 0xff), 228, 2);  // half-way to white
    EXPECT_NEAR(static_cast<int>((dim >> 8) & 0xff), 178, 2);
    EXPECT_NEAR(static_cast<int>(dim & 0xff), 128, 2);
}

TEST_F(ControlsTest, ButtonContentFollowsAlignmentAndInsets) {
    // The last two fields are the expected left edges of the image and the title, in the button's
    // coordinates.
    struct Case {
        const char* name;
        ContentHorizontalAlignment alignment;
        EdgeInsets content, image, title;
        double imageX, titleX;
    };
    // A 20 x 20 image and a title of width W in a 200-wide button.
    const double w = std::ceil(Font::system(15).sizeOf("大家").width);
    const double group = 20 + w;
    // Insets go top, left, bottom, right. Content insets of 1 and 15 leave 200 - 16 = 184, and the
    // group is centred in that, starting from 1. In the last case each item moves by its own
    // inset: the image from 0 to 5 and the title from 20 to 28, so the image's inset does not push
    // the title along.
    const Case cases[] = {
        {"centred", ContentHorizontalAlignment::Center, {}, {}, {}, (200 - group) / 2, (200 - group) / 2 + 20},
        {"left", ContentHorizontalAlignment::Left, {}, {}, {}, 0, 20},
        {"right", ContentHorizontalAlignment::Right, {}, {}, {}, 200 - group, 200 - w},
        {"content insets move the middle", ContentHorizontalAlignment::Center, {0, 1, 0, 15}, {}, {},
         1 + (184 - group) / 2, 1 + (184 - group) / 2 + 20},
        {"left with item insets", ContentHorizontalAlignment::Left, {}, {0, 5, 0, 0}, {0, 8, 0, 0}, 5, 28},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto button = std::make_shared<Button>(Rect(0, 0, 200, 40));
        button->setImage(solid(Size{20, 20}, Color::redColor()));
        button->setTitle("大家");
        button->setContentHorizontalAlignment(c.alignment);
        button->setContentEdgeInsets(c.content);
        button->setImageEdgeInsets(c.image);
        button->setTitleEdgeInsets(c.title);
        // The frames are worked out during layout, so it must run before they are read.
        button->layoutIfNeeded();
        EXPECT_DOUBLE_EQ(button->imageView().frame().x(), c.imageX);
        EXPECT_DOUBLE_EQ(button->titleLabel().frame().x(), c.titleX);
        // None of the cases has a vertical inset, so the image stays centred: (40 - 20) / 2 = 10.
        EXPECT_DOUBLE_EQ(button->imageView().frame().y(), 10);
    }
}

TEST_F(ControlsTest, ALabelShrinksItsFontToFitItsWidth) {
    auto label = std::make_shared<Label>(Rect(0, 0, 120, 30));
    label->setFont(Font::boldSystem(16));
    // Eleven full-width characters at 16 points need about 176 points, well over the label's 120,
    // so the text has to shrink.
    label->setText("一个很长很长的房间标题");
    EXPECT_EQ(label->actualFontSize(), 16) << "not asked to shrink";
    label->setAdjustsFontSizeToFitWidth(true);
    const double fitted = label->actualFontSize();
    EXPECT_LT(fitted, 16);
    // Measures the text again at the chosen size, so the fit is proved independently of what the
    // label reports.
    EXPECT_LE(Font::boldSystem(fitted).sizeOf(label->text()).width, 120);
    label->setMinimumFontSize(14);
    // Fitting would take about 120 / 11, roughly 11 points, so the minimum of 14 wins even though
    // the text is then too wide.
    EXPECT_EQ(label->actualFontSize(), 14) << "never below the minimum";
    // Several lines measure taller; sizeToFit wraps at the given width.
    label->setNumberOfLines(0);
    // A height of 0 does not limit the result: the answer is taller than one line, while the width
    // stays within 120.
    const Size two = label->sizeThatFits(Size{120, 0});
    EXPECT_GT(two.height, Font::boldSystem(16).lineHeight());
    EXPECT_LE(two.width, 120);
    EXPECT_EQ(label->displayedText(), "一个很长很长的房间标题");
}

TEST_F(ControlsTest, ImageViewsAnimateFramesOnTheClock) {
    const std::vector<ImagePtr> frames = {solid(Size{4, 4}, Color::redColor()), solid(Size{4, 4}, Color::greenColor()),
                                          solid(Size{4, 4}, Color::blueColor())};
    auto still = solid(Size{4, 4}, Color::whiteColor());
    auto view = std::make_shared<ImageView>(still);
    view->setHighlightedImage(frames[1]);
    view->setHighlighted(true);
    // The highlighted picture replaces the still one as soon as the flag is set; it is turned off
    // again before the animation starts.
    EXPECT_EQ(view->shownImage(), frames[1]);
    view->setHighlighted(false);
    view->setAnimationImages(frames);
    // The duration is for one whole round, so three frames get 0.1 seconds each and two rounds end
    // after 0.6 seconds.
    view->setAnimationDuration(0.3);
    view->setAnimationRepeatCount(2);
    view->startAnimating();
    EXPECT_EQ(view->shownImage(), frames[0]);
    driver->advance(0.1);
    EXPECT_EQ(view->shownImage(), frames[1]);
    driver->advance(0.1);
    EXPECT_EQ(view->shownImage(), frames[2]);
    // This brings the clock to 0.55 seconds, within the second round, so the view must still be
    // animating.
    driver->advance(0.35);
    EXPECT_TRUE(view->isAnimating());
    driver->advance(1);
    EXPECT_FALSE(view->isAnimating()) << "two rounds, then the still image";
    EXPECT_EQ(view->shownImage(), still);
    // The view was made without a frame and took its size from the picture.
    EXPECT_EQ(view->frame().size, (Size{4, 4}));
}

TEST_F(ControlsTest, SwitchesSegmentsAndPageDots) {
    auto toggle = std::make_shared<Switch>(Rect(190, 10, 50, 15));
    // The 50 x 15 asked for is not kept: a switch has one fixed size.
    EXPECT_EQ(toggle->frame().size, Switch::kSize);
    window->addSubview(toggle);
    watch(*toggle);
    driver->tap(*toggle);
    EXPECT_TRUE(toggle->isOn());
    // The new value is reported before up-inside, so a handler of either event already sees the
    // switch turned.
    EXPECT_EQ(log, (Log{"down", "value-changed", "up-inside"}));
    toggle->setOn(false);
    // The log still holds the tap's events, so a count of 1 means that setOn added none.
    EXPECT_EQ(std::count(log.begin(), log.end(), "value-changed"), 1) << "setting in code sends nothing";

    log.clear();
    auto segments = std::make_shared<SegmentedControl>(std::vector<std::string>{"男", "女"});
    segments->setFrame(Rect(10, 100, 200, 30));
    window->addSubview(segments);
    watch(*segments);
    EXPECT_EQ(segments->selectedSegmentIndex(), SegmentedControl::kNoSegment);
    ASSERT_TRUE(driver->findByTitle("女"));
    driver->tap(*driver->findByTitle("女"));  // the segment stands over the control that takes the touch
    EXPECT_EQ(segments->selectedSegmentIndex(), 1);
    EXPECT_EQ(std::count(log.begin(), log.end(), "value-changed"), 1);
    driver->tap(*driver->findByTitle("女"));
    EXPECT_EQ(std::count(log.begin(), log.end(), "value-changed"), 1) << "the selected one again changes nothing";
    // Turns off segment 0 alone. The control itself stays enabled, but a tap on that segment
    // leaves the selection at 1.
    segments->setEnabled(false, 0);
    driver->tap(*driver->findByTitle("男"));
    EXPECT_EQ(segments->selectedSegmentIndex(), 1);

    log.clear();
    auto dots = std::make_shared<PageControl>(Rect(0, 200, 320, 36));
    dots->setNumberOfPages(3);
    window->addSubview(dots);
    watch(*dots);
    // Taps to the right go one page on: from 0 to 1, then to 2, and the third stays at 2, the last
    // of three pages.
    driver->tap(Point{300, 218});
    driver->tap(Point{300, 218});
    driver->tap(Point{300, 218});
    EXPECT_EQ(dots->currentPage(), 2) << "not past the last page";
    // The third tap changed no page and still sent value-changed, unlike a second tap on a
    // selected segment. A handler must be ready for an unchanged page.
    EXPECT_EQ(std::count(log.begin(), log.end(), "value-changed"), 3);
    // A tap near the left edge goes one page back, from 2 to 1.
    driver->tap(Point{20, 218});
    EXPECT_EQ(dots->currentPage(), 1);
    // Three dots have two gaps between them and no margin at the sides.
    EXPECT_EQ(dots->sizeForNumberOfPages(3).width, 3 * PageControl::kDotDiameter + 2 * PageControl::kDotSpacing);
    dots->setHidesForSinglePage(true);
    // Page 1 no longer exists when a single page is left, so the current page is pulled back to 0
    // as well as the dots being hidden.
    dots->setNumberOfPages(1);
    EXPECT_TRUE(dots->isHidden());
    EXPECT_EQ(dots->currentPage(), 0);
}

TEST_F(ControlsTest, SpinnersHideWhenStoppedAndProgressStaysInRange) {
    ActivityIndicatorView spinner(ActivityIndicatorViewStyle::WhiteLarge);
    EXPECT_EQ(spinner.frame().size, (Size{37, 37}));
    // A spinner is hidden from the start; it does not wait for a first stopAnimating.
    EXPECT_TRUE(spinner.isHidden());
    spinner.startAnimating();
    EXPECT_FALSE(spinner.isHidden());
    // The turning is a layer animation under the key "spin". Stopping must remove it as well as
    // hide the view, or it would go on unseen.
    EXPECT_TRUE(spinner.layer().animationForKey("spin"));
    spinner.stopAnimating();
    EXPECT_TRUE(spinner.isHidden());
    EXPECT_FALSE(spinner.layer().animationForKey("spin"));

    ProgressView bar;
    // Values out of range are clamped, not refused: 1.4 becomes 1 and -2 becomes 0.
    bar.setProgress(1.4);
    EXPECT_EQ(bar.progress(), 1);
    bar.setProgress(-2);
    EXPECT_EQ(bar.progress(), 0);
}

}  // namespace
