// Layer animations: timing functions, basic and key-frame property animations, groups and
// transitions, and transactions with a completion. Animations change what is shown while
// they run (the presentation), never the layer's model values. They run on the main run
// loop's clock, so a virtual clock drives them in tests.
#pragma once

#include "platform/ui/Color.h"
#include "platform/ui/Geometry.h"

#include <functional>
#include <limits>
#include <memory>
#include <optional>
#include <string>
#include <variant>
#include <vector>

namespace ui {

// A cubic Bézier from (0, 0) to (1, 1) mapping elapsed time to progress.
class TimingFunction {
public:
    static TimingFunction linear() { return {0, 0, 1, 1}; }
    static TimingFunction easeIn() { return {0.42, 0, 1, 1}; }
    static TimingFunction easeOut() { return {0, 0, 0.58, 1}; }
    static TimingFunction easeInEaseOut() { return {0.42, 0, 0.58, 1}; }
    static TimingFunction defaultTiming() { return {0.25, 0.1, 0.25, 1}; }
    static TimingFunction controlPoints(double x1, double y1, double x2, double y2) { return {x1, y1, x2, y2}; }

    double evaluate(double t) const;
    bool operator==(const TimingFunction&) const = default;

private:
    TimingFunction(double x1, double y1, double x2, double y2) : x1_(x1), y1_(y1), x2_(x2), y2_(y2) {}
    double x1_, y1_, x2_, y2_;
};

// Seconds on the clock animations run on (the main run loop's).
double currentMediaTime();

using AnimationValue = std::variant<double, Point, Size, Rect, AffineTransform, Color>;

enum class FillMode { Removed, Forwards, Backwards, Both };

constexpr double kRepeatForever = std::numeric_limits<double>::infinity();

class Animation {
public:
    virtual ~Animation() = default;
    virtual std::unique_ptr<Animation> clone() const = 0;

    double duration = 0;   // 0 or less: 0.25 s
    double beginTime = 0;  // seconds after being added (inside a group: after the group's start)
    double speed = 1;
    double repeatCount = 0;  // 0: once; kRepeatForever
    bool autoreverses = false;
    FillMode fillMode = FillMode::Removed;
    bool removedOnCompletion = true;
    std::optional<TimingFunction> timingFunction;  // none: linear
    // Delegate calls, on the main run loop. didStop comes exactly once: finished when the
    // animation ran to its end, not finished when it was removed or replaced first.
    std::function<void()> didStart;
    std::function<void(bool finished)> didStop;

    // Inside a group, an animation without a duration of its own takes the group's.
    double simpleDuration(double inherited = 0.25) const { return duration > 0 ? duration : inherited; }
    // Length of all repetitions in the parent's time (infinite when repeating forever).
    double activeDuration(double inherited = 0.25) const;
    // Time inside one repetition for a time `t` since the start; none when not shown then.
    // The end itself still shows the last value.
    std::optional<double> localTime(double t, double inherited = 0.25) const;
};

// Animates one layer property by key path: "position", "position.x", "position.y",
// "bounds", "bounds.size", "bounds.origin", "transform", "transform.rotation" (or
// "transform.rotation.z"), "transform.scale", "transform.scale.x", "transform.scale.y",
// "transform.translation.x", "transform.translation.y", "opacity", "backgroundColor",
// "cornerRadius", "borderWidth", "shadowOpacity".
class PropertyAnimation : public Animation {
public:
    std::string keyPath;
};

class BasicAnimation : public PropertyAnimation {
public:
    static BasicAnimation make(const std::string& keyPath);
    std::unique_ptr<Animation> clone() const override { return std::make_unique<BasicAnimation>(*this); }

    // Missing ends come from the layer's model value (from-to, from-by, by-to, from, to, by).
    std::optional<AnimationValue> fromValue;
    std::optional<AnimationValue> toValue;
    std::optional<AnimationValue> byValue;
};

enum class CalculationMode { Linear, Discrete, Paced };

class KeyframeAnimation : public PropertyAnimation {
public:
    static KeyframeAnimation make(const std::string& keyPath);
    std::unique_ptr<Animation> clone() const override { return std::make_unique<KeyframeAnimation>(*this); }

    std::vector<AnimationValue> values;
    // A polyline for "position" (used instead of the values when set).
    std::vector<Point> path;
    // One per value, rising from 0 to 1; empty: evenly spaced.
    std::vector<double> keyTimes;
    // One per segment between values; empty: linear.
    std::vector<TimingFunction> timingFunctions;
    CalculationMode calculationMode = CalculationMode::Linear;
};

class AnimationGroup : public Animation {
public:
    std::unique_ptr<Animation> clone() const override;
    AnimationGroup() = default;
    AnimationGroup(const AnimationGroup& other);
    AnimationGroup& operator=(const AnimationGroup&) = delete;

    // Children run on the group's time and are cut off at its duration.
    std::vector<std::shared_ptr<Animation>> animations;
};

enum class TransitionType { Fade, Push, MoveIn, Reveal };
enum class TransitionSubtype { FromRight, FromLeft, FromTop, FromBottom };

// Shows the layer's content arriving: fading in, or sliding in from a side.
class Transition : public Animation {
public:
    std::unique_ptr<Animation> clone() const override { return std::make_unique<Transition>(*this); }

    TransitionType type = TransitionType::Fade;
    TransitionSubtype subtype = TransitionSubtype::FromLeft;
};

// Groups the animations added between begin() and commit(): the completion runs once all
// of them have stopped (finished or removed), or at once (on the next turn of the run
// loop) when none was added. Transactions nest.
class Transaction {
public:
    static void begin();
    static void commit();
    static void setCompletionBlock(std::function<void()> completion);
    // While set, view changes are not animated.
    static void setDisableActions(bool disable);
    static bool disableActions();
};

// The value of an animation value at a fraction between two others.
AnimationValue interpolate(const AnimationValue& from, const AnimationValue& to, double fraction);
AnimationValue addValues(const AnimationValue& a, const AnimationValue& b);
AnimationValue subtractValues(const AnimationValue& a, const AnimationValue& b);

}  // namespace ui
