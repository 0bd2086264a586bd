// Painters for the picture table: each returns a Painter that fills the canvas it is given
// (sizes come from the canvas, so one painter serves pictures of any size).
#pragma once

#include "resources/images/generator/PictureTable.h"

#include <optional>

namespace pictures {

// The whole canvas in one colour.
Painter solid(ui::Color color);
// A box with rounded corners filling the canvas, optionally rimmed.
Painter roundedBox(ui::Color fill, double radius, std::optional<ui::Color> rim = std::nullopt, double rimWidth = 1);
// A vertical gradient from top to bottom, with rounded corners and an optional rim.
Painter gradientBox(ui::Color top, ui::Color bottom, double radius, std::optional<ui::Color> rim = std::nullopt);
// A writing box filling the canvas: rounded, rimmed, `fill` above a band of `band` along its
// bottom `bandHeight` pixels (where a counter stands).
Painter writingBox(ui::Color fill, ui::Color rim, ui::Color band, double bandHeight, double radius = 6);
// A bar with a one-point line along its bottom edge.
Painter underlinedBar(ui::Color fill, ui::Color line);
// A filled circle centred in the canvas, optionally rimmed.
Painter disc(ui::Color fill, std::optional<ui::Color> rim = std::nullopt);
// A speech bubble filling the canvas: a rounded body and a triangular arrow `arrow`
// points long, centred, at the top (arrowOnTop) or at the bottom.
Painter bubble(ui::Color fill, double arrow, bool arrowOnTop);
// A heart filling the canvas.
Painter heart(ui::Color fill);
// Chat face number `variant` + 1 of the face list, showing the expression its text names
// (Faces.cpp).
Painter chatFace(int variant);
// The grey face shown while a chat face has not loaded.
Painter placeholderFace();
// A back-to-front stack of painters.
Painter layered(std::vector<Painter> painters);

}  // namespace pictures
