// The account screens' pictures: the login form and its outside-service buttons, the
// registration and saved-account buttons, the settings marks and the about plate, the
// feedback screen's sending box and the recommended applications' placeholder icon.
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

const Color kLoginBlue = Color::rgb255(52, 136, 222);
const Color kLoginBlueDark = Color::rgb255(30, 100, 180);
// Button backgrounds under white titles.
const Color kButtonBlue = Color::rgb255(36, 110, 196);
const Color kButtonBlueDark = Color::rgb255(24, 84, 160);
const Color kLoginGreen = Color::rgb255(120, 200, 90);
const Color kLoginGreenDark = Color::rgb255(80, 160, 60);
const Color kAccountRed = Color::rgb255(226, 62, 87);
const Color kFieldGrey = Color::white(0.55);

// Two overlapping chat bubbles: an instant-messaging service.
Figure chatPair(Color color) {
    return together({within(speechBubble(color.withAlpha(0.7)), Rect(0.3, 0.02, 0.7, 0.7)),
                     within([color](Canvas& canvas, const Rect& r) {
                         const Box b{r};
                         canvas.setFillColor(color);
                         canvas.beginPath();
                         canvas.addRoundedRect(b.part(0.06, 0.16, 0.84, 0.56), b.side() * 0.16);
                         canvas.fillPath();
                         canvas.beginPath();
                         canvas.moveTo(b.at(0.66, 0.62));
                         canvas.lineTo(b.at(0.74, 0.88));
                         canvas.lineTo(b.at(0.46, 0.68));
                         canvas.closePath();
                         canvas.fillPath();
                     }, Rect(0, 0.28, 0.7, 0.7))});
}

// Waves spreading from a point: a service of short public posts.
Figure broadcast(Color color) {
    return [color](Canvas& canvas, const Rect& r) {
        const Box b{r};
        canvas.setFillColor(color);
        canvas.fillEllipse(b.part(0.14, 0.66, 0.2, 0.2));
        canvas.setStrokeColor(color);
        canvas.setLineWidth(b.side() * 0.11);
        canvas.setLineCap(ui::LineCap::Round);
        for (double radius : {0.36, 0.62}) {
            canvas.beginPath();
            canvas.arc(b.at(0.24, 0.76), radius * b.side(), -std::numbers::pi / 2, 0, true);
            canvas.strokePath();
        }
    };
}

// A small bird in flight: a chirping service.
Figure bird(Color color) {
    return [color](Canvas& canvas, const Rect& r) {
        const Box b{r};
        canvas.setFillColor(color);
        canvas.beginPath();
        canvas.moveTo(b.at(0.08, 0.3));
        canvas.curveTo(b.at(0.24, 0.56), b.at(0.4, 0.56), b.at(0.5, 0.5));
        canvas.curveTo(b.at(0.56, 0.26), b.at(0.72, 0.18), b.at(0.82, 0.26));
        canvas.lineTo(b.at(0.96, 0.22));
        canvas.lineTo(b.at(0.86, 0.34));
        canvas.curveTo(b.at(0.88, 0.68), b.at(0.6, 0.88), b.at(0.26, 0.82));
        canvas.curveTo(b.at(0.38, 0.76), b.at(0.44, 0.72), b.at(0.46, 0.68));
        canvas.curveTo(b.at(0.26, 0.66), b.at(0.12, 0.52), b.at(0.08, 0.3));
        canvas.closePath();
        canvas.fillPath();
    };
}

// Twelve dots round a ring, fading clockwise: a wait (the feedback screen turns it).
Figure spinner(Color color) {
    return [color](Canvas& canvas, const Rect& r) {
        const Box b{r};
        const Point centre = b.at(0.5, 0.5);
        const double ring = b.side() * 0.4, dot = b.side() * 0.08;
        for (int i = 0; i < 12; ++i) {
            const double angle = i * std::numbers::pi / 6 - std::numbers::pi / 2;
            canvas.setFillColor(color.withAlpha(0.2 + 0.8 * i / 11));
            canvas.fillEllipse(Rect(centre.x + ring * std::cos(angle) - dot, centre.y + ring * std::sin(angle) - dot, 2 * dot, 2 * dot));
        }
    };
}

// A round button of an outside service with its sign, and its held look.
void addServiceButton(std::vector<Picture>& table, const std::string& name, Color colour, Color held, Figure (*sign)(Color)) {
    table.push_back(still(name + ".png", 40, 40, badge(colour, sign(Color::whiteColor()), 0.6)));
    table.push_back(still(name + "_select.png", 40, 40, badge(held, sign(Color::white(0.85)), 0.6)));
}

}  // namespace

