// The room's gift pictures: the gift panel's background, buttons and choice mark, the
// default gift, the gift marquee's strip.
#include "resources/images/generator/Painters.h"

namespace pictures {

namespace {

using ui::Color;

const Color kGiftPink = Color::rgb255(236, 96, 140);
const Color kGiftGold = Color::rgb255(250, 196, 60);

}  // namespace

void addGiftPictures(std::vector<Picture>& table) {
    auto add = [&table](Picture picture) { table.push_back(std::move(picture)); };
    add(still("giftSelectImage.png", 35, 35, roundedBox(Color::rgb(1, 0.85, 0.3, 0.25), 6, kGiftGold, 3)));
    add(still("Default_gift.png", 35, 35,
              layered({roundedBox(kGiftPink, 5), roundedBox(Color::rgb(1, 1, 1, 0), 0, kGiftGold, 4)})));
    add(still("numberButon.png", 75, 27, roundedBox(Color::white(0.95), 5, Color::white(0.7))));
    add(still("rechargeButton.png", 38, 38, disc(kGiftGold, Color::white(1))));
    add(still("presentButton.png", 50, 35, gradientBox(Color::rgb255(255, 130, 160), kGiftPink, 6)));
    add(still("subTitleImageView.png", 320, 40, gradientBox(Color::rgb(0, 0, 0, 0.55), Color::rgb(0, 0, 0, 0.35), 0)));
}

}  // namespace pictures
