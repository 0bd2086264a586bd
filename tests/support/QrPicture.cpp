/*
 * Encodes a text with libqrencode and paints its dark modules as black squares into a white frame
 * of one byte per pixel, which libpng's simplified API can then write out as a grey PNG.
 */
#include "tests/support/QrPicture.h"

#include <png.h>
#include <qrencode.h>

#include <cstring>
#include <memory>

namespace lumora::testing {

std::optional<kits::GreyFrame> qrFrame(const std::string& text, int width, int height, int moduleSize) {
    std::unique_ptr<QRcode, void (*)(QRcode*)> code(
        QRcode_encodeData(static_cast<int>(text.size()), reinterpret_cast<const unsigned char*>(text.data()), 0,
                          QR_ECLEVEL_M),
        QRcode_free);
    if (!code) return std::nullopt;
    const int modules = code->width;
    // The eight extra modules are the quiet zone, four on each side: a code of 21 modules at 4
    // pixels each needs (21 + 8) * 4 = 116 pixels both ways.
    const int side = (modules + 8) * moduleSize;
    if (side > width || side > height) return std::nullopt;
    kits::GreyFrame frame;
    frame.width = width;
    frame.height = height;
    frame.pixels.assign(static_cast<size_t>(width) * height, 255);
    const int left = (width - modules * moduleSize) / 2, top = (height - modules * moduleSize) / 2;
    for (int my = 0; my < modules; ++my)
        for (int mx = 0; mx < modules; ++mx) {
            // Bit 0 alone says whether a libqrencode module is dark; the higher bits tell its role
            // in the code, so the byte cannot be tested as a whole.
            if (!(code->data[my * modules + mx] & 1)) continue;
            for (int y = 0; y < moduleSize; ++y)
                std::memset(&frame.pixels[static_cast<size_t>(top + my * moduleSize + y) * width + left +
                                          mx * moduleSize],
                            0, static_cast<size_t>(moduleSize));
        }
    return frame;
}

bool writeGreyPng(const kits::GreyFrame& frame, const std::filesystem::path& file) {
    png_image image;
    std::memset(&image, 0, sizeof image);
    image.version = PNG_IMAGE_VERSION;
    image.width = static_cast<png_uint_32>(frame.width);
    image.height = static_cast<png_uint_32>(frame.height);
    image.format = PNG_FORMAT_GRAY;
    std::filesystem::create_directories(file.parent_path());
    // A row stride of 0 tells libpng that the rows are packed, as qrFrame() lays them out.
    return png_image_write_to_file(&image, file.c_str(), 0, frame.pixels.data(), 0, nullptr) != 0;
}

}  // namespace lumora::testing
