/*
 * Checks view and layer animations against a run loop with a virtual clock, so a second of
 * animation passes when a test calls advance, not in real time. A typical test starts an animation
 * on the fixture's view, steps the clock and compares the model value, which changes at once, with
 * the layer's presentation, which follows the clock. Completions go through the fixture's recorder
 * or a callback of the test's own and arrive while the loop runs. Tests share that loop, so set-up
 * and tear-down both drain it. The timing curve test at the end samples its functions directly,
 * without a clock.
 */
#include "platform/ui/Animation.h"
#include "platform/ui/HeadlessHost.h"
#include "platform/ui/View.h"
#include "platform/ui/Window.h"

#include "UiTestSupport.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

using namespace ui;

namespace {

constexpr double kPi = 3.14159265358979323846;

// The view covers (0, 0) to (100, 100), so its model position, the centre, is (50, 50). Many
// expected positions below start from that point or fall back to it.
class AnimationTest : public ::testing::Test {
protected:
    void SetUp() override {
        loop = &uitest::virtualMainLoop();
        loop->advance(10);  // nothing left over from earlier tests
        view = std::make_shared<View>(Rect(0, 0, 100, 100));
    }
    // The view goes first, so that animations still on its layer are stopped; the loop then
    // delivers those reports while the fixture is alive, which matters because recorder's
    // callbacks write into it.
    void TearDown() override {
        view.reset();
        loop->advance(10);
    }

    // Block completions with their finishing flag and the clock time they came at.
    std::function<void(bool)> recorder(const std::string& name) {
        // The name is copied because the caller's string is usually a temporary. The fixture is
        // held only as a bare pointer, so a callback must not run after the fixture is gone.
        return [this, name](bool finished) {
            stops.push_back(name + (finished ? ":finished" : ":stopped"));
            stopTimes.push_back(loop->now());
        };
    }

