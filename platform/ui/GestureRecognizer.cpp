/*
 * Turns the touches that arrive in each phase into gesture states, and runs the registered actions
 * as those states change. Subclass touch handlers measure movement in window coordinates, so a
 * view that moves or scales under the finger does not disturb the measurement, and then call
 * setState. A step that would recognise a gesture goes through the window when there is one; other
 * steps go straight to applyState, which stores the state, stops timers at the end and fires the
 * actions. The handlers count fingers with the base class's touch set, which on lift-off still
 * holds the lifting fingers. Per-gesture values last until reset, so the next gesture depends on
 * it having run.
 */
#include "platform/ui/GestureRecognizer.h"

#include "platform/ui/View.h"
#include "platform/ui/Window.h"

#include <algorithm>
#include <cmath>

namespace ui {

using foundation::RunLoop;

namespace {
double distance(Point a, Point b) { return std::hypot(a.x - b.x, a.y - b.y); }

// Mean position in window coordinates. An empty set gives (0, 0), which also keeps the division
// away from zero.
Point centroidOf(const TouchSet& touches) {
    if (touches.empty()) return {};
    Point sum;
    for (const auto& t : touches) sum = sum + t->locationInView(nullptr);
    return {sum.x / touches.size(), sum.y / touches.size()};
}

// A vector in window space seen from the view (its transforms' rotation and scale).
Point vectorInView(Point v, const View* view) {
    if (!view) return v;
    // Converting both the origin and the tip and subtracting cancels the view's offset, leaving
    // only rotation and scale. For a view at (100, 50) drawn at twice its size, the origin
    // converts to (-50, -25) and (20, 0) to (-40, -25), so the vector becomes (10, 0).
    Point a = view->convertPointFrom(Point{0, 0}, nullptr);
    Point b = view->convertPointFrom(v, nullptr);
    return b - a;
}
}  // namespace

// Base -----------------------------------------------------------------------------------

GestureRecognizer::GestureRecognizer(Action action) {
    // An empty std::function would throw when called, so it is never stored; addTarget keeps the
    // same rule.
    if (action) actions_.push_back(std::move(action));
}

GestureRecognizer::~GestureRecognizer() = default;

void GestureRecognizer::addTarget(Action action) {
    if (action) actions_.push_back(std::move(action));
}

void GestureRecognizer::setEnabled(bool enabled) {
    if (enabled_ == enabled) return;
    enabled_ = enabled;
    // Only switching off involves the window; switching on just sets the flag.
    if (!enabled && view_ && view_->window()) view_->window()->forgetRecognizer(this);
}

void GestureRecognizer::requireGestureRecognizerToFail(const std::shared_ptr<GestureRecognizer>& other) {
    // A recogniser required to fail before itself could never recognise, so that request is
    // dropped. The list holds weak pointers and does not keep the other recogniser alive.
    if (other && other.get() != this) mustFail_.push_back(other);
}

Point GestureRecognizer::locationInView(const View* view) const {
    // After lift-off the tracked set is empty, so an action that runs on Ended still gets a useful
    // position from the last touches.
    const TouchSet& set = touches_.empty() ? lastTouches_ : touches_;
    Point p = centroidOf(set);
    return view ? view->convertPointFrom(p, nullptr) : p;
}

size_t GestureRecognizer::numberOfTouches() const { return touches_.size(); }

Point GestureRecognizer::locationOfTouch(size_t index, const View* view) const {
    const TouchSet& set = touches_.empty() ? lastTouches_ : touches_;
    // An index past the end gives (0, 0) as it is, without conversion to the view's space.
    if (index >= set.size()) return {};
    return set[index]->locationInView(view);
}

void GestureRecognizer::touchesBegan(const TouchSet&, const Event&) {}
void GestureRecognizer::touchesMoved(const TouchSet&, const Event&) {}
void GestureRecognizer::touchesEnded(const TouchSet&, const Event&) {}
void GestureRecognizer::touchesCancelled(const TouchSet&, const Event&) {}

double GestureRecognizer::now() const { return RunLoop::main().now(); }

void GestureRecognizer::holdTouchesBegan(double seconds) {
    holdingBegan_ = true;
    RunLoop::main().schedule(timers_, "hold-began", seconds, [this] {
        holdingBegan_ = false;
        // The view is looked up when the timer fires, not when it is set, because the recogniser
        // may have left its view or window meanwhile.
        if (Window* window = view_ ? view_->window() : nullptr) window->recognizerChanged();
    });
}

bool GestureRecognizer::isTracking(const Touch* touch) const {
    return std::any_of(touches_.begin(), touches_.end(), [&](const auto& t) { return t.get() == touch; });
}

// Entry point for state changes made by the subclasses. A recognising step may be put off or
// refused, so callers can't assume that state() has changed when this returns.
void GestureRecognizer::setState(GestureState state) {
    // Repeating a state does nothing, except for Changed, which has to fire the actions again for
    // each movement.
    if (state == state_ && state != GestureState::Changed) return;
    Window* window = view_ ? view_->window() : nullptr;
    // Recognising means leaving Possible for Began, or for Ended when the gesture is discrete.
    // Failing, and the steps of a gesture already under way, need no arbitration and are applied
    // at once.
    const bool recognising =
        state_ == GestureState::Possible && (state == GestureState::Began || (state == GestureState::Ended && isDiscrete()));
    if (recognising && window) {
        // The actions may drop the last outside reference to this recogniser, so one is held until
        // the calls are done. This needs the object to be owned by a shared_ptr; shared_from_this
        // throws otherwise.
        auto keep = shared_from_this();
        window->recognizerWantsState(*this, state);
        window->recognizerChanged();
        return;
    }
    applyState(state);
    if (window) window->recognizerChanged();
}

// Stores the state before firing, so actions that read state() see the new one.
void GestureRecognizer::applyState(GestureState state) {
    const GestureState old = state_;
    state_ = state;
    // A finished gesture must not be changed by a pending tap or press timer.
    if (state == GestureState::Failed || state == GestureState::Ended || state == GestureState::Cancelled)
        RunLoop::main().cancelAll(timers_);
    // Discrete gestures fire once, on Ended. Continuous ones fire on Began, Changed and Cancelled,
    // and on Ended only if they had left Possible, which is why the old state is kept. Failed
    // fires nothing.
    const bool fires = isDiscrete() ? state == GestureState::Ended
                                    : (state == GestureState::Began || state == GestureState::Changed ||
                                       (state == GestureState::Ended && old != GestureState::Possible) ||
                                       state == GestureState::Cancelled);
    if (fires) fireActions();
    View::invalidateRendering();
}

void GestureRecognizer::fireActions() {
    auto keep = shared_from_this();
    // Iterates over a copy because an action may call addTarget and reallocate the list; an action
    // added that way first runs at the next firing.
    for (auto& action : std::vector<Action>(actions_)) action(*this);
}

// Tap ------------------------------------------------------------------------------------

void TapGestureRecognizer::touchesBegan(const TouchSet& touches, const Event&) {
    // The next tap has started in time, so the timer that would fail the sequence is stopped.
    RunLoop::main().cancel(timers(), "tap-wait");
    for (const auto& touch : touches) {
        const Point at = touch->locationInView(nullptr);
        starts_.push_back({touch.get(), at});
        // Touches in the very first batch set the reference point and are not checked for
        // distance, since the finger count rises only after the loop. Later fingers and later taps
        // must land within kTapDistance of it.
        if (taps_ == 0 && fingersThisTap_ == 0) firstLocation_ = at;
        else if (distance(at, firstLocation_) > kTapDistance) {
            setState(GestureState::Failed);
            return;
        }
    }
    // Keeps the highest finger count of this tap, so fingers may lift one after another and still
    // be counted together. The base class's touches() is qualified because the parameter hides it.
    fingersThisTap_ = std::max(fingersThisTap_, GestureRecognizer::touches().size());
    // A required count of zero or less is treated as one, here and in the other checks.
    if (fingersThisTap_ > static_cast<size_t>(std::max(1, numberOfTouchesRequired))) setState(GestureState::Failed);
}

void TapGestureRecognizer::touchesMoved(const TouchSet& touches, const Event&) {
    for (const auto& touch : touches) {
        if (distance(touch->locationInView(nullptr), touch->previousLocationInView(nullptr)) == 0) continue;
        // Measured from where this finger went down.
        const auto& location = touch->locationInView(nullptr);
        // Entries from earlier taps stay in starts_ until reset, so the search runs to the end and
        // the newest entry for a touch wins. A touch without an entry is measured from the first
        // location.
        Point start = firstLocation_;
        for (const auto& [t, at] : starts_)
            if (t == touch.get()) start = at;
        if (distance(location, start) > kTapMovement) {
            setState(GestureState::Failed);
            return;
        }
    }
}

void TapGestureRecognizer::touchesEnded(const TouchSet& touches, const Event& event) {
    // The lift-off position may lie further away than the last move, so it gets the same movement
    // check, and a failure there ends the handling below.
    touchesMoved(touches, event);
    if (state() != GestureState::Possible) return;
    // The tap is complete once every finger of it has lifted.
    if (GestureRecognizer::touches().size() > touches.size()) return;
    // Too many fingers already failed on touch-down; this catches too few, such as one finger for
    // a two-finger tap.
    if (fingersThisTap_ != static_cast<size_t>(std::max(1, numberOfTouchesRequired))) {
        setState(GestureState::Failed);
        return;
    }
    // Each tap of a sequence counts its fingers afresh. For a double tap, the first lift makes
    // taps_ 1 and starts the timer below, and the second makes it 2 and recognises.
    fingersThisTap_ = 0;
    ++taps_;
    if (taps_ >= std::max(1, numberOfTapsRequired)) {
        setState(kGestureRecognized);
        return;
    }
    // Without another touch within kMultiTapInterval the sequence fails, which lets recognisers
    // that wait for this failure go on.
    RunLoop::main().schedule(timers(), "tap-wait", kMultiTapInterval, [this] {
        if (state() == GestureState::Possible) setState(GestureState::Failed);
    });
}

void TapGestureRecognizer::touchesCancelled(const TouchSet&, const Event&) { setState(GestureState::Failed); }

// firstLocation_ needs no clearing: with both counts at zero, the next touch overwrites it.
void TapGestureRecognizer::reset() {
    taps_ = 0;
    fingersThisTap_ = 0;
    starts_.clear();
}

// Swipe ----------------------------------------------------------------------------------

void SwipeGestureRecognizer::touchesBegan(const TouchSet&, const Event& event) {
    if (GestureRecognizer::touches().size() > static_cast<size_t>(std::max(1, numberOfTouchesRequired))) {
        setState(GestureState::Failed);
        return;
    }
    // The start point and time are taken once per gesture; fingers that join later do not restart
    // the clock.
    if (!started_) {
        started_ = true;
        start_ = locationInView(nullptr);
        startTime_ = event.timestamp();
    }
}

void SwipeGestureRecognizer::touchesMoved(const TouchSet&, const Event& event) {
    // Movement with fewer fingers than required is ignored rather than failed, as the others may
    // still land.
    if (GestureRecognizer::touches().size() != static_cast<size_t>(std::max(1, numberOfTouchesRequired))) return;
    const Point d = locationInView(nullptr) - start_;
    const double ax = std::abs(d.x), ay = std::abs(d.y);
    // The larger component decides the axis, and a tie counts as horizontal.
    const bool horizontal = ax >= ay;
    const double along = horizontal ? ax : ay, across = horizontal ? ay : ax;
    // No timer enforces the limit; it is checked when a move or lift-off arrives, and before the
    // distance, so a slow drag fails however far it goes.
    if (event.timestamp() - startTime_ > kSwipeMaximumDuration) {
        setState(GestureState::Failed);
        return;
    }
    if (along < kSwipeMinimumDistance) {
        // Drifting sideways before going far enough is not a swipe.
        if (across > kSwipeMinimumDistance * kSwipeMaximumDeviation && across > along) setState(GestureState::Failed);
        return;
    }
    // With a deviation of 0.5, a movement of (60, 20) passes because 20 is at most 30, while (60,
    // 40) fails.
    if (across > along * kSwipeMaximumDeviation) {
        setState(GestureState::Failed);
        return;
    }
    // y grows downwards, so a positive d.y is a swipe down. The direction is a bit mask, so one
    // recogniser can accept several directions; a swipe in a direction not in the mask fails at
    // once.
    const unsigned moved = horizontal ? (d.x > 0 ? kSwipeRight : kSwipeLeft) : (d.y > 0 ? kSwipeDown : kSwipeUp);
    setState((direction & moved) ? kGestureRecognized : GestureState::Failed);
}

void SwipeGestureRecognizer::touchesEnded(const TouchSet& touches, const Event& event) {
    touchesMoved(touches, event);
    // A swipe that was still too short at lift-off can't be completed any more.
    if (state() == GestureState::Possible) setState(GestureState::Failed);
}

void SwipeGestureRecognizer::touchesCancelled(const TouchSet&, const Event&) { setState(GestureState::Failed); }

// Clearing the flag is enough, because the next touch-down then sets the start point and time
// again.
void SwipeGestureRecognizer::reset() { started_ = false; }

// Pan ------------------------------------------------------------------------------------

Point PanGestureRecognizer::centroid() const { return centroidOf(GestureRecognizer::touches()) + offset_; }

// Adds the current centroid and drops the oldest sample while the second one is already
// kVelocityWindow old, so the span covers at least the window once enough time has passed. With
// samples at 0, 0.05, 0.12 and 0.16 s, the one at 0 goes and the velocity is taken over 0.11 s; 22
// points in that time give 200 points per second.
void PanGestureRecognizer::sample(double time) {
    const Point c = centroid();
    samples_.push_back({time, c});
    while (samples_.size() > 2 && time - samples_[1].time >= kVelocityWindow) samples_.erase(samples_.begin());
    const Sample& first = samples_.front();
    const double dt = time - first.time;
    // Two samples with the same time would divide by zero, so the previous velocity stands.
    if (dt > 0) velocity_ = {(c.x - first.location.x) / dt, (c.y - first.location.y) / dt};
}

void PanGestureRecognizer::touchesBegan(const TouchSet& touches, const Event& event) {
    const size_t count = GestureRecognizer::touches().size();
    if (count > maximumNumberOfTouches) {
        // An extra finger rules out only a pan that has not begun; one under way is not ended by
        // it.
        if (state() == GestureState::Possible) setState(GestureState::Failed);
        return;
    }
    // No samples means this is the first touch since reset, so translation is measured from here.
    if (samples_.empty()) {
        offset_ = {};
        start_ = centroid();
    } else {
        // Fingers joining must not make the centroid jump.
        TouchSet before;
        for (const auto& t : GestureRecognizer::touches())
            if (std::find(touches.begin(), touches.end(), t) == touches.end()) before.push_back(t);
        const Point was = centroidOf(before) + offset_;
        // centroid() adds offset_, so it must be zero while the new raw centroid is read. With a
        // finger at x = 100 and a second landing at 200, the raw centroid is 150 and the offset
        // becomes -50, which keeps the result at 100.
        offset_ = {};
        offset_ = was - centroid();
    }
    sample(event.timestamp());
}

void PanGestureRecognizer::touchesMoved(const TouchSet&, const Event& event) {
    // Sampling before the pan begins means that a velocity is available to the first action.
    sample(event.timestamp());
    const size_t count = GestureRecognizer::touches().size();
    if (state() == GestureState::Possible) {
        if (count < minimumNumberOfTouches) return;
        // start_ stays at the touch-down point, so the translation at Began already includes the
        // hysteresis distance instead of starting from zero.
        if (distance(centroid(), start_) >= kPanHysteresis) setState(GestureState::Began);
        return;
    }
    setState(GestureState::Changed);
}

void PanGestureRecognizer::touchesEnded(const TouchSet& touches, const Event& event) {
    // The min keeps the unsigned subtraction from wrapping round should more touches lift than are
    // tracked.
    const size_t remaining = GestureRecognizer::touches().size() - std::min(touches.size(), GestureRecognizer::touches().size());
    if (remaining > 0) {
        // Keep the centroid where it is as fingers lift.
        Point was = centroid();
        TouchSet left;
        for (const auto& t : GestureRecognizer::touches())
            if (std::find(touches.begin(), touches.end(), t) == touches.end()) left.push_back(t);
        // The offset is worked out for the fingers that stay, because the lifted ones leave the
        // tracked set afterwards. With fingers at x = 100 and 200, lifting the second gives 150 -
        // 100 = 50.
        offset_ = was - centroidOf(left);
        return;
    }
    // The last lift: the velocity is that of the last kVelocityWindow, resting included.
    sample(event.timestamp());
    // A pan that never passed the hysteresis fails without firing; one that began ends and reports
    // its final velocity.
    if (state() == GestureState::Possible) setState(GestureState::Failed);
    else setState(GestureState::Ended);
}

void PanGestureRecognizer::touchesCancelled(const TouchSet&, const Event&) {
    setState(state() == GestureState::Possible ? GestureState::Failed : GestureState::Cancelled);
}

void PanGestureRecognizer::reset() {
    // The empty sample list is what marks the next touch as the first one.
    samples_.clear();
    velocity_ = {};
    offset_ = {};
}

Point PanGestureRecognizer::translationInView(const View* view) const {
    // Once the fingers are gone the last sample stands in for the centroid. Without samples the
    // start point itself is used, so the translation is zero.
    const Point current = GestureRecognizer::touches().empty() ? (samples_.empty() ? start_ : samples_.back().location)
                                                               : centroid();
    return vectorInView(current - start_, view);
}

// Leaves the fingers' position alone and moves the start point, so that translationInView returns
// the given value now and later movement adds to it.
void PanGestureRecognizer::setTranslation(Point translation, const View* view) {
    const Point current = GestureRecognizer::touches().empty() ? (samples_.empty() ? start_ : samples_.back().location)
                                                               : centroid();
    // The window-space vector that shows as `translation` in the view.
    const Point unit = vectorInView(Point{1, 0}, view), unitY = vectorInView(Point{0, 1}, view);
    // unit and unitY are the window's axes as seen from the view, and the two equations are solved
    // by Cramer's rule. In a view drawn at twice its size they are (0.5, 0) and (0, 0.5), det is
    // 0.25, and a translation of (10, 0) becomes (20, 0) in the window.
    const double det = unit.x * unitY.y - unitY.x * unit.y;
    Point inWindow = translation;
    // A zero determinant, as from a view scaled to nothing along an axis, has no inverse, so the
    // translation is used unconverted.
    if (det != 0) {
        inWindow = {(translation.x * unitY.y - unitY.x * translation.y) / det,
                    (unit.x * translation.y - translation.x * unit.y) / det};
    }
    start_ = current - inWindow;
}

Point PanGestureRecognizer::velocityInView(const View* view) const { return vectorInView(velocity_, view); }

// Long press -----------------------------------------------------------------------------

void LongPressGestureRecognizer::touchesBegan(const TouchSet&, const Event&) {
    const size_t count = GestureRecognizer::touches().size();
    const size_t needed = static_cast<size_t>(std::max(1, numberOfTouchesRequired));
    if (count > needed) {
        // An extra finger fails a press still waiting, but cancels one that has begun so that its
        // actions learn of it.
        setState(state() == GestureState::Possible ? GestureState::Failed : GestureState::Cancelled);
        return;
    }
    // Taken again as each finger lands, because a new finger shifts the centroid and would
    // otherwise count as movement.
    start_ = locationInView(nullptr);
    if (count == needed && state() == GestureState::Possible) {
        // The press time runs from the moment the last required finger lands. Failing earlier
        // cancels this timer through applyState.
        RunLoop::main().schedule(timers(), "press", minimumPressDuration, [this] {
            if (state() == GestureState::Possible) setState(GestureState::Began);
        });
    }
}

void LongPressGestureRecognizer::touchesMoved(const TouchSet&, const Event&) {
    if (state() == GestureState::Possible) {
        // Movement is limited only until the press begins; after that, each move is reported as
        // Changed.
        if (distance(locationInView(nullptr), start_) > allowableMovement) setState(GestureState::Failed);
        return;
    }
    setState(GestureState::Changed);
}

void LongPressGestureRecognizer::touchesEnded(const TouchSet&, const Event&) {
    // The first finger to lift ends the gesture, even if others stay down.
    setState(state() == GestureState::Possible ? GestureState::Failed : GestureState::Ended);
}

void LongPressGestureRecognizer::touchesCancelled(const TouchSet&, const Event&) {
    setState(state() == GestureState::Possible ? GestureState::Failed : GestureState::Cancelled);
}

// Nothing to clear: the next touch-down sets start_, and the timer is cancelled when a gesture
// finishes.
void LongPressGestureRecognizer::reset() {}

// Pinch ----------------------------------------------------------------------------------

double PinchGestureRecognizer::distance() const {
    const TouchSet& t = GestureRecognizer::touches();
    if (t.size() < 2) return 0;
    // The ui:: prefix is needed because this member function hides the free function of the same
    // name.
    return ui::distance(t[0]->locationInView(nullptr), t[1]->locationInView(nullptr));
}

void PinchGestureRecognizer::touchesBegan(const TouchSet&, const Event& event) {
    const size_t count = GestureRecognizer::touches().size();
    if (count > 2) {
        setState(state() == GestureState::Possible ? GestureState::Failed : GestureState::Cancelled);
        return;
    }
    if (count == 2) {
        // The second finger sets the reference distance; one finger alone only waits.
        initialDistance_ = distance();
        lastTime_ = event.timestamp();
    }
}

void PinchGestureRecognizer::touchesMoved(const TouchSet&, const Event& event) {
    // A starting distance of zero, either not yet measured or with both fingers at one point,
    // would divide by zero below.
    if (GestureRecognizer::touches().size() != 2 || initialDistance_ <= 0) return;
    const double d = distance();
    // With a base of 1, fingers that go from 100 to 150 points apart give a scale of 1.5.
    const double newScale = scaleBase_ * d / initialDistance_;
    const double dt = event.timestamp() - lastTime_;
    // Must come before scale_ is overwritten, as it needs the previous scale. Events with equal
    // times keep the old velocity.
    if (dt > 0) velocity_ = (newScale - scale_) / dt;
    lastTime_ = event.timestamp();
    scale_ = newScale;
    if (state() == GestureState::Possible) {
        // The threshold is a change in points, not in scale, and works both inwards and outwards.
        // The scale is already updated, so from 100 points apart the first action sees about 1.08
        // or 0.92.
        if (std::abs(d - initialDistance_) >= kPinchHysteresis) setState(GestureState::Began);
        return;
    }
    setState(GestureState::Changed);
}

void PinchGestureRecognizer::touchesEnded(const TouchSet&, const Event&) {
    setState(state() == GestureState::Possible ? GestureState::Failed : GestureState::Ended);
}

void PinchGestureRecognizer::touchesCancelled(const TouchSet&, const Event&) {
    setState(state() == GestureState::Possible ? GestureState::Failed : GestureState::Cancelled);
}

void PinchGestureRecognizer::reset() {
    // Zero makes moves count for nothing until two fingers are down again.
    initialDistance_ = 0;
    scaleBase_ = 1;
    scale_ = 1;
    velocity_ = 0;
}

void PinchGestureRecognizer::setScale(double scale) {
    // Later movement counts from the current distance with this scale.
    scaleBase_ = scale;
    scale_ = scale;
    // After setScale(1) at 150 points apart, the reference becomes 150, so moving to 300 gives 2
    // whatever the scale was before. Without two fingers down, the next pair to land sets the
    // reference.
    if (GestureRecognizer::touches().size() == 2) initialDistance_ = distance();
}

}  // namespace ui
