// The hall's pictures: the banner's placeholder, the anchor tiles' placeholder, badges and
// caption strip, the ranking medals and default photos, my home's header and fold buttons,
// the online dots, and the search panels' backgrounds and clear button.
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

// Strokes from point to point on the unit square, scaled to the canvas.
Painter strokes(std::vector<std::pair<Point, Point>> lines, Color color, double widthFraction) {
    return [=](Canvas& canvas) {
        const double w = canvas.size().width, h = canvas.size().height;
        canvas.setStrokeColor(color);
        canvas.setLineWidth(std::min(w, h) * widthFraction);
        canvas.setLineCap(ui::LineCap::Round);
        for (const auto& [from, to] : lines) {
            canvas.beginPath();
            canvas.moveTo(Point{from.x * w, from.y * h});
            canvas.lineTo(Point{to.x * w, to.y * h});
            canvas.strokePath();
        }
    };
}

// A figure of a head and shoulders, centred.
Painter silhouette(Color fill) {
    return [=](Canvas& canvas) {
        const double w = canvas.size().width, h = canvas.size().height;
        const double s = std::min(w, h) * 0.7;
        const double x = (w - s) / 2, y = (h - s) / 2;
        canvas.setFillColor(fill);
        canvas.fillEllipse(Rect(x + s * 0.3, y, s * 0.4, s * 0.4));
        canvas.beginPath();
        canvas.addRoundedRect(Rect(x + s * 0.1, y + s * 0.48, s * 0.8, s * 0.52), s * 0.2);
        canvas.fillPath();
    };
}

// A medal: a ribbon above a disc.
Painter medal(Color metal) {
    return [=](Canvas& canvas) {
        const double w = canvas.size().width, h = canvas.size().height;
        canvas.setFillColor(kHallRose);
        canvas.beginPath();
        canvas.moveTo(Point{w * 0.2, 0});
        canvas.lineTo(Point{w * 0.5, h * 0.45});
        canvas.lineTo(Point{w * 0.8, 0});
        canvas.closePath();
        canvas.fillPath();
        canvas.setFillColor(metal);
        const double d = std::min(w, h * 0.6) - 2;
        canvas.fillEllipse(Rect((w - d) / 2, h - d - 1, d, d));
    };
}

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
    add(still("photo_cellone2_bg.png", 152, 114, layered({solid(Color::white(0.9)), silhouette(grey)})));
    add(still("rect_image.png", 27, 30, cornerRibbon(kHallRose)));
    add(still("cell_text_bg.png", 152, 15, solid(Color::white(0, 0.45))));

    // Rankings.
    add(still("top1.png", 25, 38, medal(Color::rgb255(250, 196, 40))));
    add(still("top2.png", 25, 38, medal(Color::rgb255(190, 196, 206))));
    add(still("top3.png", 25, 38, medal(Color::rgb255(214, 140, 80))));
    add(still("Default_user_photo.png", 36, 36, layered({solid(Color::white(0.88)), silhouette(grey)})));
    add(still("Default_room_pic.png", 40, 40, layered({roundedBox(Color::white(0.85), 5), silhouette(white)})));

    // My home.
    add(still("home_page_cell_bg.png", 320, 220, gradientBox(Color::rgb255(120, 190, 245), Color::rgb255(200, 230, 250), 0)));
    add(still("home_page_info_bg.png", 320, 50, underlinedBar(Color::white(1, 0.92), Color::white(0.85))));
    add(still("home_page_head_imagebg.png", 92, 92, roundedBox(white, 22, Color::white(0.85), 2)));
    add(still("home_page_section_bg.png", 310, 40, roundedBox(Color::white(1, 0.9), 6, Color::white(0.85))));
    add(still("home_page_cell_button1.png", 40, 40, strokes({{{0.4, 0.3}, {0.6, 0.5}}, {{0.6, 0.5}, {0.4, 0.7}}}, kHallSand, 0.08)));
    add(still("home_page_cell_button2.png", 40, 40, strokes({{{0.3, 0.4}, {0.5, 0.6}}, {{0.5, 0.6}, {0.7, 0.4}}}, kHallSand, 0.08)));
    add(still("home_page_left_button.png", 40, 40, strokes({{{0.3, 0.7}, {0.7, 0.3}}, {{0.25, 0.75}, {0.35, 0.75}}}, white, 0.1)));
    add(still("user_online.png", 10, 10, disc(Color::rgb255(80, 200, 90), white)));
    add(still("user_unonline.png", 10, 10, disc(grey, white)));
    add(still("home_del_cell_button.png", 20, 20,
              layered({disc(kHallRose, white), strokes({{{0.35, 0.35}, {0.65, 0.65}}, {{0.65, 0.35}, {0.35, 0.65}}}, white, 0.12)})));

    // Search panels.
    add(still("white_history_BG.png", 21, 21, roundedBox(Color::white(1, 0.9), 8, Color::white(0.85))));
    add(still("white_alpha_BG.png", 13, 13, roundedBox(Color::white(1, 0.85), 5, Color::white(0.85))));
    add(still("Image_LineF.png", 280, 1, solid(Color::white(0.82))));
    add(still("search_del_button.png", 35, 35,
              strokes({{{0.3, 0.35}, {0.7, 0.35}}, {{0.36, 0.4}, {0.4, 0.75}}, {{0.64, 0.4}, {0.6, 0.75}}, {{0.4, 0.75}, {0.6, 0.75}}},
                      kHallSky, 0.06)));
    add(still("search_del_button_select.png", 35, 35,
              strokes({{{0.3, 0.35}, {0.7, 0.35}}, {{0.36, 0.4}, {0.4, 0.75}}, {{0.64, 0.4}, {0.6, 0.75}}, {{0.4, 0.75}, {0.6, 0.75}}},
                      kHallRose, 0.06)));
}

}  // namespace pictures
