// The application shell's pictures: navigation bars and buttons, the fan-out menu, the
// overlays, the room banner, the left menu, the splash and the user-level icons.
#include "resources/images/generator/Figures.h"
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
const Color kBarLight = Color::rgb255(248, 170, 186);
const Color kBarPink = Color::rgb255(240, 146, 164);
// Screens' base: light enough for the black and dark-grey texts most screens lay on it.
const Color kBaseTop = Color::rgb255(252, 251, 253);
const Color kBaseBottom = Color::rgb255(244, 242, 247);
// Its dark drawing, for the screens that give white and light-grey texts on it.
const Color kBaseDarkTop = Color::rgb255(22, 20, 30);
const Color kBaseDarkBottom = Color::rgb255(12, 11, 18);
const Color kNight = Color::rgb255(38, 40, 56);
const Color kNightLight = Color::rgb255(62, 66, 90);
const Color kGold = Color::rgb255(250, 190, 50);
const Color kPurple = Color::rgb255(150, 80, 220);
const Color kSky = Color::rgb255(98, 176, 240);
const Color kGrey = Color::white(0.55);


double side(const Canvas& canvas) { return std::min(canvas.size().width, canvas.size().height); }

Point middle(const Canvas& canvas) { return Point{canvas.size().width / 2, canvas.size().height / 2}; }

