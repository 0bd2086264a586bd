// The table of bundle pictures. Stretchable backgrounds are drawn at the smallest size
// their caps allow (left cap + 1 + right cap), so the middle row and column stretch.
#include "resources/images/generator/Figures.h"
#include "resources/images/generator/Painters.h"

#include <cstdio>

namespace pictures {

namespace {

using ui::Color;

const Color kTabBar = Color::rgb255(16, 15, 22);
const Color kBlue = Color::rgb255(34, 151, 218);
const Color kRed = Color::rgb255(255, 102, 102);
const Color kOrange = Color::rgb255(244, 147, 97);
const Color kYellow = Color::rgb255(255, 196, 40);
const Color kRim = Color::white(0.78);
const Color kWhite = Color::whiteColor();

std::vector<Picture> build() {
    std::vector<Picture> table;
    auto add = [&table](Picture picture) { table.push_back(std::move(picture)); };

    // Chat faces and the face shown while one loads.
    for (int i = 1; i <= 40; ++i) {
        char name[16];
        std::snprintf(name, sizeof name, "face%02d.png", i);
        add(still(name, 24, 24, chatFace(i - 1)));
    }
    add(still("IM_default_chatFace.png", 24, 24, placeholderFace()));

    // Stretchable backgrounds of fields, buttons and boxes.
    add(still("BG_textField.png", 21, 21, roundedBox(kWhite, 5, kRim)));
    add(still("Nav_item_right_gray.png", 21, 30, gradientBox(Color::white(0.55), Color::white(0.4), 5)));
    add(still("Btn_60_62.png", 21, 31, gradientBox(Color::rgb255(255, 214, 90), kYellow, 6)));
    add(still("Btn_80_82.png", 21, 41, gradientBox(Color::rgb255(255, 214, 90), kYellow, 8)));
    add(still("Btn_80_82_white.png", 21, 41, gradientBox(kWhite, Color::white(0.92), 8, kRim)));
    add(still("BG_white_box40_41.png", 21, 21, roundedBox(kWhite, 4, kRim)));
    add(still("BG_input_tableview.png", 41, 41, roundedBox(kWhite, 8, kRim)));
    add(still("BG_white_box.png", 41, 41, roundedBox(kWhite, 8, Color::white(0.85))));
    add(still("BG_send_chat.png", 31, 21, roundedBox(kWhite, 6, kRim)));
    add(still("BG_balance.png", 41, 30, gradientBox(Color::rgb255(255, 120, 110), Color::rgb255(230, 60, 60), 8)));
    add(still("BG_input60_62.png", 21, 21, roundedBox(kWhite, 5, Color::white(0.7))));
    add(still("BG_input.png", 61, 61, roundedBox(kWhite, 10, kBlue, 2)));
    add(still("BG_setting_1.png", 61, 101, roundedBox(Color::white(0.97), 10, kRim)));
    add(still("BG_setting_white.png", 41, 41, roundedBox(kWhite, 10, kRim)));
    add(still("Icon_lock.png", 20, 20, centred(padlock(Color::white(0.35)), 0.9)));

    // Segmented views: backgrounds and the sliding lines.
    // Dark: the tabs' blue, orange, red and grey titles read on them.
    add(still("BG_segment.png", 320, 44, underlinedBar(kTabBar, Color::white(1, 0.2))));
    add(still("white_alpha_BG_ZF.png", 320, 35, underlinedBar(kTabBar, Color::white(1, 0.2))));
    add(still("BG_segment3.png", 320, 39, underlinedBar(kTabBar, Color::rgb255(120, 50, 50))));
    // Its selected title is black: white under it.
    add(still("BG_segment4.png", 320, 35, underlinedBar(kWhite, Color::rgb255(230, 220, 200))));
    add(still("Seg_blue_line.png", 76, 3, solid(kBlue)));
    add(still("Seg_red_line.png", 76, 3, solid(kRed)));
    add(still("Seg_org_line.png", 76, 3, solid(kOrange)));
    add(still("BG_segment_selected.png", 21, 30, roundedBox(kBlue.withAlpha(0.15), 5, kBlue)));

    // Page control squares.
    add(still("Icon_page_selected.png", 10, 10, disc(kBlue)));
    add(still("Icon_page_unselected.png", 10, 10, disc(Color::white(0.8))));

    // Popover bubbles (120 wide, so the bubble is never stretched sideways), its row line,
    // and the bottom panel's background (dark: the photo sheet's white titles read on it).
    add(still("PopoverbomArrowTop.png", 120, 40, bubble(Color::rgb(0, 0, 0, 0.8), 10, true)));
    add(still("PopoverbomArrowLeft.png", 120, 40, bubble(Color::rgb(0, 0, 0, 0.8), 10, false)));
    add(still("popCellLine.png", 120, 2, layered({solid(Color::white(1, 0.15)), underlinedBar(Color::clearColor(), Color::white(1, 0.35))})));
    add(still("other_Login_bgF.png", 320, 110, gradientBox(Color::white(0.28), Color::white(0.18), 0)));

    // Tab bar, tool bar and tile pictures.
    add(still("BG_2.png", 320, 480, gradientBox(Color::rgb255(236, 242, 248), Color::rgb255(210, 222, 236), 0)));
    add(still("BG_TabBar.png", 45, 50, gradientBox(Color::white(0.22), Color::white(0.08), 0)));
    add(still("BG_toolView.png", 101, 61, gradientBox(Color::white(0.98), Color::white(0.9), 6, kRim)));
    add(still("leftbuttoninfo.png", 9, 9, disc(Color::redColor())));
    add(still("Icon_he.png", 12, 12, heart(kRed)));

    addShellPictures(table);
    addAccountPictures(table);
    addRoomPictures(table);
    addRoomUsersPictures(table);
    addGiftPictures(table);
    addHallPictures(table);
    addPursePictures(table);
    addEggPictures(table);
    addShowWallPictures(table);
    return table;
}

}  // namespace

const std::vector<Picture>& pictureTable() {
    static const std::vector<Picture> table = build();
    return table;
}

}  // namespace pictures
