// Recognises downloaded image bytes before they are stored or announced: PNG, JPEG and GIF,
// the formats the screens decode. The whole file structure is walked (chunks, segments,
// blocks) with bounds checks, so an error page, a truncated file or random bytes are no
// image. Pixels are not decoded here.
#pragma once

#include <cstdint>
#include <optional>
#include <string_view>

struct LMImageInfo {
    enum class Format { Png, Jpeg, Gif };
    Format format = Format::Png;
    uint32_t width = 0;
    uint32_t height = 0;
};

namespace LMImageData {

// Images larger than this in either direction, or with more pixels in all, are refused:
// decoding them would take more memory than a phone picture ever needs.
inline constexpr uint32_t kMaxSide = 16384;
inline constexpr uint64_t kMaxPixels = 64ull << 20;

// The format and size when `bytes` hold one complete image; nullopt otherwise.
std::optional<LMImageInfo> imageInfo(std::string_view bytes);

}  // namespace LMImageData
