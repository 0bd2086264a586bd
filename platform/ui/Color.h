// Colours: red, green, blue and alpha from 0 to 1, or a pattern that tiles an image.
#pragma once

#include <memory>

namespace ui {

class Image;

class Color {
public:
    // Opaque black.
    Color() = default;
    static Color rgb(double red, double green, double blue, double alpha = 1);
    // Components out of 255, alpha from 0 to 1.
    static Color rgb255(double red, double green, double blue, double alpha = 1);
    static Color white(double white, double alpha = 1);
    // Fills tile the image, its top-left corner at the origin of the space being filled.
    // A null image gives a clear colour.
    static Color pattern(std::shared_ptr<const Image> image);

    static Color clearColor() { return rgb(0, 0, 0, 0); }
    static Color blackColor() { return white(0); }
    static Color darkGrayColor() { return white(1.0 / 3); }
    static Color grayColor() { return white(0.5); }
    static Color lightGrayColor() { return white(2.0 / 3); }
    static Color whiteColor() { return white(1); }
    static Color redColor() { return rgb(1, 0, 0); }
    static Color greenColor() { return rgb(0, 1, 0); }
    static Color blueColor() { return rgb(0, 0, 1); }
    static Color cyanColor() { return rgb(0, 1, 1); }
    static Color yellowColor() { return rgb(1, 1, 0); }
    static Color magentaColor() { return rgb(1, 0, 1); }
    static Color orangeColor() { return rgb(1, 0.5, 0); }
    static Color purpleColor() { return rgb(0.5, 0, 0.5); }
    static Color brownColor() { return rgb(0.6, 0.4, 0.2); }

    double red() const { return r_; }
    double green() const { return g_; }
    double blue() const { return b_; }
    double alpha() const { return a_; }
    Color withAlpha(double alpha) const;

    bool isPattern() const { return pattern_ != nullptr; }
    const std::shared_ptr<const Image>& patternImage() const { return pattern_; }
    // Nothing would be drawn with it.
    bool isClear() const { return a_ <= 0; }

    bool operator==(const Color& o) const;

private:
    double r_ = 0, g_ = 0, b_ = 0, a_ = 1;
    std::shared_ptr<const Image> pattern_;
};

}  // namespace ui
