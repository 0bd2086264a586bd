/*
 * Makes room for the status bar by changing the frames of a view's direct sub-views. Each call
 * shifts them again, so call it once per layout.
 */
#include "showwall/ShiftSubviewsForStatusBar.h"

#include "widgets/DeviceIdentity.h"
#include "platform/ui/View.h"

#include <cmath>

void ShiftSubviewsForStatusBar(ui::View& view) {
    if (std::floor(DeviceIdentity::foundationVersionNumber()) <= 993) return;
    view.setBackgroundColor(ui::Color::blackColor());
    for (const auto& sub : view.subviews()) {
        const unsigned mask = sub->autoresizingMask();
        if (mask & ui::kAutoresizingFlexibleTopMargin) continue;
        ui::Rect frame = sub->frame();
        frame.origin.y += 20;
        // Keeps the bottom edge in place: y 0 and height 460 become 20 and 440.
        if (mask & ui::kAutoresizingFlexibleHeight) frame.size.height -= 20;
        sub->setFrame(frame);
    }
}
