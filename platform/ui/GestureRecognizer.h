// Gesture recognisers: tap (n taps, m fingers), swipe, pan, long press and pinch. The
// window hands each recogniser the touches of its view and subviews before the touched
// view sees them. Discrete gestures (tap, swipe) go Possible -> Ended (recognised) or
// Failed; continuous ones Possible -> Began -> Changed... -> Ended, Cancelled or Failed.
// Timings use the main run loop's clock.
#pragma once

#include "platform/foundation/RunLoop.h"
#include "platform/ui/Geometry.h"
#include "platform/ui/Responder.h"

#include <functional>
#include <memory>
#include <optional>
#include <vector>

namespace ui {

class View;
class Window;
class GestureRecognizer;

enum class GestureState { Possible, Began, Changed, Ended, Cancelled, Failed };
constexpr GestureState kGestureRecognized = GestureState::Ended;

// Not owned by the recogniser.
class GestureRecognizerDelegate {
public:
    virtual ~GestureRecognizerDelegate() = default;
    virtual bool gestureRecognizerShouldBegin(GestureRecognizer&) { return true; }
    virtual bool gestureRecognizerShouldReceiveTouch(GestureRecognizer&, Touch&) { return true; }
    virtual bool gestureRecognizerShouldRecognizeSimultaneously(GestureRecognizer&, GestureRecognizer&) {
        return false;
    }
};

class GestureRecognizer : public std::enable_shared_from_this<GestureRecognizer> {
public:
    using Action = std::function<void(GestureRecognizer&)>;

    explicit GestureRecognizer(Action action = {});
    virtual ~GestureRecognizer();
    GestureRecognizer(const GestureRecognizer&) = delete;
    GestureRecognizer& operator=(const GestureRecognizer&) = delete;

    // Actions run when a discrete gesture is recognised and at every state change of a
    // continuous one after Possible.
    void addTarget(Action action);
    GestureState state() const { return state_; }
    View* view() const { return view_; }

    bool isEnabled() const { return enabled_; }
    void setEnabled(bool enabled);
    // On recognising, the touched view gets its touches cancelled (default yes).
    bool cancelsTouchesInView() const { return cancelsTouchesInView_; }
    void setCancelsTouchesInView(bool on) { cancelsTouchesInView_ = on; }
    // The touched view sees touch-down only after this recogniser failed (default no).
    bool delaysTouchesBegan() const { return delaysTouchesBegan_; }
    void setDelaysTouchesBegan(bool on) { delaysTouchesBegan_ = on; }
    // The touched view sees lift-off only once this recogniser has decided (default yes).
    bool delaysTouchesEnded() const { return delaysTouchesEnded_; }
    void setDelaysTouchesEnded(bool on) { delaysTouchesEnded_ = on; }

    GestureRecognizerDelegate* delegate() const { return delegate_; }
    void setDelegate(GestureRecognizerDelegate* delegate) { delegate_ = delegate; }
    // This recogniser recognises only once `other` has failed.
    void requireGestureRecognizerToFail(const std::shared_ptr<GestureRecognizer>& other);

    // Centroid of the touches being tracked (of the last ones once they lifted).
    Point locationInView(const View* view) const;
    size_t numberOfTouches() const;
    Point locationOfTouch(size_t index, const View* view) const;

    // Distances and times shared by the recognisers, in points and seconds.
    static constexpr double kTapMovement = 10;          // a tap fails when its finger moves further
    static constexpr double kTapDistance = 45;          // later taps must start this close to the first
    static constexpr double kMultiTapInterval = 0.35;   // longest pause between taps
    static constexpr double kPanHysteresis = 10;        // a pan begins after this movement
    static constexpr double kVelocityWindow = 0.1;      // velocities are measured over this time
    static constexpr double kSwipeMinimumDistance = 50;
    static constexpr double kSwipeMaximumDuration = 0.5;
    static constexpr double kSwipeMaximumDeviation = 0.5;  // off-axis movement per point along
    static constexpr double kPinchHysteresis = 8;

protected:
    // Called by the window with the touches of this recogniser in each phase.
    virtual void touchesBegan(const TouchSet& touches, const Event& event);
    virtual void touchesMoved(const TouchSet& touches, const Event& event);
    virtual void touchesEnded(const TouchSet& touches, const Event& event);
    virtual void touchesCancelled(const TouchSet& touches, const Event& event);
    // Back to Possible: forget everything of the last gesture.
    virtual void reset() {}
    virtual bool isDiscrete() const { return false; }

    // Moves the state machine; recognising may wait for (or fail because of) other
    // recognisers and asks the delegate and the touched view first.
    void setState(GestureState state);
    // Touches currently down for this recogniser.
    const TouchSet& touches() const { return touches_; }
    foundation::OwnerToken& timers() { return timers_; }
    double now() const;
    // Holds the touched view's touch-down back while this recogniser is undecided, for at
    // most `seconds`; should it recognise meanwhile, the view never sees those touches.
    void holdTouchesBegan(double seconds);

private:
    friend class Window;
    friend class View;

