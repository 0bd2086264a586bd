/*
 * Reads three channel values from a chat string and builds a colour, swapping one combination.
 */
#include "richtext/LMColorCategory.h"

#include "LumoraModel/model/LMStringCategory.h"

namespace LMColorCategory {

ui::Color getColorFromRGBString(std::string_view text) {
    const int blue = LMStringCategory::getRGBb(text);
    const int green = LMStringCategory::getRGBg(text);
    const int red = LMStringCategory::getRGBr(text);
    // Only exact white is swapped: 255, 255, 254 stays near-white.
    if (red == 255 && green == 255 && blue == 255) return ui::Color::blackColor();
    return ui::Color::rgb255(red, green, blue);
}

}  // namespace LMColorCategory
