// Turns a table entry into file bytes: PNG for a still picture (JPEG, over white, for a
// ".jpg" one), an endlessly looping GIF
// for an animated one (one palette for all frames: the exact colours when there are at
// most 255, else a 6 x 6 x 6 cube; pixels below half alpha are transparent).
#pragma once

#include "resources/images/generator/PictureTable.h"

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

namespace pictures {

// Each frame drawn on its own transparent canvas of the picture's size.
std::vector<ui::ImagePtr> renderFrames(const Picture& picture);
// The file's bytes; empty when the entry is broken (no frames, a GIF of one frame, a
// size of 0, an extension other than .png, .jpg or .gif).
std::vector<uint8_t> encode(const Picture& picture);
// Writes every entry into the folder; the names of those that failed.
std::vector<std::string> writeAll(const std::vector<Picture>& table, const std::filesystem::path& folder);

}  // namespace pictures