    void applyState(GestureState state);
    void fireActions();
    bool isTracking(const Touch* touch) const;

    std::vector<Action> actions_;
    GestureState state_ = GestureState::Possible;
    View* view_ = nullptr;
    bool enabled_ = true;
    bool cancelsTouchesInView_ = true;
    bool delaysTouchesBegan_ = false;
    bool delaysTouchesEnded_ = true;
    bool holdingBegan_ = false;  // holdTouchesBegan's time has not run out
    GestureRecognizerDelegate* delegate_ = nullptr;
    std::vector<std::weak_ptr<GestureRecognizer>> mustFail_;
    std::optional<GestureState> waiting_;  // recognised, waiting for others to fail
    TouchSet touches_;                     // down now
    TouchSet lastTouches_;                 // the last ones down, for locations after lift-off
    TouchSet gestureTouches_;              // every touch since the last reset
    foundation::OwnerToken timers_;
};

enum SwipeDirection : unsigned {
    kSwipeRight = 1 << 0,
    kSwipeLeft = 1 << 1,
    kSwipeUp = 1 << 2,
    kSwipeDown = 1 << 3,
};

class TapGestureRecognizer : public GestureRecognizer {
public:
    using GestureRecognizer::GestureRecognizer;
    int numberOfTapsRequired = 1;
    int numberOfTouchesRequired = 1;

protected:
    void touchesBegan(const TouchSet& touches, const Event& event) override;
    void touchesMoved(const TouchSet& touches, const Event& event) override;
    void touchesEnded(const TouchSet& touches, const Event& event) override;
    void touchesCancelled(const TouchSet& touches, const Event& event) override;
    void reset() override;
    bool isDiscrete() const override { return true; }

private:
    int taps_ = 0;
    size_t fingersThisTap_ = 0;
    Point firstLocation_;
    std::vector<std::pair<const Touch*, Point>> starts_;
};

class SwipeGestureRecognizer : public GestureRecognizer {
public:
    using GestureRecognizer::GestureRecognizer;
    unsigned direction = kSwipeRight;
    int numberOfTouchesRequired = 1;

protected:
    void touchesBegan(const TouchSet& touches, const Event& event) override;
    void touchesMoved(const TouchSet& touches, const Event& event) override;
    void touchesEnded(const TouchSet& touches, const Event& event) override;
    void touchesCancelled(const TouchSet& touches, const Event& event) override;
    void reset() override;
    bool isDiscrete() const override { return true; }

private:
    bool started_ = false;
    Point start_;
    double startTime_ = 0;
};

class PanGestureRecognizer : public GestureRecognizer {
public:
    using GestureRecognizer::GestureRecognizer;
    size_t minimumNumberOfTouches = 1;
    size_t maximumNumberOfTouches = 10;

    // Movement of the touches' centroid since the gesture's start, in the view's space.
    Point translationInView(const View* view) const;
    void setTranslation(Point translation, const View* view);
    // Points per second in the view's space, over the last kVelocityWindow.
    Point velocityInView(const View* view) const;

protected:
    void touchesBegan(const TouchSet& touches, const Event& event) override;
    void touchesMoved(const TouchSet& touches, const Event& event) override;
    void touchesEnded(const TouchSet& touches, const Event& event) override;
    void touchesCancelled(const TouchSet& touches, const Event& event) override;
    void reset() override;

private:
    struct Sample {
        double time;
        Point location;
    };
    void sample(double time);
    Point centroid() const;  // window coordinates

    Point start_;          // window coordinates; translation is measured from here
    Point offset_;         // keeps the centroid steady when fingers come and go
    std::vector<Sample> samples_;
    Point velocity_;       // window space
};

class LongPressGestureRecognizer : public GestureRecognizer {
public:
    using GestureRecognizer::GestureRecognizer;
    double minimumPressDuration = 0.5;
    double allowableMovement = 10;
    int numberOfTouchesRequired = 1;

protected:
    void touchesBegan(const TouchSet& touches, const Event& event) override;
    void touchesMoved(const TouchSet& touches, const Event& event) override;
    void touchesEnded(const TouchSet& touches, const Event& event) override;
    void touchesCancelled(const TouchSet& touches, const Event& event) override;
    void reset() override;

private:
    Point start_;
};

class PinchGestureRecognizer : public GestureRecognizer {
public:
    using GestureRecognizer::GestureRecognizer;
    // Distance between the two fingers relative to the start (settable to rebase).
    double scale() const { return scale_; }
    void setScale(double scale);
    // Scale change per second.
    double velocity() const { return velocity_; }

protected:
    void touchesBegan(const TouchSet& touches, const Event& event) override;
    void touchesMoved(const TouchSet& touches, const Event& event) override;
    void touchesEnded(const TouchSet& touches, const Event& event) override;
    void touchesCancelled(const TouchSet& touches, const Event& event) override;
    void reset() override;

private:
    double distance() const;
    double initialDistance_ = 0;
    double scaleBase_ = 1;
    double scale_ = 1;
    double velocity_ = 0;
    double lastTime_ = 0;
};

}  // namespace ui
