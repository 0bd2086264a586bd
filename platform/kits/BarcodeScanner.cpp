/*
 * Cuts the crop out of a grey frame into its own tight buffer and lets zbar search that copy. The
 * fractions become a pixel rectangle first, and unusable input ends in an empty list before zbar
 * is touched. Scanner, image and buffer are made anew for each call, so calls share no state here.
 */
#include "platform/kits/BarcodeScanner.h"

#include <zbar.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <memory>

namespace kits {

namespace {

struct PixelRect {
    int x0 = 0, y0 = 0, x1 = 0, y1 = 0;
    bool empty() const { return x1 <= x0 || y1 <= y0; }
};

// The near edges round down and the far edges up, so partly covered pixels count. In a 640 wide
// frame, x 0.1 and width 0.78 give columns 64 up to, not including, 564 (563.2 rounded up).
// Clamping comes after the sum, so a crop that starts left of the frame loses just the part
// outside.
PixelRect pixelsOf(const ScanCrop& crop, int width, int height) {
    const double values[] = {crop.x, crop.y, crop.width, crop.height};
    // Converting NaN to int is undefined, and clamp does not remove it; the empty rectangle makes
    // the scan return nothing.
    if (!std::all_of(std::begin(values), std::end(values), [](double v) { return std::isfinite(v); })) return {};
    const auto edge = [](double fraction, int size) {
        return static_cast<int>(std::clamp(fraction, 0.0, 1.0) * size);
    };
    const auto far = [](double fraction, int size) {
        return static_cast<int>(std::ceil(std::clamp(fraction, 0.0, 1.0) * size));
    };
    return {edge(crop.x, width), edge(crop.y, height), far(crop.x + crop.width, width),
            far(crop.y + crop.height, height)};
}

struct ScannerDeleter {
    void operator()(zbar::zbar_image_scanner_t* scanner) const { zbar::zbar_image_scanner_destroy(scanner); }
};
struct ImageDeleter {
    void operator()(zbar::zbar_image_t* image) const { zbar::zbar_image_destroy(image); }
};

}  // namespace

std::vector<std::string> scanBarcodes(const GreyFrame& frame, const ScanCrop& crop) {
    if (frame.width <= 0 || frame.height <= 0 || frame.width > kMaxFrameSide || frame.height > kMaxFrameSide)
        return {};
    // The row copies below rely on this match to stay inside pixels.
    if (frame.pixels.size() != static_cast<size_t>(frame.width) * static_cast<size_t>(frame.height)) return {};
    const PixelRect rect = pixelsOf(crop, frame.width, frame.height);
    if (rect.empty()) return {};

    const int width = rect.x1 - rect.x0, height = rect.y1 - rect.y0;
    std::vector<uint8_t> cut(static_cast<size_t>(width) * static_cast<size_t>(height));
    for (int y = 0; y < height; ++y)
        std::memcpy(cut.data() + static_cast<size_t>(y) * width,
                    frame.pixels.data() + static_cast<size_t>(rect.y0 + y) * frame.width + rect.x0,
                    static_cast<size_t>(width));

    std::unique_ptr<zbar::zbar_image_scanner_t, ScannerDeleter> scanner(zbar::zbar_image_scanner_create());
    if (!scanner) return {};
    // ZBAR_NONE addresses all symbologies, so this must precede the line that turns SQ codes off,
    // or it would turn them on again.
    zbar::zbar_image_scanner_set_config(scanner.get(), zbar::ZBAR_NONE, zbar::ZBAR_CFG_ENABLE, 1);
    // This library's SQ decoder leaks on some frames; camera codes are never SQ codes.
    zbar::zbar_image_scanner_set_config(scanner.get(), zbar::ZBAR_SQCODE, zbar::ZBAR_CFG_ENABLE, 0);
    zbar::zbar_image_scanner_set_config(scanner.get(), zbar::ZBAR_QRCODE, zbar::ZBAR_CFG_BINARY, 1);
    std::unique_ptr<zbar::zbar_image_t, ImageDeleter> image(zbar::zbar_image_create());
    if (!image) return {};
    zbar::zbar_image_set_format(image.get(), zbar_fourcc('Y', '8', '0', '0'));
    zbar::zbar_image_set_size(image.get(), static_cast<unsigned>(width), static_cast<unsigned>(height));
    // With no cleanup handler zbar does not free the data: cut keeps it, and being declared before
    // image it is destroyed after it.
    zbar::zbar_image_set_data(image.get(), cut.data(), cut.size(), nullptr);

    std::vector<std::string> texts;
    if (zbar::zbar_scan_image(scanner.get(), image.get()) <= 0) return texts;
    for (const zbar::zbar_symbol_t* symbol = zbar::zbar_image_first_symbol(image.get()); symbol != nullptr;
         symbol = zbar::zbar_symbol_next(symbol)) {
        const char* data = zbar::zbar_symbol_get_data(symbol);
        if (data == nullptr) continue;
        // The explicit length keeps zero bytes inside a code, and the copy outlives the image that
        // owns data.
        texts.emplace_back(data, zbar::zbar_symbol_get_data_length(symbol));
    }
    return texts;
}

}  // namespace kits
