// Scroll views: a window onto content larger than the view. The content offset is the
// bounds' origin. A finger drags the content (past its edges, at half speed, when the view
// bounces), and lets go into deceleration, a bounce back or, with paging, a move to the
// nearest page; all motion runs on the main run loop's clock and reports to the delegate.
// A pinch zooms the delegate's zoom view between the minimum and maximum scale.
#pragma once

#include "platform/foundation/RunLoop.h"
#include "platform/ui/GestureRecognizer.h"
#include "platform/ui/View.h"

#include <memory>

namespace ui {

class ScrollView;

// Not owned by the scroll view; clear it before the delegate goes.
class ScrollViewDelegate {
public:
    virtual ~ScrollViewDelegate() = default;
    // After every change of the content offset (drag, deceleration, animation or code).
    virtual void scrollViewDidScroll(ScrollView&) {}
    virtual void scrollViewWillBeginDragging(ScrollView&) {}
    virtual void scrollViewDidEndDragging(ScrollView&, bool /*willDecelerate*/) {}
    virtual void scrollViewWillBeginDecelerating(ScrollView&) {}
    virtual void scrollViewDidEndDecelerating(ScrollView&) {}
    // After setContentOffset(..., true) or scrollRectToVisible(..., true) arrived.
    virtual void scrollViewDidEndScrollingAnimation(ScrollView&) {}
    virtual View* viewForZoomingInScrollView(ScrollView&) { return nullptr; }
    virtual void scrollViewWillBeginZooming(ScrollView&, View*) {}
    virtual void scrollViewDidZoom(ScrollView&) {}
    virtual void scrollViewDidEndZooming(ScrollView&, View*, double /*scale*/) {}
    virtual bool scrollViewShouldScrollToTop(ScrollView&) { return true; }
    virtual void scrollViewDidScrollToTop(ScrollView&) {}
};

class ScrollView : public View {
public:
    ScrollView();
    explicit ScrollView(const Rect& frame);
    ~ScrollView() override;

    ScrollViewDelegate* delegate() const { return delegate_; }
    void setDelegate(ScrollViewDelegate* delegate) { delegate_ = delegate; }

    Point contentOffset() const { return bounds().origin; }
    // Not clamped: code may put the content anywhere.
    void setContentOffset(Point offset);
    // Animated: moves there in 0.3 s, reporting did-scroll on the way and
    // did-end-scrolling-animation at the end.
    void setContentOffset(Point offset, bool animated);
    Size contentSize() const { return contentSize_; }
    void setContentSize(Size size);
    // Room around the content that scrolling reaches.
    const EdgeInsets& contentInset() const { return contentInset_; }
    void setContentInset(const EdgeInsets& insets);
    const EdgeInsets& scrollIndicatorInsets() const { return indicatorInsets_; }
    void setScrollIndicatorInsets(const EdgeInsets& insets);
    // Offsets that scrolling rests between.
    Point minimumContentOffset() const;
    Point maximumContentOffset() const;

    bool showsHorizontalScrollIndicator() const { return showsHorizontal_; }
    void setShowsHorizontalScrollIndicator(bool shows) { showsHorizontal_ = shows; }
    bool showsVerticalScrollIndicator() const { return showsVertical_; }
    void setShowsVerticalScrollIndicator(bool shows) { showsVertical_ = shows; }
    void flashScrollIndicators();

    bool bounces() const { return bounces_; }
    void setBounces(bool bounces) { bounces_ = bounces; }
    // Drag and bounce along the axis even when the content fits.
    bool alwaysBounceVertical() const { return alwaysBounceVertical_; }
    void setAlwaysBounceVertical(bool on) { alwaysBounceVertical_ = on; }
    bool alwaysBounceHorizontal() const { return alwaysBounceHorizontal_; }
    void setAlwaysBounceHorizontal(bool on) { alwaysBounceHorizontal_ = on; }
    // Rests at multiples of the bounds' size.
    bool isPagingEnabled() const { return paging_; }
    void setPagingEnabled(bool paging) { paging_ = paging; }
    bool isScrollEnabled() const { return scrollEnabled_; }
    void setScrollEnabled(bool enabled);
    bool scrollsToTop() const { return scrollsToTop_; }
    void setScrollsToTop(bool on) { scrollsToTop_ = on; }
    // Velocity kept per millisecond while decelerating.
    static constexpr double kDecelerationRateNormal = 0.998;
    static constexpr double kDecelerationRateFast = 0.99;
    double decelerationRate() const { return decelerationRate_; }
    void setDecelerationRate(double rate);
    // Touches of subviews are cancelled when a drag begins (yes at first).
    bool canCancelContentTouches() const;
    void setCanCancelContentTouches(bool on);
    // While on (yes at first) and scrolling is enabled, the content sees a touch-down only once
    // kContentTouchDelay has passed without a drag beginning (the finger may have moved less than
    // the drag's kPanHysteresis), the finger lifted, or it moved in a way that drags nothing; a
    // drag that begins before then keeps the touch from the content altogether. Off, or with
    // scrolling disabled, the content sees the touch-down at once.
    bool delaysContentTouches() const { return delaysContentTouches_; }
    void setDelaysContentTouches(bool on) { delaysContentTouches_ = on; }

