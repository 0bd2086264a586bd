/*
 * Draws three small value controls and turns finished touches into value-changed actions. Public
 * setters store a new value and ask for a redraw without sending the action; a touch stores the
 * value first and sends the action afterwards, so a handler reads the new one. The segmented
 * control keeps a list of segments and a parallel list of title views, and takes each segment's
 * place from one function that layout, hit testing and drawing share. The page control holds two
 * page numbers, the current one and the one its dots show, so that the dots can lag behind a tap.
 */
#include "platform/ui/Switch.h"

#include "platform/ui/Canvas.h"
#include "platform/ui/internal/KitDrawing.h"

#include <algorithm>
#include <cmath>

namespace ui {

// Switch ---------------------------------------------------------------------------------

Switch::Switch() {
    setOpaque(false);
    // This runs the override below, so the size is fixed from construction on.
    setFrame(Rect(Point{}, kSize));
}

Switch::Switch(const Rect& frame) : Switch() { setFrame(frame); }

// Only the origin of the asked frame counts: (10, 20, 200, 100) becomes (10, 20, 51, 31).
void Switch::setFrame(const Rect& frame) { Control::setFrame(Rect(frame.origin, kSize)); }

Size Switch::sizeThatFits(Size) const { return kSize; }

void Switch::setOn(bool on, bool) {
    if (on_ == on) return;
    on_ = on;
    setNeedsDisplay();
}

void Switch::setOnTintColor(const std::optional<Color>& color) {
    onTint_ = color;
    setNeedsDisplay();
}

void Switch::endTrackingWithTouch(const Touch*, const Event*) {
    // A finger lifted outside the control leaves the value alone and sends nothing.
    if (!isTouchInside()) return;
    setOn(!on_, true);
    sendActionsForControlEvents(kControlEventValueChanged);
}

void Switch::drawRect(Canvas& canvas, const Rect& rect) {
    // The 1-point stroke is centred on the path, so half a point of inset keeps it inside the
    // bounds. A 51 x 31 frame gives a 50 x 30 track with radius 15, whose ends are half circles.
    const Rect track = rect.insetBy(0.5, 0.5);
    const double radius = track.height() / 2;
    const Color onColor = onTint_ ? *onTint_ : Color::rgb255(76, 217, 100);
    canvas.setFillColor(on_ ? onColor : Color::white(0.98));
    canvas.setStrokeColor(on_ ? onColor : Color::white(0.85));
    canvas.setLineWidth(1);
    canvas.beginPath();
    canvas.addRoundedRect(track, radius);
    canvas.fillAndStrokePath();
    // The knob leaves 1 point of track above and below. In a 51 x 31 frame it is 28 across and
    // starts at x = 1.5 when off and at 50.5 - 28 - 1 = 21.5 when on.
    const double knob = track.height() - 2;
    const double x = on_ ? track.maxX() - knob - 1 : track.minX() + 1;
    // The saved state confines the shadow to the knob.
    canvas.save();
    canvas.setShadow(Size{0, 1}, 2, Color::white(0, 0.3));
    canvas.setFillColor(isHighlighted() ? Color::white(0.93) : Color::whiteColor());
    canvas.fillEllipse(Rect(x, track.minY() + 1, knob, knob));
    canvas.restore();
}

// Segmented control ----------------------------------------------------------------------

namespace {
// Stands where a segment is, so that tests can find a segment by its title.
class SegmentTitle : public View {
public:
    explicit SegmentTitle(std::string title) : title_(std::move(title)) {
        // Touches must reach the control itself, which does the tracking; this view only marks a
        // place.
        setUserInteractionEnabled(false);
        setOpaque(false);
    }
    std::string displayedTitle() const override { return title_; }

private:
    std::string title_;
};

double heightFor(SegmentedControlStyle style) { return style == SegmentedControlStyle::Bar ? 30 : 44; }
}  // namespace

SegmentedControl::SegmentedControl() {
    setOpaque(false);
    // Segment widths depend on the bounds, so a resize has to draw afresh rather than stretch the
    // old picture.
    setContentMode(ContentMode::Redraw);
}

SegmentedControl::SegmentedControl(const std::vector<std::string>& titles) : SegmentedControl() {
    // The trailing 0 is the width, which makes the segment share the free space.
    for (const auto& title : titles) segments_.push_back({title, nullptr, true, 0});
    segmentsChanged();
    const Size fit = sizeThatFits({});
    setFrame(Rect(Point{}, fit));
}

// Rebuilds the title views after a change to the list, so that segmentViews_[i] stands for
// segments_[i]; layoutSubviews relies on the matching index. The new views get their frames only
// at the next layout.
void SegmentedControl::segmentsChanged() {
    // The cast matters: compared as unsigned, kNoSegment (-1) would count as larger than any size.
    if (selected_ >= static_cast<int>(segments_.size())) selected_ = kNoSegment;
    for (auto& v : segmentViews_) v->removeFromSuperview();
    segmentViews_.clear();
    for (const auto& s : segments_) {
        auto v = std::make_shared<SegmentTitle>(s.title);
        segmentViews_.push_back(v);
        addSubview(v);
    }
    setNeedsLayout();
    setNeedsDisplay();
}

void SegmentedControl::insertSegmentWithTitle(const std::string& title, size_t index, bool) {
    // An index past the end appends.
    index = std::min(index, segments_.size());
    segments_.insert(segments_.begin() + static_cast<ptrdiff_t>(index), Segment{title, nullptr, true, 0});
    // The selection stays with its segment, not its number: with segment 1 selected, inserting at
    // 1 makes it 2. With nothing selected, -1 is below every index and stays.
    if (selected_ >= static_cast<int>(index)) ++selected_;
    segmentsChanged();
}

void SegmentedControl::insertSegmentWithImage(ImagePtr image, size_t index, bool) {
    index = std::min(index, segments_.size());
    segments_.insert(segments_.begin() + static_cast<ptrdiff_t>(index), Segment{{}, std::move(image), true, 0});
    if (selected_ >= static_cast<int>(index)) ++selected_;
    segmentsChanged();
}

void SegmentedControl::removeSegmentAtIndex(size_t index, bool) {
    if (index >= segments_.size()) return;
    segments_.erase(segments_.begin() + static_cast<ptrdiff_t>(index));
    // Removing the selected segment clears the selection, and removing an earlier one shifts it:
    // with 3 selected, removing 1 leaves 2. A later one has no effect on it.
    if (selected_ == static_cast<int>(index)) selected_ = kNoSegment;
    else if (selected_ > static_cast<int>(index)) --selected_;
    segmentsChanged();
}

void SegmentedControl::removeAllSegments() {
    segments_.clear();
    selected_ = kNoSegment;
    segmentsChanged();
}

void SegmentedControl::setTitle(const std::string& title, size_t segment) {
    if (segment >= segments_.size()) return;
    segments_[segment].title = title;
    // A segment shows a title or an image, and drawing prefers the image, so a leftover one would
    // hide the new title.
    segments_[segment].image = nullptr;
    segmentsChanged();
}

std::string SegmentedControl::titleForSegmentAtIndex(size_t segment) const {
    return segment < segments_.size() ? segments_[segment].title : std::string();
}

void SegmentedControl::setImage(ImagePtr image, size_t segment) {
    if (segment >= segments_.size()) return;
    segments_[segment].image = std::move(image);
    segments_[segment].title.clear();
    segmentsChanged();
}

ImagePtr SegmentedControl::imageForSegmentAtIndex(size_t segment) const {
    return segment < segments_.size() ? segments_[segment].image : nullptr;
}

void SegmentedControl::setEnabled(bool enabled, size_t segment) {
    if (segment >= segments_.size()) return;
    // The flag stops touches and fades the segment; an existing selection is kept, and
    // setSelectedSegmentIndex does not look at it.
    segments_[segment].enabled = enabled;
    setNeedsDisplay();
}

bool SegmentedControl::isEnabledForSegmentAtIndex(size_t segment) const {
    return segment < segments_.size() && segments_[segment].enabled;
}

void SegmentedControl::setWidth(double width, size_t segment) {
    if (segment >= segments_.size()) return;
    // A negative width becomes 0 and so means a shared width. The title views stay as they are and
    // only need new frames, hence no segmentsChanged here.
    segments_[segment].width = std::max(0.0, width);
    setNeedsLayout();
    setNeedsDisplay();
}

double SegmentedControl::widthForSegmentAtIndex(size_t segment) const {
    return segment < segments_.size() ? segments_[segment].width : 0;
}

void SegmentedControl::setSelectedSegmentIndex(int index) {
    // An index outside the list clears the selection instead of being refused.
    if (index < kNoSegment || index >= static_cast<int>(segments_.size())) index = kNoSegment;
    if (selected_ == index) return;
    selected_ = index;
    setNeedsDisplay();
}

void SegmentedControl::setSegmentedControlStyle(SegmentedControlStyle style) {
    style_ = style;
    setNeedsDisplay();
}

void SegmentedControl::setTintColor(const std::optional<Color>& color) {
    tint_ = color;
    setNeedsDisplay();
}

// Fixed widths are taken off first and the rest is split among the flexible segments. In a control
// 320 wide with widths 0, 100 and 0 the share is 110, so segment 2 starts at 210. If the fixed
// widths exceed the bounds, the share is 0 and later segments run past the right edge.
Rect SegmentedControl::rectForSegmentAtIndex(size_t segment) const {
    const Rect b = bounds();
    if (segment >= segments_.size()) return Rect::null();
    double fixed = 0;
    int flexible = 0;
    for (const auto& s : segments_) {
        if (s.width > 0) fixed += s.width;
        else ++flexible;
    }
    const double share = flexible > 0 ? std::max(0.0, b.width() - fixed) / flexible : 0;
    double x = b.x();
    for (size_t i = 0; i < segment; ++i) x += segments_[i].width > 0 ? segments_[i].width : share;
    const double w = segments_[segment].width > 0 ? segments_[segment].width : share;
    return Rect(x, b.y(), w, b.height());
}

int SegmentedControl::segmentAtPoint(Point local) const {
    for (size_t i = 0; i < segments_.size(); ++i)
        if (rectForSegmentAtIndex(i).contains(local)) return static_cast<int>(i);
    // Reached also when all widths are fixed and the point lies in the space they leave free.
    return kNoSegment;
}

Size SegmentedControl::sizeThatFits(Size) const {
    const Font font = Font::boldSystem(13);
    double widest = 0;
    for (const auto& s : segments_)
        widest = std::max(widest, s.image ? s.image->size().width : font.sizeOf(s.title).width);
    return {std::ceil((widest + 20) * segments_.size()), heightFor(style_)};
}

void SegmentedControl::layoutSubviews() {
    for (size_t i = 0; i < segmentViews_.size(); ++i) segmentViews_[i]->setFrame(rectForSegmentAtIndex(i));
}

bool SegmentedControl::beginTrackingWithTouch(const Touch& touch, const Event&) {
    pressed_ = segmentAtPoint(touch.locationInView(this));
    // A press on a disabled segment counts as no press, so it neither highlights nor selects.
    if (pressed_ != kNoSegment && !segments_[static_cast<size_t>(pressed_)].enabled) pressed_ = kNoSegment;
    setNeedsDisplay();
    return true;
}

void SegmentedControl::endTrackingWithTouch(const Touch* touch, const Event*) {
    // The press is copied and cleared first, so the highlight goes whichever way the method
    // returns. Only a finger lifted on the segment where it went down goes further.
    const int pressed = pressed_;
    pressed_ = kNoSegment;
    setNeedsDisplay();
    if (!touch || pressed == kNoSegment || segmentAtPoint(touch->locationInView(this)) != pressed) return;
    if (momentary_) {
        sendActionsForControlEvents(kControlEventValueChanged);
        return;
    }
    // Tapping the segment that is already selected sends nothing.
    if (pressed == selected_) return;
    selected_ = pressed;
    sendActionsForControlEvents(kControlEventValueChanged);
}

void SegmentedControl::cancelTrackingWithEvent(const Event*) {
    // Only the press is dropped; the selection was not touched while tracking.
    pressed_ = kNoSegment;
    setNeedsDisplay();
}

void SegmentedControl::drawRect(Canvas& canvas, const Rect& rect) {
    const Color tint = tint_ ? *tint_ : internal::defaultBarTint();
    const bool bar = style_ == SegmentedControlStyle::Bar;
    const double radius = bar ? 5 : 8;
    internal::drawButtonBody(canvas, rect, bar ? tint : Color::whiteColor(), Color::white(0.55), radius);
    const Font font = Font::boldSystem(bar ? 12 : 13);
    for (size_t i = 0; i < segments_.size(); ++i) {
        const Rect r = rectForSegmentAtIndex(i);
        // A pressed segment looks the same as the selected one, so during a press two segments can
        // be lit.
        const bool on = static_cast<int>(i) == selected_ || static_cast<int>(i) == pressed_;
        if (on) {
            canvas.save();
            canvas.beginPath();
            // The clip is the outline of the whole control, not of the segment: the end segments
            // get rounded outer corners while inner edges stay straight.
            canvas.addRoundedRect(rect.insetBy(0.5, 0.5), radius);
            canvas.clip();
            // A selected plain segment is deep enough blue for its white title.
            internal::fillGradient(canvas, r, bar ? tint : Color::rgb255(2, 110, 220),
                                   bar ? Color::rgb(tint.red() * 0.7, tint.green() * 0.7, tint.blue() * 0.7)
                                       : Color::rgb255(1, 80, 200));
            canvas.restore();
        }
        // Each segment but the first draws the divider on its own left edge, after its highlight,
        // which would otherwise cover it.
        if (i > 0) {
            canvas.setFillColor(Color::white(0.55));
            canvas.fillRect(Rect(r.x(), r.y(), 1, r.height()));
        }
        const Segment& s = segments_[i];
        canvas.save();
        // Either the segment or the whole control being disabled fades the content; the restore
        // below keeps the fade from the next segment.
        if (!s.enabled || !isEnabled()) canvas.setAlpha(0.4);
        if (s.image) {
            const Size is = s.image->size();
            // The image is centred at its own size, without scaling.
            canvas.drawImage(*s.image, Point{r.midX() - is.width / 2, r.midY() - is.height / 2});
        } else {
            canvas.setFillColor(on || bar ? Color::whiteColor() : Color::white(0.3));
            const double h = font.lineHeight();
            canvas.drawText(s.title, Rect(r.x() + 4, r.midY() - h / 2, r.width() - 8, h + 1), font,
                            LineBreakMode::TailTruncation, TextAlignment::Center);
        }
        canvas.restore();
    }
}

// Page control ---------------------------------------------------------------------------

PageControl::PageControl() {
    setOpaque(false);
    setContentMode(ContentMode::Redraw);
}

PageControl::PageControl(const Rect& frame) : PageControl() { setFrame(frame); }

void PageControl::setNumberOfPages(int pages) {
    pages_ = std::max(0, pages);
    // Both numbers are pulled into the new range: going from 5 pages to 3 while on page 4 gives
    // page 2. The inner max keeps the upper bound at 0 for an empty control, since std::clamp
    // needs its bounds in order.
    current_ = std::clamp(current_, 0, std::max(0, pages_ - 1));
    displayed_ = std::clamp(displayed_, 0, std::max(0, pages_ - 1));
    updateHidden();
    setNeedsDisplay();
}

void PageControl::setCurrentPage(int page) {
    current_ = std::clamp(page, 0, std::max(0, pages_ - 1));
    // A page set from code shows at once, even when taps defer their display.
    displayed_ = current_;
    setNeedsDisplay();
}

void PageControl::setHidesForSinglePage(bool hides) {
    hidesForSinglePage_ = hides;
    updateHidden();
}

void PageControl::updateHidden() {
    if (hidesForSinglePage_) setHidden(pages_ <= 1);
}

void PageControl::updateCurrentPageDisplay() {
    // Completes a deferred tap: the dots catch up with the page the tap has already set.
    if (displayed_ == current_) return;
    displayed_ = current_;
    setNeedsDisplay();
}

void PageControl::setPageIndicatorTintColor(const std::optional<Color>& color) {
    pageTint_ = color;
    setNeedsDisplay();
}

void PageControl::setCurrentPageIndicatorTintColor(const std::optional<Color>& color) {
    currentTint_ = color;
    setNeedsDisplay();
}

Size PageControl::sizeForNumberOfPages(int pages) const {
    pages = std::max(0, pages);
    // Five pages need 5 * 7 + 4 * 9 = 71 points. The max keeps the gaps from going negative when
    // there are no pages.
    return {pages * kDotDiameter + std::max(0, pages - 1) * kDotSpacing, 36};
}

Size PageControl::sizeThatFits(Size) const { return sizeForNumberOfPages(pages_); }

void PageControl::endTrackingWithTouch(const Touch* touch, const Event*) {
    // Without pages the clamp below would have an upper bound of -1, so that case must leave here.
    if (!touch || !isTouchInside() || pages_ == 0) return;
    const bool forward = touch->locationInView(this).x >= bounds().midX();
    current_ = std::clamp(current_ + (forward ? 1 : -1), 0, pages_ - 1);
    // When display is deferred, displayed_ keeps the old page until updateCurrentPageDisplay.
    if (!defers_) displayed_ = current_;
    setNeedsDisplay();
    sendActionsForControlEvents(kControlEventValueChanged);
}

void PageControl::drawRect(Canvas& canvas, const Rect& rect) {
    if (pages_ <= 0) return;
    const Size all = sizeForNumberOfPages(pages_);
    // The row of dots is centred: three pages in a width of 100 take 39 points and start at x =
    // 30.5, 46.5 and 62.5.
    double x = rect.midX() - all.width / 2;
    const double y = rect.midY() - kDotDiameter / 2;
    for (int i = 0; i < pages_; ++i) {
        // The highlighted dot follows displayed_, not current_, which is what makes deferring
        // visible.
        const bool current = i == displayed_;
        canvas.setFillColor(current ? (currentTint_ ? *currentTint_ : Color::whiteColor())
                                    : (pageTint_ ? *pageTint_ : Color::white(1, 0.35)));
        canvas.fillEllipse(Rect(x, y, kDotDiameter, kDotDiameter));
        x += kDotDiameter + kDotSpacing;
    }
}

}  // namespace ui
