// Colours written in chat control strings.
#pragma once

#include "platform/ui/Color.h"

#include <string_view>

namespace LMColorCategory {

// Six hexadecimal digits in blue-green-red order, each pair read by getRGBb / getRGBg /
// getRGBr (a pair the text is too short for reads 255). All three at 255 gives opaque
// black; so "FFFFFF" and "0" are black, "0000FF" red, "FF0000" blue.
ui::Color getColorFromRGBString(std::string_view text);

}  // namespace LMColorCategory
