/*
 * Decodes image bytes and draws them over the full requested width and height, so proportions are
 * not kept.
 */
#include "app/LMImageScaler.h"

#include "platform/ui/Canvas.h"
#include "platform/ui/Image.h"

std::optional<std::string> LMImageScaler::scaledPNG(std::string_view bytes, int width, int height) {
    // A side of zero or less gives nullopt, as do bytes that cannot be decoded.
    if (width <= 0 || height <= 0) return std::nullopt;
    const ui::ImagePtr image = ui::Image::fromData(bytes.data(), bytes.size());
    if (!image) return std::nullopt;
    ui::Canvas canvas(ui::Size{static_cast<double>(width), static_cast<double>(height)});
    canvas.drawImage(*image, ui::Rect{0, 0, static_cast<double>(width), static_cast<double>(height)});
    const std::vector<uint8_t> png = canvas.makeImage()->pngData();
    return std::string(png.begin(), png.end());
}
