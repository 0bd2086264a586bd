/*
 * Plays scripted touches through a headless host on a virtual clock and checks which recognizers
 * fire, in what order, and what the touched view is told. A script is a list of steps; the fixture
 * advances the loop by the wait of a step, then sends its one finger change to the window.
 * Recognizer callbacks and the view's touch handlers append to one shared log, so a test can
 * compare their relative order as plain text. Recognizers have to be attached and configured
 * before the script is played. Table-driven tests remove theirs after each case, because the
 * target view is shared by the whole table.
 */
#include "platform/ui/GestureRecognizer.h"
#include "platform/ui/HeadlessHost.h"
#include "platform/ui/Window.h"

#include "UiTestSupport.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

using namespace ui;

namespace {

// These spellings end up in the log and are compared as text, so changing one breaks the expected
// strings throughout the tests.
const char* stateName(GestureState s) {
    switch (s) {
    case GestureState::Possible: return "possible";
    case GestureState::Began: return "began";
    case GestureState::Changed: return "changed";
    case GestureState::Ended: return "ended";
    case GestureState::Cancelled: return "cancelled";
    case GestureState::Failed: return "failed";
    }
    return "?";
}

// One step of a script: wait, then one finger changes.
struct Step {
    // Seconds of virtual time to let pass before the change is sent; 0 puts it at the same instant
    // as the step before.
    double wait;
    TouchPhase phase;
    Point at;
    // Identifies the finger across steps, so its moves and its lift must repeat the number it went
    // down with.
    int finger = 0;
};

constexpr auto D = TouchPhase::Began;
constexpr auto M = TouchPhase::Moved;
constexpr auto U = TouchPhase::Ended;

// A view that records what reaches it.
struct Target : View {
    // Borrowed from the fixture and used without a check, so it must be set before the first touch
    // arrives.
    std::vector<std::string>* log = nullptr;
    using View::View;
    // Moves have no override here, so a drag adds no view entries of its own between began and
    // ended or cancelled.
    void touchesBegan(const TouchSet&, const Event&) override { log->push_back("view:began"); }
    void touchesEnded(const TouchSet&, const Event&) override { log->push_back("view:ended"); }
    void touchesCancelled(const TouchSet&, const Event&) override { log->push_back("view:cancelled"); }
};

class GestureTest : public ::testing::Test {
protected:
    void SetUp() override {
        // Time moves only when a test advances this loop, so delays of seconds cost nothing and
        // the limits can be checked closely.
        loop = &uitest::virtualMainLoop();
        window = std::make_shared<Window>(Rect(0, 0, 320, 480));
        // The target fills the window from its origin, so a scripted point has the same
        // coordinates in both.
        target = std::make_shared<Target>(Rect(0, 0, 320, 480));
        target->log = &log;
        window->addSubview(target);
        host = std::make_unique<HeadlessHost>(window);
    }
    // Lets timers that are still waiting run out while the log and the views they may reach still
    // exist.
    void TearDown() override { loop->advance(5); }

    template <class R>
    std::shared_ptr<R> attach(const std::string& name, View* view = nullptr) {
        // The name is captured by value because the callback outlives this call. The state is read
        // when the callback runs, so one gesture can log began, changed and ended in turn.
        auto r = std::make_shared<R>([this, name](GestureRecognizer& g) {
            log.push_back(name + ":" + stateName(g.state()));
        });
        (view ? view : target.get())->addGestureRecognizer(r);
        return r;
    }

    // Each step is sent as an event of its own, even when two share the same instant. Fingers left
    // down stay down after the call, so a test can look at a gesture halfway and continue it with
    // another call.
    void play(const std::vector<Step>& steps) {
        for (const Step& s : steps) {
            if (s.wait > 0) loop->advance(s.wait);
            host->sendTouches({{s.finger, s.phase, s.at}});
        }
    }

