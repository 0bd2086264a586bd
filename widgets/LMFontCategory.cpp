/*
 * Names the system font at 16, 14, 12 and 10 points in plain and bold weight; the segmented
 * control takes its default title font from here.
 */
#include "widgets/LMFontCategory.h"

namespace LMFontCategory {

ui::Font maxFont() { return ui::Font::system(16); }
ui::Font middleFont() { return ui::Font::system(14); }
ui::Font minFont() { return ui::Font::system(12); }
ui::Font minMinFont() { return ui::Font::system(10); }
ui::Font maxBoldFont() { return ui::Font::boldSystem(16); }
ui::Font middleBoldFont() { return ui::Font::boldSystem(14); }
ui::Font minBoldFont() { return ui::Font::boldSystem(12); }
ui::Font minMinBoldFont() { return ui::Font::boldSystem(10); }

}  // namespace LMFontCategory
