// Decoding barcodes in a grey camera frame (zbar). QR codes keep their bytes as they are,
// so a UTF-8 text comes back unchanged.
//
//   std::vector<std::string> texts = kits::scanBarcodes(frame, {0.1, 0.1, 0.8, 0.7});
#pragma once

#include "platform/kits/CameraFrames.h"

#include <string>
#include <vector>

namespace kits {

// The part of the frame that is searched, as fractions of its width and height.
struct ScanCrop {
    double x = 0;
    double y = 0;
    double width = 1;
    double height = 1;

    bool operator==(const ScanCrop&) const = default;
};

// The texts of the symbols found inside the crop, in the decoder's order. A frame whose
// pixels do not match its size, or a crop with nothing of the frame in it, finds none.
// Any thread.
std::vector<std::string> scanBarcodes(const GreyFrame& frame, const ScanCrop& crop = {});

}  // namespace kits
