// Views: a rectangle in its superview with a layer to show it, subviews in back-to-front
// order, layout and custom drawing on demand, hit testing, gesture recognisers and a
// place in the responder chain. View animation blocks live here too.
//
// Views are held by shared_ptr: a superview owns its subviews. All of it is used on the
// main thread.
#pragma once

#include "platform/ui/Animation.h"
#include "platform/ui/Color.h"
#include "platform/ui/Geometry.h"
#include "platform/ui/Layer.h"
#include "platform/ui/Responder.h"

#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace ui {

class Canvas;
class GestureRecognizer;
class Window;

// How content (an image, or drawing from drawRect) fills the bounds.
enum class ContentMode {
    ScaleToFill,
    ScaleAspectFit,
    ScaleAspectFill,
    Redraw,  // as ScaleToFill, and drawRect again whenever the size changes
    Center,
    Top,
    Bottom,
    Left,
    Right,
    TopLeft,
    TopRight,
    BottomLeft,
    BottomRight,
};

enum AutoresizingMask : unsigned {
    kAutoresizingNone = 0,
    kAutoresizingFlexibleLeftMargin = 1 << 0,
    kAutoresizingFlexibleWidth = 1 << 1,
    kAutoresizingFlexibleRightMargin = 1 << 2,
    kAutoresizingFlexibleTopMargin = 1 << 3,
    kAutoresizingFlexibleHeight = 1 << 4,
    kAutoresizingFlexibleBottomMargin = 1 << 5,
};

enum class AnimationCurve { EaseInOut, EaseIn, EaseOut, Linear };

// Options of View::animate.
enum AnimationOptions : unsigned {
    kAnimationOptionNone = 0,
    kAnimationLayoutSubviews = 1 << 0,
    kAnimationAllowUserInteraction = 1 << 1,
    kAnimationBeginFromCurrentState = 1 << 2,
    kAnimationRepeat = 1 << 3,
    kAnimationAutoreverse = 1 << 4,
    kAnimationCurveEaseInOut = 0 << 16,
    kAnimationCurveEaseIn = 1 << 16,
    kAnimationCurveEaseOut = 2 << 16,
    kAnimationCurveLinear = 3 << 16,
};

class View : public Responder, public std::enable_shared_from_this<View> {
public:
    View();
    explicit View(const Rect& frame);
    ~View() override;

    // Geometry. The frame is in the superview's coordinates (the bounding box when a
    // transform is set); the bounds are the view's own coordinates, whose origin scrolls
    // the content; the centre is the frame's centre.
    Rect frame() const;
    virtual void setFrame(const Rect& frame);
    Rect bounds() const { return layer_.bounds(); }
    virtual void setBounds(const Rect& bounds);
    Point center() const { return layer_.position(); }
    void setCenter(Point center);
    const AffineTransform& transform() const { return layer_.transform(); }
    void setTransform(const AffineTransform& transform);

    // Looks.
    double alpha() const { return layer_.opacity(); }
    void setAlpha(double alpha);
    bool isHidden() const { return layer_.isHidden(); }
    void setHidden(bool hidden);
    bool isOpaque() const { return opaque_; }
    void setOpaque(bool opaque) { opaque_ = opaque; }
    bool clipsToBounds() const { return layer_.masksToBounds(); }
    void setClipsToBounds(bool clips) { layer_.setMasksToBounds(clips); }
    // Clear by default.
    const Color& backgroundColor() const { return layer_.backgroundColor(); }
    virtual void setBackgroundColor(const Color& color);
    ContentMode contentMode() const { return contentMode_; }
    void setContentMode(ContentMode mode);
    Layer& layer() { return layer_; }
    const Layer& layer() const { return layer_; }
    // Pixels per point of the window the view is shown in (1 outside a window).
    double contentScaleFactor() const;

    int tag() const { return tag_; }
    void setTag(int tag) { tag_ = tag; }
    bool isUserInteractionEnabled() const { return userInteractionEnabled_; }
    void setUserInteractionEnabled(bool enabled) { userInteractionEnabled_ = enabled; }
    bool isMultipleTouchEnabled() const { return multipleTouchEnabled_; }
    void setMultipleTouchEnabled(bool enabled) { multipleTouchEnabled_ = enabled; }
    const std::string& accessibilityLabel() const { return accessibilityLabel_; }
    void setAccessibilityLabel(const std::string& label) { accessibilityLabel_ = label; }

