/*
 * Scrolls by moving the origin of its own bounds: drags, animations, gliding and zooming all go
 * through setContentOffset(), and setBounds() then asks for layout and tells the delegate. A catch
 * recogniser stops moving content, a pan drags it and a pinch zooms it. Letting go may start a
 * Motion, which a repeating timer advances in step() until finishMotion() ends it; a new motion
 * replaces the old one. While a gesture or a motion owns the offset, keepOffsetInRange() stands
 * back, so content can rest past an edge until it is sent back.
 */
#include "platform/ui/ScrollView.h"

#include "platform/ui/Canvas.h"

#include <algorithm>
#include <cmath>

namespace ui {

using foundation::RunLoop;

namespace {

// The two timers have separate names, so stopping the motion leaves a pending fade of the
// indicators alone.
constexpr const char* kMotionTimer = "scroll-motion";
constexpr const char* kIndicatorTimer = "scroll-indicators";
constexpr double kIndicatorThickness = 2.5;
constexpr double kIndicatorMargin = 2.5;
constexpr double kIndicatorMinimumLength = 7;
constexpr double kStopVelocity = 10;        // points per second
// Applied on top of the normal slowing: after 0.1 s past an edge, about 40% of the velocity is
// left from this factor.
constexpr double kOvershootDamping = 1e-4;  // velocity kept per second past an edge
constexpr double kBounceBackDuration = 0.4;

// A thin grey bar that shows where the visible part is.
class ScrollIndicator : public View {
public:
    ScrollIndicator() {
        setUserInteractionEnabled(false);
        setOpaque(false);
        // Invisible until layoutSubviews() has given it a frame and raises the alpha.
        setAlpha(0);
        setContentMode(ContentMode::Redraw);
    }
    void drawRect(Canvas& canvas, const Rect& rect) override {
        canvas.setFillColor(Color::white(0, 0.35));
        canvas.beginPath();
        canvas.addRoundedRect(rect, std::min(rect.width(), rect.height()) / 2);
        canvas.fillPath();
    }
};

// Cubic curve that starts fast and ends slowly: halfway through the time, 0.875 of the way is
// done.
double easeOut(double t) { return 1 - (1 - t) * (1 - t) * (1 - t); }

}  // namespace

// Deceleration (physics) or an animation towards a target.
struct ScrollView::Motion {
    bool physics = false;
    bool decelerating = false;  // reported as deceleration (not as a scrolling animation)
    // The next four fields serve the timed animation, velocity and last the physics. A glide that
    // ends past an edge changes from one to the other in step().
    Point from;
    Point to;
    double start = 0;
    double duration = 0;
    Point velocity;
    double last = 0;
};

// Fails the drag when it goes along an axis the content cannot move on, so an enclosing
// scroll view can take it.
class ScrollView::PanRecognizer : public PanGestureRecognizer {
public:
    explicit PanRecognizer(ScrollView& scroll) : scroll_(scroll) {}

protected:
    void touchesBegan(const TouchSet& touches, const Event& event) override {
        // True when all the fingers tracked came down in this event, so a finger added later does
        // not start the hold again.
        const bool first = touches.size() == GestureRecognizer::touches().size();
        PanGestureRecognizer::touchesBegan(touches, event);
        if (!first || state() != GestureState::Possible || scroll_.catching_) return;
        // The content sees a finger only once it is clear that it does not drag.
        if (scroll_.delaysContentTouches_ && scroll_.scrollEnabled_) holdTouchesBegan(kContentTouchDelay);
    }

