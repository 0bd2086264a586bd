// A read-only text: one or more lines in a font and colour, broken and truncated by a
// break mode, centred vertically in the bounds, optionally shrunk to fit its width and
// drawn with a hard shadow. Labels take no touches unless told to.
#pragma once

#include "platform/ui/Font.h"
#include "platform/ui/TextAppearance.h"
#include "platform/ui/View.h"

#include <optional>
#include <string>

namespace ui {

class Label : public View, public TextAppearance {
public:
    Label();
    explicit Label(const Rect& frame);

    void setText(const std::string& text);
    // System font of 17 points at first.
    void setFont(const Font& font);
    // Black at first.
    void setTextColor(const Color& color);
    // Shown instead of the text colour while highlighted (none: the text colour).
    const std::optional<Color>& highlightedTextColor() const { return highlightedTextColor_; }
    void setHighlightedTextColor(const std::optional<Color>& color);
    bool isHighlighted() const { return highlighted_; }
    void setHighlighted(bool highlighted);
    bool isEnabled() const { return enabled_; }
    // Disabled text is drawn greyed.
    void setEnabled(bool enabled);
    void setTextAlignment(TextAlignment alignment);
    // 0: as many lines as fit; 1 at first.
    int numberOfLines() const { return lines_; }
    void setNumberOfLines(int lines);
    // Tail truncation at first.
    LineBreakMode lineBreakMode() const { return mode_; }
    void setLineBreakMode(LineBreakMode mode);

    // One-line labels only: the font shrinks (not below the minimum) until the text fits.
    bool adjustsFontSizeToFitWidth() const { return adjustsToFit_; }
    void setAdjustsFontSizeToFitWidth(bool adjusts);
    // Smallest point size when shrinking (0: no limit but 1 pt).
    double minimumFontSize() const { return minimumFontSize_; }
    void setMinimumFontSize(double size);
    // The same limit as a fraction of the font's size (0: not set).
    double minimumScaleFactor() const { return minimumScaleFactor_; }
    void setMinimumScaleFactor(double factor);

    // A copy of the text in this colour, moved by the offset, drawn under the text.
    const std::optional<Color>& shadowColor() const { return shadowColor_; }
    void setShadowColor(const std::optional<Color>& color);
    Size shadowOffset() const { return shadowOffset_; }
    void setShadowOffset(Size offset);

    // The font size the text is drawn with now (smaller than font() when shrunk to fit).
    double actualFontSize() const;
    // Where the text is drawn within the bounds, for at most `lines` lines (0: any).
    virtual Rect textRectForBounds(const Rect& bounds, int lines) const;

    Size sizeThatFits(Size size) const override;
    void drawRect(Canvas& canvas, const Rect& rect) override;
    std::string displayedText() const override { return text_; }

private:
    Font fittedFont(double width) const;
    double maximumTextHeight(const Font& font, double available) const;

    std::optional<Color> highlightedTextColor_;
    bool highlighted_ = false;
    bool enabled_ = true;
    int lines_ = 1;
    LineBreakMode mode_ = LineBreakMode::TailTruncation;
    bool adjustsToFit_ = false;
    double minimumFontSize_ = 0;
    double minimumScaleFactor_ = 0;
    std::optional<Color> shadowColor_;
    Size shadowOffset_{0, -1};
};

}  // namespace ui
