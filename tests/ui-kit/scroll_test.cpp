// Scroll views driven by fingers on the virtual clock: paging, deceleration, the pull past
// the top, animated scrolling, nested scroll views and zooming, with what the delegate hears;
// and the touches the content sees while a finger may still become a drag.
#include "platform/foundation/RunLoop.h"
#include "platform/ui/Button.h"
#include "platform/ui/ScrollView.h"
#include "platform/ui/TestDriver.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <string>
#include <vector>

using namespace ui;

namespace {

// Records the delegate calls in order, with the offset each one saw.
class Recorder : public ScrollViewDelegate {
public:
    // Scrolling steps are kept out of this list, since their number depends on the clock's ticks.
    // That lets tests compare the list as a whole.
    std::vector<std::string> calls;
    std::vector<Point> scrolledTo;
    // Starts far outside the content sizes used here, so a test that expects an offset fails if no
    // drag has ended.
    Point offsetAtEndDragging{1e9, 1e9};
    // Not owned. Null, as most tests leave it, means that there is no view to zoom.
    View* zoomView = nullptr;

    void scrollViewDidScroll(ScrollView& s) override { scrolledTo.push_back(s.contentOffset()); }
    void scrollViewWillBeginDragging(ScrollView&) override { calls.push_back("will-begin-dragging"); }
    void scrollViewDidEndDragging(ScrollView& s, bool decelerate) override {
        // Taken at the moment of the lift, before a bounce or glide moves the content further.
        offsetAtEndDragging = s.contentOffset();
        calls.push_back(decelerate ? "did-end-dragging(decelerate)" : "did-end-dragging");
    }
    void scrollViewWillBeginDecelerating(ScrollView&) override { calls.push_back("will-begin-decelerating"); }
    void scrollViewDidEndDecelerating(ScrollView&) override { calls.push_back("did-end-decelerating"); }
    void scrollViewDidEndScrollingAnimation(ScrollView&) override { calls.push_back("did-end-scrolling-animation"); }
    View* viewForZoomingInScrollView(ScrollView&) override { return zoomView; }
    void scrollViewDidEndZooming(ScrollView&, View*, double scale) override {
        // The scale is written in whole tenths, so that small floating-point errors don't change
        // the text: both 2 and 1.9999 give "20".
        calls.push_back("did-end-zooming " + std::to_string(static_cast<int>(std::round(scale * 10))));
    }
};

class ScrollTest : public ::testing::Test {
protected:
    void SetUp() override {
        window = std::make_shared<Window>(Rect(0, 0, 320, 480));
        driver = std::make_unique<TestDriver>(window);
        // The view is 320 by 260. A page is therefore 320 wide, and the furthest vertical offset
        // is the content height less 260.
        scroll = std::make_shared<ScrollView>(Rect(0, 0, 320, 260));
        scroll->setDelegate(&recorder);
        window->addSubview(scroll);
    }
    // `recorder` is declared last and so is destroyed first, while the scroll view still exists.
    // The plain delegate pointer is cleared before that.
    void TearDown() override { scroll->setDelegate(nullptr); }

