// Text helpers of the rich-text views: measuring a text at a width, file names of inline
// images, and a font's line height.
#pragma once

#include "platform/ui/Font.h"
#include "platform/ui/Geometry.h"

#include <optional>
#include <string>
#include <string_view>

namespace YXStringCategory {

// The size of the text in the font, broken into lines at most `width` wide (clip mode,
// lines kept up to 100000 points); a missing text measures 0 x 0. Goes through the
// installed YXTextMeasurer.
ui::Size sizeWithWidth(const std::optional<std::string>& text, double width, const ui::Font& font);

// The part before the first "." ("" when there is none), the part after it ("" when
// there is none), and the name with another type: getImageName + "." + type.
std::string getImageName(std::string_view text);
std::string getImageType(std::string_view text);
std::string replaceImageType(std::string_view text, std::string_view type);

}  // namespace YXStringCategory

namespace YXFontCategory {

// The font's ascender minus its descender plus one point.
double ttLineHeight(const ui::Font& font);

}  // namespace YXFontCategory
