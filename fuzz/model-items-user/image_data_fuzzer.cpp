// Downloaded bodies: any bytes are judged without reading past them, and an accepted image
// has a size within the limits.
#include "LumoraModel/model/LMImageData.h"

#include <cstddef>
#include <cstdint>
#include <string_view>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* bytes, size_t size) {
    const std::string_view data(reinterpret_cast<const char*>(bytes), size);
    const auto info = LMImageData::imageInfo(data);
    if (!info) return 0;
    if (info->width == 0 || info->height == 0) __builtin_trap();
    if (info->width > LMImageData::kMaxSide || info->height > LMImageData::kMaxSide) __builtin_trap();
    if (uint64_t(info->width) * info->height > LMImageData::kMaxPixels) __builtin_trap();
    return 0;
}
