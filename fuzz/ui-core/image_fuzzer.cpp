// Image bytes from outside (downloads, the bundle): PNG, JPEG and GIF decoding must reject
// anything broken without reading out of bounds or taking unbounded memory.
#include "platform/ui/Image.h"

#include <cstddef>
#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    ui::ImagePtr image = ui::Image::fromData(data, size);
    if (image) {
        for (const auto& frame : image->frames()) (void)frame->pixel(frame->pixelWidth() - 1, frame->pixelHeight() - 1);
        (void)image->duration();
    }
    return 0;
}
