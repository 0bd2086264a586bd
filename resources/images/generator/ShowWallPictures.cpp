// The show wall's pictures: the ranking's first-place background, title strip, medals,
// first-use cover, share and bidding buttons and photo placeholders; the space's background,
// counter and rose buttons, id plate, menu button, user-type badges, feed counters and
// photo placeholders; the details' comment input bar, empty-thread prompt, separators and
// comment face (face01.gif), the pager's bar, and the rose giving and bidding screens.
#include "resources/images/generator/Painters.h"

namespace pictures {

namespace {

using ui::Color;

const Color kWallRose = Color::rgb255(255, 102, 102);
const Color kWallPlum = Color::rgb255(70, 30, 60);
const Color kWallGrey = Color::white(0.82);

}  // namespace

void addShowWallPictures(std::vector<Picture>& table) {
    auto add = [&table](Picture picture) { table.push_back(std::move(picture)); };

    // Ranking.
    add(still("show_photo_cell1_bg.png", 320, 173, gradientBox(kWallPlum, Color::blackColor(), 0)));
    add(still("titleBgImage.png", 320, 24, solid(Color::blackColor().withAlpha(0.6))));
    add(still("ssrankCell_top1.png", 27, 25, disc(Color::rgb255(255, 196, 40), Color::whiteColor())));
    add(still("ssrankCell_top2.png", 27, 25, disc(Color::rgb255(200, 205, 215), Color::whiteColor())));
    add(still("ssrankCell_top3.png", 27, 25, disc(Color::rgb255(205, 127, 50), Color::whiteColor())));
    add(still("cover_image2.png", 320, 301, solid(Color::blackColor().withAlpha(0.55))));
    add(still("rankshow_photo_share.png", 30, 66, roundedBox(kWallRose.withAlpha(0.85), 6)));
    add(still("ssrankCell_ClickButton.png", 60, 60, disc(kWallRose, Color::whiteColor())));
    add(still("photo_cellone_bg.png", 200, 150, gradientBox(Color::white(0.9), Color::white(0.75), 0)));
    add(still("photo_cellone1_bg.png", 159, 119, gradientBox(Color::white(0.9), Color::white(0.75), 0)));

    // Personal space.
    add(still("show_info_cellbg.jpg", 320, 250, gradientBox(Color::rgb255(236, 84, 110), Color::rgb255(244, 147, 97), 0)));
    add(still("show_info_flows.png", 35, 35, disc(kWallRose)));
    add(still("show_info_flower.png", 46, 46, disc(Color::rgb255(230, 40, 70), Color::whiteColor())));
    add(still("show_info_like.png", 35, 35, heart(kWallRose)));
    add(still("userbgimageView.png", 115, 38, roundedBox(Color::blackColor().withAlpha(0.45), 6)));
    add(still("nav_rightButton.png", 40, 30, roundedBox(Color::whiteColor().withAlpha(0.35), 5)));
    add(still("show_info_type0.png", 34, 15, roundedBox(Color::rgb255(98, 176, 240), 4)));
    add(still("show_info_type1.png", 34, 15, roundedBox(Color::rgb255(255, 196, 40), 4)));
    add(still("showInfo_comments.png", 16, 16, roundedBox(kWallGrey, 3)));
    add(still("showInfo_praise.png", 16, 16, heart(kWallGrey)));
    add(still("showInfo_praise_select.png", 16, 16, heart(kWallRose)));
    add(still("photo_defaut_min.jpg", 120, 80, gradientBox(Color::white(0.92), Color::white(0.8), 0)));
    add(still("photo_defaut_max.jpg", 80, 80, gradientBox(Color::white(0.92), Color::white(0.8), 0)));

    // Photo and diary details, the board and followed users.
    add(still("showComments_inputbg.png", 320, 50, underlinedBar(Color::white(0.96), Color::white(0.8))));
    add(still("showComments_textfieldBg.png", 212, 33, roundedBox(Color::whiteColor(), 6, kWallGrey)));
    add(still("showComments_sendbutton.png", 43, 33, roundedBox(kWallRose, 6)));
    add(still("showComments_InfoBg.png", 72, 21, roundedBox(kWallGrey, 10)));
    add(still("ShowComments_cellLine.png", 320, 5, solid(Color::white(0.9))));
    add(still("show_followercell_line.png", 320, 1, solid(kWallGrey)));
    add(animated("face01.gif", 30, 30, {Frame{0.5, chatFace(0)}, Frame{0.2, chatFace(1)}}));

    // Photo pager's bar.
    add(still("nav_bar_bgImage.png", 320, 44, solid(Color::blackColor().withAlpha(0.6))));
    add(still("nav_bar_back.png", 44, 44, disc(Color::whiteColor().withAlpha(0.35), Color::whiteColor())));
    add(still("showscroll_share.png", 44, 44, roundedBox(kWallRose.withAlpha(0.85), 8)));

    // Giving and bidding roses.
    add(still("showGiving_one_bg.png", 320, 22, solid(kWallRose.withAlpha(0.25))));
    add(still("showGiving_bg.png", 107, 108, disc(Color::rgb255(230, 40, 70), Color::whiteColor())));
    add(still("showGiving_flbg.png", 53, 56, heart(kWallRose)));
    add(still("showGiving_input.png", 160, 32, roundedBox(Color::whiteColor(), 5, kWallGrey)));
    add(still("showBidding_bg.png", 320, 55, gradientBox(kWallPlum, kWallRose, 0)));
    add(still("showBidding_line.png", 320, 1, solid(kWallGrey)));
    add(still("showBidding_arrow.png", 19, 9, solid(kWallRose)));
    add(still("showBidding_subbutton.png", 75, 75, disc(kWallRose, Color::whiteColor())));
}

}  // namespace pictures