void addAccountPictures(std::vector<Picture>& table) {
    auto add = [&table](Picture picture) { table.push_back(std::move(picture)); };
    const Color white = Color::whiteColor();

    // The login form.
    // Dark: the fields' given grey text reads only on near-black.
    add(still("BG_login.png", 280, 268, roundedBox(Color::rgb255(16, 15, 22), 10, Color::white(1, 0.2))));
    add(still("BG_login_logo.png", 280, 75,
              layered({placed(brandMark(), Rect(0.19, 0.2, 0.6 * 75 / 280, 0.6)),
                       placed(lettering("Lumora", kAccountRed, 0.5), Rect(0.35, 0, 0.5, 1))})));
    // The fields' icons keep to the middle: the fields begin 5 points before their right edge.
    add(still("Icon_username.png", 40, 40, centred(portrait(kFieldGrey), 0.6)));
    add(still("Icon_password.png", 40, 40, centred(padlock(kFieldGrey), 0.6)));
    add(still("blue_Button_BgF.png", 13, 40, gradientBox(kButtonBlue, kButtonBlueDark, 6)));
    add(still("Btn_login.png", 290, 45, gradientBox(kButtonBlue, kButtonBlueDark, 8)));
    addServiceButton(table, "Btn_qq_login", Color::rgb255(40, 150, 230), Color::rgb255(25, 110, 180), chatPair);
    addServiceButton(table, "Btn_chirplet_login", Color::rgb255(230, 90, 60), Color::rgb255(180, 60, 40), broadcast);
    addServiceButton(table, "Btn_tt_login", Color::rgb255(80, 180, 235), Color::rgb255(50, 140, 190), bird);
    addServiceButton(table, "Btn_fb_login", Color::rgb255(60, 90, 155), Color::rgb255(40, 60, 115), people);

    // Registration and saved accounts.
    add(still("Icon_register_suc.png", 30, 30, badge(kLoginGreen, tick(white), 0.8)));
    add(still("Btn_register.png", 290, 44, gradientBox(Color::rgb255(255, 214, 90), Color::rgb255(255, 196, 40), 8)));
    add(still("Icon_online.png", 30, 30, badge(kLoginGreen, portrait(white), 0.7)));
    add(still("Icon_gray.png", 30, 30, badge(Color::white(0.7), portrait(white), 0.7)));
    add(still("Btn_more_register.png", 130, 44, gradientBox(Color::rgb255(48, 130, 52), Color::rgb255(34, 104, 40), 8)));
    add(still("Btn_add_user.png", 130, 44, gradientBox(kButtonBlue, kButtonBlueDark, 8)));
    add(still("Tip_suc.png", 62, 62, badge(kLoginGreen, tick(white), 0.8)));

    // Settings and about.
    add(still("appstorenew.png", 38, 14, layered({roundedBox(kAccountRed, 4), placed(lettering("NEW", white, 0.75), Rect(0, 0, 1, 1))})));
    add(still("Btn_logout.png", 280, 40, gradientBox(kAccountRed, Color::rgb255(180, 40, 60), 8)));
    // The about screen's version plate under its white text.
    add(still("BG_chat_time.png", 84, 26, roundedBox(Color::white(0, 0.75), 8)));
    // The picture a share carries when it has none of its own: the application's mark.
    add(still("icon2.png", 57, 57,
              layered({gradientBox(Color::rgb255(232, 70, 120), Color::rgb255(190, 150, 60), 0),
                       centred(together({discBack(white), within(brandMark(), Rect(0.08, 0.08, 0.84, 0.84))}), 0.78)})));

    // The signature editor's box: light under the typed text (given black), a near-black band
    // along its bottom under the light-grey counter.
    add(still("BG_textView_input.png", 290, 101,
              writingBox(Color::rgb255(252, 252, 253), Color::rgb255(190, 190, 200), Color::rgb255(12, 12, 18), 34)));

    // The feedback screen's sending box, 90 x 90 over a white box: the wait, then a tick for
    // a note taken or a cross for one refused.
    add(still("feed_back_loading.png", 90, 90, centred(spinner(kButtonBlue), 0.9)));
    add(still("feed_back_sus.png", 90, 90, badge(kLoginGreenDark, tick(white), 0.62)));
    add(still("feed_back_error.png", 90, 90, badge(kAccountRed, cross(white), 0.5)));
    // A recommended application's icon until its own picture has loaded.
    add(still("icon.png", 40, 40, tile(Color::white(0.62), appTiles(white), 0.62)));

    // The personal data editor's photo sources.
    add(still("changeInfo_icon1.png", 40, 40, badge(kLoginBlue, photoCamera(white, kLoginBlue), 0.7)));
    add(still("changeInfo_icon2.png", 40, 40, badge(kLoginGreen, picture(white, white), 0.74)));
}

}  // namespace pictures
