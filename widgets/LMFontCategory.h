// UIFont(LMFontCategory): the program's eight fonts.
#pragma once

#include "platform/ui/Font.h"

namespace LMFontCategory {

ui::Font maxFont();         // system 16
ui::Font middleFont();      // system 14
ui::Font minFont();         // system 12
ui::Font minMinFont();      // system 10
ui::Font maxBoldFont();     // bold 16
ui::Font middleBoldFont();  // bold 14
ui::Font minBoldFont();     // bold 12
ui::Font minMinBoldFont();  // bold 10

}  // namespace LMFontCategory
