// The text a view shows and how it is drawn: font, colour and alignment. Each view sets
// them itself, redrawing or laying out as it needs.
#pragma once

#include "platform/ui/Color.h"
#include "platform/ui/Font.h"

#include <string>
#include <utility>

namespace ui {

class TextAppearance {
public:
    explicit TextAppearance(Font font) : font_(std::move(font)) {}

    const std::string& text() const { return text_; }
    const Font& font() const { return font_; }
    const Color& textColor() const { return textColor_; }
    TextAlignment textAlignment() const { return alignment_; }

protected:
    std::string text_;
    Font font_;
    Color textColor_ = Color::blackColor();
    TextAlignment alignment_ = TextAlignment::Left;
};

}  // namespace ui
