// Decoders of PNG, JPEG and GIF bytes into ARGB32 cairo surfaces. Private to the UI layer.
#pragma once

#include <cairo.h>

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace ui::internal {

// Pictures larger than this are refused before any pixel memory is taken.
constexpr int kMaxImageSide = 8192;
constexpr int64_t kMaxImagePixels = 16LL * 1024 * 1024;
// All frames of one animation together.
constexpr int64_t kMaxAnimationPixels = 64LL * 1024 * 1024;

struct DecodedFrame {
    cairo_surface_t* surface = nullptr;  // owned
    double delay = 0;                    // seconds, GIF frames only
};

// The frames of the picture (one for PNG and JPEG); empty with `error` set when the bytes
// are not a picture this layer reads or are broken.
std::vector<DecodedFrame> decodeImage(const uint8_t* data, size_t size, std::string& error);

// A new ARGB32 surface, or null when the size is refused or memory is short.
cairo_surface_t* createSurface(int width, int height);

}  // namespace ui::internal