    // Hierarchy. Subviews are kept back to front, in the order of their stacking level (0 unless
    // set), and the views of one level in the order they were added: adding, inserting,
    // bringing to the front or sending to the back moves a view only among the views of its
    // level, so a view kept on a higher level (a menu over a screen's content, a tip over the
    // menu) stays above whatever its superview gains later. Drawing and hit testing follow the
    // same order. A view keeps its level when it moves to another superview.
    View* superview() const { return superview_; }
    int stackingLevel() const { return stackingLevel_; }
    // Moves the view to the front of its new level among its siblings.
    void setStackingLevel(int level);
    const std::vector<std::shared_ptr<View>>& subviews() const { return subviews_; }
    Window* window() const;
    // Adding a view that has another superview moves it.
    void addSubview(std::shared_ptr<View> view);
    void insertSubview(std::shared_ptr<View> view, size_t index);
    void insertSubviewAbove(std::shared_ptr<View> view, const View* sibling);
    void insertSubviewBelow(std::shared_ptr<View> view, const View* sibling);
    void removeFromSuperview();
    void bringSubviewToFront(const View* view);
    void sendSubviewToBack(const View* view);
    void exchangeSubviews(size_t index1, size_t index2);
    bool isDescendantOf(const View* view) const;
    // This view when it carries the tag, else the first match depth first, subviews in the
    // order they were added.
    View* viewWithTag(int tag);
    std::shared_ptr<View> sharedViewWithTag(int tag);

    virtual void willMoveToSuperview(View* newSuperview);
    virtual void didMoveToSuperview();
    virtual void willMoveToWindow(Window* newWindow);
    virtual void didMoveToWindow();
    virtual void didAddSubview(View* subview);
    virtual void willRemoveSubview(View* subview);

    // Autoresizing: how the frame follows changes of the superview's size.
    unsigned autoresizingMask() const { return autoresizingMask_; }
    void setAutoresizingMask(unsigned mask) { autoresizingMask_ = mask; }
    bool autoresizesSubviews() const { return autoresizesSubviews_; }
    void setAutoresizesSubviews(bool on) { autoresizesSubviews_ = on; }

    // Layout runs before the next drawing of the window, or at layoutIfNeeded.
    void setNeedsLayout();
    void layoutIfNeeded();
    bool needsLayout() const { return needsLayout_; }
    virtual void layoutSubviews();
    virtual Size sizeThatFits(Size size) const;
    void sizeToFit();

    // Custom drawing: drawRect is called when the view is first shown, after
    // setNeedsDisplay, and on resizing with ContentMode::Redraw; its picture is kept.
    void setNeedsDisplay();
    void setNeedsDisplay(const Rect& rect);
    bool needsDisplay() const { return needsDisplay_; }
    virtual void drawRect(Canvas& canvas, const Rect& rect);

    // Hit testing: hidden views, views with alpha below 0.01, views that take no touches
    // and points outside pointInside are skipped; subviews are tried front to back.
    virtual View* hitTest(Point point, const Event* event);
    virtual bool pointInside(Point point, const Event* event) const;

    // Coordinates between views (null: the window's).
    Point convertPoint(Point point, const View* to) const;
    Point convertPointFrom(Point point, const View* from) const;
    Rect convertRect(const Rect& rect, const View* to) const;
    Rect convertRectFrom(const Rect& rect, const View* from) const;

    // Gesture recognisers, tried for touches on this view and its subviews.
    void addGestureRecognizer(std::shared_ptr<GestureRecognizer> recognizer);
    void removeGestureRecognizer(const GestureRecognizer* recognizer);
    const std::vector<std::shared_ptr<GestureRecognizer>>& gestureRecognizers() const { return recognizers_; }
    // Asked when a recogniser of this view or of a superview is about to recognise a
    // touch that began on this view; controls say no to let their own actions run.
    virtual bool gestureRecognizerShouldBegin(GestureRecognizer& recognizer);

