// Drawing pieces shared by the controls and bars: glossy bars, bordered buttons, chevrons,
// darkened images for pressed states. Private to the UI layer.
#pragma once

#include "platform/ui/Canvas.h"
#include "platform/ui/Color.h"
#include "platform/ui/Image.h"

namespace ui::internal {

// The same picture with its opaque parts darkened (a pressed button's look).
ImagePtr darkenedImage(const ImagePtr& image, double amount = 0.35);
// The picture drawn lighter: its own pixels veiled with white (a disabled button's look).
ImagePtr lightenedImage(const ImagePtr& image, double amount = 0.5);

// A vertical two-colour gradient filling the rectangle, rounded by the radius.
void fillGradient(Canvas& canvas, const Rect& rect, const Color& top, const Color& bottom, double radius = 0);

// A rounded, bordered button body (bar items, alert and sheet buttons).
void drawButtonBody(Canvas& canvas, const Rect& rect, const Color& fill, const Color& border, double radius);

// The ">" of a disclosure indicator, centred in the rectangle.
void drawChevron(Canvas& canvas, const Rect& rect, const Color& color);

// A tick, centred in the rectangle.
void drawCheckmark(Canvas& canvas, const Rect& rect, const Color& color);

// The tint of bars in their default style.
Color defaultBarTint();
// The blue of selections and default buttons.
Color selectionBlue();

}  // namespace ui::internal
