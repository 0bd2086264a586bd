// The room's gift pictures: the gift panel's background, buttons and choice mark, the
// default gift, the gift marquee's strip.
#include "resources/images/generator/Figures.h"
#include "resources/images/generator/Painters.h"

namespace pictures {

namespace {

using ui::Canvas;
using ui::Color;
using ui::Point;
using ui::Rect;

const Color kGiftPink = Color::rgb255(236, 96, 140);
const Color kGiftGold = Color::rgb255(250, 196, 60);

// The count field: a white box with a drop-down arrow at its right end, where the screen
// leaves room beside the title.
Painter countField() {
    return layered({roundedBox(Color::white(0.95), 5, Color::white(0.7)), [](Canvas& canvas) {
                        const double w = canvas.size().width, h = canvas.size().height;
                        canvas.setFillColor(Color::rgb255(61, 88, 100));
                        canvas.beginPath();
                        canvas.moveTo(Point{w - 15, h / 2 - 2.5});
                        canvas.lineTo(Point{w - 7, h / 2 - 2.5});
                        canvas.lineTo(Point{w - 11, h / 2 + 2.5});
                        canvas.closePath();
                        canvas.fillPath();
                    }});
}

}  // namespace

void addGiftPictures(std::vector<Picture>& table) {
    auto add = [&table](Picture picture) { table.push_back(std::move(picture)); };
    // The chosen tile: a gold frame with a tick in its corner.
    add(still("giftSelectImage.png", 35, 35,
              layered({roundedBox(Color::rgb(1, 0.85, 0.3, 0.25), 6, kGiftGold, 3),
                       placed(together({discBack(kGiftGold), within(tick(Color::whiteColor()), Rect(0.12, 0.12, 0.76, 0.76))}),
                              Rect(0.6, 0.6, 0.4, 0.4))})));
    // Shown until a gift's own picture arrives: a wrapped present.
    add(still("Default_gift.png", 35, 35, centred(giftBox(kGiftPink, kGiftGold), 0.94)));
    add(still("numberButon.png", 75, 27, countField()));
    add(still("rechargeButton.png", 38, 38,
              layered({centred(coin(kGiftGold, "¥"), 0.92), placed(together({discBack(Color::rgb255(80, 180, 90)), within(plus(Color::whiteColor()), Rect(0.15, 0.15, 0.7, 0.7))}),
                                                                    Rect(0.56, 0.56, 0.42, 0.42))})));
    add(still("presentButton.png", 50, 35, gradientBox(Color::rgb255(214, 60, 100), Color::rgb255(180, 40, 80), 6)));
    add(still("subTitleImageView.png", 320, 40, gradientBox(Color::rgb(0, 0, 0, 0.55), Color::rgb(0, 0, 0, 0.35), 0)));
}

}  // namespace pictures
