/*
 * Draws a twelve-spoke spinner and a progress bar. The spinner paints one still picture and turns
 * it by a repeating rotation of its layer, so the spokes need no repainting between steps;
 * starting and stopping add and remove that rotation and control whether the view is hidden. The
 * progress bar paints its own track and leaves the filled part to a child view, whose width
 * layoutSubviews derives from the stored fraction. A change of progress therefore alters the
 * child's frame and not the track.
 */
#include "platform/ui/ActivityIndicatorView.h"

#include "platform/ui/Canvas.h"
#include "platform/ui/internal/KitDrawing.h"

#include <algorithm>
#include <cmath>

namespace ui {

namespace {
constexpr int kSpokes = 12;
constexpr const char* kSpinKey = "spin";

double sideFor(ActivityIndicatorViewStyle style) { return style == ActivityIndicatorViewStyle::WhiteLarge ? 37 : 20; }

// The filled part of a progress bar.
class ProgressFill : public View {
public:
    explicit ProgressFill(Color color) : color_(color) {
        setUserInteractionEnabled(false);
        setOpaque(false);
    }
    void setColor(Color color) {
        color_ = color;
        setNeedsDisplay();
    }
    void drawRect(Canvas& canvas, const Rect& rect) override {
        // The same rule as for the track in ProgressView::drawRect, so the rounded ends of the two
        // coincide. A height of 9 gives 4, a height of 6 gives 3.
        const double radius = std::min(rect.height() / 2, 4.0);
        internal::fillGradient(canvas, rect, color_.withAlpha(color_.alpha()), Color::rgb(color_.red() * 0.75, color_.green() * 0.75, color_.blue() * 0.75), radius);
    }

private:
    Color color_;
};
}  // namespace

// Spinner --------------------------------------------------------------------------------

ActivityIndicatorView::ActivityIndicatorView(ActivityIndicatorViewStyle style) : style_(style) {
    setUserInteractionEnabled(false);
    setOpaque(false);
    setContentMode(ContentMode::Redraw);
    setFrame(Rect(0, 0, sideFor(style), sideFor(style)));
    // Agrees with the initial state, stopped and hiding when stopped; startAnimating reveals the
    // view.
    setHidden(true);
}

ActivityIndicatorView::ActivityIndicatorView(const Rect& frame) : ActivityIndicatorView(ActivityIndicatorViewStyle::White) {
    // Replaces the square of the default style; drawRect fits the spokes to the shorter side of
    // whatever frame is given.
    setFrame(frame);
}

void ActivityIndicatorView::setActivityIndicatorViewStyle(ActivityIndicatorViewStyle style) {
    style_ = style;
    // The centre is saved and set again so that the spinner changes size in place: going from 20
    // to 37 points moves each edge out by 8.5.
    const Point c = center();
    setBounds(Rect(0, 0, sideFor(style), sideFor(style)));
    setCenter(c);
    setNeedsDisplay();
}

void ActivityIndicatorView::setColor(const std::optional<Color>& color) {
    color_ = color;
    setNeedsDisplay();
}

void ActivityIndicatorView::setHidesWhenStopped(bool hides) {
    hidesWhenStopped_ = hides;
    // A running spinner stays visible and the new setting waits for stopAnimating. When stopped,
    // passing false reveals a motionless spinner.
    if (!animating_) setHidden(hides);
}

void ActivityIndicatorView::startAnimating() {
    // A spinner already turning is left alone, so a repeated call doesn't add the rotation again.
    if (animating_) return;
    animating_ = true;
    setHidden(false);
    KeyframeAnimation spin = KeyframeAnimation::make("transform.rotation");
    // The values run from 0 to a full turn in steps of 30 degrees. Being discrete, the animation
    // jumps from one to the next, so a spoke lands where its neighbour was and the brightness
    // seems to travel round.
    for (int i = 0; i < kSpokes; ++i) spin.values.push_back(2 * kPi * i / kSpokes);
    spin.values.push_back(2 * kPi);
    spin.calculationMode = CalculationMode::Discrete;
    spin.duration = 1.0;
    spin.repeatCount = kRepeatForever;
    layer().addAnimation(spin, kSpinKey);
}

void ActivityIndicatorView::stopAnimating() {
    if (!animating_) return;
    animating_ = false;
    layer().removeAnimation(kSpinKey);
    if (hidesWhenStopped_) setHidden(true);
}

Size ActivityIndicatorView::sizeThatFits(Size) const { return {sideFor(style_), sideFor(style_)}; }

void ActivityIndicatorView::drawRect(Canvas& canvas, const Rect& rect) {
    // An explicit colour wins over the style's own.
    const Color base = color_ ? *color_ : style_ == ActivityIndicatorViewStyle::Gray ? Color::white(0.5) : Color::whiteColor();
    const double side = std::min(rect.width(), rect.height());
    const Point c = rect.center();
    // Lengths scale with the side: 20 points give spokes from 5.2 to 9.6 points off the centre and
    // 2.2 wide.
    const double inner = side * 0.26, outer = side * 0.48, width = side * (style_ == ActivityIndicatorViewStyle::WhiteLarge ? 0.1 : 0.11);
    canvas.save();
    canvas.setLineWidth(width);
    canvas.setLineCap(LineCap::Round);
    for (int i = 0; i < kSpokes; ++i) {
        // The spoke at 12 o'clock is the brightest; the others fade going back.
        const double angle = -kPi / 2 - 2 * kPi * i / kSpokes;
        // The factor falls from 1 for the first spoke to 0.3125 for the last (i = 11), so none
        // disappears entirely.
        canvas.setStrokeColor(base.withAlpha(base.alpha() * (1.0 - 0.75 * i / kSpokes)));
        canvas.beginPath();
        canvas.moveTo(Point{c.x + inner * std::cos(angle), c.y + inner * std::sin(angle)});
        canvas.lineTo(Point{c.x + outer * std::cos(angle), c.y + outer * std::sin(angle)});
        canvas.strokePath();
    }
    canvas.restore();
}

// Progress -------------------------------------------------------------------------------

ProgressView::ProgressView(ProgressViewStyle style) : style_(style) {
    setOpaque(false);
    setContentMode(ContentMode::Redraw);
    setFrame(Rect(0, 0, 150, style == ProgressViewStyle::Bar ? 11 : 9));
    fill_ = std::make_shared<ProgressFill>(internal::selectionBlue());
    addSubview(fill_);
}

ProgressView::ProgressView(const Rect& frame) : ProgressView(ProgressViewStyle::Default) { setFrame(frame); }

void ProgressView::setProgressViewStyle(ProgressViewStyle style) {
    style_ = style;
    setNeedsDisplay();
}

void ProgressView::setProgress(double progress, bool animated) {
    // NaN is replaced first because std::clamp would return it unchanged, its comparisons with NaN
    // being false, and the fill would get a NaN width.
    progress_ = std::clamp(std::isnan(progress) ? 0.0 : progress, 0.0, 1.0);
    // The frame has to change inside the block to be animated, so layout is called there directly;
    // setNeedsLayout would merely mark the view for later.
    if (animated) View::animate(0.25, [this] { layoutSubviews(); });
    else setNeedsLayout();
}

void ProgressView::setProgressTintColor(const std::optional<Color>& color) {
    progressTint_ = color;
    // The cast relies on the constructor having put a ProgressFill into fill_; a different child
    // there would break it.
    static_cast<ProgressFill&>(*fill_).setColor(color ? *color : internal::selectionBlue());
}

void ProgressView::setTrackTintColor(const std::optional<Color>& color) {
    trackTint_ = color;
    setNeedsDisplay();
}

Size ProgressView::sizeThatFits(Size size) const { return {size.width, style_ == ProgressViewStyle::Bar ? 11.0 : 9.0}; }

void ProgressView::layoutSubviews() {
    const Rect b = bounds();
    // A bar 150 points wide at progress 0.4 gets a fill of 60.
    fill_->setFrame(Rect(b.x(), b.y(), b.width() * progress_, b.height()));
}

void ProgressView::drawRect(Canvas& canvas, const Rect& rect) {
    const double radius = std::min(rect.height() / 2, 4.0);
    const Color track = trackTint_ ? *trackTint_ : style_ == ProgressViewStyle::Bar ? Color::white(0.85) : Color::white(0.72);
    canvas.setFillColor(track);
    canvas.beginPath();
    canvas.addRoundedRect(rect, radius);
    canvas.fillPath();
}

}  // namespace ui