// A vertical gradient over the whole canvas.
Painter verticalGradient(Color top, Color bottom) {
    return [=](Canvas& canvas) {
        canvas.drawLinearGradient({{0, top}, {1, bottom}}, Point{0, 0}, Point{0, canvas.size().height});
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

// The brand mark in a rectangle of the canvas.
Painter brandMark(Rect where) {
    return [=](Canvas& canvas) { pictures::brandMark()(canvas, where); };
}

// A level icon: the symbol, with the level's number on a small plate at its lower right.
Painter levelIcon(Figure symbol, int level, Color plate) {
    return [=](Canvas& canvas) {
        const double w = canvas.size().width, h = canvas.size().height;
        symbol(canvas, Rect(0, 0, w * 0.84, h * 0.84));
        const std::string number = std::to_string(level);
        const double ph = h * 0.5, pw = ph * (number.size() > 1 ? 1.5 : 1);
        const Rect r(w - pw, h - ph, pw, ph);
        canvas.beginPath();
        canvas.addRoundedRect(Rect(r.x() + 0.5, r.y() + 0.5, r.width() - 1, r.height() - 1), ph / 2);
        canvas.setFillColor(plate);
        canvas.setStrokeColor(Color::whiteColor());
        canvas.setLineWidth(1);
        canvas.fillAndStrokePath();
        lettering(number, Color::whiteColor(), 0.86)(canvas, Rect(r.x(), r.y() + 0.5, r.width(), r.height()));
    };
}

// The loading mark: twelve spokes, fading round the circle.
Painter spinner(Color color) {
    return [=](Canvas& canvas) {
        const double s = side(canvas);
        const Point c = middle(canvas);
        canvas.setLineWidth(s * 0.08);
        canvas.setLineCap(ui::LineCap::Round);
        for (int i = 0; i < 12; ++i) {
            const double a = i * std::numbers::pi / 6;
            canvas.setStrokeColor(color.withAlpha(0.25 + 0.75 * i / 11.0));
            canvas.beginPath();
            canvas.moveTo(Point{c.x + s * 0.22 * std::cos(a), c.y + s * 0.22 * std::sin(a)});
            canvas.lineTo(Point{c.x + s * 0.42 * std::cos(a), c.y + s * 0.42 * std::sin(a)});
            canvas.strokePath();
        }
    };
}

// No connection: the wireless sign with a red cross on a badge at its lower right.
Painter noConnection(Color sign) {
    return layered({placed(wifi(sign), Rect(0.1, 0.04, 0.8, 0.8)),
                    placed(together({discBack(kBrand), within(cross(Color::whiteColor()), Rect(0.1, 0.1, 0.8, 0.8))}),
                           Rect(0.6, 0.6, 0.36, 0.36))});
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
    // Light enough for the bar's dark-grey titles, brand-pink enough for its white icons.
    add(still("nav_bg_ios7.png", 320, 64, layered({verticalGradient(kBarLight, kBarPink), underlinedBar(Color::clearColor(), kBrandDark)})));
    add(still("nav_bg.png", 320, 44, layered({verticalGradient(kBarLight, kBarPink), underlinedBar(Color::clearColor(), kBrandDark)})));
    add(still("BG_NavigationBar.png", 310, 25, gradientBox(kNightLight, kNight, 6)));
    add(still("Nav_back.png", 30, 30, centred(chevron(white, Direction::Left), 0.9)));
    add(still("search_rAnda.png", 30, 30, centred(magnifier(white))));
    add(still("search_rAnda_select.png", 30, 30, centred(magnifier(kGold))));
    // The dictation button of text fields.
    add(still("search_voice.png", 30, 30, centred(microphone(kGrey))));
    add(still("search_voice_select.png", 30, 30, centred(microphone(kSky))));
    add(still("nav_menu_icon.png", 30, 30, centred(strokes({{{0.2, 0.28}, {0.8, 0.28}}, {{0.2, 0.5}, {0.8, 0.5}}, {{0.2, 0.72}, {0.8, 0.72}}}, white))));
    add(still("nav_menu_icon_select.png", 30, 30, centred(strokes({{{0.2, 0.28}, {0.8, 0.28}}, {{0.2, 0.5}, {0.8, 0.5}}, {{0.2, 0.72}, {0.8, 0.72}}}, kGold))));
    const std::vector<std::vector<double>> levels = {{0.3, 0.8, 0.5}, {0.6, 0.4, 0.9}, {0.9, 0.6, 0.3}, {0.5, 0.9, 0.6}};
    for (size_t i = 0; i < levels.size(); ++i)
        add(still("nav_play_state" + std::to_string(i + 1) + ".png", 30, 30, bars(levels[i], white)));

    // The fan-out menu.
    add(still("story-add-button.png", 50, 50, disc(kBrand, white)));
    add(still("story-add-button-pressed.png", 50, 50, disc(kBrandDark, white)));
    add(still("story-add-plus.png", 24, 24, centred(plus(white))));
    add(still("story-add-plus-pressed.png", 24, 24, centred(plus(kGold))));
    add(still("story-button.png", 40, 40, disc(kNightLight, white)));
    add(still("story-button-pressed.png", 40, 40, disc(kNight, kGold)));
    add(still("story-shouye.png", 22, 22, centred(strokes({{{0.15, 0.5}, {0.5, 0.18}, {0.85, 0.5}}, {{0.27, 0.45}, {0.27, 0.85}, {0.73, 0.85}, {0.73, 0.45}}}, white, 0.11))));
    add(still("story-xiu.png", 22, 22, centred(star(white))));
    add(still("story-user.png", 22, 22, centred(portrait(white))));
    add(still("story-chong.png", 22, 22, centred(coin(kGold, "¥"))));

    // Screen backgrounds and overlays.
    add(still("BG_base_view@2x.png", 640, 960, verticalGradient(kBaseTop, kBaseBottom)));
    add(still("BG_base_view.png", 320, 480, verticalGradient(kBaseTop, kBaseBottom)));
    add(still("BG_base_view_dark@2x.png", 640, 960, verticalGradient(kBaseDarkTop, kBaseDarkBottom)));
    add(still("tsalertView_loading.png", 70, 70, spinner(white)));
    add(still("Icon_not_work.png", 62, 62, noConnection(white)));
    add(still("BG_tip_WWANS.png", 320, 35, verticalGradient(Color::rgb255(255, 240, 200), Color::rgb255(250, 220, 160))));
    add(still("Icon_tip_WWANS.png", 20, 20, layered({disc(kGold), centred(strokes({{{0.5, 0.22}, {0.5, 0.6}}, {{0.5, 0.78}, {0.5, 0.8}}}, white, 0.14))})));
    add(still("Icon_no_network_pic.png", 130, 140, noConnection(kGrey)));

    // The floating room banner.
    add(still("roomBannerImagebg.png", 320, 60, roundedBox(Color::rgb(0, 0, 0, 0.75), 10)));
    add(still("left_head_image_head_bg.png", 42, 42, framedPortrait(8)));
    add(still("BG_room_close.png", 30, 30, layered({disc(Color::rgb(1, 1, 1, 0.25)), centred(cross(white), 0.8)})));
    add(still("BG_room_close_select.png", 30, 30, layered({disc(Color::rgb(1, 1, 1, 0.5)), centred(cross(kGold), 0.8)})));

    // The left menu.
    add(still("leftViewController_bg.png", 275, 460, verticalGradient(kNightLight, kNight)));
    add(still("left_head_image_bg.png", 275, 60, layered({verticalGradient(kNight, kNightLight), underlinedBar(Color::clearColor(), Color::white(1, 0.2))})));
    add(still("user_defaut_image.png", 40, 40, portraitPlaceholder()));
    add(still("left_recharge.png", 45, 23, roundedBox(Color::clearColor(), 6, kSky)));
    add(still("left_recharge_select.png", 45, 23, roundedBox(kSky.withAlpha(0.3), 6, kSky)));
    add(still("left_cell_Section_bg.png", 275, 45, solid(Color::rgb(1, 1, 1, 0.12))));
    add(still("left_section_bg.png", 20, 45, layered({solid(Color::rgb255(30, 32, 46)), underlinedBar(Color::clearColor(), Color::white(1, 0.15))})));
    // Section icons: anchors (a microphone), others (tiles).
    add(still("left_section_icon0.png", 40, 40, centred(microphone(kGold), 0.6)));
    add(still("left_section_icon1.png", 40, 40, centred(appTiles(white), 0.5)));

    // The splash.
    add(still("Default.png", 320, 480, launchScreen(480)));
    add(still("Default-568h.png", 320, 568, launchScreen(568)));
    add(still("DefalutImage.jpg", 320, 326,
              layered({verticalGradient(Color::rgb255(255, 170, 120), kBrand), brandMark(Rect(120, 80, 80, 80)),
                       title("今晚 8 点 · 星光舞台", Rect(0, 190, 320, 40), 22, white)})));
    add(still("progressViewbg.png", 256, 12, roundedBox(Color::rgb(0, 0, 0, 0.35), 6, Color::white(1, 0.6))));

    // The room screen's back button; the chat-face panel's background.
    add(still("buttonBack.png", 50, 25, centred(chevron(white, Direction::Left), 0.9)));
    add(still("gitViewbg.png", 320, 230, verticalGradient(Color::rgb255(58, 50, 84), Color::rgb255(30, 26, 44))));

    // User-level icons: vip levels (a gem), peer levels 1 to 6 (a crown), purple stars, power (a bolt),
    // each with its number; the seller's shopping bag.
    for (int level = 1; level <= 10; ++level)
        add(still("Icon_vip" + std::to_string(level) + ".png", 20, 20, levelIcon(gem(Color::rgb255(80, 170, 240)), level, kBrand)));
    for (int level = 1; level <= 6; ++level)
        add(still("Icon_peer" + std::to_string(level) + ".png", 20, 20, levelIcon(crown(kGold), level, kBrand)));
    for (int level = 1; level <= 9; ++level)
        add(still("Purple_show_star" + std::to_string(level) + ".png", 20, 20, levelIcon(star(kPurple), level, Color::rgb255(90, 40, 150))));
    for (int level = 1; level <= 6; ++level)
        add(still("Icon_user_power" + std::to_string(level) + ".png", 20, 20, levelIcon(bolt(kGold), level, Color::rgb255(40, 120, 200))));
    add(still("Icon_user_seller.png", 20, 20, tile(kGold, shoppingBag(white), 0.74, 0.25)));
}

}  // namespace pictures
