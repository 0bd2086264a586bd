// Drawing an image into a square of the given size and encoding it as PNG: the service
// layer's way to the platform's image drawing, which it may not reach itself. The
// application shell installs one on the UI toolkit at launch; until then there is none.
#pragma once

#include <memory>
#include <optional>
#include <string>
#include <string_view>

namespace kits {

class ImageScaler {
public:
    virtual ~ImageScaler() = default;

    // The image in `bytes` (PNG, JPEG or GIF) drawn into width x height points, as PNG
    // bytes; nullopt when the bytes are no image.
    virtual std::optional<std::string> scaledPNG(std::string_view bytes, int width, int height) = 0;

    // The installed scaler; null when none is.
    static std::shared_ptr<ImageScaler> current();
    static void install(std::shared_ptr<ImageScaler> scaler);
};

}  // namespace kits
