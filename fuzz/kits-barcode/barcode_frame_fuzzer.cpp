// A camera buffer: format byte, width and height (16 bits each, little-endian), bytes per
// line (16 bits), four crop bytes (fractions of 255, width and height may exceed the
// frame), then the buffer.
#include "platform/kits/BarcodeScanner.h"
#include "platform/kits/CameraFrames.h"

#include <cstdint>
#include <cstdlib>

namespace {
constexpr size_t kHeader = 11;
uint16_t le16(const uint8_t* p) { return static_cast<uint16_t>(p[0] | (p[1] << 8)); }
}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < kHeader) return 0;
    const kits::PixelFormat format = (data[0] & 1) ? kits::PixelFormat::Grey : kits::PixelFormat::Yuyv;
    const int width = le16(data + 1), height = le16(data + 3);
    const size_t line = le16(data + 5);
    const kits::ScanCrop crop{data[7] / 255.0, data[8] / 255.0, data[9] / 127.0, data[10] / 127.0};
    const std::optional<kits::GreyFrame> frame =
        kits::greyFrameFrom(format, data + kHeader, size - kHeader, width, height, line);
    if (!frame) return 0;
    // A frame made is whole.
    if (frame->pixels.size() != static_cast<size_t>(width) * static_cast<size_t>(height)) std::abort();
    for (const std::string& text : kits::scanBarcodes(*frame, crop))
        if (text.size() > frame->pixels.size()) std::abort();
    return 0;
}
