// The recharge centre's and the purse's pictures: the product table's background and row
// icon, the gift banner and badge, the other-pay-types button, the balance strip, the
// record cell and its success mark.
#include "resources/images/generator/Figures.h"
#include "resources/images/generator/Painters.h"

namespace pictures {

namespace {

using ui::Color;
using ui::Rect;

const Color kGreen = Color::rgb255(86, 178, 76);
const Color kGreenDark = Color::rgb255(58, 140, 52);
const Color kOrange = Color::rgb255(244, 147, 97);
const Color kGold = Color::rgb255(250, 190, 50);
const Color kSky = Color::rgb255(186, 222, 248);
const Color kRim = Color::white(0.8);

}  // namespace

void addPursePictures(std::vector<Picture>& table) {
    // Recharge centre (its table background is the hall's "white_alpha_BG.png"): the row
    // icon, the other-pay-types button (caps 6), the gift banner and the gift badge of a row.
    table.push_back(still("Icon_recharge_cell.png", 30, 30, centred(coin(kGold, "Zu"), 0.96)));
    table.push_back(still("green_button_bgF.png", 20, 40, gradientBox(kGreen, kGreenDark, 6)));
    table.push_back(still("recharge_give_gift.png", 300, 27,
                          layered({gradientBox(Color::rgb255(255, 214, 170), kOrange, 5),
                                   placed(giftBox(Color::rgb255(226, 62, 87), kGold), Rect(0.01, 0.04, 0.09, 0.92))})));
    table.push_back(still("recharge_give_button.png", 35, 17,
                          layered({roundedBox(Color::rgb255(226, 62, 87), 4), centred(giftBox(kGold, Color::whiteColor()), 0.96)})));
    // Purse: the balance strip, the record cell and its success mark.
    table.push_back(still("BG_blue.png", 320, 27, underlinedBar(kSky, Color::rgb255(120, 180, 230))));
    table.push_back(still("BG_purchase_list_cell.png", 304, 50, roundedBox(Color::whiteColor(), 6, kRim)));
    table.push_back(still("Icon_suc.png", 22, 22, badge(kGreen, tick(Color::whiteColor()), 0.8)));
}

}  // namespace pictures
