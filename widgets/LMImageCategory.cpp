/*
 * Loads the program's bundled pictures by name and makes resized or gray copies of images. The
 * loaders build a file name and, where caps are given, return a stretchable version. The four
 * resizing functions share one path: targetSize settles the output size, each works out a
 * rectangle for the image, and drawInto renders it. grayImage instead works pixel by pixel on a
 * cairo surface. Several inputs, such as an empty name or a target without area, give null, so
 * callers must check the result.
 */
#include "widgets/LMImageCategory.h"

#include "platform/ui/Canvas.h"
#include "platform/ui/Screen.h"

#include <cairo.h>

#include <algorithm>

namespace LMImageCategory {

ui::ImagePtr imageWithName(const std::string& name) {
    if (name.empty()) return nullptr;
    // The name must come without its extension, as ".png" is added here.
    return ui::Image::named(name + ".png");
}

ui::ImagePtr imageWithName(const std::string& name, const std::string& type) {
    if (name.empty() || type.empty()) return nullptr;
    return ui::Image::fromBundleFile(name + "." + type);
}

ui::ImagePtr imageWithName(const std::string& name, const std::string& type, int liftCapWidth, int topCapHeight) {
    if (name.empty()) return nullptr;
    auto image = imageWithName(name, type);
    // The two-part loader has already turned an empty type into null, so a missing image is passed
    // on as null and not stretched.
    return image ? image->stretchable(liftCapWidth, topCapHeight) : nullptr;
}

ui::ImagePtr imageTextFieldBG() { return imageWithName("BG_textField", "png", 10, 10); }
ui::ImagePtr imageNavItemRightGray() { return imageWithName("Nav_item_right_gray", "png", 10, 0); }
ui::ImagePtr imageNavItemRightRed() { return imageWithName("Nav_item_right_gray", "png", 10, 0); }
ui::ImagePtr imageYellowMiddle() { return imageWithName("Btn_60_62", "png", 10, 0); }
ui::ImagePtr imageYellowMax() { return imageWithName("Btn_80_82", "png", 10, 0); }
ui::ImagePtr imageWitheMax() { return imageWithName("Btn_80_82_white", "png", 10, 0); }
ui::ImagePtr imageWitheBox40_41() { return imageWithName("BG_white_box40_41", "png", 10, 0); }
ui::ImagePtr imageWitheInput() { return imageWithName("BG_input_tableview", "png", 20, 20); }
ui::ImagePtr imageWitheBox() { return imageWithName("BG_white_box", "png", 20, 20); }
ui::ImagePtr imageBGSendChatInput() { return imageWithName("BG_send_chat", "png", 15, 10); }
ui::ImagePtr imageWithRedMAX() { return imageWithName("BG_balance", "png", 20, 0); }
ui::ImagePtr imageWithInputMin() { return imageWithName("BG_input60_62", "png", 10, 10); }
ui::ImagePtr imageWithBlueLineEdge() { return imageWithName("BG_input", "png", 30, 30); }
ui::ImagePtr imageWithMoreBG() { return imageWithName("BG_setting_1", "png", 30, 50); }
ui::ImagePtr imageWithWhiteBoxMax() { return imageWithName("BG_setting_white", "png", 20, 20); }
ui::ImagePtr imageLock() { return imageWithName("Icon_lock", "png"); }

}  // namespace LMImageCategory