    std::shared_ptr<Window> window;
    std::unique_ptr<TestDriver> driver;
    std::shared_ptr<ScrollView> scroll;
    Recorder recorder;
};

TEST_F(ScrollTest, PagingSettlesOnAPageAndReportsTheEndOfDeceleration) {
    struct Case {
        const char* name;
        double dx;        // finger movement (negative: to the left)
        double duration;  // of the drag
        // Counted in pages, not points: 1 means an offset of 320.
        double page;      // where it settles
    };
    const Case cases[] = {
        {"quick flick a third of a page on", -110, 0.1, 1},
        {"slow drag past half a page", -200, 1.5, 1},
        {"slow drag less than half a page", -100, 1.5, 0},
        {"flick back from the first page stays on it", 150, 0.1, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        scroll->setPagingEnabled(true);
        scroll->setContentSize(Size{4 * 320, 260});
        // The cases share one scroll view, so each starts again from page 0.
        scroll->setContentOffset(Point{0, 0});
        recorder.calls.clear();
        // Leftward drags start at 300 and rightward ones at 20, which keeps the finger inside the
        // view: 300 - 200 = 100 and 20 + 150 = 170.
        const Point from{c.dx < 0 ? 300.0 : 20.0, 130};
        driver->drag(from, Point{from.x + c.dx, 130}, c.duration, 10);
        driver->advance(1.0);
        // Half a page is 160 points. The quick 110-point flick turns the page by its speed, the
        // slow 200-point drag by its distance, and the slow 100-point drag falls back to page 0.
        EXPECT_EQ(scroll->contentOffset(), (Point{c.page * 320, 0}));
        ASSERT_FALSE(recorder.calls.empty());
        EXPECT_EQ(recorder.calls.front(), "will-begin-dragging");
        EXPECT_EQ(recorder.calls.back(), "did-end-decelerating");
        // Even a slow drag has to settle on a page, so each case ends with exactly one end of
        // deceleration.
        EXPECT_EQ(std::count(recorder.calls.begin(), recorder.calls.end(), "did-end-decelerating"), 1);
        EXPECT_FALSE(scroll->isDecelerating());
    }
}

TEST_F(ScrollTest, AFlickDeceleratesOnTheClockAndStopsInsideTheContent) {
    scroll->setContentSize(Size{320, 5000});
    // 180 points in 0.12 seconds leaves the finger with plenty of speed at the lift.
    driver->drag(Point{160, 240}, Point{160, 60}, 0.12, 6);
    // Compared before the clock moves on, so the end of the deceleration must not be in the list
    // yet.
    EXPECT_EQ(recorder.calls, (std::vector<std::string>{"will-begin-dragging", "did-end-dragging(decelerate)",
                                                         "will-begin-decelerating"}));
    const double released = scroll->contentOffset().y;
    EXPECT_TRUE(scroll->isDecelerating());
    driver->advance(0.5);
    const double midway = scroll->contentOffset().y;
    EXPECT_GT(midway, released);  // still moving on by itself
    driver->advance(10);
    EXPECT_FALSE(scroll->isDecelerating());
    EXPECT_GT(scroll->contentOffset().y, midway);
    // The content is 5000 high and the view 260, so the last offset inside it is 4740.
    EXPECT_LE(scroll->contentOffset().y, 5000 - 260);
    EXPECT_EQ(recorder.calls.back(), "did-end-decelerating");
    // A slow drag that rests before lifting does not decelerate.
    recorder.calls.clear();
    // The finger is moved by hand here, because the test needs a pause between the last move and
    // the lift.
    driver->host().touchDown(Point{160, 200});
    for (int y = 190; y >= 150; y -= 10) {
        driver->advance(0.02);
        driver->host().touchMove(Point{160, double(y)});
    }
    // The rest makes the difference: five moves of 10 points, 0.02 seconds apart, would otherwise
    // lift at about 500 points a second.
    driver->advance(0.3);
    driver->host().touchUp(Point{160, 150});
    driver->settle();
    EXPECT_EQ(recorder.calls, (std::vector<std::string>{"will-begin-dragging", "did-end-dragging"}));
}

TEST_F(ScrollTest, APullPastTheTopMovesAtHalfSpeedAndBouncesBack) {
    scroll->setContentSize(Size{320, 100});  // shorter than the view: only bounces when told
    driver->drag(Point{160, 100}, Point{160, 220}, 0.3, 10);
    EXPECT_EQ(scroll->contentOffset(), (Point{0, 0}));
    // Content 100 high in a view of 260 has no range to scroll, so the drag must not even begin.
    EXPECT_TRUE(recorder.calls.empty()) << "a view that cannot scroll does not drag";

    // The same short content can now be pulled, which the rest of the test relies on.
    scroll->setAlwaysBounceVertical(true);
    // The drag starts once the finger has moved 10 points; the 96 after that pull the
    // content 48 points down.
    driver->host().touchDown(Point{160, 100});
    driver->advance(0.05);
    driver->host().touchMove(Point{160, 110});
    for (int i = 1; i <= 8; ++i) {
        driver->advance(0.05);
        driver->host().touchMove(Point{160, 110 + 12.0 * i});
    }
    // Calling back() on an empty vector is undefined, so the test stops here if nothing scrolled.
    ASSERT_FALSE(recorder.scrolledTo.empty());
    EXPECT_DOUBLE_EQ(recorder.scrolledTo.back().y, -48);
    driver->advance(0.2);  // hold still: no fling
    // The finger lifts where it stopped, at 110 + 8 * 12 = 206, so the lift itself adds no
    // movement.
    driver->host().touchUp(Point{160, 206});
    driver->settle();
    EXPECT_DOUBLE_EQ(recorder.offsetAtEndDragging.y, -48);
    // The finger had no speed, but the offset of -48 is outside the range and has to travel back.
    // That return counts as deceleration.
    EXPECT_EQ(recorder.calls, (std::vector<std::string>{"will-begin-dragging", "did-end-dragging(decelerate)",
                                                         "will-begin-decelerating"}));
    driver->advance(1);
    EXPECT_EQ(scroll->contentOffset(), (Point{0, 0}));
    EXPECT_EQ(recorder.calls.back(), "did-end-decelerating");

    // Without bouncing the content stops at its edge.
    recorder.scrolledTo.clear();
    scroll->setBounces(false);
    driver->drag(Point{160, 100}, Point{160, 250}, 0.5, 10);
    // Each step is checked, not just the last: with bouncing on, the offset would also end at 0
    // after going below it.
    for (const Point& p : recorder.scrolledTo) EXPECT_GE(p.y, 0);
}

TEST_F(ScrollTest, AnimatedScrollingReportsEveryStepAndItsEnd) {
    scroll->setContentSize(Size{320, 2000});
    scroll->setContentOffset(Point{0, 600}, true);
    EXPECT_EQ(scroll->contentOffset().y, 0) << "moves on the clock, not at once";
    // Half of the animation's time must leave the offset strictly between its ends, which a jump
    // at either end would not.
    driver->advance(ScrollView::kScrollAnimationDuration / 2);
    const double halfway = scroll->contentOffset().y;
    EXPECT_GT(halfway, 0);
    EXPECT_LT(halfway, 600);
    driver->advance(1);
    EXPECT_EQ(scroll->contentOffset().y, 600);
    // An animation asked for in code has its own closing call, and none of the dragging or
    // decelerating ones.
    EXPECT_EQ(recorder.calls, (std::vector<std::string>{"did-end-scrolling-animation"}));
    EXPECT_GT(recorder.scrolledTo.size(), 5u);
    // scrollRectToVisible moves the least distance.
    scroll->scrollRectToVisible(Rect(0, 1000, 10, 40), false);
    // The rectangle's bottom edge, 1000 + 40, is brought to the view's bottom: 1040 - 260 = 780.
    EXPECT_EQ(scroll->contentOffset().y, 1040 - 260);
    // The view now shows 780 to 1040, and 800 to 840 lies inside that, so nothing moves.
    scroll->scrollRectToVisible(Rect(0, 800, 10, 40), false);  // already shown
    EXPECT_EQ(scroll->contentOffset().y, 1040 - 260);
    // This rectangle is above the shown part, so its top edge is brought to the view's top
    // instead.
    scroll->scrollRectToVisible(Rect(0, 600, 10, 40), false);
    EXPECT_EQ(scroll->contentOffset().y, 600);
}

TEST_F(ScrollTest, AnInnerScrollViewTakesItsOwnDirectionAndLeavesTheOtherToTheOuter) {
    scroll->setPagingEnabled(true);
    scroll->setContentSize(Size{3 * 320, 260});
    auto inner = std::make_shared<ScrollView>(Rect(0, 0, 320, 260));
    // The inner content is as wide as the inner view, so it can scroll up and down but has nowhere
    // to go sideways.
    inner->setContentSize(Size{320, 1000});
    scroll->addSubview(inner);
    Recorder innerRecorder;
    inner->setDelegate(&innerRecorder);

    // A mainly vertical drag belongs to the inner view; the outer one must not move with it.
    driver->drag(Point{160, 200}, Point{160, 60}, 0.6, 10);
    driver->advance(3);
    EXPECT_GT(inner->contentOffset().y, 0);
    EXPECT_EQ(scroll->contentOffset().x, 0);

    driver->drag(Point{300, 130}, Point{60, 130}, 0.2, 10);
    driver->advance(1);
    // The sideways drag of 240 points turns the outer view by one page of 320.
    EXPECT_EQ(scroll->contentOffset().x, 320);
    // The one start is from the vertical drag. The sideways drag must not have begun in the inner
    // view as well.
    EXPECT_EQ(std::count(innerRecorder.calls.begin(), innerRecorder.calls.end(), "will-begin-dragging"), 1);
    // The outer view still holds `inner` when this test returns, while `innerRecorder` is a local.
    inner->setDelegate(nullptr);
}

// Content that writes down each touch that reaches it, with the milliseconds since `start`.
class TouchLog : public View {
public:
    using View::View;
    // In seconds on the run loop's clock. Each case sets it again, so the logged times count from
    // its own start.
    double start = 0;
    std::string log;
    void touchesBegan(const TouchSet&, const Event&) override { note("began"); }
    void touchesEnded(const TouchSet&, const Event&) override { note("ended"); }
    void touchesCancelled(const TouchSet&, const Event&) override { note("cancelled"); }

private:
    // Entries are joined by spaces, as in "began@150 cancelled@300". Rounding to whole
    // milliseconds keeps floating-point noise from the clock out of the comparison.
    void note(const char* what) {
        const long ms = std::lround((foundation::RunLoop::main().now() - start) * 1000);
        log += (log.empty() ? "" : " ") + std::string(what) + "@" + std::to_string(ms);
    }
};

// With the delay on, the content hears of a touch after 150 ms, or sooner if the finger lifts or
// moves in a direction that the list doesn't take. If a drag starts first, the content hears
// nothing.
TEST_F(ScrollTest, TheContentSeesATouchOnlyOnceItCannotBecomeADrag) {
    // A finger's steps: after `wait` seconds, down, to a point, or up.
    enum Kind { Down, Move, Up };
    struct Step {
        // In seconds since the step before, not since the start of the case.
        double wait;
        Kind kind;
        Point at;
    };
    struct Case {
        const char* name;
        bool delays;
        std::vector<Step> steps;
        const char* seen;
    };
    const Point at{160, 200};
    // 120 points up in 0.12 s: past the drag's 10 points at the first move.
    auto dragUp = [&](double after) {
        std::vector<Step> steps;
        // `after` sets just the wait before the first move; the later moves follow 0.03 seconds
        // apart. The finger goes from y 200 to 170, 140, 110 and 80.
        for (int i = 1; i <= 4; ++i) steps.push_back({i == 1 ? after : 0.03, Move, Point{at.x, at.y - 30.0 * i}});
        steps.push_back({0.03, Up, Point{at.x, at.y - 120}});
        return steps;
    };
    // Takes `head` by value and adds to that copy, so a case can be built in place from a touch
    // down and a drag.
    auto with = [](std::vector<Step> head, const std::vector<Step>& tail) {
        head.insert(head.end(), tail.begin(), tail.end());
        return head;
    };
    // The tap lifts at 50 ms, before the delay is over, so its start is delivered late and both
    // entries read 50. The sideways finger has moved 15 points at 30 ms, which settles that it is
    // no drag of the list. Without the delay, the start arrives at 0 and is taken back when the
    // drag begins.
    const Case cases[] = {
        {"a drag at once", true, with({{0, Down, at}}, dragUp(0.03)), ""},
        {"a tap", true, {{0, Down, at}, {0.05, Up, at}}, "began@50 ended@50"},
        {"a press held still", true, {{0, Down, at}, {0.5, Up, at}}, "began@150 ended@500"},
        {"a press held still, then dragged", true, with({{0, Down, at}}, dragUp(0.3)), "began@150 cancelled@300"},
        {"a drag sideways, which the list does not take", true,
         {{0, Down, at}, {0.03, Move, {175, 200}}, {0.03, Move, {190, 200}}, {0.03, Up, {190, 200}}},
         "began@30 ended@90"},
        {"a drag at once, not delayed", false, with({{0, Down, at}}, dragUp(0.03)), "began@0 cancelled@30"},
    };
    auto content = std::make_shared<TouchLog>(Rect(0, 0, 320, 2000));
    scroll->addSubview(content);
    scroll->setContentSize(Size{320, 2000});
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        scroll->setContentOffset(Point{0, 0}, false);  // at rest: the row before may have left it gliding
        ASSERT_FALSE(scroll->isDecelerating());
        scroll->setDelaysContentTouches(c.delays);
        content->log.clear();
        content->start = foundation::RunLoop::main().now();
        for (const Step& step : c.steps) {
            // A wait of 0 leaves the clock alone, so the first touch falls exactly on `start` and
            // can be logged as "@0".
            if (step.wait > 0) driver->advance(step.wait);
            if (step.kind == Down) driver->host().touchDown(step.at);
            else if (step.kind == Move) driver->host().touchMove(step.at);
            else driver->host().touchUp(step.at);
        }
        driver->settle();
        EXPECT_EQ(content->log, c.seen);
        // Gives a flick time to run on before the next case resets the offset.
        driver->advance(2);
    }
}

// A stack of buttons, each writing "<index> <event>" to one log, and a one-tap recogniser on
// the scroll view itself (which leaves the buttons' own taps to them).
class ButtonStack {
public:
    // The buttons are 6 points shorter than this, which leaves a gap between neighbours. Tests
    // divide a content position by the pitch to find a button's index.
    static constexpr double kPitch = 50;
    // The handlers made here keep `this`, so the stack must stay in place for as long as touches
    // reach the scroll view.
    ButtonStack(ScrollView& scroll, int count) {
        scroll.setContentSize(Size{320, count * kPitch});
        for (int i = 0; i < count; ++i) {
            auto button = std::make_shared<Button>(Rect(0, i * kPitch, 320, kPitch - 6));
            for (const auto& [event, name] : {std::pair{kControlEventTouchDown, "down"},
                                              std::pair{kControlEventTouchUpInside, "up-inside"},
                                              std::pair{kControlEventTouchCancel, "cancel"}})
                button->addTarget(this, [this, i, name = std::string(name)](Control&, const Event*) {
                    log.push_back(std::to_string(i) + " " + name);
                }, event);
            scroll.addSubview(button);
        }
        // Writes "tap" to the same log, so an empty log proves that neither a button nor the
        // scroll view's own recogniser took the touch.
        scroll.addGestureRecognizer(std::make_shared<TapGestureRecognizer>([this](GestureRecognizer&) { log.push_back("tap"); }));
    }
    std::vector<std::string> log;
};

TEST_F(ScrollTest, AFingerOnAGlidingListStopsItAndNothingInsideTakesThatTouch) {
    ButtonStack stack(*scroll, 100);
    const Point at{160, 130};
    // Lifted at once and lifted after a rest: either way a touch that stops the glide.
    for (const double held : {0.05, 0.5}) {
        SCOPED_TRACE(held);
        scroll->setContentOffset(Point{0, 0}, false);
        driver->drag(Point{160, 240}, Point{160, 60}, 0.12, 6);
        driver->advance(0.1);
        // The list must really be gliding, or a finger that finds it still would prove nothing.
        ASSERT_TRUE(scroll->isDecelerating());
        stack.log.clear();
        recorder.calls.clear();
        driver->host().touchDown(at);
        // Read before the clock moves, so this is the offset at the very moment of the touch.
        const Point caught = scroll->contentOffset();
        driver->advance(held);
        driver->host().touchUp(at);
        driver->settle();
        driver->advance(1);
        EXPECT_EQ(scroll->contentOffset(), caught) << "stopped where the finger went down";
        EXPECT_FALSE(scroll->isDecelerating());
        // Googletest evaluates the streamed part just on failure, so front() is not called on an
        // empty log.
        EXPECT_TRUE(stack.log.empty()) << stack.log.front();
        // Stopping the glide is reported as the end of its deceleration. No drag begins, even
        // after the long hold.
        EXPECT_EQ(recorder.calls, (std::vector<std::string>{"did-end-decelerating"})) << "no drag";
    }
    // The next tap presses the button under it.
    const int under = static_cast<int>((scroll->contentOffset().y + at.y) / ButtonStack::kPitch);
    driver->tap(at);
    // The index comes from the place in the content: at offset 400 the finger is at 400 + 130 =
    // 530, and 530 / 50 rounds down to button 10. There is no "tap" line, since the button keeps
    // the touch.
    EXPECT_EQ(stack.log, (std::vector<std::string>{std::to_string(under) + " down", std::to_string(under) + " up-inside"}));
    // A finger that stops a glide and drags on scrolls as any drag does.
    driver->drag(Point{160, 240}, Point{160, 60}, 0.12, 6);
    driver->advance(0.1);
    stack.log.clear();
    const double caught = scroll->contentOffset().y;
    driver->drag(Point{160, 200}, Point{160, 100}, 0.5, 10);
    // A finger that catches a glide loses no distance. A drag from rest would use up its first 10
    // points before the content moves.
    EXPECT_NEAR(scroll->contentOffset().y, caught + 100, 1) << "the whole way, from where it stopped";
    EXPECT_TRUE(stack.log.empty());
    // An animation that code asked for is not stopped by a touch, which reaches the content.
    scroll->setContentOffset(Point{0, 0}, false);
    scroll->setContentOffset(Point{0, 600}, true);
    driver->advance(0.1);
    stack.log.clear();
    driver->tap(at);
    // Which button is hit depends on how far the animation has come, so the test asks only for
    // some entry.
    EXPECT_FALSE(stack.log.empty());
    driver->advance(1);
    // The animation still reaches its target after the tap.
    EXPECT_EQ(scroll->contentOffset().y, 600);
}

TEST_F(ScrollTest, AFingerThatStopsAMotionLiftedWithoutADragEndsItAsADragWithoutSpeed) {
    // A paging view tapped while it settles ends on a page.
    scroll->setPagingEnabled(true);
    scroll->setContentSize(Size{4 * 320, 260});
    driver->drag(Point{300, 130}, Point{190, 130}, 0.1, 5);
    // A short step, so that the tap comes while the page is still settling.
    driver->advance(0.05);
    ASSERT_TRUE(scroll->isDecelerating());
    driver->tap(Point{160, 130});
    driver->advance(1);
    EXPECT_FALSE(scroll->isDecelerating());
    // Either neighbouring page is accepted, as long as the view doesn't rest between two.
    EXPECT_EQ(std::fmod(scroll->contentOffset().x, 320), 0) << scroll->contentOffset().x;

    // A list caught while it bounces back past its end springs back at the lift.
    scroll->setPagingEnabled(false);
    // Returns to the start before the content changes from four pages to one tall column.
    scroll->setContentOffset(Point{0, 0}, false);
    scroll->setContentSize(Size{320, 1000});
    scroll->setContentOffset(Point{0, 1000 - 260});
    // The drag starts at the last offset, 740, so its 160 points upward pull the content past the
    // end.
    driver->drag(Point{160, 200}, Point{160, 40}, 0.6, 12);
    driver->advance(0.3);
    driver->host().touchDown(Point{160, 100});
    driver->advance(0.05);
    // The catch must come before the bounce is over, or the lift below would have nothing to bring
    // back.
    ASSERT_GT(scroll->contentOffset().y, 1000 - 260) << "still past the end";
    driver->advance(0.3);
    driver->host().touchUp(Point{160, 100});
    driver->settle();
    driver->advance(1);
    EXPECT_EQ(scroll->contentOffset().y, 1000 - 260);
}

// A finger that stops a list gliding past its top is a drag for the delegate only once it
// moves as one.
TEST_F(ScrollTest, AFingerThatStopsAnOvershootIsADragOnlyOnceItMoves) {
    scroll->setContentSize(Size{320, 1000});
    const Point at{160, 130};
    // Flicked towards the top from 300: it glides on past the top.
    auto overshoot = [&] {
        scroll->setContentOffset(Point{0, 300}, false);
        driver->drag(Point{160, 60}, Point{160, 180}, 0.1, 5);
        // Steps one frame at a time, for two seconds at most, to stop while the list is still
        // beyond its top and not yet back.
        for (int i = 0; i < 120 && scroll->contentOffset().y > -30; ++i) driver->advance(1.0 / 60);
        // ASSERT leaves just this lambda, not the test, so callers wrap the call in
        // ASSERT_NO_FATAL_FAILURE.
        ASSERT_LT(scroll->contentOffset().y, -30);
        ASSERT_TRUE(scroll->isDecelerating());
        recorder.calls.clear();
    };
    for (const double held : {0.05, 0.5}) {
        SCOPED_TRACE(held);
        ASSERT_NO_FATAL_FAILURE(overshoot());
        driver->host().touchDown(at);
        const double caught = scroll->contentOffset().y;
        driver->advance(held);
        // While the finger rests, the list neither glides on nor springs back, although it is
        // outside its range.
        EXPECT_EQ(scroll->contentOffset().y, caught) << "held where the finger stopped it";
        EXPECT_FALSE(scroll->isDragging());
        driver->host().touchUp(at);
        driver->settle();
        driver->advance(1);
        // The catch and the spring back together give one end of deceleration and no drag calls.
        EXPECT_EQ(recorder.calls, (std::vector<std::string>{"did-end-decelerating"}));
        EXPECT_EQ(scroll->contentOffset().y, 0) << "back at its top";
    }
    // Caught, then dragged 60 points further down: a drag the delegate hears of.
    ASSERT_NO_FATAL_FAILURE(overshoot());
    driver->host().touchDown(at);
    // Six moves of 10 points each turn the caught touch into a drag.
    for (int i = 1; i <= 6; ++i) {
        driver->advance(0.05);
        driver->host().touchMove(Point{at.x, at.y + 10.0 * i});
    }
    EXPECT_TRUE(scroll->isDragging());
    driver->host().touchUp(Point{at.x, at.y + 60});
    driver->settle();
    driver->advance(1);
    // Once the finger moves, the delegate hears the full run of a drag, and the return to the top
    // counts as its deceleration.
    EXPECT_EQ(recorder.calls, (std::vector<std::string>{"will-begin-dragging", "did-end-dragging(decelerate)",
                                                         "will-begin-decelerating", "did-end-decelerating"}));
    EXPECT_EQ(scroll->contentOffset().y, 0);
}

// An animated scroll to the end while the view grows: it ends at the end as it is then.
TEST_F(ScrollTest, AnAnimatedScrollThatEndsOutsideTheRangeGoesOnToIt) {
    scroll->setContentSize(Size{320, 1000});
    scroll->setContentOffset(Point{0, 1000 - 260}, true);
    // The animation must still be running when the frame changes.
    driver->advance(0.1);
    // The last offset drops from 1000 - 260 = 740 to 1000 - 330 = 670, so the animation's target
    // is now outside the range.
    scroll->setFrame(Rect(0, 0, 320, 330));
    driver->advance(1);
    EXPECT_EQ(scroll->contentOffset().y, 1000 - 330);
    EXPECT_FALSE(scroll->isDecelerating());
    // The correction to 670 belongs to the animation: it ends with one call and shows no
    // deceleration.
    EXPECT_EQ(recorder.calls, (std::vector<std::string>{"did-end-scrolling-animation"}));
}

TEST_F(ScrollTest, AViewAtRestBringsAnOffsetOutsideItsRangeBackWhenItsSizesChange) {
    struct Case {
        const char* name;
        std::function<void()> setUp;   // the offset set before
        // The change of size under test, which runs right after setUp with no movement of the
        // clock between.
        std::function<void()> change;
        double expected;
    };
    const Case cases[] = {
        {"the view grows by 70 points at the content's end", [&] { scroll->setContentOffset(Point{0, 1000 - 260}); },
         [&] { scroll->setFrame(Rect(0, 0, 320, 330)); }, 1000 - 330},
        {"an inset of 60 set back to 0 with the offset at -60",
         [&] {
             scroll->setContentInset(EdgeInsets{60, 0, 0, 0});
             scroll->setContentOffset(Point{0, -60});
         },
         [&] { scroll->setContentInset(EdgeInsets{}); }, 0},
        {"content that shrinks under the offset", [&] { scroll->setContentOffset(Point{0, 1000 - 260}); },
         [&] { scroll->setContentSize(Size{320, 400}); }, 400 - 260},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Sizes and insets go back to the same start before each case, because the one before has
        // changed one of them.
        scroll->setFrame(Rect(0, 0, 320, 260));
        scroll->setContentInset(EdgeInsets{});
        scroll->setContentSize(Size{320, 1000});
        c.setUp();
        c.change();
        // A view at rest is corrected at once: the clock isn't moved between the change and this
        // check. For the growing view, 740 becomes 670.
        EXPECT_EQ(scroll->contentOffset().y, c.expected);
    }
    // While a finger drags it, it is left alone.
    scroll->setFrame(Rect(0, 0, 320, 260));
    scroll->setContentOffset(Point{0, 1000 - 260});
    driver->host().touchDown(Point{160, 100});
    for (int i = 1; i <= 5; ++i) {
        driver->advance(0.05);
        driver->host().touchMove(Point{160, 100 - 10.0 * i});
    }
    ASSERT_TRUE(scroll->isDragging());
    const double dragged = scroll->contentOffset().y;
    scroll->setContentSize(Size{320, 400});
    // Content of 400 allows no offset beyond 140, yet the view keeps the dragged one while the
    // finger is down.
    EXPECT_EQ(scroll->contentOffset().y, dragged);
    driver->host().touchUp(Point{160, 50});
    driver->settle();
    driver->advance(2);
    // The lift brings it to the end of the smaller content, 400 - 260 = 140.
    EXPECT_EQ(scroll->contentOffset().y, 400 - 260) << "and springs back once let go";
}

TEST_F(ScrollTest, PinchZoomsTheDelegatesViewWithinItsLimits) {
    auto photo = std::make_shared<View>(Rect(0, 0, 320, 260));
    scroll->addSubview(photo);
    recorder.zoomView = photo.get();
    scroll->setMinimumZoomScale(1);
    scroll->setMaximumZoomScale(2);

    // A scale above the maximum is cut to 2, and the sizes checked below follow the cut scale: 320
    // by 260 becomes 640 by 520.
    scroll->setZoomScale(3);
    EXPECT_EQ(scroll->zoomScale(), 2);
    EXPECT_EQ(scroll->contentSize(), (Size{640, 520}));
    EXPECT_EQ(photo->frame(), Rect(0, 0, 640, 520));
    // Goes back to 1, so that the pinch below has room to double the scale.
    scroll->setZoomScale(1);

    // Two fingers moving apart from 60 to 120 points double the scale.
    auto& host = driver->host();
    // The numbers 1 and 2 name the fingers, and the same ones must be used until both have lifted.
    host.sendTouches({{1, TouchPhase::Began, Point{130, 130}}, {2, TouchPhase::Began, Point{190, 130}}});
    for (int i = 1; i <= 6; ++i) {
        driver->advance(0.03);
        // Both fingers move 5 points a step in opposite directions, so their middle stays at x
        // 160. After six steps they are at 100 and 220, which is 120 apart.
        host.sendTouches({{1, TouchPhase::Moved, Point{130 - 5.0 * i, 130}}, {2, TouchPhase::Moved, Point{190 + 5.0 * i, 130}}});
    }
    host.sendTouches({{1, TouchPhase::Ended, Point{100, 130}}, {2, TouchPhase::Ended, Point{220, 130}}});
    driver->advance(1);
    // At scale 2 the photo's middle lies at 320 in the content. Keeping it under x 160 gives the
    // offset of 160 checked below.
    EXPECT_NEAR(scroll->zoomScale(), 2, 1e-9);
    EXPECT_EQ(recorder.calls.back(), "did-end-zooming 20");
    // Zooming happened about the fingers' middle: the photo's centre stays centred.
    EXPECT_NEAR(scroll->contentOffset().x, 160, 1);
    // The recorder doesn't own the photo, so its plain pointer is cleared before the test's own
    // reference ends.
    recorder.zoomView = nullptr;
}

}  // namespace
