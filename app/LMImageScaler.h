// The service layer's image scaler on the UI stand-in: decodes the bytes, draws them into
// the square and encodes PNG. The application delegate installs it at launch. Any thread.
#pragma once

#include "platform/kits/ImageScaler.h"

class LMImageScaler : public kits::ImageScaler {
public:
    std::optional<std::string> scaledPNG(std::string_view bytes, int width, int height) override;
};
