/*
 * Draws a small text badge by hand, in layers from back to front: an optional shadow, the coloured
 * body, the text, then a gloss over the upper half. The two setters here only store their value
 * and ask for a redraw; measuring, colour choice and layout happen in drawRect. So width() follows
 * a new text only after the next drawing, which also overwrites a width set from outside.
 */
#include "widgets/UIBadgeView.h"

UIBadgeView::UIBadgeView(const ui::Rect& frame) : ui::View(frame), font_(ui::Font::boldSystem(14)) {
    setBackgroundColor(ui::Color::clearColor());
}

UIBadgeView::~UIBadgeView() { parent_ = nullptr; }

void UIBadgeView::setBadgeString(const std::string& text) {
    badgeString_ = text;
    setNeedsDisplay();
}

void UIBadgeView::setShadowEnabled(bool enabled) {
    shadowEnabled_ = enabled;
    setNeedsDisplay();
}

// Starts at the middle of the left edge and heads for the middle of each next side, so each arc
// rounds one corner and the straight parts join by themselves. The path stays open for the caller
// to fill, stroke or both.
void UIBadgeView::drawRoundedRect(const ui::Rect& r, ui::Canvas& context, double radius) {
    context.beginPath();
    context.moveTo(ui::Point{r.minX(), r.midY()});
    context.arcToPoint(ui::Point{r.minX(), r.minY()}, ui::Point{r.midX(), r.minY()}, radius);
    context.arcToPoint(ui::Point{r.maxX(), r.minY()}, ui::Point{r.maxX(), r.midY()}, radius);
    context.arcToPoint(ui::Point{r.maxX(), r.maxY()}, ui::Point{r.midX(), r.maxY()}, radius);
    context.arcToPoint(ui::Point{r.minX(), r.maxY()}, ui::Point{r.minX(), r.midY()}, radius);
    context.closePath();
}

void UIBadgeView::drawRect(ui::Canvas& canvas, const ui::Rect&) {
    const ui::Size text = badgeString_.empty() ? ui::Size{} : font_.sizeOf(badgeString_);
    width_ = static_cast<unsigned>(text.width + 16);
    // The body is laid out within this length. A text 20 wide gives l = 33 and a body from x = 2
    // to 31; its 2-wide rim reaches one further on each side.
    const double l = text.width + 13;

    ui::Color body;
    // The cell's state is read at each drawing through a plain pointer, so the cell must outlive
    // its use here or be unset first.
    if (parent_ && (parent_->isHighlighted() || parent_->isSelected()))
        body = badgeColorHighlighted_.value_or(ui::Color::whiteColor());
    else
        body = badgeColor_.value_or(defaultBadgeColor());

    // The save and restore keep the shadow setting away from the body and text drawn later.
    if (shadowEnabled_) {
        canvas.save();
        canvas.clearRect(ui::Rect(0, 0, l, 21));
        canvas.setShadow(ui::Size{0, 3}, 2, ui::Color::rgb(0, 0, 1, 1));
        canvas.setFillColor(ui::Color::whiteColor());
        drawRoundedRect(ui::Rect(2, 1, l - 4, 18), canvas, 8);
        canvas.fillPath();
        canvas.restore();
    }

    canvas.save();
    canvas.setShouldAntialias(true);
    canvas.setAlpha(1);
    canvas.setLineWidth(2);
    canvas.setStrokeColor(ui::Color::whiteColor());
    canvas.setFillColor(body);
    drawRoundedRect(ui::Rect(2, 2, l - 4, 17), canvas, 8);
    canvas.fillAndStrokePath();
    canvas.restore();

    // Works out to 7 for any text, as l is the text width plus 13.
    const double x = (l - text.width) / 2 + 0.5;
    canvas.setFillColor(ui::Color::whiteColor());
    if (!badgeString_.empty()) canvas.drawText(badgeString_, ui::Rect(x, 1, l, 21), font_);

    canvas.save();
    const double alphas[] = {1.0, 0.55, 0.2, 0.2, 0.15, 0.1, 0.1, 0.05, 0.05};
    const double locations[] = {0, 0.1, 0.25, 0.4, 0.45, 0.5, 0.65, 0.75, 1.0};
    std::vector<ui::GradientStop> stops;
    for (size_t i = 0; i < 9; ++i) stops.push_back({locations[i], ui::Color::white(1, alphas[i])});
    const ui::Rect top(2, 1, l - 4, 10.5);
    canvas.beginPath();
    canvas.moveTo(ui::Point{top.minX(), top.midY()});
    canvas.arcToPoint(ui::Point{top.minX(), top.minY()}, ui::Point{top.midX(), top.minY()}, 8);
    canvas.arcToPoint(ui::Point{top.maxX(), top.minY()}, ui::Point{top.maxX(), top.midY()}, 8);
    canvas.arcToPoint(ui::Point{top.maxX(), top.maxY()}, ui::Point{top.midX(), top.maxY()}, 4);
    canvas.arcToPoint(ui::Point{top.minX(), top.maxY()}, ui::Point{top.minX(), top.midY()}, 4);
    canvas.closePath();
    canvas.clip();
    // The gradient runs down to y = 42 but the clip ends at 11.5, so only about its first quarter
    // shows (10.5 / 41 = 0.26): the white fades from opaque to about 0.2.
    canvas.drawLinearGradient(stops, ui::Point{x, 1}, ui::Point{x, 42}, 0);
    canvas.restore();
}
