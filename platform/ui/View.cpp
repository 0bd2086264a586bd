/*
 * Keeps the view tree and everything that hangs on it: geometry, layout, drawing, hit testing, the
 * first responder, animation blocks and the passing on of touches. Setters write the new value to
 * the layer at once and then call animateChange, which adds an animation if a block is open.
 * Requests for layout or drawing set flags and raise counters; layoutAndDisplayTree later does the
 * work from the root down. A parent owns its subviews, while a subview points back with a plain
 * pointer that has to be cleared whenever the two part. Callbacks may change the tree, so many
 * loops walk a copy of the subview list.
 */
#include "platform/ui/View.h"

#include "platform/foundation/RunLoop.h"
#include "platform/ui/Canvas.h"
#include "platform/ui/GestureRecognizer.h"
#include "platform/ui/Window.h"
#include "platform/ui/internal/AnimationEngine.h"
#include "platform/ui/internal/ViewTree.h"

#include <cxxabi.h>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstdlib>
#include <typeinfo>

namespace ui {

namespace {

// Goes up with each change that may alter the picture, so two equal readings mean that nothing was
// invalidated in between.
std::atomic<uint64_t> gRenderGeneration{1};

// One open view animation block (animate() or beginAnimations()).
struct AnimationBlock {
    std::string identifier;
    void* context = nullptr;
    double duration = 0.2;
    double delay = 0;
    AnimationCurve curve = AnimationCurve::EaseInOut;
    double repeatCount = 0;
    bool autoreverses = false;
    bool fromCurrentState = false;
    bool allowInteraction = false;
    std::function<void(const std::string&, void*)> willStart;
    std::function<void(const std::string&, bool, void*)> didStop;
    // Shared with the stop handlers of the block's animations, which live on after the block has
    // left the stack.
    std::shared_ptr<internal::CompletionGroup> group = std::make_shared<internal::CompletionGroup>();
};

// Open blocks, the innermost last. The vector is never freed, so it can still be used while static
// objects are destroyed at exit.
std::vector<AnimationBlock>& blocks() {
    static auto* stack = new std::vector<AnimationBlock>();
    return *stack;
}

bool gAnimationsEnabled = true;

TimingFunction timingFor(AnimationCurve curve) {
    switch (curve) {
    case AnimationCurve::EaseIn: return TimingFunction::easeIn();
    case AnimationCurve::EaseOut: return TimingFunction::easeOut();
    case AnimationCurve::Linear: return TimingFunction::linear();
    case AnimationCurve::EaseInOut: break;
    }
    return TimingFunction::easeInEaseOut();
}

// Closes a block: its group reports once all of its animations stopped.
void closeBlock(AnimationBlock& block) {
    if (block.willStart) {
        // Copied, because the block is gone by the time the run loop calls the handler.
        auto handler = block.willStart;
        auto identifier = block.identifier;
        void* context = block.context;
        foundation::RunLoop::main().schedule(std::max(0.0, block.delay),
                                             [handler, identifier, context] { handler(identifier, context); });
    }
    block.group->close();
}

// Shares `delta` among the flexible parts of one axis, in proportion to their sizes.
void distribute(double delta, bool flexA, double& a, bool flexB, double& b, bool flexC, double& c) {
    const int count = int(flexA) + int(flexB) + int(flexC);
    if (count == 0 || delta == 0) return;
    const double total = (flexA ? a : 0) + (flexB ? b : 0) + (flexC ? c : 0);
    auto share = [&](bool flex, double value) {
        if (!flex) return 0.0;
        // A delta of 30 over parts of 10 and 20 adds 10 and 20. When the flexible parts are all 0
        // there is no proportion to follow, and two of them get 15 each.
        return total > 0 ? delta * value / total : delta / count;
    };
    const double da = share(flexA, a), db = share(flexB, b), dc = share(flexC, c);
    a += da;
    b += db;
    c += dc;
}

}  // namespace

// Construction ---------------------------------------------------------------------------

View::View() : layer_(*this) {}

View::View(const Rect& frame) : layer_(*this) { setFrame(frame); }

View::~View() {
    // Subviews and recognizers may be held elsewhere and outlive this view, so their plain
    // pointers back to it are cleared.
    for (auto& sub : subviews_) sub->superview_ = nullptr;
    for (auto& recognizer : recognizers_) recognizer->view_ = nullptr;
    // When a window itself is being destroyed, its own members are already gone at this point,
    // hence the test against this.
    if (window_ && window_ != this && window_->firstResponder_ == this) window_->firstResponder_ = nullptr;
}

// Geometry -------------------------------------------------------------------------------

Rect View::frame() const {
    const Rect b = bounds();
    const Point c = center();
    // The frame is derived, not stored. Bounds of 100 x 50 with centre (60, 40) and a scale of 2
    // give a box of 200 x 100 around the centre, so the frame is (-40, -10, 200, 100).
    const Rect local(-b.width() / 2, -b.height() / 2, b.width(), b.height());
    const Rect placed = transform().isIdentity() ? local : transform().apply(local);
    return placed.offsetBy(c.x, c.y);
}

void View::setFrame(const Rect& frameIn) {
    const Rect f = frameIn.standardized();
    Size size = f.size;
    const AffineTransform& t = transform();
    if (!t.isIdentity()) {
        // Undoes a pure scale: a frame 200 wide under a scale of 2 needs bounds 100 wide. The
        // absolute value keeps mirrored views from getting a negative size.
        if (t.b == 0 && t.c == 0 && t.a != 0 && t.d != 0) size = {f.width() / std::abs(t.a), f.height() / std::abs(t.d)};
        else size = bounds().size;  // a turned view keeps its size; the frame only moves it
    }
    setCenter(f.center());
    // The bounds origin is kept, so setting a frame does not change what part of the content
    // shows.
    Rect b = bounds();
    b.size = size;
    setBounds(b);
}

void View::setBounds(const Rect& boundsIn) {
    const Rect old = bounds();
    const Rect b(boundsIn.origin, Size{std::max(0.0, boundsIn.width()), std::max(0.0, boundsIn.height())});
    // Inside an animation block an equal value still goes on to animateChange: the property may be
    // on its way from an earlier animation even though the layer already holds the target.
    if (b == old && blocks().empty()) return;
    layer_.setBounds(b);
    animateChange("bounds", old, b);
    // A change of origin alone, as in scrolling, neither asks for layout nor resizes the subviews.
    if (b.size != old.size) boundsSizeChanged(old.size);
}

void View::setCenter(Point c) {
    const Point old = center();
    if (c == old && blocks().empty()) return;
    layer_.setPosition(c);
    animateChange("position", old, c);
}

void View::setTransform(const AffineTransform& t) {
    const AffineTransform old = transform();
    layer_.setTransform(t);
    animateChange("transform", old, t);
}

void View::setAlpha(double alpha) {
    const double old = layer_.opacity();
    layer_.setOpacity(alpha);
    // The end value is read back, so the animation stops at what the layer really holds.
    animateChange("opacity", old, layer_.opacity());
}

void View::setHidden(bool hidden) { layer_.setHidden(hidden); }

void View::setBackgroundColor(const Color& color) {
    const Color old = layer_.backgroundColor();
    layer_.setBackgroundColor(color);
    animateChange("backgroundColor", old, color);
}

void View::setContentMode(ContentMode mode) {
    contentMode_ = mode;
    invalidateRendering();
}

double View::contentScaleFactor() const { return window_ ? window_->scale() : 1; }

void View::boundsSizeChanged(Size oldSize) {
    setNeedsLayout();
    if (contentMode_ == ContentMode::Redraw) setNeedsDisplay();
    if (!autoresizesSubviews_) return;
    const Size newSize = bounds().size;
    // Walks a copy, since resizing a subview can run code that changes the list.
    for (auto& sub : std::vector<std::shared_ptr<View>>(subviews_)) sub->autoresize(oldSize, newSize);
}

void View::autoresize(Size oldSuper, Size newSuper) {
    const unsigned m = autoresizingMask_;
    if (m == kAutoresizingNone) return;
    Rect f = frame();
    // The three parts of an axis add up to the old superview size, so the change in size can be
    // shared among the flexible ones. With x 10, width 60 and right margin 30, growing from 100 to
    // 150 with flexible width and right margin splits 50 as 60 to 30: the width becomes 93.3 and
    // the margin 46.7.
    double left = f.x(), width = f.width(), right = oldSuper.width - f.maxX();
    double top = f.y(), height = f.height(), bottom = oldSuper.height - f.maxY();
    distribute(newSuper.width - oldSuper.width, m & kAutoresizingFlexibleLeftMargin, left, m & kAutoresizingFlexibleWidth,
               width, m & kAutoresizingFlexibleRightMargin, right);
    distribute(newSuper.height - oldSuper.height, m & kAutoresizingFlexibleTopMargin, top,
               m & kAutoresizingFlexibleHeight, height, m & kAutoresizingFlexibleBottomMargin, bottom);
    // A superview that shrinks by more than the view can give leaves a size of 0 instead of a
    // negative one.
    setFrame(Rect(left, top, std::max(0.0, width), std::max(0.0, height)));
}

// Hierarchy ------------------------------------------------------------------------------

Window* View::window() const { return window_; }

namespace {
// Tells the view first, then its subviews, all while window() still returns the old window.
void notifyWillMoveToWindow(View& view, Window* newWindow) {
    view.willMoveToWindow(newWindow);
    for (const auto& sub : std::vector<std::shared_ptr<View>>(view.subviews())) notifyWillMoveToWindow(*sub, newWindow);
}
}  // namespace

void View::moveToWindow(Window* oldWindow, Window* newWindow) {
    window_ = newWindow;
    if (oldWindow != newWindow) {
        // A view that already has an image keeps it across the move; one without an image asks to
        // be drawn.
        needsDisplay_ = needsDisplay_ || drawn_ == nullptr;
        setNeedsLayout();
    }
    didMoveToWindow();
    for (const auto& sub : std::vector<std::shared_ptr<View>>(subviews_)) sub->moveToWindow(oldWindow, newWindow);
}

// All ways of adding a view end here. It takes the view out of its old parent, puts it in at a
// permitted index, and then tells the windows and the views. The will-callbacks run before the new
// link is made and the did-callbacks after it, so an override can rely on superview() in both.
void View::insertAt(std::shared_ptr<View> view, size_t index) {
    // Putting a view into itself or into one of its own descendants would make a loop in the tree.
    if (!view || view.get() == this || isDescendantOf(view.get())) return;
    View* oldSuperview = view->superview_;
    Window* oldWindow = view->window_;
    Window* newWindow = window();
    if (oldSuperview) {
        oldSuperview->willRemoveSubview(view.get());
        auto& siblings = oldSuperview->subviews_;
        auto it = std::find(siblings.begin(), siblings.end(), view);
        if (it != siblings.end()) {
            // Taking the view out shifts the later siblings down by one. Moving A to index 2 in
            // [A, B, C] leaves [B, C] and index 1, giving [B, A, C].
            if (oldSuperview == this && static_cast<size_t>(it - siblings.begin()) < index) --index;
            siblings.erase(it);
        }
    }
    if (oldSuperview != this) view->willMoveToSuperview(this);
    if (oldWindow != newWindow) notifyWillMoveToWindow(*view, newWindow);
    // Keeps the list sorted by stacking level, whatever index was asked for. With levels 0, 0, 1 a
    // new view of level 0 asked for at index 3 goes in at 2. The bounds are counted after the
    // removal above, so they fit the list as it is now.
    index = std::clamp(index, levelBegin(view->stackingLevel_), levelEnd(view->stackingLevel_));
    subviews_.insert(subviews_.begin() + static_cast<ptrdiff_t>(index), view);
    view->superview_ = this;
    if (oldWindow != newWindow) {
        // Called while the subtree's window pointers still name the old window; moveToWindow then
        // changes them.
        if (oldWindow) oldWindow->viewLeaving(view.get());
        view->moveToWindow(oldWindow, newWindow);
    }
    if (oldSuperview != this) view->didMoveToSuperview();
    didAddSubview(view.get());
    if (oldSuperview && oldSuperview != this) oldSuperview->setNeedsLayout();
    setNeedsLayout();
    invalidateRendering();
}

// Appends, though views of a higher stacking level still stay in front.
void View::addSubview(std::shared_ptr<View> view) {
    const size_t end = subviews_.size();
    insertAt(std::move(view), end);
}

void View::insertSubview(std::shared_ptr<View> view, size_t index) { insertAt(std::move(view), index); }

void View::insertSubviewAbove(std::shared_ptr<View> view, const View* sibling) {
    auto it = std::find_if(subviews_.begin(), subviews_.end(), [&](const auto& s) { return s.get() == sibling; });
    // An unknown sibling puts the view at the front, in insertSubviewBelow as well.
    insertAt(std::move(view), it == subviews_.end() ? subviews_.size() : static_cast<size_t>(it - subviews_.begin()) + 1);
}

void View::insertSubviewBelow(std::shared_ptr<View> view, const View* sibling) {
    auto it = std::find_if(subviews_.begin(), subviews_.end(), [&](const auto& s) { return s.get() == sibling; });
    insertAt(std::move(view), it == subviews_.end() ? subviews_.size() : static_cast<size_t>(it - subviews_.begin()));
}

void View::removeFromSuperview() {
    View* parent = superview_;
    if (!parent) return;
    // The parent may hold the only reference, and the erase below would then destroy the view in
    // the middle of this method.
    auto keep = shared_from_this();
    Window* oldWindow = window_;
    parent->willRemoveSubview(this);
    willMoveToSuperview(nullptr);
    if (oldWindow) notifyWillMoveToWindow(*this, nullptr);
    auto& siblings = parent->subviews_;
    siblings.erase(std::remove(siblings.begin(), siblings.end(), keep), siblings.end());
    superview_ = nullptr;
    if (oldWindow) {
        // By now the view is out of the parent's list, but its window pointers are still set until
        // moveToWindow clears them for the whole subtree.
        oldWindow->viewLeaving(this);
        moveToWindow(oldWindow, nullptr);
    }
    didMoveToSuperview();
    parent->setNeedsLayout();
    invalidateRendering();
}

// The list is sorted by level, so the number of views below a level is the index where it starts.
// For levels -1, 0, 0, 2, level 0 runs from 1 to levelEnd's 3.
size_t View::levelBegin(int level) const {
    return static_cast<size_t>(std::count_if(subviews_.begin(), subviews_.end(), [&](const auto& s) {
        return s->stackingLevel_ < level;
    }));
}

size_t View::levelEnd(int level) const {
    return static_cast<size_t>(std::count_if(subviews_.begin(), subviews_.end(), [&](const auto& s) {
        return s->stackingLevel_ <= level;
    }));
}

void View::setStackingLevel(int level) {
    if (level == stackingLevel_) return;
    stackingLevel_ = level;
    // The new level may not fit the old position. This takes the view out and puts it back as the
    // frontmost of its new level, which restores the sorting.
    if (superview_) superview_->bringSubviewToFront(this);
}

void View::bringSubviewToFront(const View* view) {
    auto it = std::find_if(subviews_.begin(), subviews_.end(), [&](const auto& s) { return s.get() == view; });
    if (it == subviews_.end()) return;
    auto moved = *it;
    // Must come before levelEnd is counted, or the view would count itself and the index could lie
    // past the end.
    subviews_.erase(it);
    subviews_.insert(subviews_.begin() + static_cast<ptrdiff_t>(levelEnd(moved->stackingLevel_)), moved);
    invalidateRendering();
}

// Goes behind the views of its own level, but stays in front of those of lower levels.
void View::sendSubviewToBack(const View* view) {
    auto it = std::find_if(subviews_.begin(), subviews_.end(), [&](const auto& s) { return s.get() == view; });
    if (it == subviews_.end()) return;
    auto moved = *it;
    subviews_.erase(it);
    subviews_.insert(subviews_.begin() + static_cast<ptrdiff_t>(levelBegin(moved->stackingLevel_)), moved);
    invalidateRendering();
}

void View::exchangeSubviews(size_t index1, size_t index2) {
    if (index1 >= subviews_.size() || index2 >= subviews_.size()) return;
    // Views of two levels keep their levels' order.
    if (subviews_[index1]->stackingLevel_ != subviews_[index2]->stackingLevel_) return;
    std::swap(subviews_[index1], subviews_[index2]);
    invalidateRendering();
}

// A view counts as its own descendant; insertAt and endEditing rely on that.
bool View::isDescendantOf(const View* view) const {
    for (const View* v = this; v; v = v->superview_)
        if (v == view) return true;
    return false;
}

// Searches depth first, the view itself before its subviews and those from back to front, so the
// first match wins when a tag is used twice.
View* View::viewWithTag(int tag) {
    if (tag_ == tag) return this;
    for (const auto& sub : subviews_)
        if (View* found = sub->viewWithTag(tag)) return found;
    return nullptr;
}

std::shared_ptr<View> View::sharedViewWithTag(int tag) {
    View* found = viewWithTag(tag);
    return found ? found->shared_from_this() : nullptr;
}

void View::willMoveToSuperview(View*) {}
void View::didMoveToSuperview() {}
void View::willMoveToWindow(Window*) {}
void View::didMoveToWindow() {}
void View::didAddSubview(View*) {}
void View::willRemoveSubview(View*) {}

// Layout and drawing ---------------------------------------------------------------------

void View::setNeedsLayout() {
    needsLayout_ = true;
    // Raises the request counter, by which layoutAndDisplayTree sees that another round is needed.
    workRequested();
    invalidateRendering();
}

void View::layoutIfNeeded() {
    if (needsLayout_) {
        // Cleared before the call, so that a request made inside layoutSubviews is not lost.
        needsLayout_ = false;
        layoutSubviews();
    }
    // Subviews come after their parent, whose layout may just have changed their sizes.
    for (const auto& sub : std::vector<std::shared_ptr<View>>(subviews_)) sub->layoutIfNeeded();
}

void View::layoutSubviews() {}

Size View::sizeThatFits(Size) const { return bounds().size; }

void View::sizeToFit() {
    const Rect f = frame();
    const Size fit = sizeThatFits(bounds().size);
    setFrame(Rect(f.origin, fit));
}

void View::setNeedsDisplay() {
    // Once display has found that there is nothing to draw, later requests cost nothing.
    if (drawsNothing_) return;
    needsDisplay_ = true;
    workRequested();
    invalidateRendering();
}

// The rectangle is ignored: a view is redrawn as a whole.
void View::setNeedsDisplay(const Rect&) { setNeedsDisplay(); }

// The flag tells display that the call reached the base version.
void View::drawRect(Canvas&, const Rect&) { baseDrawRectCalled_ = true; }

void View::display(double scale) {
    needsDisplay_ = false;
    const Rect b = bounds();
    if (b.width() <= 0 || b.height() <= 0) {
        // An empty view drops its image, or the old picture would remain after shrinking to
        // nothing.
        drawn_ = nullptr;
        return;
    }
    Canvas canvas(b.size, scale);
    // Lets drawRect work in bounds coordinates: with a bounds origin of (0, 100), a point at y 100
    // lands at the top of the canvas.
    canvas.translate(-b.x(), -b.y());
    baseDrawRectCalled_ = false;
    drawRect(canvas, b);
    // Both conditions are needed. An override may call the base version and still draw, and one
    // that does not call it keeps its image even if it is blank.
    if (baseDrawRectCalled_ && !canvas.hasDrawn()) {
        drawsNothing_ = true;
        drawn_ = nullptr;
        return;
    }
    drawn_ = canvas.makeImage();
    drawnScale_ = scale;
    invalidateRendering();
}

namespace {
// Counts requests for layout or drawing from all views. It is compared for change alone and orders
// no other data, so relaxed access is enough.
std::atomic<uint64_t> gWorkRequests{0};
}  // namespace

void View::workRequested() { gWorkRequests.fetch_add(1, std::memory_order_relaxed); }

// One pass over the tree for layout and one for drawing. Each reports whether it ran anything,
// which tells the loop below when to stop.
struct ViewTreePass {
    static bool layout(View& view) {
        bool ran = false;
        if (view.needsLayout_) {
            view.needsLayout_ = false;
            view.layoutSubviews();
            ran = true;
        }
        // The call stands before ran, so the short circuit cannot skip a subview. The same order
        // is used in display and in the rounds below.
        for (const auto& sub : std::vector<std::shared_ptr<View>>(view.subviews_)) ran = layout(*sub) || ran;
        return ran;
    }