namespace UIImage_Additions {

namespace {

ui::Size targetSize(ui::Size size) {
    const ui::Size mode = ui::Screen::mainScreen().currentModeSize();
    // On a 640 by 960 screen both sides double, so a request for 100 by 50 yields 200 by 100. The
    // canvas in drawInto has scale 1, so the doubling has to happen in the size itself.
    if (mode.width == 640 && mode.height == 960) return {size.width * 2, size.height * 2};
    return size;
}

// Draws the image into `placed` on a transparent canvas of the target size.
ui::ImagePtr drawInto(const ui::Image& image, ui::Size target, const ui::Rect& placed) {
    if (target.width <= 0 || target.height <= 0) return nullptr;
    ui::Canvas canvas(target, 1);
    // Cover placements reach past the target; the clip limits drawing to the target's area.
    canvas.clipToRect(ui::Rect(ui::Point{}, target));
    canvas.drawImage(image, placed);
    return canvas.makeImage();
}

// Aspect fill: the image scaled to cover the target.
ui::Size coverSize(ui::Size image, ui::Size target) {
    // An image without area has no usable ratio, so the target size is returned and the division
    // avoided.
    if (image.width <= 0 || image.height <= 0) return target;
    // The larger ratio wins so that neither side falls short: 200 by 100 into 100 by 100 gives
    // max(0.5, 1) = 1 and stays 200 by 100.
    const double scale = std::max(target.width / image.width, target.height / image.height);
    return {image.width * scale, image.height * scale};
}

}  // namespace

ui::ImagePtr scaleImagetoSize(const ui::Image& image, ui::Size size) {
    const ui::Size t = targetSize(size);
    const ui::Size s = image.size();
    // Both heights are divisors in the ratio test below, so zero is handled first by filling the
    // whole target.
    if (s.height <= 0 || t.height <= 0) return drawInto(image, t, ui::Rect(ui::Point{}, t));
    ui::Rect placed;
    // Aspect fit: the image is shown whole, with transparent bars on the spare sides. A 100 by 200
    // image in a 100 by 100 target is narrower than the target, so it becomes 50 wide at x 25; a
    // 200 by 100 one takes the other branch and becomes 50 high at y 25.
    if (s.width / s.height < t.width / t.height) {
        const double w = s.width * t.height / s.height;
        placed = ui::Rect((t.width - w) / 2, 0, w, t.height);
    } else {
        const double h = s.height * t.width / s.width;
        placed = ui::Rect(0, (t.height - h) / 2, t.width, h);
    }
    return drawInto(image, t, placed);
}

ui::ImagePtr cutImagetoSize(const ui::Image& image, ui::Size size) {
    const ui::Size t = targetSize(size);
    const ui::Size c = coverSize(image.size(), t);
    // Centring makes the offset negative on the longer side: a cover size of 200 by 100 over a 100
    // by 100 target starts at x -50, losing 50 on each side.
    return drawInto(image, t, ui::Rect((t.width - c.width) / 2, (t.height - c.height) / 2, c.width, c.height));
}

ui::ImagePtr topLeftImagetoSize(const ui::Image& image, ui::Size size) {
    const ui::Size t = targetSize(size);
    const ui::Size c = coverSize(image.size(), t);
    // Anchored at the origin, so whatever exceeds the target is lost at the right or the bottom.
    return drawInto(image, t, ui::Rect(0, 0, c.width, c.height));
}

ui::ImagePtr stretchImagetoSize(const ui::Image& image, ui::Size size) {
    const ui::Size t = targetSize(size);
    // Width and height scale independently here, so the proportions change unless the two ratios
    // match.
    return drawInto(image, t, ui::Rect(ui::Point{}, t));
}

ui::ImagePtr grayImage(const ui::Image& image) {
    const int w = image.pixelWidth(), h = image.pixelHeight();
    if (w <= 0 || h <= 0) return nullptr;
    // The source drawn over black (a buffer without alpha), then rebuilt from its red bytes.
    ui::Canvas source(ui::Size{static_cast<double>(w), static_cast<double>(h)}, 1);
    source.setFillColor(ui::Color::blackColor());
    source.fillRect(ui::Rect(0, 0, w, h));
    source.drawImage(image, ui::Rect(0, 0, w, h));
    const ui::ImagePtr flat = source.makeImage();
    cairo_surface_t* out = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, w, h);
    // Cairo requires a flush before its pixels are touched directly and mark_dirty afterwards, so
    // that it notices the new contents.
    cairo_surface_flush(out);
    unsigned char* data = cairo_image_surface_get_data(out);
    const int stride = cairo_image_surface_get_stride(out);
    for (int y = 0; y < h; ++y) {
        // Rows are found by the stride cairo reports, since it may pad a row beyond w * 4 bytes.
        auto* row = reinterpret_cast<uint32_t*>(data + static_cast<size_t>(y) * stride);
        for (int x = 0; x < w; ++x) {
            const uint32_t red = (flat->pixel(x, y) >> 16) & 0xFF;
            row[x] = 0xFF000000u | (red << 16) | (red << 8);
        }
    }
    cairo_surface_mark_dirty(out);
    // Passing on the source's scale keeps the result's size in points equal to the original's.
    auto result = ui::Image::fromSurface(out, image.scale());
    // Releases the reference that cairo_image_surface_create gave this function.
    cairo_surface_destroy(out);
    return result;
}

}  // namespace UIImage_Additions
