// The account screens' pictures: the login form and its outside-service buttons, the
// registration and saved-account buttons, the settings marks and the about plate.
#include "resources/images/generator/Painters.h"

#include <string>

namespace pictures {

namespace {

using ui::Canvas;
using ui::Color;
using ui::Point;
using ui::Rect;

const Color kLoginBlue = Color::rgb255(52, 136, 222);
const Color kLoginBlueDark = Color::rgb255(30, 100, 180);
const Color kLoginGreen = Color::rgb255(120, 200, 90);
const Color kLoginGreenDark = Color::rgb255(80, 160, 60);
const Color kAccountRed = Color::rgb255(226, 62, 87);
const Color kFieldGrey = Color::white(0.55);

// Centred text over the whole canvas.
Painter lettering(std::string text, double size, Color color) {
    return [=](Canvas& canvas) {
        const auto s = canvas.size();
        const ui::Font font = ui::Font::boldSystem(size);
        const double top = (s.height - font.lineHeight()) / 2;
        canvas.setFillColor(color);
        canvas.drawText(text, Rect(0, top, s.width, font.lineHeight()), font, ui::LineBreakMode::Clip,
                        ui::TextAlignment::Center);
    };
}

// A tick mark across the middle of the canvas.
Painter tick(Color color) {
    return [=](Canvas& canvas) {
        const auto s = canvas.size();
        canvas.beginPath();
        canvas.moveTo(Point{s.width * 0.26, s.height * 0.52});
        canvas.lineTo(Point{s.width * 0.43, s.height * 0.7});
        canvas.lineTo(Point{s.width * 0.76, s.height * 0.32});
        canvas.setStrokeColor(color);
        canvas.setLineWidth(s.width * 0.1);
        canvas.setLineCap(ui::LineCap::Round);
        canvas.setLineJoin(ui::LineJoin::Round);
        canvas.strokePath();
    };
}

// A head over shoulders, in the middle of the canvas.
Painter bust(Color fill) {
    return [=](Canvas& canvas) {
        const auto s = canvas.size();
        canvas.setFillColor(fill);
        canvas.fillEllipse(Rect(s.width * 0.34, s.height * 0.16, s.width * 0.32, s.height * 0.32));
        canvas.beginPath();
        canvas.addRoundedRect(Rect(s.width * 0.2, s.height * 0.54, s.width * 0.6, s.height * 0.32), s.width * 0.14);
        canvas.fillPath();
    };
}

// A round button of an outside service with its letter, and its held look.
void addServiceButton(std::vector<Picture>& table, const std::string& name, Color colour, Color held,
                      const std::string& letter) {
    table.push_back(still(name + ".png", 40, 40, layered({disc(colour), lettering(letter, 22, Color::whiteColor())})));
    table.push_back(still(name + "_select.png", 40, 40, layered({disc(held), lettering(letter, 22, Color::white(0.85))})));
}

// A camera body with its lens, in the middle of the canvas.
Painter camera(Color body, Color lens) {
    return [=](Canvas& canvas) {
        const auto s = canvas.size();
        canvas.setFillColor(body);
        canvas.beginPath();
        canvas.addRoundedRect(Rect(s.width * 0.36, s.height * 0.24, s.width * 0.28, s.height * 0.12), s.width * 0.03);
        canvas.addRoundedRect(Rect(s.width * 0.16, s.height * 0.32, s.width * 0.68, s.height * 0.44), s.width * 0.08);
        canvas.fillPath();
        canvas.setFillColor(lens);
        canvas.fillEllipse(Rect(s.width * 0.35, s.height * 0.38, s.width * 0.3, s.height * 0.3));
    };
}

// A framed landscape: a sun over two hills.
Painter landscape(Color frame, Color hills) {
    return [=](Canvas& canvas) {
        const auto s = canvas.size();
        canvas.setFillColor(frame);
        canvas.fillRect(Rect(s.width * 0.18, s.height * 0.24, s.width * 0.64, s.height * 0.52));
        canvas.setFillColor(Color::white(1));
        canvas.fillRect(Rect(s.width * 0.22, s.height * 0.28, s.width * 0.56, s.height * 0.44));
        canvas.setFillColor(hills);
        canvas.beginPath();
        canvas.moveTo(Point{s.width * 0.22, s.height * 0.72});
        canvas.lineTo(Point{s.width * 0.4, s.height * 0.46});
        canvas.lineTo(Point{s.width * 0.54, s.height * 0.62});
        canvas.lineTo(Point{s.width * 0.64, s.height * 0.52});
        canvas.lineTo(Point{s.width * 0.78, s.height * 0.72});
        canvas.closePath();
        canvas.fillPath();
        canvas.fillEllipse(Rect(s.width * 0.6, s.height * 0.32, s.width * 0.1, s.height * 0.1));
    };
}

}  // namespace

void addAccountPictures(std::vector<Picture>& table) {
    auto add = [&table](Picture picture) { table.push_back(std::move(picture)); };
    const Color white = Color::whiteColor();

    // The login form.
    add(still("BG_login.png", 280, 268, roundedBox(Color::white(1, 0.92), 10, Color::white(0.8))));
    add(still("BG_login_logo.png", 280, 75, lettering("Lumora", 34, kAccountRed)));
    add(still("Icon_username.png", 40, 40, bust(kFieldGrey)));
    add(still("Icon_password.png", 40, 40, padlock(kFieldGrey)));
    add(still("blue_Button_BgF.png", 13, 40, gradientBox(kLoginBlue, kLoginBlueDark, 6)));
    add(still("Btn_login.png", 290, 45, gradientBox(kLoginBlue, kLoginBlueDark, 8)));
    addServiceButton(table, "Btn_qq_login", Color::rgb255(40, 150, 230), Color::rgb255(25, 110, 180), "Q");
    addServiceButton(table, "Btn_chirplet_login", Color::rgb255(230, 90, 60), Color::rgb255(180, 60, 40), "C");
    addServiceButton(table, "Btn_tt_login", Color::rgb255(80, 180, 235), Color::rgb255(50, 140, 190), "T");
    addServiceButton(table, "Btn_fb_login", Color::rgb255(60, 90, 155), Color::rgb255(40, 60, 115), "F");

    // Registration and saved accounts.
    add(still("Icon_register_suc.png", 30, 30, layered({disc(kLoginGreen), tick(white)})));
    add(still("Btn_register.png", 290, 44, gradientBox(Color::rgb255(255, 214, 90), Color::rgb255(255, 196, 40), 8)));
    add(still("Icon_online.png", 30, 30, layered({disc(kLoginGreen), bust(white)})));
    add(still("Icon_gray.png", 30, 30, layered({disc(Color::white(0.7)), bust(white)})));
    add(still("Btn_more_register.png", 130, 44, gradientBox(kLoginGreen, kLoginGreenDark, 8)));
    add(still("Btn_add_user.png", 130, 44, gradientBox(kLoginBlue, kLoginBlueDark, 8)));
    add(still("Tip_suc.png", 62, 62, layered({disc(kLoginGreen), tick(white)})));

    // Settings and about.
    add(still("appstorenew.png", 38, 14, layered({roundedBox(kAccountRed, 4), lettering("NEW", 10, white)})));
    add(still("Btn_logout.png", 280, 40, gradientBox(kAccountRed, Color::rgb255(180, 40, 60), 8)));
    add(still("BG_chat_time.png", 84, 26, roundedBox(Color::white(0, 0.45), 8)));
    // The picture a share carries when it has none of its own.
    add(still("icon2.png", 57, 57,
              layered({gradientBox(Color::rgb255(232, 70, 120), Color::rgb255(190, 150, 60), 0),
                        lettering("L", 34, white)})));

    // The personal data editor's photo sources.
    add(still("changeInfo_icon1.png", 40, 40, layered({disc(kLoginBlue), camera(white, kLoginBlue)})));
    add(still("changeInfo_icon2.png", 40, 40, layered({disc(kLoginGreen), landscape(white, kLoginGreenDark)})));
}

}  // namespace pictures
