// QR-code pictures for the tests: a text made into a code (libqrencode), drawn black on
// white at the middle of a grey frame of a given size, and written as a PNG file.
#pragma once

#include "platform/kits/CameraFrames.h"

#include <filesystem>
#include <optional>
#include <string>

namespace lumora::testing {

// The code of `text` (its bytes as they are), `moduleSize` pixels per module with a quiet
// zone of four modules, centred on a white frame of width x height; nullopt when the code
// does not fit.
std::optional<kits::GreyFrame> qrFrame(const std::string& text, int width, int height, int moduleSize = 4);

// The frame as a grey PNG file; false when it could not be written.
bool writeGreyPng(const kits::GreyFrame& frame, const std::filesystem::path& file);

}  // namespace lumora::testing