    // A straight stroke: `count` moves `dt` apart.
    std::vector<Step> stroke(Point from, Point to, int count, double dt) {
        std::vector<Step> steps{{0, D, from}};
        for (int i = 1; i <= count; ++i) {
            // A fraction of the whole way rather than a running sum, so the last move lands on the
            // end point. From x 50 to 170 in 6 moves gives 70, 90, 110, 130, 150 and 170.
            const double f = static_cast<double>(i) / count;
            steps.push_back({dt, M, {from.x + (to.x - from.x) * f, from.y + (to.y - from.y) * f}});
        }
        // The lift has no wait, so the finger does not rest first and the speed at the end is that
        // of the stroke.
        steps.push_back({0, U, to});
        return steps;
    }

    // Empties the log as it reads it, so each call reports just what happened since the one
    // before. An empty string means nothing was logged.
    std::string joined() {
        std::string s;
        for (const auto& e : log) s += (s.empty() ? "" : " ") + e;
        log.clear();
        return s;
    }

    foundation::RunLoop* loop = nullptr;
    std::shared_ptr<Window> window;
    std::shared_ptr<Target> target;
    std::unique_ptr<HeadlessHost> host;
    std::vector<std::string> log;
};

TEST_F(GestureTest, TapStates) {
    struct Case {
        const char* name;
        int taps;
        std::vector<Step> steps;
        double after;
        const char* expected;
    };
    // A wobble of about 6 points is tolerated but 15 points is not, and holding for 2 seconds
    // still makes a tap. For a double tap, a gap of 0.1 s and a shift of 2 points pass, while a
    // gap of 0.5 s or a shift of 60 points fails.
    const Case cases[] = {
        {"quick tap", 1, {{0, D, {100, 100}}, {0.05, U, {100, 100}}}, 0, "tap:ended"},
        {"small wobble", 1, {{0, D, {100, 100}}, {0.05, M, {105, 103}}, {0.05, U, {105, 103}}}, 0, "tap:ended"},
        {"moved away", 1, {{0, D, {100, 100}}, {0.05, M, {115, 100}}, {0.05, U, {115, 100}}}, 0, ""},
        {"long hold", 1, {{0, D, {100, 100}}, {2.0, U, {100, 100}}}, 0, "tap:ended"},
        {"double tap", 2, {{0, D, {100, 100}}, {0.05, U, {100, 100}}, {0.1, D, {102, 101}}, {0.05, U, {102, 101}}}, 0,
         "tap:ended"},
        {"second tap too late", 2, {{0, D, {100, 100}}, {0.05, U, {100, 100}}, {0.5, D, {100, 100}}, {0.05, U, {100, 100}}},
         0, ""},
        {"second tap elsewhere", 2,
         {{0, D, {100, 100}}, {0.05, U, {100, 100}}, {0.1, D, {160, 100}}, {0.05, U, {160, 100}}}, 0, ""},
        {"one tap of two", 2, {{0, D, {100, 100}}, {0.05, U, {100, 100}}}, 1.0, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto tap = attach<TapGestureRecognizer>("tap");
        tap->numberOfTapsRequired = c.taps;
        tap->setCancelsTouchesInView(false);
        play(c.steps);
        // At least a second passes after each script, so an unfinished double tap gives up before
        // the next case puts its finger down.
        loop->advance(c.after + 1);
        std::string events;
        // Keeps the entries that start with the recognizer's prefix; the view logs its own touches
        // in between.
        for (const auto& e : log)
            if (e.rfind("tap:", 0) == 0) events += (events.empty() ? "" : " ") + e;
        EXPECT_EQ(events, c.expected);
        log.clear();
        // Left attached, it would also log the taps of the next case.
        target->removeGestureRecognizer(tap.get());
    }
}

TEST_F(GestureTest, TwoFingerTapNeedsBothFingers) {
    auto tap = attach<TapGestureRecognizer>("tap");
    tap->numberOfTouchesRequired = 2;
    play({{0, D, {100, 100}, 0}, {0.01, D, {140, 100}, 1}, {0.05, U, {100, 100}, 0}, {0.01, U, {140, 100}, 1}});
    // The second finger is not given to the view (it takes one at a time); the tap
    // cancels the first, whose lift-off the tap had held back.
    EXPECT_EQ(joined(), "view:began tap:ended view:cancelled");
    // One finger is not enough: the tap fails at the lift, and the view gets a normal ending
    // without the clock moving on.
    play({{0.5, D, {100, 100}}, {0.05, U, {100, 100}}});
    EXPECT_EQ(joined(), "view:began view:ended");
}

TEST_F(GestureTest, SwipeStates) {
    struct Case {
        const char* name;
        // A set of direction bits; one recognizer can accept several directions, as the last two
        // cases do.
        unsigned direction;
        Point from, to;
        int moves;
        double dt;
        bool recognised;
    };
    // Speed decides the first two: 120 points take 0.12 s (1000 points a second) or 1.2 s (100
    // points a second). The short stroke is just as quick but covers only 35 points. The steep one
    // drops 60 over 80 across and is refused, while 20 over 120 is accepted.
    const Case cases[] = {
        {"fast right", kSwipeRight, {50, 200}, {170, 200}, 6, 0.02, true},
        {"slow right", kSwipeRight, {50, 200}, {170, 200}, 6, 0.2, false},
        {"wrong way", kSwipeRight, {170, 200}, {50, 200}, 6, 0.02, false},
        {"too short", kSwipeRight, {50, 200}, {85, 200}, 4, 0.02, false},
        {"too steep", kSwipeRight, {50, 200}, {130, 260}, 6, 0.02, false},
        {"slight slope", kSwipeRight, {50, 200}, {170, 220}, 6, 0.02, true},
        {"up among four", kSwipeRight | kSwipeLeft | kSwipeUp | kSwipeDown, {160, 300}, {160, 180}, 6, 0.02, true},
        {"down among four", kSwipeRight | kSwipeLeft | kSwipeUp | kSwipeDown, {160, 180}, {160, 300}, 6, 0.02, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto swipe = attach<SwipeGestureRecognizer>("swipe");
        swipe->direction = c.direction;
        play(stroke(c.from, c.to, c.moves, c.dt));
        // Searches the whole log, since the view's entries surround the swipe and differ between
        // accepted and refused strokes.
        const bool seen = std::find(log.begin(), log.end(), "swipe:ended") != log.end();
        EXPECT_EQ(seen, c.recognised);
        log.clear();
        target->removeGestureRecognizer(swipe.get());
    }
}

TEST_F(GestureTest, SwipeIsRecognisedWhileTheFingerIsStillDown) {
    attach<SwipeGestureRecognizer>("swipe");
    play({{0, D, {50, 200}}, {0.02, M, {80, 200}}, {0.02, M, {110, 200}}});
    EXPECT_EQ(joined(), "view:began swipe:ended view:cancelled");
    // The view's touch was already cancelled and the swipe is over, so the lift is reported to
    // neither.
    play({{0.02, U, {110, 200}}});
    EXPECT_EQ(joined(), "");
}

TEST_F(GestureTest, PanReportsTranslationAndVelocity) {
    auto pan = attach<PanGestureRecognizer>("pan");
    std::vector<Point> translations;
    // A second callback beside the logging one; it runs for each state change, so the list starts
    // with the translation at began and finishes with the one at ended.
    pan->addTarget([&](GestureRecognizer& g) {
        translations.push_back(static_cast<PanGestureRecognizer&>(g).translationInView(target.get()));
    });
    // 10 moves of 4 points every 0.02 s: 200 points per second to the right.
    play({{0, D, {100, 100}}});
    for (int i = 1; i <= 10; ++i) play({{0.02, M, {100.0 + 4 * i, 100}}});
    EXPECT_EQ(pan->state(), GestureState::Changed);
    EXPECT_NEAR(pan->velocityInView(target.get()).x, 200, 1e-6);
    EXPECT_NEAR(pan->velocityInView(target.get()).y, 0, 1e-6);
    play({{0, U, {140, 100}}});
    // Stops here if too few callbacks came, before the first and last entries are read.
    ASSERT_GE(translations.size(), 3u);
    // Began once the finger had moved the hysteresis, counting that movement.
    EXPECT_EQ(translations.front(), (Point{12, 0}));
    // Counted from the touch-down point at 100, not from where the pan began: 140 - 100 = 40.
    EXPECT_EQ(translations.back(), (Point{40, 0}));
    EXPECT_EQ(log.front(), "view:began");
    EXPECT_EQ(log[1], "pan:began");
    // The view loses its touch only after the pan has begun; until then it still owns it.
    EXPECT_EQ(log[2], "view:cancelled");
    EXPECT_EQ(log.back(), "pan:ended");
}

TEST_F(GestureTest, PanThatRestsBeforeLiftingEndsStill) {
    auto pan = attach<PanGestureRecognizer>("pan");
    // Starts at a value neither stroke can produce, so a missing ended callback fails the check.
    double endVelocity = -1;
    pan->addTarget([&](GestureRecognizer& g) {
        if (g.state() == GestureState::Ended) endVelocity = pan->velocityInView(nullptr).x;
    });
    // 100 points in 10 moves of 0.01 s make 1000 points a second.
    play(stroke({100, 100}, {200, 100}, 10, 0.01));
    EXPECT_NEAR(endVelocity, 1000, 1e-6);
    // Just as fast while moving, but the finger then rests for half a second, and the velocity at
    // the lift has to be 0 rather than that of the last move. The same recognizer serves both
    // strokes.
    play({{0, D, {100, 100}}, {0.01, M, {150, 100}}, {0.01, M, {200, 100}}, {0.5, U, {200, 100}}});
    EXPECT_NEAR(endVelocity, 0, 1e-6);
}

TEST_F(GestureTest, ASecondFingerDoesNotMakeThePanJump) {
    auto pan = attach<PanGestureRecognizer>("pan");
    pan->maximumNumberOfTouches = 2;
    // The new finger lands 100 points right of the first and 200 below it. The translation must
    // stay at 20 instead of following the shifted midpoint.
    play({{0, D, {100, 100}, 0}, {0.02, M, {120, 100}, 0}, {0.02, D, {220, 300}, 1}});
    EXPECT_EQ(pan->translationInView(nullptr), (Point{20, 0}));
    // Both fingers move 10 points right, so their midpoint moves 10 and the translation goes from
    // 20 to 30. Lifting one of them must not change it either.
    play({{0.02, M, {130, 100}, 0}, {0.02, M, {230, 300}, 1}});
    EXPECT_EQ(pan->translationInView(nullptr), (Point{30, 0}));
    play({{0.02, U, {130, 100}, 0}});
    EXPECT_EQ(pan->translationInView(nullptr), (Point{30, 0}));
    play({{0.02, U, {230, 300}, 1}});
}

TEST_F(GestureTest, PanThatNeverMovesFarEnoughFails) {
    attach<PanGestureRecognizer>("pan");
    // The finger moves about 6.4 points, short of the 10 a pan needs, so the view keeps the touch
    // to its normal end.
    play({{0, D, {100, 100}}, {0.05, M, {105, 104}}, {0.05, U, {105, 104}}});
    EXPECT_EQ(joined(), "view:began view:ended");
}

TEST_F(GestureTest, PanMayBeginOnlyBelowAVelocityLimit) {
    // The side menu's rule: a drag begins only when it is slower than 600 points a second.
    struct Limit : GestureRecognizerDelegate {
        bool gestureRecognizerShouldBegin(GestureRecognizer& g) override {
            // Asked at the moment the pan wants to begin, so the velocity is that of the first few
            // moves. Only the horizontal part counts, in either direction.
            return std::abs(static_cast<PanGestureRecognizer&>(g).velocityInView(nullptr).x) < 600;
        }
    } limit;
    struct Case {
        double speed;
        bool begins;
    };
    for (const Case& c : {Case{500, true}, Case{650, false}}) {
        SCOPED_TRACE(c.speed);
        auto pan = attach<PanGestureRecognizer>("pan");
        pan->setDelegate(&limit);
        // The stroke lasts 10 x 0.01 = 0.1 s, so a tenth of the speed is its length: 50 points for
        // 500 and 65 for 650. Both are long enough to begin, which leaves the delegate to decide.
        play(stroke({100, 100}, {100 + c.speed * 0.1, 110}, 10, 0.01));
        EXPECT_EQ(std::find(log.begin(), log.end(), "pan:began") != log.end(), c.begins);
        log.clear();
        target->removeGestureRecognizer(pan.get());
    }
}

TEST_F(GestureTest, SetTranslationRebases) {
    auto pan = attach<PanGestureRecognizer>("pan");
    play({{0, D, {100, 100}}, {0.02, M, {130, 100}}});
    // Makes the current finger position the new zero: the next move, from (130, 100) to (140,
    // 105), then reads (10, 5) and not (40, 5).
    pan->setTranslation(Point{0, 0}, target.get());
    play({{0.02, M, {140, 105}}});
    EXPECT_EQ(pan->translationInView(target.get()), (Point{10, 5}));
    play({{0.02, U, {140, 105}}});
}

TEST_F(GestureTest, LongPressStates) {
    struct Case {
        const char* name;
        std::vector<Step> steps;
        const char* expected;
    };
    // The press begins by timer between 0.49 and 0.51 s, with no touch event needed. A move of 15
    // points before that makes it fail, while one of 20 points afterwards is reported as a change.
    // In the last case the 4 point move comes before the press begins, so no change is logged.
    const Case cases[] = {
        {"held", {{0, D, {100, 100}}, {0.6, M, {120, 100}}, {0.1, U, {120, 100}}},
         "press:began press:changed press:ended"},
        {"lifted early", {{0, D, {100, 100}}, {0.3, U, {100, 100}}}, ""},
        {"moved early", {{0, D, {100, 100}}, {0.2, M, {115, 100}}, {0.6, U, {115, 100}}}, ""},
        {"held still", {{0, D, {100, 100}}, {0.49, M, {104, 100}}, {0.02, U, {104, 100}}}, "press:began press:ended"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto press = attach<LongPressGestureRecognizer>("press");
        play(c.steps);
        std::string events;
        for (const auto& e : log)
            if (e.rfind("press:", 0) == 0) events += (events.empty() ? "" : " ") + e;
        EXPECT_EQ(events, c.expected);
        log.clear();
        target->removeGestureRecognizer(press.get());
    }
}

TEST_F(GestureTest, PinchScalesWithTheFingers) {
    auto pinch = attach<PinchGestureRecognizer>("pinch");
    play({{0, D, {100, 200}, 0}, {0, D, {200, 200}, 1}});
    // The fingers start 100 points apart and finish at 50 and 250, which is 200 apart, hence a
    // scale of 2. They move in turn, so the distance grows by 25 at each step.
    play({{0.05, M, {75, 200}, 0}, {0.05, M, {225, 200}, 1}, {0.05, M, {50, 200}, 0}, {0.05, M, {250, 200}, 1}});
    EXPECT_DOUBLE_EQ(pinch->scale(), 2.0);
    EXPECT_GT(pinch->velocity(), 0);
    play({{0.05, U, {50, 200}, 0}, {0, U, {250, 200}, 1}});
    EXPECT_EQ(log.back(), "pinch:ended");
    EXPECT_NE(std::find(log.begin(), log.end(), "pinch:began"), log.end());
    log.clear();
    // One finger is no pinch.
    play(stroke({100, 100}, {200, 100}, 5, 0.02));
    EXPECT_EQ(joined(), "view:began view:ended");
}

TEST_F(GestureTest, CancelsTouchesInViewDecidesWhatTheViewSees) {
    auto tap = attach<TapGestureRecognizer>("tap");
    play({{0, D, {100, 100}}, {0.05, U, {100, 100}}});
    // Cancelling is the default: once the tap succeeds, the view gets a cancel in place of its
    // lift-off.
    EXPECT_EQ(joined(), "view:began tap:ended view:cancelled");
    tap->setCancelsTouchesInView(false);
    play({{0.5, D, {100, 100}}, {0.05, U, {100, 100}}});
    EXPECT_EQ(joined(), "view:began tap:ended view:ended");
}

TEST_F(GestureTest, AWaitingDoubleTapHoldsBackTheLiftOff) {
    auto doubleTap = attach<TapGestureRecognizer>("double");
    doubleTap->numberOfTapsRequired = 2;
    play({{0, D, {100, 100}}, {0.05, U, {100, 100}}});
    EXPECT_EQ(joined(), "view:began");
    // The wait for a second tap lasts between 0.34 and 0.36 s after the lift; the two advances
    // check either side of it.
    loop->advance(0.34);
    EXPECT_EQ(joined(), "");
    loop->advance(0.02);  // the double tap gave up: the view gets its lift-off now
    EXPECT_EQ(joined(), "view:ended");
}

TEST_F(GestureTest, SingleAndDoubleTapTogether) {
    auto single = attach<TapGestureRecognizer>("single");
    auto doubleTap = attach<TapGestureRecognizer>("double");
    doubleTap->numberOfTapsRequired = 2;
    single->setCancelsTouchesInView(false);
    doubleTap->setCancelsTouchesInView(false);
    // Without a failure requirement both fire on a double tap.
    play({{0, D, {100, 100}}, {0.05, U, {100, 100}}, {0.1, D, {100, 100}}, {0.05, U, {100, 100}}});
    loop->advance(1);
    // The single tap fires once for each of the two taps, the double tap once for the pair.
    EXPECT_EQ(std::count(log.begin(), log.end(), "single:ended"), 2);
    EXPECT_EQ(std::count(log.begin(), log.end(), "double:ended"), 1);
    log.clear();
    // With it, a single tap waits out the double tap and a double tap is only a double tap.
    single->requireGestureRecognizerToFail(doubleTap);
    play({{0, D, {100, 100}}, {0.05, U, {100, 100}}});
    // Nothing may fire at the lift, because a second tap could still follow. The 0.4 s below
    // outlasts that wait, and only then is the single tap delivered.
    EXPECT_EQ(std::count(log.begin(), log.end(), "single:ended"), 0);
    loop->advance(0.4);
    EXPECT_EQ(std::count(log.begin(), log.end(), "single:ended"), 1);
    log.clear();
    // The leading second separates this pair from the tap just played, which could otherwise count
    // towards it.
    play({{1, D, {100, 100}}, {0.05, U, {100, 100}}, {0.1, D, {100, 100}}, {0.05, U, {100, 100}}});
    loop->advance(1);
    EXPECT_EQ(std::count(log.begin(), log.end(), "single:ended"), 0);
    EXPECT_EQ(std::count(log.begin(), log.end(), "double:ended"), 1);
}

TEST_F(GestureTest, ShouldReceiveTouchAndShouldBeginHooks) {
    struct Refuse : GestureRecognizerDelegate {
        bool receive = true;
        bool begin = true;
        bool gestureRecognizerShouldReceiveTouch(GestureRecognizer&, Touch&) override { return receive; }
        bool gestureRecognizerShouldBegin(GestureRecognizer&) override { return begin; }
    } delegate;
    auto tap = attach<TapGestureRecognizer>("tap");
    tap->setDelegate(&delegate);
    delegate.receive = false;
    play({{0, D, {100, 100}}, {0.05, U, {100, 100}}});
    EXPECT_EQ(joined(), "view:began view:ended");
    // A refused touch never reaches the recognizer, so it has not even failed. Refusing to begin,
    // tested next, comes later, but the view sees the same complete touch in both cases.
    EXPECT_EQ(tap->state(), GestureState::Possible);
    delegate.receive = true;
    delegate.begin = false;
    play({{0.5, D, {100, 100}}, {0.05, U, {100, 100}}});
    EXPECT_EQ(joined(), "view:began view:ended");
}

TEST_F(GestureTest, ATouchedControlCanKeepItsSuperviewsTapAway) {
    // As the platform's buttons do: a single tap on them is theirs.
    struct Button : Target {
        using Target::Target;
        // The touched view is asked about recognizers of its superviews too. It refuses taps that
        // are not its own and lets other gestures, such as a pan, begin.
        bool gestureRecognizerShouldBegin(GestureRecognizer& g) override {
            return g.view() == this || !dynamic_cast<TapGestureRecognizer*>(&g);
        }
    };
    auto button = std::make_shared<Button>(Rect(50, 50, 60, 40));
    button->log = &log;
    target->addSubview(button);
    attach<TapGestureRecognizer>("tap");
    // This point is the middle of the button, so the logged entries are the button's. The later
    // touch lies outside it, and there the superview's tap works as usual.
    play({{0, D, {80, 70}}, {0.05, U, {80, 70}}});
    EXPECT_EQ(joined(), "view:began view:ended");
    play({{0.5, D, {200, 300}}, {0.05, U, {200, 300}}});
    EXPECT_EQ(joined(), "view:began tap:ended view:cancelled");
}

TEST_F(GestureTest, SimultaneousRecognitionIsOptIn) {
    struct Both : GestureRecognizerDelegate {
        bool gestureRecognizerShouldRecognizeSimultaneously(GestureRecognizer&, GestureRecognizer&) override {
            return true;
        }
    } both;
    auto swipe = attach<SwipeGestureRecognizer>("swipe");
    auto pan = attach<PanGestureRecognizer>("pan");
    // The pan begins first (after 10 points) and keeps the swipe from recognising.
    play(stroke({50, 200}, {170, 200}, 6, 0.02));
    EXPECT_EQ(std::count(log.begin(), log.end(), "swipe:ended"), 0);
    EXPECT_EQ(std::count(log.begin(), log.end(), "pan:began"), 1);
    log.clear();
    // Only the pan has the delegate; consent from one side of the pair is enough for both to
    // recognise.
    pan->setDelegate(&both);
    play(stroke({50, 200}, {170, 200}, 6, 0.02));
    EXPECT_EQ(std::count(log.begin(), log.end(), "swipe:ended"), 1);
    EXPECT_EQ(std::count(log.begin(), log.end(), "pan:ended"), 1);
    (void)swipe;
}

TEST_F(GestureTest, DisablingCancelsAGestureInProgress) {
    auto pan = attach<PanGestureRecognizer>("pan");
    play({{0, D, {100, 100}}, {0.02, M, {130, 100}}});
    // The cancel is reported from within this call, without waiting for another touch.
    pan->setEnabled(false);
    EXPECT_EQ(log.back(), "pan:cancelled");
    play({{0.02, M, {160, 100}}, {0.02, U, {160, 100}}});
    // The first move only began the pan and the later one comes after disabling, so no change may
    // be logged at all.
    EXPECT_EQ(std::count(log.begin(), log.end(), "pan:changed"), 0);
}

TEST_F(GestureTest, TouchesKnowTheirTapCount) {
    struct Counter : View {
        std::vector<int> counts;
        using View::View;
        void touchesEnded(const TouchSet& touches, const Event&) override { counts.push_back(touches[0]->tapCount()); }
    };
    auto counter = std::make_shared<Counter>(Rect(0, 0, 320, 480));
    // Added last, so it lies over the target and receives the touches.
    window->addSubview(counter);
    play({{0, D, {10, 10}}, {0.05, U, {10, 10}}, {0.1, D, {12, 10}}, {0.05, U, {12, 10}}, {0.1, D, {12, 12}},
          {0.05, U, {12, 12}}, {1.0, D, {12, 12}}, {0.05, U, {12, 12}}});
    // Taps 0.1 s and about 2 points apart keep counting up; a pause of a second starts again at 1.
    EXPECT_EQ(counter->counts, (std::vector<int>{1, 2, 3, 1}));
}

}  // namespace
