// The show wall's pictures: the ranking's first-place background, title strip, medals,
// first-use cover, share and bidding buttons and photo placeholders; the space's background,
// counter and rose buttons, id plate, menu button, user-type badges, feed counters and
// photo placeholders; the details' comment input bar, empty-thread prompt, separators and
// comment face (face01.gif), the pager's bar, the rose giving and bidding screens, and the
// bar buttons of the board and of the giving and bidding screens.
#include "resources/images/generator/Figures.h"
#include "resources/images/generator/Painters.h"

namespace pictures {

namespace {

using ui::Canvas;
using ui::Color;
using ui::Point;
using ui::Rect;

const Color kWallRose = Color::rgb255(255, 102, 102);
const Color kWallPlum = Color::rgb255(70, 30, 60);
const Color kWallGrey = Color::white(0.82);
const Color kBloom = Color::rgb255(226, 36, 70);
const Color kLeaf = Color::rgb255(70, 160, 70);
const Color kWhite = Color::whiteColor();

// A ribbon bow.
Figure bowOnly() {
    return [](Canvas& canvas, const Rect& r) {
        const Box b{r};
        for (int side : {-1, 1}) {
            fillShaded(canvas, [&] {
                canvas.beginPath();
                canvas.moveTo(b.at(0.5, 0.5));
                canvas.curveTo(b.at(0.5 + side * 0.3, 0.0), b.at(0.5 + side * 0.6, 0.3), b.at(0.5 + side * 0.2, 0.6));
                canvas.closePath();
            }, kWallRose, r, 1);
        }
        canvas.setFillColor(shaded(kWallRose, 0.8));
        canvas.fillEllipse(b.part(0.4, 0.36, 0.2, 0.28));
    };
}

// Three roses in a paper cone.
Figure bouquet() {
    return [](Canvas& canvas, const Rect& r) {
        const Box b{r};
        within(rose(shaded(kBloom, 0.9), kLeaf), Rect(-0.02, 0.08, 0.54, 0.6))(canvas, r);
        within(rose(shaded(kBloom, 0.9), kLeaf), Rect(0.48, 0.08, 0.54, 0.6))(canvas, r);
        within(rose(kBloom, kLeaf), Rect(0.2, -0.02, 0.6, 0.66))(canvas, r);
        fillShaded(canvas, [&] {
            canvas.beginPath();
            canvas.moveTo(b.at(0.2, 0.5));
            canvas.lineTo(b.at(0.8, 0.5));
            canvas.lineTo(b.at(0.56, 0.98));
            canvas.lineTo(b.at(0.44, 0.98));
            canvas.closePath();
        }, Color::rgb255(255, 214, 228), b.part(0, 0.5, 1, 0.48), std::max(1.0, b.side() * 0.02));
        within(bowOnly(), Rect(0.34, 0.56, 0.32, 0.22))(canvas, r);
    };
}

// A badge's round back with a figure on it, for the space's counters.
Painter roundButton(Color back, Figure figure) { return badge(back, figure, 0.56); }

// The first-use cover: the screen dimmed except for a window over the first place's photo,
// with an arrow pointing at it.
Painter firstUseCover() {
    return [](Canvas& canvas) {
        const double w = canvas.size().width, h = canvas.size().height;
        const Rect window(56, 8, 208, 158);
        canvas.beginPath();
        canvas.addRect(Rect(0, 0, w, h));
        canvas.addRoundedRect(window, 10);
        canvas.setFillColor(Color::blackColor().withAlpha(0.6));
        canvas.fillPath(ui::FillRule::EvenOdd);
        canvas.beginPath();
        canvas.addRoundedRect(window, 10);
        canvas.setStrokeColor(kWhite);
        canvas.setLineWidth(2);
        canvas.setLineDash(0, {6, 4});
        canvas.strokePath();
        canvas.setLineDash(0, {});
        tapHint(kWhite)(canvas, Rect(w / 2 - 35, window.y() + window.height() + 6, 70, 70));
    };
}

}  // namespace

void addShowWallPictures(std::vector<Picture>& table) {
    auto add = [&table](Picture picture) { table.push_back(std::move(picture)); };

    // Ranking.
    add(still("show_photo_cell1_bg.png", 320, 173, gradientBox(kWallPlum, Color::blackColor(), 0)));
    // Under the white names of the ranking: dark over any photo.
    add(still("titleBgImage.png", 320, 24, solid(Color::blackColor().withAlpha(0.8))));
    // Place badges: medals numbered 1 to 3.
    add(still("ssrankCell_top1.png", 27, 25, centred(medal(Color::rgb255(255, 196, 40), kBloom, "1"))));
    add(still("ssrankCell_top2.png", 27, 25, centred(medal(Color::rgb255(200, 205, 215), kBloom, "2"))));
    add(still("ssrankCell_top3.png", 27, 25, centred(medal(Color::rgb255(205, 127, 50), kBloom, "3"))));
    add(still("cover_image2.png", 320, 301, firstUseCover()));
    // The share tab at the right edge: the share arrow over the word.
    add(still("rankshow_photo_share.png", 30, 66,
              layered({roundedBox(kWallRose.withAlpha(0.9), 6), placed(shareArrow(kWhite), Rect(0.12, 0.06, 0.76, 0.36)),
                       placed(lettering("分", kWhite, 0.8), Rect(0, 0.44, 1, 0.24)),
                       placed(lettering("享", kWhite, 0.8), Rect(0, 0.68, 1, 0.24))})));
    // Opens the bidding for the show stage: a rose over the word for it.
    add(still("ssrankCell_ClickButton.png", 60, 60,
              layered({centred(discBack(kWhite)), placed(rose(kBloom, kLeaf), Rect(0.24, 0.08, 0.52, 0.56)),
                       placed(lettering("抢位", kBloom, 0.8), Rect(0, 0.62, 1, 0.24))})));
    add(still("photo_cellone_bg.png", 200, 150, portraitPlaceholder()));
    add(still("photo_cellone1_bg.png", 159, 119, portraitPlaceholder()));

    // Personal space.
    add(still("show_info_cellbg.jpg", 320, 250, gradientBox(Color::rgb255(150, 30, 58), Color::rgb255(160, 70, 40), 0)));
    // The header's buttons: follow, give a rose, like.
    add(still("show_info_flows.png", 35, 35, roundButton(kWallRose, personWithPlus(kWhite))));
    add(still("show_info_flower.png", 46, 46, layered({centred(discBack(kWhite)), centred(rose(kBloom, kLeaf), 0.8)})));
    add(still("show_info_like.png", 35, 35, roundButton(kWallRose, heartShape(kWhite))));
    add(still("userbgimageView.png", 115, 38, roundedBox(Color::blackColor().withAlpha(0.45), 6)));
    add(still("nav_rightButton.png", 40, 30, layered({roundedBox(Color::whiteColor().withAlpha(0.35), 5), centred(ellipsis(kWhite), 0.7)})));
    // User type badges: a member, an anchor.
    add(still("show_info_type0.png", 34, 15,
              layered({roundedBox(Color::rgb255(40, 120, 200), 4), placed(portrait(kWhite), Rect(0.04, 0.1, 0.3, 0.8)),
                       placed(lettering("会员", kWhite, 0.68), Rect(0.34, 0, 0.62, 1))})));
    add(still("show_info_type1.png", 34, 15,
              layered({roundedBox(Color::rgb255(200, 120, 0), 4), placed(microphone(kWhite), Rect(0.04, 0.1, 0.3, 0.8)),
                       placed(lettering("主播", kWhite, 0.68), Rect(0.34, 0, 0.62, 1))})));
    add(still("showInfo_comments.png", 16, 16, centred(speechBubble(Color::white(0.6), Color::whiteColor()))));
    add(still("showInfo_praise.png", 16, 16, heart(kWallGrey)));
    add(still("showInfo_praise_select.png", 16, 16, heart(kWallRose)));
    add(still("photo_defaut_min.jpg", 120, 80, photoPlaceholder()));
    add(still("photo_defaut_max.jpg", 80, 80, photoPlaceholder()));

    // Photo and diary details, the board and followed users.
    add(still("showComments_inputbg.png", 320, 50, underlinedBar(Color::white(0.96), Color::white(0.8))));
    add(still("showComments_textfieldBg.png", 212, 33, roundedBox(Color::whiteColor(), 6, kWallGrey)));
    add(still("showComments_sendbutton.png", 43, 33, roundedBox(kWallRose, 6)));
    // Shown while a thread has no comment: an invitation to write the first.
    add(still("showComments_InfoBg.png", 72, 21,
              layered({roundedBox(kWallGrey, 10), placed(pencil(Color::white(0.3)), Rect(0.08, 0.14, 0.22, 0.72)),
                       placed(lettering("写评论", Color::white(0.25), 0.62), Rect(0.3, 0, 0.66, 1))})));
    add(still("ShowComments_cellLine.png", 320, 5, solid(Color::white(0.9))));
    add(still("show_followercell_line.png", 320, 1, solid(kWallGrey)));
    add(animated("face01.gif", 30, 30, {Frame{0.5, chatFace(0)}, Frame{0.2, chatFace(12)}}));

    // Photo pager's bar.
    add(still("nav_bar_bgImage.png", 320, 44, solid(Color::blackColor().withAlpha(0.6))));
    add(still("nav_bar_back.png", 44, 44, layered({centred(discBack(Color::white(1, 0.2)), 0.8), centred(chevron(kWhite, Direction::Left), 0.6)})));
    add(still("showscroll_share.png", 44, 44, layered({centred(discBack(Color::white(1, 0.2)), 0.8), centred(shareArrow(kWhite), 0.56)})));

    // Giving and bidding roses.
    add(still("showGiving_one_bg.png", 320, 22, solid(Color::rgb255(84, 22, 38))));
    add(still("showGiving_bg.png", 107, 108, centred(bouquet(), 0.98)));
    // The total's badge: a white bubble pointing back at the bouquet.
    add(still("showGiving_flbg.png", 53, 56, [](Canvas& canvas) {
        canvas.beginPath();
        canvas.moveTo(Point{8, 38});
        canvas.lineTo(Point{1, 55});
        canvas.lineTo(Point{22, 46});
        canvas.closePath();
        canvas.setFillColor(kWallRose);
        canvas.fillPath();
        const Rect body(5, 1, 47, 47);
        fillShaded(canvas, [&] {
            canvas.beginPath();
            canvas.addRoundedRect(body, 12);
        }, Color::rgb255(255, 236, 240), body, 0);
        canvas.beginPath();
        canvas.addRoundedRect(Rect(6, 2, 45, 45), 11);
        canvas.setStrokeColor(kWallRose);
        canvas.setLineWidth(2);
        canvas.strokePath();
    }));
    // Dark: the fields' given grey text reads only on near-black.
    add(still("showGiving_input.png", 160, 32, roundedBox(Color::rgb255(16, 15, 22), 5, kWallGrey)));
    // The bidding header: its dark-grey captions on a light band, their pink values on a dark
    // band under it (the captions sit in its top 30 points, the values below).
    add(still("showBidding_bg.png", 320, 55, [](Canvas& canvas) {
        const double w = canvas.size().width, h = canvas.size().height, split = 30;
        canvas.save();
        canvas.clipToRect(Rect(0, 0, w, split));
        canvas.drawLinearGradient({{0, Color::rgb255(255, 232, 236)}, {1, Color::rgb255(250, 206, 214)}}, Point{0, 0}, Point{0, split});
        canvas.restore();
        canvas.save();
        canvas.clipToRect(Rect(0, split, w, h - split));
        canvas.drawLinearGradient({{0, Color::rgb255(70, 24, 48)}, {1, Color::rgb255(52, 18, 36)}}, Point{0, split}, Point{0, h});
        canvas.restore();
    }));
    add(still("showBidding_line.png", 320, 1, solid(kWallGrey)));
    add(still("showBidding_arrow.png", 19, 9, [](Canvas& canvas) {
        canvas.beginPath();
        canvas.moveTo(Point{1, 1});
        canvas.lineTo(Point{18, 1});
        canvas.lineTo(Point{9.5, 8.5});
        canvas.closePath();
        canvas.setFillColor(kWallRose);
        canvas.fillPath();
    }));
    add(still("showBidding_subbutton.png", 75, 75, centred(discBack(Color::rgb255(164, 26, 46)))));

    // The bars' image-only buttons, white as the bar's others: the board's new message (a
    // pencil over a bubble), the giving and bidding screens' recharge (a coin with a plus).
    add(still("BG_review_button.png", 40, 40,
              centred(together({within(speechBubble(kWhite), Rect(0, 0.08, 0.84, 0.8)),
                                within(pencil(Color::rgb255(164, 26, 46)), Rect(0.42, 0.3, 0.58, 0.7))}),
                      0.7)));
    add(still("showBidding_charge.png", 40, 40,
              centred(together({within(coin(Color::rgb255(255, 206, 64), "Zu"), Rect(0, 0.12, 0.8, 0.8)),
                                within(discBack(kWhite), Rect(0.56, 0, 0.44, 0.44)),
                                within(plus(Color::rgb255(164, 26, 46)), Rect(0.6, 0.04, 0.36, 0.36))}),
                      0.72)));
}

}  // namespace pictures
