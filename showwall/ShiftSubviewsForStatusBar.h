// The layout step for iOS 7 and later, where the status bar lies over the view: a black
// background, and every direct sub-view without a flexible top margin moved 20 points down
// (and 20 points shorter when its height is flexible). Before iOS 7 nothing happens.
#pragma once

namespace ui {
class View;
}

void ShiftSubviewsForStatusBar(ui::View& view);
