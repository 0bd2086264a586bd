// Figures: the shapes the icons are made of (a gift box, a rose, a portrait, a share
// arrow...), each drawn into whatever box it is given, so one figure serves pictures of any
// size and can sit on a badge, in a corner or beside another figure. Filled figures get a
// soft top-to-bottom gradient and a darker outline.
#pragma once

#include "resources/images/generator/PictureTable.h"

#include <optional>
#include <string>

namespace pictures {

using Figure = std::function<void(ui::Canvas&, const ui::Rect& box)>;

// A box's own coordinates: u across, v down, both from 0 to 1.
struct Box {
    ui::Rect r;
    ui::Point at(double u, double v) const { return ui::Point{r.x() + u * r.width(), r.y() + v * r.height()}; }
    ui::Rect part(double u, double v, double w, double h) const {
        return ui::Rect(r.x() + u * r.width(), r.y() + v * r.height(), w * r.width(), h * r.height());
    }
    double side() const { return std::min(r.width(), r.height()); }
};

// The colour darkened (by < 1) or brightened (by > 1), and mixed towards white by `t`.
ui::Color shaded(ui::Color color, double by);
ui::Color paler(ui::Color color, double t);

// Fills the path `path` builds with `fill` as a soft gradient over `bounds`, then outlines it
// in a darker shade (no outline for a width of 0).
void fillShaded(ui::Canvas& canvas, const std::function<void()>& path, ui::Color fill, const ui::Rect& bounds,
                double outline);

// Placing figures.
// The figure in the largest centred square of the canvas, scaled by `fraction`.
Painter centred(Figure figure, double fraction = 1);
// The figure in a part of the canvas given in fractions of its width and height.
Painter placed(Figure figure, ui::Rect unit);
// The figure in a part of another figure's box (fractions of that box).
Figure within(Figure figure, ui::Rect unit);
// The figure turned by `angle` (radians, clockwise on screen) about its box's centre.
Figure turned(Figure figure, double angle);
// Figures drawn back to front in the same box.
Figure together(std::vector<Figure> figures);
// A round badge (shaded disc, outlined) with a figure on it; the same on a rounded square.
Painter badge(ui::Color back, Figure figure, double fraction = 0.62);
Painter tile(ui::Color back, Figure figure, double fraction = 0.62, double corner = 0.22);

// Backs.
Figure discBack(ui::Color fill);
Figure roundedBack(ui::Color fill, double corner);

// Text centred in the box, its size a fraction of the box's height.
Figure lettering(std::string text, ui::Color color, double sizeFraction = 0.6);

// Lines through points of the box (u, v), stroked with round ends, `width` a fraction of
// the box's shorter side; a closed polygon of points of the box, filled.
Figure strokes(std::vector<std::vector<ui::Point>> runs, ui::Color color, double width = 0.1);
Figure polygon(std::vector<ui::Point> corners, ui::Color fill);

// Marks.
enum class Direction { Left, Right, Up, Down };
Figure chevron(ui::Color color, Direction direction);
Figure tick(ui::Color color);
Figure cross(ui::Color color);
Figure plus(ui::Color color);
Figure ellipsis(ui::Color color);

// Things.
Figure giftBox(ui::Color box, ui::Color ribbon);
Figure rose(ui::Color bloom, ui::Color leaf);
Figure heartShape(ui::Color fill);
Figure portrait(ui::Color fill);
Figure personWithPlus(ui::Color fill);
Figure people(ui::Color fill);
Figure speechBubble(ui::Color fill, std::optional<ui::Color> dots = std::nullopt);
Figure shareArrow(ui::Color color);
Figure photoCamera(ui::Color body, ui::Color lens);
Figure videoCamera(ui::Color color);
Figure picture(ui::Color frame, ui::Color hills);
Figure star(ui::Color fill);
Figure crown(ui::Color fill);
Figure gem(ui::Color fill);
Figure bolt(ui::Color fill);
Figure microphone(ui::Color color);
Figure loudspeaker(ui::Color color);
Figure magnifier(ui::Color color);
Figure padlock(ui::Color body);
Figure coin(ui::Color metal, std::string mark);
Figure moneyBag(ui::Color cloth);
Figure backpack(ui::Color cloth);
Figure shoppingBag(ui::Color paper);
Figure hammer(ui::Color head, ui::Color handle);  // upright, head at the top
Figure egg(ui::Color shell);
Figure partyPopper();
Figure megaphone(ui::Color color);
Figure trashCan(ui::Color color);
Figure pencil(ui::Color color);
Figure flag(ui::Color cloth);
Figure keyboard(ui::Color color);
Figure envelope(ui::Color color);
Figure appTiles(ui::Color color);
Figure wifi(ui::Color color);
Figure femaleSign(ui::Color color);
Figure maleSign(ui::Color color);
Figure tapHint(ui::Color color);
Figure medal(ui::Color metal, ui::Color ribbon, std::string number);

Figure brandMark();

// Placeholders shown until a photo arrives: a neutral head-and-shoulders portrait or a framed
// landscape, on a soft grey ground filling the canvas.
Painter portraitPlaceholder();
Painter photoPlaceholder();
// A white frame with rounded corners around a portrait placeholder: the frame of a user's
// photo, which shows the portrait while the photo is missing.
Painter framedPortrait(double corner);

// The outline of an egg standing in `r`: narrow at the top, round at the bottom.
void eggPath(ui::Canvas& canvas, const ui::Rect& r);

}  // namespace pictures
