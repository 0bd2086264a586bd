// The application shell's pictures: navigation bars and buttons, the fan-out menu, the
// overlays, the room banner, the left menu, the splash and the user-level icons.
#include "resources/images/generator/Painters.h"

#include <cmath>
#include <numbers>
#include <string>

namespace pictures {

namespace {

using ui::Canvas;
using ui::Color;
using ui::Point;
using ui::Rect;

const Color kBrand = Color::rgb255(226, 62, 87);
const Color kBrandDark = Color::rgb255(168, 32, 58);
const Color kNight = Color::rgb255(38, 40, 56);
const Color kNightLight = Color::rgb255(62, 66, 90);
const Color kGold = Color::rgb255(250, 190, 50);
const Color kPurple = Color::rgb255(150, 80, 220);
const Color kSky = Color::rgb255(98, 176, 240);
const Color kGrey = Color::white(0.55);


double side(const Canvas& canvas) { return std::min(canvas.size().width, canvas.size().height); }

Point middle(const Canvas& canvas) { return Point{canvas.size().width / 2, canvas.size().height / 2}; }

// Strokes a polyline (open) in the canvas's units.
void polyline(Canvas& canvas, const std::vector<Point>& points, Color color, double width) {
    canvas.beginPath();
    canvas.moveTo(points.front());
    for (size_t i = 1; i < points.size(); ++i) canvas.lineTo(points[i]);
    canvas.setStrokeColor(color);
    canvas.setLineWidth(width);
    canvas.setLineCap(ui::LineCap::Round);
    canvas.setLineJoin(ui::LineJoin::Round);
    canvas.strokePath();
}

// A vertical gradient over the whole canvas.
Painter verticalGradient(Color top, Color bottom) {
    return [=](Canvas& canvas) {
        canvas.drawLinearGradient({{0, top}, {1, bottom}}, Point{0, 0}, Point{0, canvas.size().height});
    };
}

// A glyph of strokes on a unit square (0..1), scaled to the canvas, drawn over a painter.
Painter glyph(std::vector<std::vector<Point>> strokes, Color color, double width = 0.1) {
    return [=](Canvas& canvas) {
        const double s = side(canvas);
        const double ox = (canvas.size().width - s) / 2;
        const double oy = (canvas.size().height - s) / 2;
        for (const auto& stroke : strokes) {
            std::vector<Point> scaled;
            for (Point p : stroke) scaled.push_back(Point{ox + p.x * s, oy + p.y * s});
            polyline(canvas, scaled, color, width * s);
        }
    };
}

Painter ring(Color color, double widthFraction, double startAngle = 0, double sweep = 2 * std::numbers::pi) {
    return [=](Canvas& canvas) {
        const double s = side(canvas);
        const double width = s * widthFraction;
        canvas.beginPath();
        canvas.arc(middle(canvas), s / 2 - width / 2 - 0.5, startAngle, startAngle + sweep, false);
        canvas.setStrokeColor(color);
        canvas.setLineWidth(width);
        canvas.setLineCap(ui::LineCap::Round);
        canvas.strokePath();
    };
}

// A five-pointed star filling the canvas.
Painter star(Color fill) {
    return [=](Canvas& canvas) {
        const Point c = middle(canvas);
        const double outer = side(canvas) / 2 - 0.5;
        const double inner = outer * 0.42;
        canvas.beginPath();
        for (int i = 0; i < 10; ++i) {
            const double r = i % 2 == 0 ? outer : inner;
            const double a = -std::numbers::pi / 2 + i * std::numbers::pi / 5;
            const Point p{c.x + r * std::cos(a), c.y + r * std::sin(a)};
            if (i == 0)
                canvas.moveTo(p);
            else
                canvas.lineTo(p);
        }
        canvas.closePath();
        canvas.setFillColor(fill);
        canvas.fillPath();
    };
}

// A person: head and shoulders.
Painter person(Color fill) {
    return [=](Canvas& canvas) {
        const double s = side(canvas);
        const double ox = (canvas.size().width - s) / 2;
        const double oy = (canvas.size().height - s) / 2;
        canvas.setFillColor(fill);
        canvas.fillEllipse(Rect(ox + s * 0.32, oy + s * 0.14, s * 0.36, s * 0.36));
        canvas.beginPath();
        canvas.addRoundedRect(Rect(ox + s * 0.16, oy + s * 0.56, s * 0.68, s * 0.4), s * 0.18);
        canvas.fillPath();
    };
}

// A crown of three points.
Painter crown(Color fill) {
    return [=](Canvas& canvas) {
        const double s = side(canvas);
        canvas.beginPath();
        canvas.moveTo(Point{s * 0.1, s * 0.8});
        canvas.lineTo(Point{s * 0.1, s * 0.3});
        canvas.lineTo(Point{s * 0.32, s * 0.55});
        canvas.lineTo(Point{s * 0.5, s * 0.18});
        canvas.lineTo(Point{s * 0.68, s * 0.55});
        canvas.lineTo(Point{s * 0.9, s * 0.3});
        canvas.lineTo(Point{s * 0.9, s * 0.8});
        canvas.closePath();
        canvas.setFillColor(fill);
        canvas.fillPath();
    };
}

// Small marks (dots) counting a level, along the bottom.
Painter pips(int count, Color fill) {
    return [=](Canvas& canvas) {
        const double s = side(canvas);
        const int shown = std::min(count, 5);
        const double dot = s * 0.14;
        const double start = (canvas.size().width - shown * dot * 1.2) / 2;
        canvas.setFillColor(fill);
        for (int i = 0; i < shown; ++i) canvas.fillEllipse(Rect(start + i * dot * 1.2, s - dot - 1, dot, dot));
    };
}

// Equalizer bars of the given heights (fractions).
Painter bars(std::vector<double> heights, Color color) {
    return [=](Canvas& canvas) {
        const double w = canvas.size().width;
        const double h = canvas.size().height;
        const double bar = w / (heights.size() * 2 + 1);
        canvas.setFillColor(color);
        for (size_t i = 0; i < heights.size(); ++i) {
            const double bh = h * 0.7 * heights[i];
            canvas.fillRect(Rect(bar * (2 * i + 1), h * 0.85 - bh, bar, bh));
        }
    };
}

// A magnifying glass.
Painter magnifier(Color color) {
    return [=](Canvas& canvas) {
        const double s = side(canvas);
        canvas.beginPath();
        canvas.addEllipse(Rect(s * 0.18, s * 0.18, s * 0.44, s * 0.44));
        canvas.setStrokeColor(color);
        canvas.setLineWidth(s * 0.09);
        canvas.strokePath();
        polyline(canvas, {Point{s * 0.58, s * 0.58}, Point{s * 0.82, s * 0.82}}, color, s * 0.11);
    };
}

// A microphone: a capsule in a U-shaped holder on a stem with a foot.
Painter microphone(Color color) {
    return [=](Canvas& canvas) {
        const double s = side(canvas);
        canvas.beginPath();
        canvas.addRoundedRect(Rect(s * 0.38, s * 0.12, s * 0.24, s * 0.44), s * 0.12);
        canvas.setFillColor(color);
        canvas.fillPath();
        canvas.beginPath();
        canvas.arc(Point{s * 0.5, s * 0.44}, s * 0.22, 0, std::numbers::pi, true);
        canvas.setStrokeColor(color);
        canvas.setLineWidth(s * 0.07);
        canvas.strokePath();
        polyline(canvas, {Point{s * 0.5, s * 0.66}, Point{s * 0.5, s * 0.82}}, color, s * 0.07);
        polyline(canvas, {Point{s * 0.34, s * 0.84}, Point{s * 0.66, s * 0.84}}, color, s * 0.07);
    };
}

// The brand mark: a ringed disc with a play triangle.
Painter brandMark(Rect where) {
    return [=](Canvas& canvas) {
        canvas.setFillColor(kBrand);
        canvas.fillEllipse(where);
        const double s = where.size.width;
        canvas.beginPath();
        canvas.moveTo(Point{where.origin.x + s * 0.4, where.origin.y + s * 0.3});
        canvas.lineTo(Point{where.origin.x + s * 0.72, where.origin.y + s * 0.5});
        canvas.lineTo(Point{where.origin.x + s * 0.4, where.origin.y + s * 0.7});
        canvas.closePath();
        canvas.setFillColor(Color::whiteColor());
        canvas.fillPath();
    };
}

Painter title(std::string text, Rect where, double size, Color color) {
    return [=](Canvas& canvas) {
        canvas.setFillColor(color);
        canvas.drawText(text, where, ui::Font::boldSystem(size), ui::LineBreakMode::WordWrap, ui::TextAlignment::Center);
    };
}

// The splash picture of a screen height: night gradient, brand mark and name.
Painter launchScreen(double height) {
    return layered({verticalGradient(kNight, kBrandDark), brandMark(Rect(110, height / 2 - 80, 100, 100)),
                    title("Lumora", Rect(0, height / 2 + 34, 320, 40), 30, Color::whiteColor())});
}

}  // namespace

void addShellPictures(std::vector<Picture>& table) {
    auto add = [&table](Picture picture) { table.push_back(std::move(picture)); };
    const Color white = Color::whiteColor();

    // Navigation bars and their buttons.
    add(still("nav_bg_ios7.png", 320, 64, layered({verticalGradient(kBrand, kBrandDark), underlinedBar(Color::clearColor(), kBrandDark)})));
    add(still("nav_bg.png", 320, 44, layered({verticalGradient(kBrand, kBrandDark), underlinedBar(Color::clearColor(), kBrandDark)})));
    add(still("BG_NavigationBar.png", 310, 25, gradientBox(kNightLight, kNight, 6)));
    add(still("Nav_back.png", 30, 30, glyph({{{0.62, 0.2}, {0.32, 0.5}, {0.62, 0.8}}}, white, 0.12)));
    add(still("search_rAnda.png", 30, 30, magnifier(white)));
    add(still("search_rAnda_select.png", 30, 30, magnifier(kGold)));
    // The dictation button of text fields.
    add(still("search_voice.png", 30, 30, microphone(kGrey)));
    add(still("search_voice_select.png", 30, 30, microphone(kSky)));
    add(still("nav_menu_icon.png", 30, 30, glyph({{{0.2, 0.28}, {0.8, 0.28}}, {{0.2, 0.5}, {0.8, 0.5}}, {{0.2, 0.72}, {0.8, 0.72}}}, white)));
    add(still("nav_menu_icon_select.png", 30, 30, glyph({{{0.2, 0.28}, {0.8, 0.28}}, {{0.2, 0.5}, {0.8, 0.5}}, {{0.2, 0.72}, {0.8, 0.72}}}, kGold)));
    const std::vector<std::vector<double>> levels = {{0.3, 0.8, 0.5}, {0.6, 0.4, 0.9}, {0.9, 0.6, 0.3}, {0.5, 0.9, 0.6}};
    for (size_t i = 0; i < levels.size(); ++i)
        add(still("nav_play_state" + std::to_string(i + 1) + ".png", 30, 30, bars(levels[i], white)));

    // The fan-out menu.
    add(still("story-add-button.png", 50, 50, disc(kBrand, white)));
    add(still("story-add-button-pressed.png", 50, 50, disc(kBrandDark, white)));
    add(still("story-add-plus.png", 24, 24, glyph({{{0.5, 0.15}, {0.5, 0.85}}, {{0.15, 0.5}, {0.85, 0.5}}}, white, 0.16)));
    add(still("story-add-plus-pressed.png", 24, 24, glyph({{{0.5, 0.15}, {0.5, 0.85}}, {{0.15, 0.5}, {0.85, 0.5}}}, kGold, 0.16)));
    add(still("story-button.png", 40, 40, disc(kNightLight, white)));
    add(still("story-button-pressed.png", 40, 40, disc(kNight, kGold)));
    add(still("story-shouye.png", 22, 22, glyph({{{0.15, 0.5}, {0.5, 0.18}, {0.85, 0.5}}, {{0.27, 0.45}, {0.27, 0.85}, {0.73, 0.85}, {0.73, 0.45}}}, white, 0.11)));
    add(still("story-xiu.png", 22, 22, star(white)));
    add(still("story-user.png", 22, 22, person(white)));
    add(still("story-chong.png", 22, 22, layered({ring(kGold, 0.1), glyph({{{0.35, 0.3}, {0.5, 0.5}, {0.65, 0.3}}, {{0.5, 0.5}, {0.5, 0.78}}, {{0.36, 0.58}, {0.64, 0.58}}}, kGold, 0.1)})));

    // Screen backgrounds and overlays.
    add(still("BG_base_view@2x.png", 640, 960, verticalGradient(Color::rgb255(248, 246, 250), Color::rgb255(232, 228, 240))));
    add(still("BG_base_view.png", 320, 480, verticalGradient(Color::rgb255(248, 246, 250), Color::rgb255(232, 228, 240))));
    add(still("tsalertView_loading.png", 70, 70, ring(white, 0.12, 0, 1.5 * std::numbers::pi)));
    add(still("Icon_not_work.png", 62, 62,
              layered({ring(white, 0.08, 1.15 * std::numbers::pi, 0.7 * std::numbers::pi),
                       glyph({{{0.3, 0.3}, {0.7, 0.7}}, {{0.7, 0.3}, {0.3, 0.7}}}, kBrand, 0.1)})));
    add(still("BG_tip_WWANS.png", 320, 35, verticalGradient(Color::rgb255(255, 240, 200), Color::rgb255(250, 220, 160))));
    add(still("Icon_tip_WWANS.png", 20, 20, layered({disc(kGold), glyph({{{0.5, 0.22}, {0.5, 0.6}}, {{0.5, 0.78}, {0.5, 0.8}}}, white, 0.14)})));
    add(still("Icon_no_network_pic.png", 130, 140,
              layered({ring(kGrey, 0.05, 1.15 * std::numbers::pi, 0.7 * std::numbers::pi),
                       glyph({{{0.38, 0.45}, {0.62, 0.69}}, {{0.62, 0.45}, {0.38, 0.69}}}, kBrand, 0.05)})));

    // The floating room banner.
    add(still("roomBannerImagebg.png", 320, 60, roundedBox(Color::rgb(0, 0, 0, 0.75), 10)));
    add(still("left_head_image_head_bg.png", 42, 42, roundedBox(white, 8)));
    add(still("BG_room_close.png", 30, 30, layered({disc(Color::rgb(1, 1, 1, 0.25)), glyph({{{0.32, 0.32}, {0.68, 0.68}}, {{0.68, 0.32}, {0.32, 0.68}}}, white, 0.1)})));
    add(still("BG_room_close_select.png", 30, 30, layered({disc(Color::rgb(1, 1, 1, 0.5)), glyph({{{0.32, 0.32}, {0.68, 0.68}}, {{0.68, 0.32}, {0.32, 0.68}}}, kGold, 0.1)})));

    // The left menu.
    add(still("leftViewController_bg.png", 275, 460, verticalGradient(kNightLight, kNight)));
    add(still("left_head_image_bg.png", 275, 60, layered({verticalGradient(kNight, kNightLight), underlinedBar(Color::clearColor(), Color::white(1, 0.2))})));
    add(still("user_defaut_image.png", 40, 40, layered({solid(Color::white(0.85)), person(Color::white(0.6))})));
    add(still("left_recharge.png", 45, 23, roundedBox(Color::clearColor(), 6, kSky)));
    add(still("left_recharge_select.png", 45, 23, roundedBox(kSky.withAlpha(0.3), 6, kSky)));
    add(still("left_cell_Section_bg.png", 275, 45, solid(Color::rgb(1, 1, 1, 0.12))));
    add(still("left_section_bg.png", 20, 45, layered({solid(Color::rgb255(30, 32, 46)), underlinedBar(Color::clearColor(), Color::white(1, 0.15))})));
    add(still("left_section_icon0.png", 40, 40, layered({[](Canvas& c) { c.translate(10, 10); }, star(kGold)})));
    add(still("left_section_icon1.png", 40, 40, glyph({{{0.35, 0.35}, {0.35, 0.36}}, {{0.5, 0.35}, {0.5, 0.36}}, {{0.65, 0.35}, {0.65, 0.36}}, {{0.35, 0.62}, {0.65, 0.62}}}, white, 0.08)));

    // The splash.
    add(still("Default.png", 320, 480, launchScreen(480)));
    add(still("Default-568h.png", 320, 568, launchScreen(568)));
    add(still("DefalutImage.jpg", 320, 326,
              layered({verticalGradient(Color::rgb255(255, 170, 120), kBrand), brandMark(Rect(120, 80, 80, 80)),
                       title("今晚 8 点 · 星光舞台", Rect(0, 190, 320, 40), 22, white)})));
    add(still("progressViewbg.png", 256, 12, roundedBox(Color::rgb(0, 0, 0, 0.35), 6, Color::white(1, 0.6))));

    // The room screen's back button; the chat-face panel's background.
    add(still("buttonBack.png", 50, 25, glyph({{{0.55, 0.2}, {0.3, 0.5}, {0.55, 0.8}}}, white, 0.12)));
    add(still("gitViewbg.png", 320, 230, verticalGradient(Color::rgb255(58, 50, 84), Color::rgb255(30, 26, 44))));

    // User-level icons: vip levels, peer levels (crowns), purple stars, power and seller.
    for (int level = 1; level <= 10; ++level)
        add(still("Icon_vip" + std::to_string(level) + ".png", 20, 20,
                  layered({roundedBox(kBrand, 5), title("V", Rect(0, 1, 20, 14), 11, white), pips((level + 1) / 2, kGold)})));
    for (int level = 1; level <= 5; ++level)
        add(still("Icon_peer" + std::to_string(level) + ".png", 20, 20, layered({crown(kGold), pips(level, kBrand)})));
    for (int level = 1; level <= 9; ++level)
        add(still("Purple_show_star" + std::to_string(level) + ".png", 20, 20, layered({star(kPurple), pips((level + 1) / 2, kGold)})));
    for (int level = 1; level <= 6; ++level)
        add(still("Icon_user_power" + std::to_string(level) + ".png", 20, 20,
                  layered({disc(kSky), glyph({{{0.55, 0.15}, {0.35, 0.55}, {0.6, 0.5}, {0.45, 0.85}}}, white, 0.1), pips((level + 1) / 2, kGold)})));
    add(still("Icon_user_seller.png", 20, 20, layered({roundedBox(kGold, 5), title("商", Rect(0, 2, 20, 16), 12, white)})));
}

}  // namespace pictures