    static bool display(View& view, double scale) {
        // Leaves out the whole subtree. The flags stay set, so the views are drawn in the first
        // pass after they show again.
        if (view.isHidden()) return false;
        bool ran = false;
        // An image made for another scale is drawn anew even if nobody asked for it.
        const bool stale = view.drawn_ && view.drawnScale_ != scale;
        if (!view.drawsNothing_ && (view.needsDisplay_ || stale)) {
            view.display(scale);
            ran = true;
        }
        for (const auto& sub : std::vector<std::shared_ptr<View>>(view.subviews_)) ran = display(*sub, scale) || ran;
        return ran;
    }
};

namespace internal {
bool layoutAndDisplayTree(View& root, double scale) {
    bool any = false;
    // drawRect and layoutSubviews may add views or ask for more; a few rounds settle it.
    for (int round = 0; round < 8; ++round) {
        // Read before the round starts. If a drawRect asks for layout during the round, the value
        // has changed at the end and a further round handles it; the limit of 8 stops views that
        // ask each time.
        const uint64_t asked = gWorkRequests.load(std::memory_order_relaxed);
        bool ran = ViewTreePass::layout(root);
        ran = ViewTreePass::display(root, scale) || ran;
        if (!ran) break;
        any = true;
        // Nothing asked for more during the round: another would find nothing to do.
        if (gWorkRequests.load(std::memory_order_relaxed) == asked) break;
    }
    return any;
}
}  // namespace internal

// Hit testing and coordinates ------------------------------------------------------------

View* View::hitTest(Point point, const Event* event) {
    // A view that fails here hides its subviews from touches too.
    if (isHidden() || !userInteractionEnabled_ || alpha() < 0.01 || layer_.blocksInteraction()) return nullptr;
    // Parts of subviews that stick out of these bounds cannot be hit.
    if (!pointInside(point, event)) return nullptr;
    // From back to front of the list, because later subviews lie on top.
    for (auto it = subviews_.rbegin(); it != subviews_.rend(); ++it) {
        View& sub = **it;
        if (View* hit = sub.hitTest(sub.convertPointFrom(point, this), event)) return hit;
    }
    return this;
}

bool View::pointInside(Point point, const Event*) const { return bounds().contains(point); }

namespace {
// Measures from the middle of the bounds, applies the transform there and then adds the centre.
// With a bounds origin of (0, 100), size 200 x 200 and centre (100, 100), the point (10, 120)
// becomes (-90, -80) and then (10, 20).
Point toSuperview(const View& v, Point p) {
    const Rect b = v.bounds();
    Point rel{p.x - b.x() - b.width() / 2, p.y - b.y() - b.height() / 2};
    if (!v.transform().isIdentity()) rel = v.transform().apply(rel);
    return rel + v.center();
}

// The steps of toSuperview undone in reverse order.
Point fromSuperview(const View& v, Point q) {
    const Rect b = v.bounds();
    Point rel = q - v.center();
    if (!v.transform().isIdentity()) rel = v.transform().inverted().apply(rel);
    return {rel.x + b.x() + b.width() / 2, rel.y + b.y() + b.height() / 2};
}

// Into the coordinates of the tree's root (the window).
Point toRoot(const View* v, Point p) {
    for (; v && v->superview(); v = v->superview()) p = toSuperview(*v, p);
    return p;
}

// A null view stands for the root's coordinates, so the point is returned unchanged.
Point fromRoot(const View* v, Point p) {
    if (!v) return p;
    std::vector<const View*> chain;
    for (const View* x = v; x && x->superview(); x = x->superview()) chain.push_back(x);
    // The chain was gathered from the view outwards, while the point has to come down from the
    // root, so it is walked backwards.
    for (auto it = chain.rbegin(); it != chain.rend(); ++it) p = fromSuperview(**it, p);
    return p;
}
}  // namespace

Point View::convertPoint(Point point, const View* to) const {
    if (to == this) return point;
    // A direct subview needs a single step down in place of the way up to the root and back.
    if (to && to->superview() == this && to->transform().isIdentity() && transform().isIdentity())
        return fromSuperview(*to, point);
    return fromRoot(to, toRoot(this, point));
}

Point View::convertPointFrom(Point point, const View* from) const {
    if (from == this) return point;
    if (from && superview_ == from) return fromSuperview(*this, point);
    return fromRoot(this, toRoot(from, point));
}

// Converts all four corners and returns the box around them, as a turned rectangle no longer has
// its extremes at two fixed corners. A square of side 10 turned by 45 degrees gives a box about
// 14.1 wide.
Rect View::convertRect(const Rect& rect, const View* to) const {
    const Point corners[4] = {{rect.minX(), rect.minY()}, {rect.maxX(), rect.minY()}, {rect.minX(), rect.maxY()},
                              {rect.maxX(), rect.maxY()}};
    Rect out = Rect::null();
    for (const Point& c : corners) out = out.unionWith(Rect(convertPoint(c, to), Size{}));
    return out;
}

Rect View::convertRectFrom(const Rect& rect, const View* from) const {
    const Point corners[4] = {{rect.minX(), rect.minY()}, {rect.maxX(), rect.minY()}, {rect.minX(), rect.maxY()},
                              {rect.maxX(), rect.maxY()}};
    Rect out = Rect::null();
    for (const Point& c : corners) out = out.unionWith(Rect(convertPointFrom(c, from), Size{}));
    return out;
}

// Gestures and responders ----------------------------------------------------------------

void View::addGestureRecognizer(std::shared_ptr<GestureRecognizer> recognizer) {
    if (!recognizer) return;
    // A recognizer belongs to one view at a time, so it leaves the old one first.
    if (View* old = recognizer->view_; old && old != this) old->removeGestureRecognizer(recognizer.get());
    if (std::find(recognizers_.begin(), recognizers_.end(), recognizer) != recognizers_.end()) return;
    recognizer->view_ = this;
    recognizers_.push_back(std::move(recognizer));
}

void View::removeGestureRecognizer(const GestureRecognizer* recognizer) {
    auto it = std::find_if(recognizers_.begin(), recognizers_.end(), [&](const auto& r) { return r.get() == recognizer; });
    if (it == recognizers_.end()) return;
    // The list may hold the last reference, and the recognizer is still needed after the erase.
    auto keep = *it;
    recognizers_.erase(it);
    if (window_) window_->forgetRecognizer(keep.get());
    keep->view_ = nullptr;
}

bool View::gestureRecognizerShouldBegin(GestureRecognizer&) { return true; }

Responder* View::nextResponder() const {
    // A view with a controller passes events to it first, not straight to the superview.
    if (controller_) return controller_;
    return superview_;
}

bool View::becomeFirstResponder() {
    Window* w = window();
    if (!w || !canBecomeFirstResponder()) return false;
    if (w->firstResponder_ == this) return true;
    Responder* current = w->firstResponder_;
    if (current) {
        // A switch is one change (old -> new) for the window, not a resign and a become.
        if (!current->canResignFirstResponder()) return false;
        w->switchingFirstResponder_ = true;
        const bool resigned = current->resignFirstResponder();
        w->switchingFirstResponder_ = false;
        if (!resigned) {
            // The old responder may have given up its status before it refused, so it is put back.
            w->firstResponder_ = current;
            return false;
        }
    }
    // A successful resign can have cleared the pointer. Setting it back lets setFirstResponder see
    // one change from the old responder to this view.
    w->firstResponder_ = current;
    w->setFirstResponder(this);
    return true;
}

// Also returns true when the view was not first responder, since there is nothing to give up.
bool View::resignFirstResponder() {
    if (Window* w = window(); w && w->firstResponder_ == this) w->setFirstResponder(nullptr);
    return true;
}

bool View::isFirstResponder() const { return window_ && window_->firstResponder_ == this; }

bool View::endEditing(bool force) {
    Window* w = window();
    if (!w || !w->firstResponder_) return true;
    auto* view = dynamic_cast<View*>(w->firstResponder_);
    // A first responder outside this subtree is left alone, and the answer is still true: nothing
    // in here is being edited.
    if (!view || !view->isDescendantOf(this)) return true;
    if (force) {
        view->resignFirstResponder();
        // The view may have refused, for instance because its delegate said no; a forced end takes
        // the status away all the same.
        if (w->firstResponder_ == view) w->setFirstResponder(nullptr);
        return true;
    }
    return view->canResignFirstResponder() && view->resignFirstResponder();
}

std::string View::typeName() const {
    const char* mangled = typeid(*this).name();
    int status = 0;
    char* demangled = abi::__cxa_demangle(mangled, nullptr, nullptr, &status);
    std::string name = status == 0 && demangled ? demangled : mangled;
    // The demangled name comes from malloc. On failure the pointer is null, which free accepts.
    std::free(demangled);
    // Tests for the prefix at position 0: "ui::TextView" becomes "TextView".
    if (name.rfind("ui::", 0) == 0) name = name.substr(4);
    return name;
}

// Rendering generation -------------------------------------------------------------------

uint64_t View::renderGeneration() { return gRenderGeneration.load(); }
void View::invalidateRendering() { gRenderGeneration.fetch_add(1); }

// Animation blocks -----------------------------------------------------------------------

void View::animateChange(const std::string& keyPath, const AnimationValue& from, const AnimationValue& to) {
    auto& stack = blocks();
    if (stack.empty() || !gAnimationsEnabled || Transaction::disableActions()) return;
    const AnimationBlock& block = stack.back();
    if (block.duration <= 0) return;
    BasicAnimation animation = BasicAnimation::make(keyPath);
    animation.fromValue = from;
    // From what shows now when an animation of the property is under way (the model
    // already holds the new value).
    if (block.fromCurrentState && layer_.animationForKey(keyPath))
        if (auto shown = layer_.presentationValueForKeyPath(keyPath)) animation.fromValue = *shown;
    animation.toValue = to;
    animation.duration = block.duration;
    animation.beginTime = block.delay;
    // The layer already holds the end value. Without the backwards fill it would show during the
    // delay and then jump back to the start.
    animation.fillMode = block.delay > 0 ? FillMode::Backwards : FillMode::Removed;
    animation.timingFunction = timingFor(block.curve);
    animation.repeatCount = block.repeatCount;
    animation.autoreverses = block.autoreverses;
    auto group = block.group;
    // Each add is matched by one stopped call, which is how the group knows when the last
    // animation is over.
    group->add();
    animation.didStop = [group](bool finished) { group->stopped(finished); };
    AnimationEngine::add(layer_, animation, keyPath, !block.allowInteraction);
}

void View::animate(double duration, std::function<void()> animations, std::function<void(bool)> completion) {
    animate(duration, 0, kAnimationOptionNone, std::move(animations), std::move(completion));
}

void View::animate(double duration, double delay, unsigned options, std::function<void()> animations,
                   std::function<void(bool)> completion) {
    AnimationBlock block;
    block.duration = duration;
    block.delay = std::max(0.0, delay);
    // The curve is a two-bit number in bits 16 and 17, not a set of flags, so it is masked out and
    // compared as a whole.
    switch (options & (3u << 16)) {
    case kAnimationCurveEaseIn: block.curve = AnimationCurve::EaseIn; break;
    case kAnimationCurveEaseOut: block.curve = AnimationCurve::EaseOut; break;
    case kAnimationCurveLinear: block.curve = AnimationCurve::Linear; break;
    default: block.curve = AnimationCurve::EaseInOut; break;
    }
    block.repeatCount = (options & kAnimationRepeat) ? kRepeatForever : 0;
    block.autoreverses = options & kAnimationAutoreverse;
    block.fromCurrentState = options & kAnimationBeginFromCurrentState;
    block.allowInteraction = options & kAnimationAllowUserInteraction;
    block.group->done = std::move(completion);
    blocks().push_back(std::move(block));
    if (animations) animations();
    // Takes whichever block is last, so begin and commit calls inside the closure have to be
    // balanced.
    AnimationBlock done = std::move(blocks().back());
    // Popped before closing, so changes made by a completion that runs during closeBlock do not
    // join this block.
    blocks().pop_back();
    closeBlock(done);
}

// The block stays open until commitAnimations; property changes made in between are animated with
// its settings.
void View::beginAnimations(const std::string& identifier, void* context) {
    AnimationBlock block;
    block.identifier = identifier;
    block.context = context;
    blocks().push_back(std::move(block));
}

void View::commitAnimations() {
    auto& stack = blocks();
    if (stack.empty()) return;
    AnimationBlock block = std::move(stack.back());
    stack.pop_back();
    if (block.didStop) {
        // The group reports just the finished flag, so the identifier and context are captured
        // here for the handler.
        block.group->done = [handler = block.didStop, identifier = block.identifier, context = block.context](bool finished) {
            handler(identifier, finished, context);
        };
    }
    closeBlock(block);
}

// This setter and the ones after it act on the innermost open block and do nothing when there is
// none. They should come before the property changes they are meant for.
void View::setAnimationDuration(double duration) {
    if (!blocks().empty()) blocks().back().duration = duration;
}
void View::setAnimationDelay(double delay) {
    if (!blocks().empty()) blocks().back().delay = std::max(0.0, delay);
}
void View::setAnimationCurve(AnimationCurve curve) {
    if (!blocks().empty()) blocks().back().curve = curve;
}
void View::setAnimationRepeatCount(double count) {
    if (!blocks().empty()) blocks().back().repeatCount = count;
}
void View::setAnimationRepeatAutoreverses(bool autoreverses) {
    if (!blocks().empty()) blocks().back().autoreverses = autoreverses;
}
void View::setAnimationBeginsFromCurrentState(bool fromCurrent) {
    if (!blocks().empty()) blocks().back().fromCurrentState = fromCurrent;
}
void View::setAnimationWillStart(std::function<void(const std::string&, void*)> handler) {
    if (!blocks().empty()) blocks().back().willStart = std::move(handler);
}
void View::setAnimationDidStop(std::function<void(const std::string&, bool, void*)> handler) {
    if (!blocks().empty()) blocks().back().didStop = std::move(handler);
}
// Property changes still take effect while this is off; they just get no new animation.
void View::setAnimationsEnabled(bool enabled) { gAnimationsEnabled = enabled; }
bool View::areAnimationsEnabled() { return gAnimationsEnabled; }

// Touches and events ---------------------------------------------------------------------

View* Touch::view() const { return view_.lock().get(); }

// Touch positions are kept in root coordinates, which is why the conversion starts from a null
// view.
Point Touch::locationInView(const View* view) const { return view ? view->convertPointFrom(location_, nullptr) : location_; }

Point Touch::downLocationInView(const View* view) const {
    return view ? view->convertPointFrom(downLocation_, nullptr) : downLocation_;
}

Point Touch::previousLocationInView(const View* view) const {
    return view ? view->convertPointFrom(previous_, nullptr) : previous_;
}

TouchSet Event::touchesForView(const View* view) const {
    TouchSet out;
    for (const auto& touch : touches_)
        if (touch->view() == view) out.push_back(touch);
    return out;
}

// An unhandled touch climbs the responder chain until an override takes it or the chain ends. An
// override that does not call this version stops the touch there; the other three phases work
// alike.
void Responder::touchesBegan(const TouchSet& touches, const Event& event) {
    if (Responder* next = nextResponder()) next->touchesBegan(touches, event);
}
void Responder::touchesMoved(const TouchSet& touches, const Event& event) {
    if (Responder* next = nextResponder()) next->touchesMoved(touches, event);
}
void Responder::touchesEnded(const TouchSet& touches, const Event& event) {
    if (Responder* next = nextResponder()) next->touchesEnded(touches, event);
}
void Responder::touchesCancelled(const TouchSet& touches, const Event& event) {
    if (Responder* next = nextResponder()) next->touchesCancelled(touches, event);
}

}  // namespace ui
