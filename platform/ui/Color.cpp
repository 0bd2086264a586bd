/*
 * Builds colour values with components held in 0 to 1, or a pattern that shares ownership of its
 * image. The component factories all go through rgb, so clamping happens in one place.
 */
#include "platform/ui/Color.h"

#include <algorithm>

namespace ui {

namespace {
double clamp01(double v) { return std::clamp(v, 0.0, 1.0); }
}  // namespace

Color Color::rgb(double red, double green, double blue, double alpha) {
    Color c;
    c.r_ = clamp01(red);
    c.g_ = clamp01(green);
    c.b_ = clamp01(blue);
    c.a_ = clamp01(alpha);
    return c;
}

Color Color::rgb255(double red, double green, double blue, double alpha) {
    return rgb(red / 255.0, green / 255.0, blue / 255.0, alpha);
}

Color Color::white(double w, double alpha) { return rgb(w, w, w, alpha); }

Color Color::pattern(std::shared_ptr<const Image> image) {
    // A pattern keeps the default alpha of 1, so isClear() is false for it.
    if (!image) return clearColor();
    Color c;
    c.pattern_ = std::move(image);
    return c;
}

Color Color::withAlpha(double alpha) const {
    Color c = *this;
    c.a_ = clamp01(alpha);
    return c;
}

// Patterns match by image pointer, not by pixels.
bool Color::operator==(const Color& o) const {
    return r_ == o.r_ && g_ == o.g_ && b_ == o.b_ && a_ == o.a_ && pattern_ == o.pattern_;
}

}  // namespace ui