    // A finger is on the content / has moved it / it moves on by itself after a drag (gliding,
    // bouncing back or settling on a page). A finger put down while it moves on by itself stops
    // it there and that touch is the scroll view's alone: the content never sees it and no
    // other gesture recogniser takes it (animations that code asked for are not stopped so).
    // It is a drag only once it moves as one (the content then follows the finger from where
    // it went down); lifted before, the delegate hears of no drag, the content goes back
    // inside its edges or onto the nearest page, and did-end-decelerating ends the motion.
    bool isTracking() const { return tracking_; }
    bool isDragging() const { return dragging_; }
    bool isDecelerating() const { return decelerating_; }

    // Scrolls the least distance that shows the rectangle (in content coordinates).
    void scrollRectToVisible(const Rect& rect, bool animated);
    // The status-bar tap: scrolls to the top when allowed.
    void scrollToTop();

    // Zooming of the delegate's zoom view.
    double minimumZoomScale() const { return minimumZoom_; }
    void setMinimumZoomScale(double scale);
    double maximumZoomScale() const { return maximumZoom_; }
    void setMaximumZoomScale(double scale);
    double zoomScale() const { return zoomScale_; }
    void setZoomScale(double scale, bool animated = false);
    // Zooms so that the rectangle (in the zoom view's coordinates) fills the bounds.
    void zoomToRect(const Rect& rect, bool animated);
    bool isZooming() const { return zooming_; }

    PanGestureRecognizer& panGestureRecognizer() const { return *pan_; }
    PinchGestureRecognizer& pinchGestureRecognizer() const { return *pinch_; }

    // Whether a drag along the axis moves anything.
    bool canScrollHorizontally() const;
    bool canScrollVertically() const;

    void layoutSubviews() override;
    // A new origin is a scroll: layout, contentOffsetDidChange and the delegate follow. A new
    // size, content size or inset brings an offset that lies outside the offsets scrolling
    // rests between back to the nearest of them, unless a finger holds it or a motion is under
    // way; a motion that ends outside them (an animation code asked for too) goes on to them.
    void setBounds(const Rect& bounds) override;
    View* hitTest(Point point, const Event* event) override;
    bool gestureRecognizerShouldBegin(GestureRecognizer& recognizer) override;

    // Time between frames of deceleration and scrolling animations.
    static constexpr double kFrameInterval = 1.0 / 60;
    // Length of animated scrolls and of settling on a page.
    static constexpr double kScrollAnimationDuration = 0.3;
    // Slower than this (points per second) a released drag stops where it is.
    static constexpr double kMinimumDecelerationVelocity = 30;
    // How long a touch-down is held back from the content while it may still become a drag.
    static constexpr double kContentTouchDelay = 0.15;
    // Faster than this a released drag turns the page it moved towards; slower, the
    // nearest page is taken.
    static constexpr double kPagingFlickVelocity = 300;

protected:
    // After the content offset changed, before the delegate hears of it.
    virtual void contentOffsetDidChange() {}
    // Stops deceleration and scrolling animations where they are (no delegate calls).
    void stopScrolling();

private:
    struct Motion;
    class CatchRecognizer;
    class PanRecognizer;
    class Recognizers;

    bool isOwnRecognizer(const GestureRecognizer& recognizer) const;
    void handleCatch(GestureRecognizer& recognizer);
    void handlePan(PanGestureRecognizer& pan);
    void handlePinch(PinchGestureRecognizer& pinch);
    void startAnimation(Point target, double duration, bool decelerating);
    void startDeceleration(Point velocity);
    void step();
    void finishMotion();
    Point clamped(Point offset) const;
    void keepOffsetInRange();
    bool catchesTouches() const;
    Point pagedTarget(Point velocity) const;
    void showIndicators();
    void hideIndicators();
    void applyZoom(double scale);

    ScrollViewDelegate* delegate_ = nullptr;
    Size contentSize_;
    EdgeInsets contentInset_;
    EdgeInsets indicatorInsets_;
    bool showsHorizontal_ = true;
    bool showsVertical_ = true;
    bool bounces_ = true;
    bool alwaysBounceVertical_ = false;
    bool alwaysBounceHorizontal_ = false;
    bool paging_ = false;
    bool scrollEnabled_ = true;
    bool scrollsToTop_ = true;
    bool delaysContentTouches_ = true;
    double decelerationRate_ = kDecelerationRateNormal;
    bool tracking_ = false;
    bool dragging_ = false;
    bool decelerating_ = false;
    bool zooming_ = false;
    bool catching_ = false;    // the finger down now stopped a motion
    bool endingDrag_ = false;  // the delegate hears of a drag's end
    double minimumZoom_ = 1;
    double maximumZoom_ = 1;
    double zoomScale_ = 1;
    double pinchStartScale_ = 1;
    Point dragStartOffset_;
    Point dragStartTranslation_;
    std::unique_ptr<Motion> motion_;
    std::unique_ptr<Recognizers> recognizerDelegate_;
    std::shared_ptr<GestureRecognizer> catch_;
    std::shared_ptr<PanGestureRecognizer> pan_;
    std::shared_ptr<PinchGestureRecognizer> pinch_;
    std::shared_ptr<View> horizontalIndicator_;
    std::shared_ptr<View> verticalIndicator_;
    bool indicatorsShown_ = false;
    foundation::OwnerToken timers_;
};

}  // namespace ui
