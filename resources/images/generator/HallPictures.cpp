// The hall's pictures: the banner's placeholder, the anchor tiles' placeholder, badges and
// caption strip, the ranking medals and default photos, my home's header and fold buttons,
// the online dots, and the search panels' backgrounds and clear button.
#include "resources/images/generator/Figures.h"
#include "resources/images/generator/Painters.h"

#include <cmath>

namespace pictures {

namespace {

using ui::Canvas;
using ui::Color;
using ui::Point;
using ui::Rect;

const Color kHallRose = Color::rgb255(236, 84, 110);
const Color kHallSky = Color::rgb255(98, 176, 240);
const Color kHallSand = Color::rgb255(244, 147, 97);
// Panels that carry black and dark-grey texts beside orange, blue and red ones: opaque
// white keeps the dark ones sharp and gives the coloured ones what white can.
const Color kPanel = Color::whiteColor();

// A corner ribbon over the top left.
Painter cornerRibbon(Color fill) {
    return [=](Canvas& canvas) {
        const double w = canvas.size().width, h = canvas.size().height;
        canvas.setFillColor(fill);
        canvas.beginPath();
        canvas.moveTo(Point{0, 0});
        canvas.lineTo(Point{w, 0});
        canvas.lineTo(Point{w, h});
        canvas.lineTo(Point{w / 2, h * 0.75});
        canvas.lineTo(Point{0, h});
        canvas.closePath();
        canvas.fillPath();
    };
}

// Soft hills and a sun over a sky: the banner's placeholder.
Painter landscape() {
    return [](Canvas& canvas) {
        const double w = canvas.size().width, h = canvas.size().height;
        canvas.drawLinearGradient({{0, Color::rgb255(255, 214, 222)}, {1, Color::rgb255(255, 240, 230)}}, Point{0, 0},
                                  Point{0, h});
        canvas.setFillColor(Color::rgb255(255, 196, 90));
        canvas.fillEllipse(Rect(w * 0.75, h * 0.15, h * 0.35, h * 0.35));
        canvas.setFillColor(kHallRose.withAlpha(0.35));
        canvas.beginPath();
        canvas.moveTo(Point{0, h});
        canvas.quadCurveTo(Point{w * 0.25, h * 0.3}, Point{w * 0.55, h});
        canvas.closePath();
        canvas.fillPath();
        canvas.beginPath();
        canvas.moveTo(Point{w * 0.35, h});
        canvas.quadCurveTo(Point{w * 0.7, h * 0.45}, Point{w, h});
        canvas.closePath();
        canvas.fillPath();
    };
}

}  // namespace

void addHallPictures(std::vector<Picture>& table) {
    auto add = [&table](Picture picture) { table.push_back(std::move(picture)); };
    const Color white = Color::whiteColor();
    const Color grey = Color::white(0.75);

    // Home and theme lists.
    add(still("bannerbg.jpg", 310, 90, landscape()));
    add(still("photo_cellone2_bg.png", 152, 114, portraitPlaceholder()));
    // The recommendation badge: a ribbon with a star.
    add(still("rect_image.png", 27, 30, layered({cornerRibbon(kHallRose), placed(star(Color::rgb255(255, 214, 64)), Rect(0.16, 0.14, 0.68, 0.6))})));
    // Opaque: the caption reads the same over any photo.
    add(still("cell_text_bg.png", 152, 15, solid(Color::blackColor())));

    // Rankings.
    add(still("top1.png", 25, 38, placed(medal(Color::rgb255(250, 196, 40), kHallRose, "1"), Rect(0, 0, 1, 1))));
    add(still("top2.png", 25, 38, placed(medal(Color::rgb255(190, 196, 206), kHallRose, "2"), Rect(0, 0, 1, 1))));
    add(still("top3.png", 25, 38, placed(medal(Color::rgb255(214, 140, 80), kHallRose, "3"), Rect(0, 0, 1, 1))));
    add(still("Default_user_photo.png", 36, 36, portraitPlaceholder()));
    // A room until its picture arrives: someone at a microphone.
    add(still("Default_room_pic.png", 40, 40,
              layered({portraitPlaceholder(), placed(microphone(kHallRose), Rect(0.56, 0.5, 0.44, 0.5))})));

    // My home.
    add(still("home_page_cell_bg.png", 320, 220, gradientBox(Color::rgb255(16, 34, 58), Color::rgb255(10, 22, 40), 0)));
    add(still("home_page_info_bg.png", 320, 50, underlinedBar(Color::white(1, 0.92), Color::white(0.85))));
    // The photo's frame, showing a portrait until the photo covers it.
    add(still("home_page_head_imagebg.png", 92, 92, framedPortrait(22)));
    add(still("home_page_section_bg.png", 310, 40, roundedBox(kPanel, 6, Color::white(0.85))));
    add(still("home_page_cell_button1.png", 40, 40, centred(chevron(kHallSand, Direction::Right), 0.5)));
    add(still("home_page_cell_button2.png", 40, 40, centred(chevron(kHallSand, Direction::Down), 0.5)));
    // Edit my details: a pencil.
    add(still("home_page_left_button.png", 40, 40, centred(pencil(white), 0.62)));
    add(still("user_online.png", 10, 10, disc(Color::rgb255(80, 200, 90), white)));
    add(still("user_unonline.png", 10, 10, disc(grey, white)));
    add(still("home_del_cell_button.png", 20, 20,
              badge(kHallRose, cross(white), 0.7)));

    // Search panels.
    add(still("white_history_BG.png", 21, 21, roundedBox(Color::white(1, 0.9), 8, Color::white(0.85))));
    add(still("white_alpha_BG.png", 13, 13, roundedBox(kPanel, 5, Color::white(0.85))));
    add(still("Image_LineF.png", 280, 1, solid(Color::white(0.82))));
    add(still("search_del_button.png", 35, 35, centred(trashCan(kHallSky), 0.7)));
    add(still("search_del_button_select.png", 35, 35, centred(trashCan(kHallRose), 0.7)));
}

}  // namespace pictures