    // Responder chain: the controller that owns this view (set by the controller), else
    // the superview.
    Responder* nextResponder() const override;
    void setController(Responder* controller) { controller_ = controller; }
    Responder* controller() const { return controller_; }
    bool becomeFirstResponder() override;
    bool resignFirstResponder() override;
    bool isFirstResponder() const override;
    // Makes the first responder inside this view resign (`force`: even when it refuses).
    bool endEditing(bool force);

    // What a person reads on the view, for the test driver and the view-tree text: text of
    // labels and fields, titles of buttons. Empty for plain views.
    virtual std::string displayedText() const { return {}; }
    virtual std::string displayedTitle() const { return {}; }
    // The class name (for the view-tree text).
    virtual std::string typeName() const;

    // Animation blocks. Changes made inside `animations` to frame, bounds, center,
    // transform, alpha and background colour take effect at once and are shown animated;
    // `completion` runs on the main run loop when all of them have stopped, with whether
    // they ran to their end.
    static void animate(double duration, std::function<void()> animations,
                        std::function<void(bool finished)> completion = {});
    static void animate(double duration, double delay, unsigned options, std::function<void()> animations,
                        std::function<void(bool finished)> completion = {});
    // The begin/commit form: changes between the two are animated with the settings made
    // in between; the did-stop handler gets the block's identifier, whether it finished
    // and its context.
    static void beginAnimations(const std::string& identifier = {}, void* context = nullptr);
    static void commitAnimations();
    static void setAnimationDuration(double duration);
    static void setAnimationDelay(double delay);
    static void setAnimationCurve(AnimationCurve curve);
    static void setAnimationRepeatCount(double count);
    static void setAnimationRepeatAutoreverses(bool autoreverses);
    static void setAnimationBeginsFromCurrentState(bool fromCurrent);
    static void setAnimationWillStart(std::function<void(const std::string& identifier, void* context)> handler);
    static void setAnimationDidStop(
        std::function<void(const std::string& identifier, bool finished, void* context)> handler);
    static void setAnimationsEnabled(bool enabled);
    static bool areAnimationsEnabled();

    // Bumped by every change that alters what the window shows; hosts redraw on a change.
    static uint64_t renderGeneration();
    static void invalidateRendering();

    // Picture from the last drawRect (null when the view does no custom drawing).
    const ImagePtr& drawnContents() const { return drawn_; }

private:
    friend class Window;
    friend class Layer;
    friend struct ViewTreePass;

    // Something asked for layout or drawing (or showed a view that may need it).
    static void workRequested();
    void setSuperview(View* superview);
    void moveToWindow(Window* oldWindow, Window* newWindow);
    void insertAt(std::shared_ptr<View> view, size_t index);
    // Where the views of a level begin and end among the subviews.
    size_t levelBegin(int level) const;
    size_t levelEnd(int level) const;
    void boundsSizeChanged(Size oldSize);
    void autoresize(Size oldSuperSize, Size newSuperSize);
    void animateChange(const std::string& keyPath, const AnimationValue& from, const AnimationValue& to);
    // Runs drawRect into a new picture at the scale (none when the view draws nothing).
    void display(double scale);

    Layer layer_;
    View* superview_ = nullptr;
    Window* window_ = nullptr;
    std::vector<std::shared_ptr<View>> subviews_;
    std::vector<std::shared_ptr<GestureRecognizer>> recognizers_;
    Responder* controller_ = nullptr;
    int tag_ = 0;
    int stackingLevel_ = 0;
    bool opaque_ = true;
    bool userInteractionEnabled_ = true;
    bool multipleTouchEnabled_ = false;
    bool autoresizesSubviews_ = true;
    unsigned autoresizingMask_ = kAutoresizingNone;
    ContentMode contentMode_ = ContentMode::ScaleToFill;
    std::string accessibilityLabel_;
    bool needsLayout_ = true;
    bool needsDisplay_ = true;
    bool drawsNothing_ = false;  // drawRect was found not to draw
    bool baseDrawRectCalled_ = false;
    ImagePtr drawn_;
    double drawnScale_ = 0;
};

}  // namespace ui
