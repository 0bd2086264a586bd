/*
 * Measures and draws a label's text. The setters store a value and ask for a redraw, some after
 * clamping it and some returning early when nothing changed; no measuring happens there. Drawing
 * gets its font from fittedFont, caps the height with maximumTextHeight, then places the block and
 * paints the shadow and the text. sizeThatFits measures with the unshrunk font instead, so
 * shrinking never feeds back into the size a label asks for.
 */
#include "platform/ui/Label.h"

#include "platform/ui/Canvas.h"

#include <algorithm>
#include <cmath>

namespace ui {

namespace {
// Stands for "no limit" where a measurement needs a finite width or height.
constexpr double kUnlimited = 1e7;
}

// The text is placed from the bounds in drawRect, so a new size needs a new drawing rather than a
// stretched old one. Not opaque, because drawRect paints glyphs and no background.
Label::Label() : TextAppearance(Font::system(17)) {
    setUserInteractionEnabled(false);
    setContentMode(ContentMode::Redraw);
    setOpaque(false);
}

Label::Label(const Rect& frame) : Label() { setFrame(frame); }

void Label::setText(const std::string& text) {
    if (text == text_) return;
    text_ = text;
    setNeedsDisplay();
}

void Label::setFont(const Font& font) {
    font_ = font;
    setNeedsDisplay();
}

void Label::setTextColor(const Color& color) {
    textColor_ = color;
    setNeedsDisplay();
}

void Label::setHighlightedTextColor(const std::optional<Color>& color) {
    highlightedTextColor_ = color;
    setNeedsDisplay();
}

void Label::setHighlighted(bool highlighted) {
    if (highlighted_ == highlighted) return;
    highlighted_ = highlighted;
    setNeedsDisplay();
}

void Label::setEnabled(bool enabled) {
    if (enabled_ == enabled) return;
    enabled_ = enabled;
    setNeedsDisplay();
}

void Label::setTextAlignment(TextAlignment alignment) {
    alignment_ = alignment;
    setNeedsDisplay();
}

void Label::setNumberOfLines(int lines) {
    // Negative counts become 0, which the measuring code reads as no line limit.
    lines_ = std::max(0, lines);
    setNeedsDisplay();
}

void Label::setLineBreakMode(LineBreakMode mode) {
    mode_ = mode;
    setNeedsDisplay();
}

void Label::setAdjustsFontSizeToFitWidth(bool adjusts) {
    adjustsToFit_ = adjusts;
    setNeedsDisplay();
}

void Label::setMinimumFontSize(double size) {
    minimumFontSize_ = std::max(0.0, size);
    setNeedsDisplay();
}

void Label::setMinimumScaleFactor(double factor) {
    minimumScaleFactor_ = std::clamp(factor, 0.0, 1.0);
    setNeedsDisplay();
}

void Label::setShadowColor(const std::optional<Color>& color) {
    shadowColor_ = color;
    setNeedsDisplay();
}

void Label::setShadowOffset(Size offset) {
    shadowOffset_ = offset;
    setNeedsDisplay();
}

// Labels that may not shrink, and text that already fits, get font_ itself. An empty text or a
// width of 0 or less leaves early too, which keeps the divisions below defined.
Font Label::fittedFont(double width) const {
    if (!adjustsToFit_ || lines_ != 1 || text_.empty() || width <= 0) return font_;
    if (font_.sizeOf(text_).width <= width) return font_;
    double floor = 1;
    // A scale factor wins over the minimum size when both are set: 17 points at factor 0.5 gives a
    // floor of 8.5.
    if (minimumScaleFactor_ > 0) floor = std::max(floor, font_.pointSize() * minimumScaleFactor_);
    else if (minimumFontSize_ > 0) floor = std::max(floor, minimumFontSize_);
    // A minimum above the font's own size must not enlarge the text: a minimum of 20 on a 17 point
    // font becomes 17.
    floor = std::min(floor, font_.pointSize());
    // Start from the proportional guess, then step down half a point until it fits.
    double size = std::max(floor, std::floor(font_.pointSize() * width / font_.sizeOf(text_).width * 2) / 2);
    while (size > floor && font_.withSize(size).sizeOf(text_).width > width) size = std::max(floor, size - 0.5);
    return font_.withSize(size);
}

double Label::actualFontSize() const { return fittedFont(bounds().width()).pointSize(); }

double Label::maximumTextHeight(const Font& font, double available) const {
    if (lines_ == 0) return available;
    // Three lines of 20 points in a box 50 high give 50, not 60.
    return std::min(available, lines_ * font.lineHeight());
}

Rect Label::textRectForBounds(const Rect& box, int lines) const {
    const Font font = fittedFont(box.width());
    const double limit = lines > 0 ? std::min(box.height(), lines * font.lineHeight()) : box.height();
    if (text_.empty()) return Rect(box.origin, Size{0, 0});
    const LineBreakMode mode = lines == 1 ? LineBreakMode::Clip : mode_;
    // A single line is measured without a width limit and cut to the box below. Wrapped text is
    // offered at least one line height, so a very low box still yields a line.
    Size size = lines == 1 ? font.sizeOf(text_) : font.sizeOf(text_, Size{box.width(), std::max(limit, font.lineHeight())}, mode);
    size.width = std::min(size.width, box.width());
    size.height = std::min(size.height, std::max(limit, font.lineHeight()));
    return Rect(box.origin, size);
}

Size Label::sizeThatFits(Size size) const {
    if (text_.empty()) return {0, 0};
    const double width = size.width > 0 ? size.width : kUnlimited;
    // The result is rounded up so that a fraction lost in layout cannot cut the text: 41.2 wide
    // becomes 42. The height passed in is ignored.
    if (lines_ == 1) {
        const Size one = font_.sizeOf(text_);
        return {std::ceil(std::min(one.width, width)), std::ceil(one.height)};
    }
    const double height = lines_ > 0 ? lines_ * font_.lineHeight() : kUnlimited;
    const Size fit = font_.sizeOf(text_, Size{width, height}, mode_);
    return {std::ceil(fit.width), std::ceil(fit.height)};
}

void Label::drawRect(Canvas& canvas, const Rect&) {
    if (text_.empty()) return;
    const Rect box = bounds();
    const Font font = fittedFont(box.width());
    const double height = maximumTextHeight(font, box.height());
    // The text block is centred vertically; a single line never wraps.
    const Size measured = lines_ == 1 ? font.sizeOf(text_) : font.sizeOf(text_, Size{box.width(), std::max(height, font.lineHeight())}, mode_);
    const double textHeight = std::min(measured.height, std::max(height, font.lineHeight()));
    // Rounding down keeps the offset whole: text 21 high in a box of 44 starts 11 below the top.
    // Text taller than the box gets a negative offset and sticks out on both sides.
    const Rect textRect(box.x(), box.y() + std::floor((box.height() - textHeight) / 2), box.width(), textHeight + 1);
    // Wrapping modes would break the one line, so they become clipping; the other modes pass
    // through unchanged.
    const LineBreakMode mode = lines_ == 1 && (mode_ == LineBreakMode::WordWrap || mode_ == LineBreakMode::CharacterWrap)
                                   ? LineBreakMode::Clip
                                   : mode_;
    Color color = highlighted_ && highlightedTextColor_ ? *highlightedTextColor_ : textColor_;
    // Dims whatever alpha the colour already has, so a half transparent text ends at 0.225. The
    // shadow keeps its own colour.
    if (!enabled_) color = color.withAlpha(color.alpha() * 0.45);
    if (shadowColor_ && !shadowColor_->isClear()) {
        canvas.setFillColor(*shadowColor_);
        canvas.drawText(text_, textRect.offsetBy(shadowOffset_.width, shadowOffset_.height), font, mode, alignment_);
    }
    canvas.setFillColor(color);
    canvas.drawText(text_, textRect, font, mode, alignment_);
}

}  // namespace ui
