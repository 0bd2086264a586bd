// The recharge centre's and the purse's pictures: the product table's background and row
// icon, the gift banner and badge, the other-pay-types button, the balance strip, the
// record cell and its success mark.
#include "resources/images/generator/Painters.h"

namespace pictures {

namespace {

using ui::Canvas;
using ui::Color;
using ui::Point;

const Color kGreen = Color::rgb255(86, 178, 76);
const Color kGreenDark = Color::rgb255(58, 140, 52);
const Color kOrange = Color::rgb255(244, 147, 97);
const Color kGold = Color::rgb255(250, 190, 50);
const Color kSky = Color::rgb255(186, 222, 248);
const Color kRim = Color::white(0.8);

// A tick across the canvas.
Painter tick(Color color) {
    return [=](Canvas& canvas) {
        const double w = canvas.size().width, h = canvas.size().height;
        canvas.beginPath();
        canvas.moveTo(Point{w * 0.25, h * 0.52});
        canvas.lineTo(Point{w * 0.43, h * 0.7});
        canvas.lineTo(Point{w * 0.76, h * 0.32});
        canvas.setStrokeColor(color);
        canvas.setLineWidth(w * 0.12);
        canvas.setLineCap(ui::LineCap::Round);
        canvas.setLineJoin(ui::LineJoin::Round);
        canvas.strokePath();
    };
}

// A small present: a box with a ribbon.
Painter present(Color box, Color ribbon) {
    return [=](Canvas& canvas) {
        const double w = canvas.size().width, h = canvas.size().height;
        const double s = std::min(w, h) * 0.7;
        const double x = h * 0.2, y = (h - s) / 2;
        canvas.setFillColor(box);
        canvas.fillRect(ui::Rect(x, y + s * 0.25, s, s * 0.75));
        canvas.setFillColor(ribbon);
        canvas.fillRect(ui::Rect(x + s * 0.42, y + s * 0.25, s * 0.16, s * 0.75));
        canvas.fillRect(ui::Rect(x - s * 0.05, y + s * 0.12, s * 1.1, s * 0.18));
    };
}

}  // namespace

void addPursePictures(std::vector<Picture>& table) {
    // Recharge centre (its table background is the hall's "white_alpha_BG.png"): the row
    // icon, the other-pay-types button (caps 6), the gift banner and the gift badge of a row.
    table.push_back(still("Icon_recharge_cell.png", 30, 30, layered({disc(kGold, kOrange), tick(Color::whiteColor())})));
    table.push_back(still("green_button_bgF.png", 20, 40, gradientBox(kGreen, kGreenDark, 6)));
    table.push_back(still("recharge_give_gift.png", 300, 27,
                          layered({gradientBox(Color::rgb255(255, 214, 170), kOrange, 5),
                                   present(Color::rgb255(226, 62, 87), kGold)})));
    table.push_back(still("recharge_give_button.png", 35, 17,
                          layered({roundedBox(Color::rgb255(226, 62, 87), 4), present(kGold, Color::whiteColor())})));
    // Purse: the balance strip, the record cell and its success mark.
    table.push_back(still("BG_blue.png", 320, 27, underlinedBar(kSky, Color::rgb255(120, 180, 230))));
    table.push_back(still("BG_purchase_list_cell.png", 304, 50, roundedBox(Color::whiteColor(), 6, kRim)));
    table.push_back(still("Icon_suc.png", 22, 22, layered({disc(kGreen), tick(Color::whiteColor())})));
}

}  // namespace pictures