    // Borrowed, not owned. Its clock has already moved on when a test begins, so times are
    // compared with a start value read inside the test.
    foundation::RunLoop* loop = nullptr;
    std::shared_ptr<View> view;
    // Entries in the order the callbacks ran; the same index in stopTimes holds the clock time of
    // that entry.
    std::vector<std::string> stops;
    std::vector<double> stopTimes;
};

TEST_F(AnimationTest, ModelValueAtOnceCompletionAtTheDuration) {
    const double start = loop->now();
    View::animate(1.0, 0, kAnimationCurveLinear, [&] {
        view->setAlpha(0);
        view->setFrame(Rect(100, 0, 100, 100));
    }, recorder("block"));
    EXPECT_EQ(view->alpha(), 0);
    EXPECT_EQ(view->frame(), Rect(100, 0, 100, 100));
    // Halfway through a linear second: opacity goes 1 to 0 and shows 0.5, and the centre goes from
    // x 50 to 150 and shows 100.
    loop->advance(0.5);
    const LayerValues shown = view->layer().presentation();
    EXPECT_NEAR(shown.opacity, 0.5, 1e-9);
    EXPECT_NEAR(shown.position.x, 100, 1e-9);
    // 0.99 s in, nothing may be reported yet; the next 0.01 s reaches the duration exactly.
    loop->advance(0.49);
    EXPECT_TRUE(stops.empty());
    loop->advance(0.01);
    ASSERT_EQ(stops, std::vector<std::string>{"block:finished"});
    EXPECT_NEAR(stopTimes[0] - start, 1.0, 1e-9);
    EXPECT_EQ(view->layer().presentation().opacity, 0);
    EXPECT_FALSE(view->layer().hasAnimations());
    // Runs well past the end to show that the completion is not repeated.
    loop->advance(5);
    EXPECT_EQ(stops.size(), 1u);
}

TEST_F(AnimationTest, DelayShowsTheOldValueUntilItStarts) {
    const double start = loop->now();
    View::animate(0.5, 0.25, kAnimationCurveLinear, [&] { view->setAlpha(0); }, recorder("late"));
    loop->advance(0.2);
    EXPECT_EQ(view->layer().presentation().opacity, 1);
    // Now 0.5 s after the call, 0.25 s of it delay, so half of the 0.5 s duration has run. The end
    // comes at 0.25 + 0.5 = 0.75 s.
    loop->advance(0.3);
    EXPECT_NEAR(view->layer().presentation().opacity, 0.5, 1e-9);
    loop->advance(0.25);
    ASSERT_EQ(stops.size(), 1u);
    EXPECT_NEAR(stopTimes[0] - start, 0.75, 1e-9);
}

TEST_F(AnimationTest, RemovalStopsNotFinishedExactlyOnceOnTheNextTurn) {
    View::animate(1.0, [&] { view->setCenter(Point{0, 0}); }, recorder("moved"));
    loop->advance(0.3);
    view->layer().removeAllAnimations();
    EXPECT_TRUE(stops.empty());  // reported from the run loop, not from inside the call
    loop->runUntilIdle();
    EXPECT_EQ(stops, std::vector<std::string>{"moved:stopped"});
    // With the animation gone the presentation falls back to the model, which already holds the
    // target (0, 0), not the point reached at 0.3 s.
    EXPECT_EQ(view->layer().presentation().position, (Point{0, 0}));
    loop->advance(2);
    EXPECT_EQ(stops.size(), 1u);
}

TEST_F(AnimationTest, ANewAnimationOfTheSamePropertyReplacesTheOld) {
    View::animate(1.0, [&] { view->setAlpha(0.5); }, recorder("first"));
    loop->advance(0.5);
    View::animate(1.0, [&] { view->setAlpha(1); }, recorder("second"));
    // The replaced animation is reported as soon as the loop runs, well before its own end. The
    // second one started at 0.5 s, so the further second below carries it past its full duration.
    loop->advance(0.01);
    EXPECT_EQ(stops, std::vector<std::string>{"first:stopped"});
    loop->advance(1);
    EXPECT_EQ(stops, (std::vector<std::string>{"first:stopped", "second:finished"}));
}

TEST_F(AnimationTest, BeginCommitReportsDidStopWithIdentifierAndContext) {
    struct Stop {
        std::string id;
        bool finished;
        void* context;
        double at;
    };
    std::vector<Stop> log;
    // Only the address of this variable is compared later; its value plays no part.
    int context = 7;
    const double start = loop->now();
    View::beginAnimations("animationID", &context);
    View::setAnimationDuration(0.5);
    View::setAnimationCurve(AnimationCurve::Linear);
    // This applies to the block opened by beginAnimations, so it has to be set before
    // commitAnimations. The lambda refers to locals of the test, which outlive the 0.5 s the
    // animation takes.
    View::setAnimationDidStop([&](const std::string& id, bool finished, void* ctx) {
        log.push_back({id, finished, ctx, loop->now()});
    });
    view->setCenter(Point{200, 50});
    View::commitAnimations();
    EXPECT_EQ(view->center(), (Point{200, 50}));
    loop->advance(0.25);
    // Half of the way from x 50 to x 200: 50 + 150 / 2 = 125.
    EXPECT_NEAR(view->layer().presentation().position.x, 125, 1e-9);
    loop->advance(0.25);
    ASSERT_EQ(log.size(), 1u);
    EXPECT_EQ(log[0].id, "animationID");
    EXPECT_TRUE(log[0].finished);
    EXPECT_EQ(log[0].context, &context);
    EXPECT_NEAR(log[0].at - start, 0.5, 1e-9);
    // The default duration of a begin/commit block is 0.2 s.
    View::beginAnimations("default");
    View::setAnimationDidStop([&](const std::string& id, bool finished, void*) { log.push_back({id, finished, nullptr, loop->now()}); });
    view->setAlpha(0.3);
    View::commitAnimations();
    loop->advance(0.19);
    EXPECT_EQ(log.size(), 1u);
    loop->advance(0.01);
    EXPECT_EQ(log.size(), 2u);
}

// Three ways to end up with no animation: nothing changed, no duration, and animations switched
// off. Each still owes its caller a completion, which is reported as finished, from the loop and
// in the order of the calls.
TEST_F(AnimationTest, BlocksWithoutAnimationsCompleteOnTheNextTurn) {
    View::animate(1.0, [] {}, recorder("empty"));
    View::animate(0, [&] { view->setAlpha(0.2); }, recorder("instant"));
    View::setAnimationsEnabled(false);
    View::animate(1.0, [&] { view->setAlpha(0.4); }, recorder("disabled"));
    // The switch is a static setting, not one of this view, so it is turned on again before
    // anything else is animated.
    View::setAnimationsEnabled(true);
    EXPECT_FALSE(view->layer().hasAnimations());
    EXPECT_TRUE(stops.empty());
    loop->runUntilIdle();
    EXPECT_EQ(stops, (std::vector<std::string>{"empty:finished", "instant:finished", "disabled:finished"}));
}

TEST_F(AnimationTest, RepeatingForeverNeverFinishesButStopsWhenRemoved) {
    View::animate(0.3, 0, kAnimationRepeat | kAnimationAutoreverse | kAnimationCurveLinear,
                  [&] { view->setTransform(AffineTransform::rotation(0.3)); }, recorder("wobble"));
    // One leg lasts 0.3 s, so at 0.45 s the way back is half done and the angle is 0.15 of the 0.3
    // radians. atan2 of b and a recovers the angle from the matrix.
    loop->advance(0.45);  // half way back
    EXPECT_NEAR(std::atan2(view->layer().presentation().transform.b, view->layer().presentation().transform.a), 0.15, 1e-6);
    loop->advance(10);
    EXPECT_TRUE(stops.empty());
    // A change made in an animate block is stored on the layer under the name of its property,
    // which is why this key finds it.
    view->layer().removeAnimation("transform");
    loop->runUntilIdle();
    EXPECT_EQ(stops, std::vector<std::string>{"wobble:stopped"});
}

TEST_F(AnimationTest, BeginningFromTheCurrentStateAvoidsAJump) {
    View::animate(1.0, 0, kAnimationCurveLinear, [&] { view->setAlpha(0); });
    loop->advance(0.5);
    // When this starts the model is 0 but the screen shows 0.5. With the flag the new animation
    // runs from the shown 0.5 to 1, so half a second later it is at 0.75.
    View::animate(1.0, 0, kAnimationCurveLinear | kAnimationBeginFromCurrentState, [&] { view->setAlpha(1); });
    EXPECT_NEAR(view->layer().presentation().opacity, 0.5, 1e-9);
    loop->advance(0.5);
    EXPECT_NEAR(view->layer().presentation().opacity, 0.75, 1e-9);
}

TEST_F(AnimationTest, KeyframePositionAlongValuesWithKeyTimesAndTimingPerLeg) {
    // The side menu's settle: to a bounce point at key time 0.6, eased out back from it.
    auto anim = KeyframeAnimation::make("position");
    anim.values = {Point{0, 50}, Point{100, 50}, Point{90, 50}};
    anim.keyTimes = {0, 0.6, 1};
    // One function for each leg between two values, so three values take two functions.
    anim.timingFunctions = {TimingFunction::linear(), TimingFunction::easeOut()};
    anim.duration = 1.0;
    anim.fillMode = FillMode::Forwards;
    anim.removedOnCompletion = false;
    bool completed = false;
    Transaction::begin();
    // Set before the animation is added, so that the transaction counts it and waits for it.
    Transaction::setCompletionBlock([&] { completed = true; });
    view->layer().addAnimation(anim, "settle");
    Transaction::commit();
    EXPECT_EQ(view->center(), (Point{50, 50}));  // the model does not move
    // Key time 0.6 ends the first leg, so 0.3 s is half of it and shows x 50; at 0.6 s the bounce
    // point 100 is reached.
    loop->advance(0.3);
    EXPECT_NEAR(view->layer().presentation().position.x, 50, 1e-9);
    loop->advance(0.3);
    EXPECT_NEAR(view->layer().presentation().position.x, 100, 1e-9);
    // At 0.8 s the second leg, from 100 back to 90, is half over in time. A linear leg would show
    // 95, so a smaller x proves the easing.
    loop->advance(0.2);
    const double eased = view->layer().presentation().position.x;
    EXPECT_LT(eased, 95);  // ease-out covers more than half of the leg in its first half
    EXPECT_FALSE(completed);
    loop->advance(0.2);
    EXPECT_TRUE(completed);
    // Kept and filled forwards: the end value stays on show until removed.
    ASSERT_NE(view->layer().animationForKey("settle"), nullptr);
    loop->advance(1);
    EXPECT_NEAR(view->layer().presentation().position.x, 90, 1e-9);
    view->layer().removeAllAnimations();
    EXPECT_EQ(view->layer().presentation().position, (Point{50, 50}));
}

TEST_F(AnimationTest, KeyframePathIsFollowedPointByPoint) {
    auto anim = KeyframeAnimation::make("position");
    // Both legs are 100 points long, so each takes half the second: 0.25 s is the middle of the
    // first and 0.75 s the middle of the second. At 1.25 s the animation has been removed and the
    // model position shows.
    anim.path = {Point{0, 0}, Point{100, 0}, Point{100, 100}};
    anim.duration = 1.0;
    view->layer().addAnimation(anim, "fly");
    loop->advance(0.25);
    EXPECT_EQ(view->layer().presentation().position, (Point{50, 0}));
    loop->advance(0.5);
    EXPECT_EQ(view->layer().presentation().position, (Point{100, 50}));
    loop->advance(0.5);
    EXPECT_EQ(view->layer().presentation().position, (Point{50, 50}));
}

TEST_F(AnimationTest, RotationKeyframesHoldUntilTheirKeyTime) {
    auto spin = KeyframeAnimation::make("transform.rotation.z");
    spin.values = {kPi, 0.0};
    spin.keyTimes = {0.3, 0.4};
    spin.duration = 0.5;
    view->layer().addAnimation(spin, "spin");
    auto angle = [&] {
        const auto t = view->layer().presentation().transform;
        return std::atan2(t.b, t.a);
    };
    // 0.1 s of 0.5 s is 0.2 of the way, before the first key time, so the first value holds. The
    // sign is dropped because atan2 may give a half turn as plus or minus pi.
    loop->advance(0.1);
    EXPECT_NEAR(std::abs(angle()), kPi, 1e-9);
    loop->advance(0.075);  // 0.35 of the way
    EXPECT_NEAR(angle(), kPi / 2, 1e-9);
    // 0.225 s is 0.45 of the way, past the last key time, so the last value holds until the end.
    loop->advance(0.05);
    EXPECT_NEAR(angle(), 0, 1e-9);
}

// Children without a duration of their own take the group's 0.3 s, while one with its own keeps
// its pace. At 0.15 s the move and the growth are half done, but the 2 s fade has covered only
// 0.15 / 2 of its way.
TEST_F(AnimationTest, GroupsRunTheirChildrenOnTheGroupsTime) {
    auto group = std::make_unique<AnimationGroup>();
    auto move = KeyframeAnimation::make("position");
    move.values = {Point{0, 0}, Point{100, 100}};
    auto grow = BasicAnimation::make("transform");
    grow.toValue = AffineTransform::scale(3, 3);
    auto fade = BasicAnimation::make("opacity");
    fade.toValue = 0.0;
    fade.duration = 2.0;  // longer than the group: cut off
    group->animations = {std::make_shared<KeyframeAnimation>(move), std::make_shared<BasicAnimation>(grow),
                         std::make_shared<BasicAnimation>(fade)};
    group->duration = 0.3;
    group->fillMode = FillMode::Forwards;
    group->removedOnCompletion = false;
    bool finished = false;
    group->didStop = [&](bool f) { finished = f; };
    view->layer().addAnimation(*group, "blowup");
    loop->advance(0.15);
    LayerValues mid = view->layer().presentation();
    EXPECT_NEAR(mid.position.x, 50, 1e-9);
    EXPECT_NEAR(mid.transform.a, 2, 1e-9);
    EXPECT_NEAR(mid.opacity, 1 - 0.15 / 2, 1e-9);
    loop->advance(0.16);
    EXPECT_TRUE(finished);
    loop->advance(1);
    LayerValues held = view->layer().presentation();
    EXPECT_EQ(held.position, (Point{100, 100}));
    EXPECT_NEAR(held.transform.a, 3, 1e-9);
    // The fade is frozen where the group ended: 0.3 s of 2 s gives an opacity of 0.85, not the 0
    // it was heading for.
    EXPECT_NEAR(held.opacity, 1 - 0.3 / 2, 1e-9);
    // Without filling forwards the model shows again at the end.
    group->fillMode = FillMode::Removed;
    group->removedOnCompletion = true;
    // The first group is still on the layer, kept and filled, so adding under the same key
    // replaces it.
    view->layer().addAnimation(*group, "blowup");
    loop->advance(0.31);
    EXPECT_EQ(view->layer().presentation().position, (Point{50, 50}));
    EXPECT_EQ(view->layer().animationForKey("blowup"), nullptr);
}

TEST_F(AnimationTest, FadeTransitionAndRemovalByKey) {
    Transition fade;
    fade.type = TransitionType::Fade;
    fade.duration = 0.5;
    std::vector<bool> stopped;
    fade.didStop = [&](bool f) { stopped.push_back(f); };
    view->layer().addAnimation(fade, "animation");
    loop->advance(0.25);
    EXPECT_NEAR(view->layer().transitionState().fade, 0.5, 1e-9);
    view->layer().addAnimation(fade, "animation");  // a second transition replaces the first
    loop->runUntilIdle();
    EXPECT_EQ(stopped, std::vector<bool>{false});
    // The replacement starts its fade from 0 again, and running the loop until idle does not move
    // the clock.
    EXPECT_NEAR(view->layer().transitionState().fade, 0, 1e-9);
    loop->advance(0.5);
    EXPECT_EQ(stopped, (std::vector<bool>{false, true}));
    EXPECT_EQ(view->layer().transitionState().fade, 1);
}

TEST_F(AnimationTest, TransactionCompletionWaitsForAllItsAnimations) {
    std::vector<double> completions;
    const double start = loop->now();
    Transaction::begin();
    Transaction::setCompletionBlock([&] { completions.push_back(loop->now() - start); });
    // The block's animations belong to the open transaction as well, so its completion waits for
    // the longer of 0.3 s and 0.5 s.
    View::animate(0.3, [&] { view->setAlpha(0.5); });
    auto spin = BasicAnimation::make("transform.rotation");
    spin.toValue = 1.0;
    spin.duration = 0.5;
    view->layer().addAnimation(spin, "spin");
    Transaction::commit();
    loop->advance(0.4);
    EXPECT_TRUE(completions.empty());
    loop->advance(0.2);
    ASSERT_EQ(completions.size(), 1u);
    // The last step went from 0.4 s to 0.6 s in one call, yet the block reads 0.5: the loop runs
    // due work at its own time, not at the end of the step.
    EXPECT_NEAR(completions[0], 0.5, 1e-9);
    // An empty transaction completes on the next turn.
    Transaction::begin();
    Transaction::setCompletionBlock([&] { completions.push_back(-1); });
    Transaction::commit();
    loop->runUntilIdle();
    EXPECT_EQ(completions.size(), 2u);
}

TEST_F(AnimationTest, AKeptAnimationIsNotReportedAgainWhenRemoved) {
    auto anim = BasicAnimation::make("opacity");
    anim.toValue = 0.0;
    anim.duration = 0.2;
    anim.removedOnCompletion = false;
    int reports = 0;
    anim.didStop = [&](bool) { ++reports; };
    view->layer().addAnimation(anim, "fade");
    loop->advance(0.3);
    // The end was reported at 0.2 s although the animation stayed on the layer, so removing it
    // must add nothing to the count.
    view->layer().removeAnimation("fade");
    loop->runUntilIdle();
    EXPECT_EQ(reports, 1);
}

TEST_F(AnimationTest, AViewThatGoesAwayStopsItsAnimationsNotFinished) {
    View::animate(1.0, [&] { view->setAlpha(0); }, recorder("orphan"));
    // Drops the last owner. The animate block has already run and the recorder does not hold the
    // view, so nothing keeps its layer alive.
    view.reset();
    loop->advance(2);
    EXPECT_EQ(stops, std::vector<std::string>{"orphan:stopped"});
}

// The count of animated layers follows every way animations come and go.
TEST_F(AnimationTest, LayersWithAnimationsAreCounted) {
    // The counter is shared by all layers, so the test compares with the value it finds. It counts
    // layers, not animations: keys "a" and "b" on one layer add only one.
    const int base = Layer::animatedLayers();
    auto other = std::make_shared<View>(Rect(0, 0, 10, 10));
    auto fade = BasicAnimation::make("opacity");
    fade.toValue = 0.0;
    fade.duration = 1;
    view->layer().addAnimation(fade, "a");
    view->layer().addAnimation(fade, "b");
    EXPECT_EQ(Layer::animatedLayers(), base + 1);
    view->layer().addAnimation(fade, "a");  // replaces its namesake
    other->layer().addAnimation(fade, "a");
    EXPECT_EQ(Layer::animatedLayers(), base + 2);
    view->layer().removeAnimation("a");
    EXPECT_EQ(Layer::animatedLayers(), base + 2);
    view->layer().removeAnimation("b");
    EXPECT_EQ(Layer::animatedLayers(), base + 1);
    other.reset();  // a layer that goes away
    EXPECT_EQ(Layer::animatedLayers(), base);
    view->layer().addAnimation(fade, "a");
    view->layer().removeAllAnimations();
    EXPECT_EQ(Layer::animatedLayers(), base);
    View::animate(0.5, [&] { view->setAlpha(0); });
    EXPECT_EQ(Layer::animatedLayers(), base + 1);
    loop->advance(1);  // finished
    EXPECT_EQ(Layer::animatedLayers(), base);
}

TEST_F(AnimationTest, TheWindowIsDrawnWithWhatTheAnimationShows) {
    auto window = std::make_shared<Window>(Rect(0, 0, 100, 20));
    auto box = std::make_shared<View>(Rect(0, 0, 20, 20));
    box->setBackgroundColor(Color::redColor());
    window->addSubview(box);
    HeadlessHost host(window);
    View::animate(1.0, 0, kAnimationCurveLinear, [&] { box->setFrame(Rect(80, 0, 20, 20)); });
    // The box is halfway between x 0 and x 80 and covers 40 to 60: pixel 50 is red, and pixel 90
    // still shows the black behind it. At the end it covers 80 to 100.
    loop->advance(0.5);
    ImagePtr frame = host.render();
    EXPECT_EQ(frame->pixel(50, 10), 0xFFFF0000u);
    EXPECT_EQ(frame->pixel(90, 10), 0xFF000000u);
    EXPECT_TRUE(window->hasRunningAnimations());
    loop->advance(0.5);
    frame = host.render();
    EXPECT_EQ(frame->pixel(90, 10), 0xFFFF0000u);
    EXPECT_FALSE(window->hasRunningAnimations());
}

TEST(TimingFunctionTest, CurvesMeetTheirEndsAndBend) {
    for (auto f : {TimingFunction::linear(), TimingFunction::easeIn(), TimingFunction::easeOut(),
                   TimingFunction::easeInEaseOut(), TimingFunction::defaultTiming()}) {
        EXPECT_NEAR(f.evaluate(0), 0, 1e-9);
        EXPECT_NEAR(f.evaluate(1), 1, 1e-9);
    }
    EXPECT_LT(TimingFunction::easeIn().evaluate(0.5), 0.5);
    EXPECT_GT(TimingFunction::easeOut().evaluate(0.5), 0.5);
    // This curve is symmetric about its middle, so half the time gives exactly half the way.
    EXPECT_NEAR(TimingFunction::easeInEaseOut().evaluate(0.5), 0.5, 1e-9);
}

}  // namespace