    void touchesMoved(const TouchSet& touches, const Event& event) override {
        if (state() == GestureState::Possible) {
            // Checked before the base class sees the move, since that call may begin the pan. A
            // move of (12, 5) counts as horizontal; equal parts count as vertical.
            const Point t = translationInView(&scroll_);
            if (std::hypot(t.x, t.y) >= kPanHysteresis) {
                const bool horizontal = std::abs(t.x) > std::abs(t.y);
                if (horizontal ? !scroll_.canScrollHorizontally() : !scroll_.canScrollVertically()) {
                    setState(GestureState::Failed);
                    return;
                }
            }
        }
        PanGestureRecognizer::touchesMoved(touches, event);
    }

private:
    ScrollView& scroll_;
};

// A finger put down on content that moves by itself (gliding, bouncing back, settling on a
// page) stops it there, and that touch is the scroll view's alone. Should the finger then move
// as a drag does, the pan takes over; lifted before, the motion ends as a settle does and
// nothing that watches the drag hears of one.
class ScrollView::CatchRecognizer : public GestureRecognizer {
public:
    explicit CatchRecognizer(ScrollView& scroll) : scroll_(scroll) {}

protected:
    void touchesBegan(const TouchSet& touches, const Event&) override {
        if (state() != GestureState::Possible) return;
        const bool first = touches.size() == GestureRecognizer::touches().size();
        // Failing at once when nothing glides leaves the touch to the pan and the content.
        setState(first && scroll_.catchesTouches() ? GestureState::Began : GestureState::Failed);
    }
    void touchesEnded(const TouchSet& touches, const Event&) override {
        // The catch lasts until the last of its fingers is lifted.
        if (GestureRecognizer::touches().size() <= touches.size()) setState(GestureState::Ended);
    }
    void touchesCancelled(const TouchSet&, const Event&) override { setState(GestureState::Cancelled); }
    // handleCatch() does not clear this flag, so it outlasts the end of the catch and still holds
    // when the pan begins on the same touch.
    void reset() override { scroll_.catching_ = false; }

private:
    ScrollView& scroll_;
};

// The scroll view's own say on its recognisers.
class ScrollView::Recognizers : public GestureRecognizerDelegate {
public:
    explicit Recognizers(ScrollView& scroll) : scroll_(scroll) {}
    bool gestureRecognizerShouldBegin(GestureRecognizer& recognizer) override {
        if (&recognizer == scroll_.pinch_.get()) {
            // A pinch needs a view to zoom and a real range: with both limits at 1 it never
            // begins.
            return scroll_.delegate_ && scroll_.maximumZoom_ > scroll_.minimumZoom_ &&
                   scroll_.delegate_->viewForZoomingInScrollView(scroll_) != nullptr;
        }
        return scroll_.scrollEnabled_;
    }
    bool gestureRecognizerShouldRecognizeSimultaneously(GestureRecognizer& a, GestureRecognizer& b) override {
        // The catch and the pan follow the same finger, so they must be able to run together.
        // Recognisers of other views get no such leave here.
        return scroll_.isOwnRecognizer(a) && scroll_.isOwnRecognizer(b);
    }

private:
    ScrollView& scroll_;
};

ScrollView::ScrollView() {
    setClipsToBounds(true);
    recognizerDelegate_ = std::make_unique<Recognizers>(*this);
    // First, so that a catch has stopped the motion before the pan hears of the touch.
    catch_ = std::make_shared<CatchRecognizer>(*this);
    catch_->setDelegate(recognizerDelegate_.get());
    catch_->addTarget([this](GestureRecognizer& r) { handleCatch(r); });
    addGestureRecognizer(catch_);
    pan_ = std::make_shared<PanRecognizer>(*this);
    pan_->maximumNumberOfTouches = 10;
    // The content hears of a lift-off without waiting for the pan to decide.
    pan_->setDelaysTouchesEnded(false);
    pan_->setDelegate(recognizerDelegate_.get());
    pan_->addTarget([this](GestureRecognizer& r) { handlePan(static_cast<PanGestureRecognizer&>(r)); });
    addGestureRecognizer(pan_);
    pinch_ = std::make_shared<PinchGestureRecognizer>();
    pinch_->setDelegate(recognizerDelegate_.get());
    pinch_->addTarget([this](GestureRecognizer& r) { handlePinch(static_cast<PinchGestureRecognizer&>(r)); });
    addGestureRecognizer(pinch_);
}

ScrollView::ScrollView(const Rect& frame) : ScrollView() { setFrame(frame); }

ScrollView::~ScrollView() {
    // The recognisers are shared and may outlive this view, while the delegate they point to is
    // destroyed with it.
    catch_->setDelegate(nullptr);
    pan_->setDelegate(nullptr);
    pinch_->setDelegate(nullptr);
}

// Offsets and sizes --------------------------------------------------------------------

void ScrollView::setBounds(const Rect& b) {
    // Comparing with the old bounds keeps a move to the same offset silent. A resize may call back
    // into this method through keepOffsetInRange(); that second call changes only the origin, so
    // it goes no deeper.
    const Rect old = bounds();
    View::setBounds(b);
    if (bounds().origin != old.origin) {
        setNeedsLayout();
        contentOffsetDidChange();
        if (delegate_) delegate_->scrollViewDidScroll(*this);
    }
    if (bounds().size != old.size) keepOffsetInRange();
}

void ScrollView::keepOffsetInRange() {
    // In these states the offset may rightly lie past an edge, or something else will settle it.
    // Snapping here would cut off a bounce or pull the content from under the finger.
    if (dragging_ || endingDrag_ || catching_ || motion_ || zooming_) return;
    const Point here = contentOffset();
    const Point in = clamped(here);
    if (in != here) setContentOffset(in);
}

// decelerating_ covers gliding, bouncing back and settling on a page. An animation asked for
// through setContentOffset() is not caught.
bool ScrollView::catchesTouches() const { return decelerating_ && scrollEnabled_ && pan_->isEnabled(); }

View* ScrollView::hitTest(Point point, const Event* event) {
    View* hit = View::hitTest(point, event);
    // Takes the touch away from subviews while the content glides, so stopping it does not also
    // press a button.
    return hit && catchesTouches() ? this : hit;
}

bool ScrollView::isOwnRecognizer(const GestureRecognizer& recognizer) const {
    return &recognizer == catch_.get() || &recognizer == pan_.get() || &recognizer == pinch_.get();
}

bool ScrollView::gestureRecognizerShouldBegin(GestureRecognizer& recognizer) {
    // Turns down other recognisers that ask this view during a catch, such as a tap on the
    // content.
    if (catching_ && !isOwnRecognizer(recognizer)) return false;
    return View::gestureRecognizerShouldBegin(recognizer);
}

// Leaves a running motion in place and does not clamp, which is what lets step() use it for each
// frame. The overload below stops the motion first.
void ScrollView::setContentOffset(Point offset) { setBounds(Rect(offset, bounds().size)); }

void ScrollView::setContentOffset(Point offset, bool animated) {
    // With nowhere to go, an animated call takes the direct path too, and no end-of-animation call
    // follows.
    if (!animated || offset == contentOffset()) {
        stopScrolling();
        setContentOffset(offset);
        return;
    }
    startAnimation(offset, kScrollAnimationDuration, false);
}

void ScrollView::setContentSize(Size size) {
    contentSize_ = {std::max(0.0, size.width), std::max(0.0, size.height)};
    setNeedsLayout();
    keepOffsetInRange();
}

void ScrollView::setContentInset(const EdgeInsets& insets) {
    contentInset_ = insets;
    setNeedsLayout();
    keepOffsetInRange();
}

void ScrollView::setScrollIndicatorInsets(const EdgeInsets& insets) {
    indicatorInsets_ = insets;
    setNeedsLayout();
}

Point ScrollView::minimumContentOffset() const { return {-contentInset_.left, -contentInset_.top}; }

Point ScrollView::maximumContentOffset() const {
    // Content 1000 tall with a bottom inset of 50 in a 480-point view stops at 570. Content
    // smaller than the view falls back to the minimum, so the maximum is never below it, as
    // std::clamp needs in clamped().
    const Point lo = minimumContentOffset();
    const Size b = bounds().size;
    return {std::max(lo.x, contentSize_.width + contentInset_.right - b.width),
            std::max(lo.y, contentSize_.height + contentInset_.bottom - b.height)};
}

Point ScrollView::clamped(Point p) const {
    const Point lo = minimumContentOffset(), hi = maximumContentOffset();
    return {std::clamp(p.x, lo.x, hi.x), std::clamp(p.y, lo.y, hi.y)};
}

bool ScrollView::canScrollHorizontally() const {
    if (!scrollEnabled_) return false;
    // Content that exactly fills the view does not scroll unless it is told to bounce.
    return alwaysBounceHorizontal_ ||
           contentSize_.width + contentInset_.left + contentInset_.right > bounds().width();
}

bool ScrollView::canScrollVertically() const {
    if (!scrollEnabled_) return false;
    return alwaysBounceVertical_ || contentSize_.height + contentInset_.top + contentInset_.bottom > bounds().height();
}

void ScrollView::setScrollEnabled(bool enabled) {
    // Stored before the recognisers are toggled, so handlers set off by that already find
    // scrolling disabled. A glide with no finger on it carries on.
    scrollEnabled_ = enabled;
    if (!enabled && (dragging_ || catching_)) {
        // Ends the drag or the catch under way.
        for (GestureRecognizer* recognizer : {catch_.get(), static_cast<GestureRecognizer*>(pan_.get())}) {
            recognizer->setEnabled(false);
            recognizer->setEnabled(true);
        }
    }
}

// The rate is the share of velocity kept per millisecond. It must stay below 1, because step()
// divides by its logarithm.
void ScrollView::setDecelerationRate(double rate) { decelerationRate_ = std::clamp(rate, 0.5, 0.9999); }

bool ScrollView::canCancelContentTouches() const { return pan_->cancelsTouchesInView(); }
void ScrollView::setCanCancelContentTouches(bool on) { pan_->setCancelsTouchesInView(on); }

void ScrollView::scrollRectToVisible(const Rect& rect, bool animated) {
    // With 0 to 480 visible, a rect from 500 to 560 moves the offset to 80. The near edge is
    // checked last, so it wins for a rect larger than the view: 500 to 1100 gives 620 first, then
    // 500.
    const Rect visible = bounds();
    Point target = visible.origin;
    if (rect.maxX() > visible.maxX()) target.x = rect.maxX() - visible.width();
    if (rect.minX() < target.x) target.x = rect.minX();
    if (rect.maxY() > visible.maxY()) target.y = rect.maxY() - visible.height();
    if (rect.minY() < target.y) target.y = rect.minY();
    target = clamped(target);
    if (target == visible.origin) return;
    setContentOffset(target, animated);
}

void ScrollView::scrollToTop() {
    if (!scrollsToTop_ || (delegate_ && !delegate_->scrollViewShouldScrollToTop(*this))) return;
    // Runs even when the content is already at the top, so the delegate still hears of an end. The
    // horizontal offset is kept.
    startAnimation(Point{contentOffset().x, minimumContentOffset().y}, kScrollAnimationDuration, false);
}

// Motion ---------------------------------------------------------------------------------

void ScrollView::stopScrolling() {
    // Tells the delegate nothing and leaves the indicators up; callers see to both where needed.
    RunLoop::main().cancel(timers_, kMotionTimer);
    motion_.reset();
    decelerating_ = false;
}

void ScrollView::startAnimation(Point target, double duration, bool decelerating) {
    RunLoop::main().cancel(timers_, kMotionTimer);
    motion_ = std::make_unique<Motion>();
    motion_->decelerating = decelerating;
    // Starts from where the content is now, so replacing a motion halfway causes no jump. The
    // target is not clamped here; finishMotion() corrects one past an edge.
    motion_->from = contentOffset();
    motion_->to = target;
    motion_->start = RunLoop::main().now();
    motion_->duration = duration;
    decelerating_ = decelerating;
    showIndicators();
    RunLoop::main().schedule(timers_, kMotionTimer, kFrameInterval, [this] { step(); }, kFrameInterval);
}

void ScrollView::startDeceleration(Point velocity) {
    RunLoop::main().cancel(timers_, kMotionTimer);
    motion_ = std::make_unique<Motion>();
    motion_->physics = true;
    motion_->decelerating = true;
    motion_->velocity = velocity;
    // The first step then covers just the time since the release.
    motion_->last = RunLoop::main().now();
    decelerating_ = true;
    showIndicators();
    RunLoop::main().schedule(timers_, kMotionTimer, kFrameInterval, [this] { step(); }, kFrameInterval);
}

void ScrollView::step() {
    if (!motion_) {
        RunLoop::main().cancel(timers_, kMotionTimer);
        return;
    }
    const double now = RunLoop::main().now();
    if (!motion_->physics) {
        // A duration of zero jumps to the end instead of dividing by zero.
        const double t = motion_->duration > 0 ? std::min(1.0, (now - motion_->start) / motion_->duration) : 1;
        const double f = easeOut(t);
        const Point p{motion_->from.x + (motion_->to.x - motion_->from.x) * f,
                      motion_->from.y + (motion_->to.y - motion_->from.y) * f};
        // The last frame uses the target itself, so rounding cannot leave the content a hair off
        // the edge and set off another correction in finishMotion().
        setContentOffset(t >= 1 ? motion_->to : p);
        if (t >= 1) finishMotion();
        return;
    }
    const double dt = std::max(0.0, now - motion_->last);
    motion_->last = now;
    const Point lo = minimumContentOffset(), hi = maximumContentOffset();
    Point p = contentOffset();
    Point& v = motion_->velocity;
    // The logarithm turns the rate into exponential decay: 0.998 per millisecond gives about
    // -2.002 per second.
    const double logRate = std::log(decelerationRate_) * 1000;  // per second
    const double keep = std::exp(logRate * dt);
    auto advanceAxis = [&](double& pos, double& vel, double min, double max) {
        if (vel == 0) return;
        // The exact integral of the decaying velocity, so the distance does not depend on the
        // frame rate. At rate 0.998, 1000 points per second over 0.1 s keeps 0.8186 of the
        // velocity and moves 90.6 points.
        pos += vel * (keep - 1) / logRate;
        vel *= keep;
        if (pos < min || pos > max) {
            if (!bounces_) {
                pos = std::clamp(pos, min, max);
                vel = 0;
            } else {
                // A bouncing view may run past the edge but loses speed quickly there; without
                // bouncing it stops dead on the edge.
                vel *= std::pow(kOvershootDamping, dt);
            }
        }
        // Decay alone never reaches zero, and the motion ends only when both axes are exactly
        // zero.
        if (std::abs(vel) < kStopVelocity) vel = 0;
    };
    advanceAxis(p.x, v.x, lo.x, hi.x);
    advanceAxis(p.y, v.y, lo.y, hi.y);
    setContentOffset(p);
    if (v.x != 0 || v.y != 0) return;
    const Point rest = clamped(p);
    if (rest != p) {
        // Past an edge: spring back, still decelerating.
        motion_->physics = false;
        // The same Motion becomes a timed animation: the running timer goes on calling step(), and
        // decelerating stays set for the final report.
        motion_->from = p;
        motion_->to = rest;
        motion_->start = now;
        motion_->duration = kBounceBackDuration;
        return;
    }
    finishMotion();
}

void ScrollView::finishMotion() {
    RunLoop::main().cancel(timers_, kMotionTimer);
    const bool wasDecelerating = motion_ && motion_->decelerating;
    // The edges moved while it went (an inset or size that changed), or an animation was sent
    // past them: on to where they are now.
    if (clamped(contentOffset()) != contentOffset()) {
        // Handing on wasDecelerating keeps the kind of end call right. The delegate gets it once,
        // when the content has come to rest within the edges.
        startAnimation(clamped(contentOffset()), kBounceBackDuration, wasDecelerating);
        return;
    }
    // Cleared before the delegate is told, so a new scroll started from its callback is not wiped
    // out here.
    motion_.reset();
    decelerating_ = false;
    hideIndicators();
    // Keeps the view alive if the delegate drops its last owner in the callback. The view must be
    // held by a shared_ptr for this to work.
    auto keep = shared_from_this();
    if (!delegate_) return;
    if (wasDecelerating) delegate_->scrollViewDidEndDecelerating(*this);
    else delegate_->scrollViewDidEndScrollingAnimation(*this);
}

// Pages are as large as the view and counted from offset 0. At 400 in a view 320 wide (page 1.25),
// a forward flick goes to 640, a backward one to 320, and a slow release rounds to 320.
Point ScrollView::pagedTarget(Point velocity) const {
    const Size page = bounds().size;
    const Point p = contentOffset();
    const Point hi = maximumContentOffset();
    auto axis = [](double pos, double size, double vel, double max) {
        if (size <= 0) return pos;
        const double exact = pos / size;
        double index;
        if (vel > kPagingFlickVelocity) index = std::floor(exact) + 1;
        else if (vel < -kPagingFlickVelocity) index = std::ceil(exact) - 1;
        else index = std::round(exact);
        // The tiny margin stops a rounding error from adding a page when the range is a whole
        // number of pages.
        const double last = std::max(0.0, std::ceil(max / size - 1e-9));
        return std::clamp(index, 0.0, last) * size;
    };
    Point target{axis(p.x, page.width, velocity.x, hi.x), axis(p.y, page.height, velocity.y, hi.y)};
    // An axis that cannot scroll is only brought into range, not paged.
    if (!canScrollHorizontally()) target.x = clamped(p).x;
    if (!canScrollVertically()) target.y = clamped(p).y;
    return target;
}

// Dragging -------------------------------------------------------------------------------

void ScrollView::handleCatch(GestureRecognizer& recognizer) {
    auto keep = shared_from_this();
    switch (recognizer.state()) {
    case GestureState::Began:
        // Set before the motion is dropped, so content caught past an edge is held there by this
        // flag in keepOffsetInRange().
        catching_ = true;
        stopScrolling();
        tracking_ = true;
        showIndicators();
        break;
    case GestureState::Ended:
    case GestureState::Cancelled: {
        // Possible or Failed means no drag came of this touch, so the settling is done here;
        // otherwise handlePan() does it.
        const GestureState pan = pan_->state();
        if (pan != GestureState::Possible && pan != GestureState::Failed) break;  // the drag took over
        tracking_ = false;
        const Point here = contentOffset();
        const Point target = paging_ ? pagedTarget(Point{}) : clamped(here);
        if (target != here) {
            // Passed as a deceleration, so it can be caught again and ends with the call the
            // interrupted glide still owes.
            startAnimation(target, paging_ ? kScrollAnimationDuration : kBounceBackDuration, true);
            break;
        }
        hideIndicators();
        // stopScrolling() ended the glide silently, so its end is reported now.
        if (delegate_) delegate_->scrollViewDidEndDecelerating(*this);
        break;
    }
    default: break;
    }
}

void ScrollView::handlePan(PanGestureRecognizer& pan) {
    auto keep = shared_from_this();
    switch (pan.state()) {
    case GestureState::Began: {
        stopScrolling();
        tracking_ = true;
        dragging_ = true;
        // Later moves are measured from this start and not from the last frame, so the rubber
        // band's halving does not build up.
        dragStartOffset_ = contentOffset();
        // A finger that stopped the motion has held the content since it went down.
        dragStartTranslation_ = catching_ ? Point{} : pan.translationInView(this);
        showIndicators();
        if (delegate_) delegate_->scrollViewWillBeginDragging(*this);
        break;
    }
    case GestureState::Changed: {
        // If the pan begins at a translation of 10 and reaches 35, the content moves 25, without a
        // jump at the start.
        const Point t = pan.translationInView(this) - dragStartTranslation_;
        Point desired = dragStartOffset_ - t;
        const Point lo = minimumContentOffset(), hi = maximumContentOffset();
        auto rubber = [this](double value, double min, double max) {
            // Past an edge the content follows at half speed: with a minimum of 0, a wanted offset
            // of -60 becomes -30.
            if (value < min) return bounces_ ? min - (min - value) / 2 : min;
            if (value > max) return bounces_ ? max + (value - max) / 2 : max;
            return value;
        };
        desired.x = canScrollHorizontally() ? rubber(desired.x, lo.x, hi.x) : contentOffset().x;
        desired.y = canScrollVertically() ? rubber(desired.y, lo.y, hi.y) : contentOffset().y;
        setContentOffset(desired);
        break;
    }
    case GestureState::Ended:
    case GestureState::Cancelled: {
        tracking_ = false;
        dragging_ = false;
        // A cancelled drag counts as a release at rest, so it starts no glide, though it may still
        // settle on a page or bounce back.
        Point v = pan.state() == GestureState::Ended ? pan.velocityInView(this) : Point{};
        // The offset moves against the finger.
        v = {-v.x, -v.y};
        if (!canScrollHorizontally()) v.x = 0;
        if (!canScrollVertically()) v.y = 0;
        const Point here = contentOffset();
        bool willDecelerate = false;
        Point target = here;
        bool physics = false;
        // Order matters: paging decides first, then a release past an edge bounces back however
        // fast it was, and only a release within the edges can glide.
        if (paging_) {
            target = pagedTarget(v);
            willDecelerate = target != here;
        } else if (clamped(here) != here) {
            target = clamped(here);
            willDecelerate = true;
        } else if (std::hypot(v.x, v.y) >= kMinimumDecelerationVelocity) {
            willDecelerate = true;
            physics = true;
        }
        // dragging_ is already false and no motion has started, so this flag keeps an inset
        // changed in the callback from snapping the content before it can bounce.
        endingDrag_ = true;
        if (delegate_) delegate_->scrollViewDidEndDragging(*this, willDecelerate);
        endingDrag_ = false;
        // The delegate may have changed the insets (a refresh header opening): the bounce
        // goes to the edge they give now.
        if (!paging_ && !physics && willDecelerate) target = clamped(here);
        if (!willDecelerate) {
            hideIndicators();
            // Catches up on a range the delegate changed while the flag held the correction back.
            keepOffsetInRange();
            break;
        }
        if (delegate_) delegate_->scrollViewWillBeginDecelerating(*this);
        if (physics) startDeceleration(v);
        else startAnimation(target, paging_ ? kScrollAnimationDuration : kBounceBackDuration, true);
        break;
    }
    default: break;
    }
}

// Zooming --------------------------------------------------------------------------------

void ScrollView::setMinimumZoomScale(double scale) {
    // A limit of zero or less is ignored. The current zoom stays as it is; the new limit counts
    // from the next zoom on.
    if (scale > 0) minimumZoom_ = scale;
}

void ScrollView::setMaximumZoomScale(double scale) {
    if (scale > 0) maximumZoom_ = scale;
}

void ScrollView::applyZoom(double scale) {
    View* zoomView = delegate_ ? delegate_->viewForZoomingInScrollView(*this) : nullptr;
    // Recorded even when there is no view to zoom.
    zoomScale_ = scale;
    if (!zoomView) return;
    const Size natural = zoomView->bounds().size;
    zoomView->setTransform(AffineTransform::scale(scale, scale));
    // The transform scales about the centre, so the centre moves to keep the top left corner at
    // the content's origin. A 200 x 100 view at scale 2 gets the centre (200, 100) and a content
    // size of 400 x 200.
    zoomView->setCenter(Point{natural.width * scale / 2, natural.height * scale / 2});
    setContentSize(Size{natural.width * scale, natural.height * scale});
    if (delegate_) delegate_->scrollViewDidZoom(*this);
}

void ScrollView::setZoomScale(double scale, bool animated) {
    // Written this way round to turn away NaN as well as zero and negative scales.
    if (!(scale > 0)) return;
    // The inner max keeps the clamp valid when the maximum lies below the minimum; the minimum
    // then wins.
    scale = std::clamp(scale, minimumZoom_, std::max(minimumZoom_, maximumZoom_));
    if (animated) {
        View::animate(kScrollAnimationDuration, [this, scale] { applyZoom(scale); });
    } else {
        applyZoom(scale);
    }
    setContentOffset(clamped(contentOffset()));
}

void ScrollView::zoomToRect(const Rect& rect, bool animated) {
    if (rect.isEmpty()) return;
    const Size b = bounds().size;
    // The smaller ratio fits the whole rect: 160 x 120 in a 320 x 480 view gives 2, not 4.
    const double scale = std::clamp(std::min(b.width / rect.width(), b.height / rect.height()), minimumZoom_,
                                    std::max(minimumZoom_, maximumZoom_));
    setZoomScale(scale, animated);
    // The rect is in unzoomed content coordinates, so its middle is scaled before it is centred: a
    // middle of x = 200 at scale 2 in a view 320 wide gives 240.
    setContentOffset(clamped(Point{rect.midX() * scale - b.width / 2, rect.midY() * scale - b.height / 2}), animated);
}

void ScrollView::handlePinch(PinchGestureRecognizer& pinch) {
    auto keep = shared_from_this();
    View* zoomView = delegate_ ? delegate_->viewForZoomingInScrollView(*this) : nullptr;
    if (!zoomView) return;
    switch (pinch.state()) {
    case GestureState::Began:
        stopScrolling();
        zooming_ = true;
        // The pinch reports its scale relative to its start, so each step multiplies this value
        // and not the latest zoom.
        pinchStartScale_ = zoomScale_;
        if (delegate_) delegate_->scrollViewWillBeginZooming(*this, zoomView);
        [[fallthrough]];
    case GestureState::Changed: {
        const double scale =
            std::clamp(pinchStartScale_ * pinch.scale(), minimumZoom_, std::max(minimumZoom_, maximumZoom_));
        // The content point under the fingers stays under them.
        const Point at = pinch.locationInView(this);
        const Point offset = contentOffset();
        const Point onScreen = at - offset;
        const double old = zoomScale_;
        applyZoom(scale);
        // A finger at y = 300 with the offset at 100 is 200 down the screen. Going from scale 1 to
        // 2 puts its content point at 600, so the offset becomes 400. It is not clamped until the
        // pinch ends.
        const Point content{at.x / old * scale, at.y / old * scale};
        setContentOffset(content - onScreen);
        break;
    }
    case GestureState::Ended:
    case GestureState::Cancelled:
        zooming_ = false;
        if (delegate_) delegate_->scrollViewDidEndZooming(*this, zoomView, zoomScale_);
        if (clamped(contentOffset()) != contentOffset()) startAnimation(clamped(contentOffset()), kBounceBackDuration, false);
        break;
    default: break;
    }
}

// Indicators -----------------------------------------------------------------------------

void ScrollView::showIndicators() {
    // Stops a pending fade, so a new drag soon after the last one keeps the bars up.
    RunLoop::main().cancel(timers_, kIndicatorTimer);
    indicatorsShown_ = true;
    setNeedsLayout();
}

void ScrollView::hideIndicators() {
    RunLoop::main().cancel(timers_, kIndicatorTimer);
    RunLoop::main().schedule(timers_, kIndicatorTimer, 0.25, [this] {
        // Lowered before the fade, so that a layout pass during it leaves the bars' alpha to the
        // animation.
        indicatorsShown_ = false;
        View::animate(0.2, [this] {
            if (horizontalIndicator_) horizontalIndicator_->setAlpha(0);
            if (verticalIndicator_) verticalIndicator_->setAlpha(0);
        });
    });
}

void ScrollView::flashScrollIndicators() {
    showIndicators();
    hideIndicators();
}

void ScrollView::layoutSubviews() {
    const Rect b = bounds();
    const Size content{contentSize_.width + contentInset_.left + contentInset_.right,
                       contentSize_.height + contentInset_.top + contentInset_.bottom};
    auto place = [&](std::shared_ptr<View>& indicator, bool shows, bool vertical) {
        const double visible = vertical ? b.height() : b.width();
        const double total = vertical ? content.height : content.width;
        // The half point of slack keeps content that overflows by a rounding error from showing a
        // bar.
        const bool wanted = indicatorsShown_ && shows && total > visible + 0.5;
        if (!wanted) {
            if (indicator && indicatorsShown_) indicator->setAlpha(0);
            return;
        }
        if (!indicator) indicator = std::make_shared<ScrollIndicator>();
        // Brought forward on each pass, so content added later does not cover the bar.
        if (indicator->superview() != this) addSubview(indicator);
        else bringSubviewToFront(indicator.get());
        const double start = vertical ? indicatorInsets_.top : indicatorInsets_.left;
        const double end = vertical ? indicatorInsets_.bottom : indicatorInsets_.right;
        const double track = visible - start - end - 2 * kIndicatorMargin;
        // Zero at the minimum offset and negative when pulled past it.
        const double offset = (vertical ? b.y() + contentInset_.top : b.x() + contentInset_.left);
        // A 480-point view on 960 points of content without insets has a track of 475 and a bar of
        // 237.5. At offset 480 the bar starts at 237.5 and ends exactly at the end of the track.
        double length = track * visible / total;
        double position = track * offset / total;
        // Past the edges the bar shrinks instead of leaving the track.
        if (position < 0) {
            length += position;
            position = 0;
        }
        if (position + length > track) length = track - position;
        // The minimum length can push the bar past the end again, so the position is clamped after
        // it. The inner max keeps that clamp valid on a track shorter than the bar.
        length = std::max(kIndicatorMinimumLength, length);
        position = std::clamp(position, 0.0, std::max(0.0, track - length));
        Rect frame;
        // The bounds' origin is part of the frame, so the bar stays put on screen while the
        // content moves.
        if (vertical)
            frame = Rect(b.maxX() - kIndicatorThickness - kIndicatorMargin - indicatorInsets_.right,
                         b.y() + start + kIndicatorMargin + position, kIndicatorThickness, length);
        else
            frame = Rect(b.x() + start + kIndicatorMargin + position,
                         b.maxY() - kIndicatorThickness - kIndicatorMargin - indicatorInsets_.bottom, length,
                         kIndicatorThickness);
        indicator->setFrame(frame);
        indicator->setAlpha(1);
    };
    place(verticalIndicator_, showsVertical_, true);
    place(horizontalIndicator_, showsHorizontal_, false);
}

}  // namespace ui
