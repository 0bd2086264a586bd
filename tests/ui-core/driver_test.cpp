/*
 * Drives a small window through TestDriver and checks that the driver finds, touches and types as
 * a person would, and that it reports failure when a person could not. Each test gets a fresh
 * gallery window with a text field added and a driver on that window. Touches go in through the
 * driver and come back as clicks, recognizer callbacks or focus; typed text reaches the field only
 * once it is first responder. Time is the run loop's virtual clock, so durations and velocities
 * can be checked exactly.
 */
#include "platform/ui/TestDriver.h"

#include "Gallery.h"
#include "UiTestSupport.h"

#include <gtest/gtest.h>

#include <filesystem>

using namespace ui;

namespace {

// A minimal text input: takes focus, asks a should-change check per insertion, treats
// "\n" as the return key.
class Field : public View, public KeyInput {
public:
    using View::View;
    // Asked once for each inserted piece; returning false drops that piece and leaves the text as
    // it was. Accepts everything until a test replaces it.
    std::function<bool(const std::string&)> shouldChange = [](const std::string&) { return true; };
    int returns = 0;
    std::string text;

    bool canBecomeFirstResponder() const override { return true; }
    // Takes focus when a touch ends, which is what lets a driver tap prepare the field for typing.
    void touchesEnded(const TouchSet&, const Event&) override { becomeFirstResponder(); }
    bool hasText() const override { return !text.empty(); }
    // A return is counted and neither goes through shouldChange nor ends up in the text.
    void insertText(const std::string& t) override {
        if (t == "\n") ++returns;
        else if (shouldChange(t)) text += t;
    }
    // Removes one whole UTF-8 character, not one byte. Continuation bytes have the form 10xxxxxx,
    // so they are dropped first and then the lead byte: for "好", three bytes long, the loop takes
    // two and the last line the third. Empty text stays empty.
    void deleteBackward() override {
        while (!text.empty() && (static_cast<unsigned char>(text.back()) & 0xC0) == 0x80) text.pop_back();
        if (!text.empty()) text.pop_back();
    }
    // Gives the driver the text to match, so findByText can find the field by its contents.
    std::string displayedText() const override { return text; }
};

class DriverTest : public ::testing::Test {
protected:
    void SetUp() override {
        g = gallery::make();
        field = std::make_shared<Field>(Rect(10, 440, 300, 30));
        field->setTag(77);
        g.window->addSubview(field);
        driver = std::make_unique<TestDriver>(g.window);
    }
    gallery::Gallery g;
    std::shared_ptr<Field> field;
    std::unique_ptr<TestDriver> driver;
};

TEST_F(DriverTest, FindsVisibleViewsByWhatAPersonSees) {
    EXPECT_EQ(driver->findByTitle("进入房间 Enter"), g.button.get());
    EXPECT_EQ(driver->findByAccessibilityLabel("enter"), g.button.get());
    EXPECT_EQ(driver->findByTag(77), field.get());
    ASSERT_NE(driver->findByText("未读消息 unread"), nullptr);
    EXPECT_EQ(driver->find<gallery::Button>(), g.button.get());
    EXPECT_EQ(driver->findAll<gallery::TextView>().size(), 5u);
    // Hidden, faded-out and off-window views are not found.
    g.button->setHidden(true);
    EXPECT_EQ(driver->findByTitle("进入房间 Enter"), nullptr);
    // Each state is undone before the next one is tried, so every failed search has a single
    // cause.
    g.button->setHidden(false);
    // Nearly transparent rather than zero, and set on the superview: the search must treat such a
    // faint alpha as invisible and take the alpha of ancestors into account.
    g.button->superview()->setAlpha(0.005);
    EXPECT_EQ(driver->findByTitle("进入房间 Enter"), nullptr);
    g.button->superview()->setAlpha(1);
    g.button->setFrame(Rect(400, 0, 10, 10));
    EXPECT_EQ(driver->findByTitle("进入房间 Enter"), nullptr);
}

TEST_F(DriverTest, TapsReachTheViewOrTellWhenCovered) {
    EXPECT_TRUE(driver->tap(*g.button));
    EXPECT_EQ(g.button->clicks(), 1);
    // A double tap is two clicks, which takes the count from 1 to 3.
    EXPECT_TRUE(driver->doubleTap(*g.button));
    EXPECT_EQ(g.button->clicks(), 3);
    // A plain view with no handlers still takes the touches over the area it covers.
    auto cover = std::make_shared<View>(Rect(0, 370, 320, 70));
    g.window->addSubview(cover);
    EXPECT_FALSE(driver->tap(*g.button));
    EXPECT_EQ(g.button->clicks(), 3);
    // A lasting cover: the wait gives up after its time; an animation that holds touches back:
    // the wait ends with it.
    const Point at = driver->centerInWindow(*g.button);
    EXPECT_FALSE(driver->waitUntilTouchReaches(at, *g.button, 0.5));
    cover->removeFromSuperview();
    View* fading = g.button->superview();
    View::animate(0.3, [fading] { fading->setAlpha(0.5); });
    View* during = g.window->hitTest(at, nullptr);
    // Makes sure the fade really blocks the touch at first; otherwise the wait below would succeed
    // at once and prove nothing.
    ASSERT_FALSE(during && during->isDescendantOf(g.button.get())) << "the animation lets touches through";
    EXPECT_TRUE(driver->waitUntilTouchReaches(at, *g.button));
    EXPECT_TRUE(driver->tap(*g.button));
    EXPECT_EQ(g.button->clicks(), 4);
}

TEST_F(DriverTest, DragsAndSwipesWithTiming) {
    auto pan = std::make_shared<PanGestureRecognizer>();
    Point velocity;
    pan->addTarget([&](GestureRecognizer& r) {
        // The velocity is read at the end of the drag: 200 points in 0.5 seconds is 400 points a
        // second.
        if (r.state() == GestureState::Ended) velocity = static_cast<PanGestureRecognizer&>(r).velocityInView(nullptr);
    });
    g.window->addGestureRecognizer(pan);
    const double before = foundation::RunLoop::main().now();
    driver->drag(Point{20, 200}, Point{220, 200}, 0.5, 10);
    EXPECT_NEAR(foundation::RunLoop::main().now() - before, 0.5, 1e-9);
    EXPECT_NEAR(velocity.x, 400, 1e-6);
    // Taken off so that the pan cannot compete with the swipe recognizer for the next touches.
    g.window->removeGestureRecognizer(pan.get());

    auto swipe = std::make_shared<SwipeGestureRecognizer>();
    swipe->direction = kSwipeLeft;
    int swipes = 0;
    swipe->addTarget([&](GestureRecognizer&) { ++swipes; });
    g.window->addGestureRecognizer(swipe);
    driver->swipe(*g.window, kSwipeLeft);
    // The recognizer accepts only left, so this swipe must leave the count at 1.
    driver->swipe(*g.window, kSwipeRight);
    EXPECT_EQ(swipes, 1);
}

TEST_F(DriverTest, TypesIntoTheFirstResponderThroughItsChecks) {
    EXPECT_FALSE(driver->typeText("x"));  // nothing has focus yet
    ASSERT_TRUE(driver->tap(*field));
    ASSERT_TRUE(field->isFirstResponder());
    // Matches a piece that is exactly "!", so the result below also shows that the text arrives
    // character by character; in one piece, "你好!ok" would have passed with its mark.
    field->shouldChange = [](const std::string& t) { return t != "!"; };
    EXPECT_TRUE(driver->typeText("你好!ok"));
    EXPECT_EQ(field->text, "你好ok");
    EXPECT_TRUE(driver->deleteBackward());
    EXPECT_EQ(field->text, "你好o");
    EXPECT_TRUE(driver->pressReturn());
    EXPECT_EQ(field->returns, 1);
    EXPECT_EQ(driver->findByText("你好o"), field.get());
}

TEST_F(DriverTest, AdvancesTheVirtualClock) {
    bool fired = false;
    foundation::RunLoop::main().schedule(2.0, [&] { fired = true; });
    driver->advance(1.9);
    EXPECT_FALSE(fired);
    // Brings the clock to the due time exactly, so a timer due at the very end of an advance must
    // fire within it.
    driver->advance(0.1);
    EXPECT_TRUE(fired);
}

TEST_F(DriverTest, ReadsTheViewTreeAndWritesSnapshots) {
    field->becomeFirstResponder();
    const std::string tree = driver->viewTree();
    // Searching backwards from position 0 can match only at the start, so this tests that the tree
    // begins with the window's line.
    EXPECT_EQ(tree.rfind("Window frame=(0, 0, 320, 480)\n", 0), 0u) << tree;
    EXPECT_NE(tree.find("  gallery::Button frame=(60, 380, 200, 50) title=\"进入房间 Enter\" label=\"enter\"\n"),
              std::string::npos) << tree;
    EXPECT_NE(tree.find("alpha=0.50"), std::string::npos);
    EXPECT_NE(tree.find("(anonymous namespace)::Field tag=77 frame=(10, 440, 300, 30) first-responder"),
              std::string::npos) << tree;
    const std::string path = driver->snapshot("driver-gallery");
    ASSERT_FALSE(path.empty());
    EXPECT_TRUE(std::filesystem::exists(path));
    // A name that would lead out of the snapshot folder is refused, and the empty path is how
    // failure is told.
    EXPECT_TRUE(driver->snapshot("../escape").empty());
}

}  // namespace
