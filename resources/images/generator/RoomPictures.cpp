// The room screen's pictures: the video placeholder and state icons, the bars over the video
// and their buttons, the tab column, the panes' backgrounds and lines, the room
// applications, the chat's marks, the animated swipe hint and the salary page's button.
#include "resources/images/generator/Figures.h"
#include "resources/images/generator/Painters.h"

#include <numbers>
#include <string>

namespace pictures {

namespace {

using ui::Canvas;
using ui::Color;
using ui::Point;
using ui::Rect;

const Color kStage = Color::rgb255(30, 28, 44);
const Color kStageLight = Color::rgb255(70, 60, 96);
const Color kPink = Color::rgb255(236, 84, 120);
const Color kAmber = Color::rgb255(250, 190, 50);
const Color kMist = Color::white(1, 0.85);
const Color kDim = Color::white(1, 0.45);

// The tab column's icons: public chat, private chats, users, applications.
Figure tabIcon(int tab, Color color) {
    switch (tab) {
        case 0: return speechBubble(color);
        case 1: return envelope(color);
        case 2: return people(color);
        default: return appTiles(color);
    }
}

// The room applications' pictures: egg game, salary, backpack, recharge centre, show stage.
Painter appIcon(int item) {
    const Color backs[] = {Color::rgb255(214, 64, 56), Color::rgb255(120, 190, 110), Color::rgb255(150, 110, 80),
                           Color::rgb255(236, 84, 120), Color::rgb255(120, 100, 220)};
    const Color white = Color::whiteColor();
    const Color gold = Color::rgb255(255, 206, 64);
    Figure figure;
    switch (item) {
        case 0:  // a golden egg and the hammer that cracks it
            figure = together({within(egg(gold), Rect(0.0, 0.14, 0.72, 0.86)),
                               within(turned(hammer(Color::rgb255(150, 156, 170), Color::rgb255(150, 96, 50)), -std::numbers::pi / 4), Rect(0.34, 0.0, 0.66, 0.66))});
            break;
        case 1: figure = moneyBag(Color::rgb255(236, 206, 120)); break;
        case 2: figure = backpack(Color::rgb255(236, 150, 70)); break;
        case 3:  // a stack of coins and one more going on
            figure = together({within(coin(gold, "Zu"), Rect(0.0, 0.3, 0.7, 0.7)), within(coin(gold, "Zu"), Rect(0.3, 0.0, 0.7, 0.7))});
            break;
        default:  // a microphone on the stage, with a star
            figure = together({within(microphone(white), Rect(0.0, 0.12, 0.84, 0.84)), within(star(gold), Rect(0.6, 0.0, 0.4, 0.4))});
            break;
    }
    return layered({roundedBox(backs[item], 10), centred(figure, 0.74)});
}

// The public / whisper switch: a box at its left end, empty for public chat and ticked for
// whispering; the screen's label "悄悄" lies beside it, over the bar.
Painter chatSwitch(bool whisper) {
    return [whisper](Canvas& canvas) {
        const double h = canvas.size().height;
        const Rect box(4, (h - 17) / 2, 17, 17);
        canvas.beginPath();
        canvas.addRoundedRect(Rect(box.x() + 0.75, box.y() + 0.75, box.width() - 1.5, box.height() - 1.5), 3.5);
        canvas.setFillColor(whisper ? kPink : Color::rgb(0, 0, 0, 0.3));
        canvas.setStrokeColor(Color::whiteColor());
        canvas.setLineWidth(1.5);
        canvas.fillAndStrokePath();
        if (whisper) tick(Color::whiteColor())(canvas, box);
    };
}

// The video placeholder: a stage between curtains under a spotlight; its middle stays clear
// for the state icons the screen puts there.
Painter stage() {
    return [](Canvas& canvas) {
        const double w = canvas.size().width, h = canvas.size().height;
        canvas.drawLinearGradient({{0, kStageLight}, {1, kStage}}, Point{0, 0}, Point{0, h});
        canvas.drawRadialGradient({{0, Color::white(1, 0.16)}, {1, Color::white(1, 0)}}, Point{w / 2, h * 0.5}, 0, Point{w / 2, h * 0.5},
                                  h * 0.45);
        const Color curtain = Color::rgb255(120, 30, 50);
        for (int side : {-1, 1}) {
            const double edge = side < 0 ? 0 : w;
            canvas.save();
            canvas.beginPath();
            canvas.moveTo(Point{edge, 0});
            canvas.lineTo(Point{w / 2 + side * w * 0.3, 0});
            canvas.curveTo(Point{w / 2 + side * w * 0.34, h * 0.4}, Point{w / 2 + side * w * 0.4, h * 0.7}, Point{edge - side * w * 0.06, h});
            canvas.lineTo(Point{edge, h});
            canvas.closePath();
            canvas.clip();
            canvas.drawLinearGradient({{0, curtain}, {0.5, shaded(curtain, 1.3)}, {1, curtain}}, Point{edge, 0},
                                      Point{w / 2 + side * w * 0.3, 0});
            canvas.setStrokeColor(Color::rgb(0, 0, 0, 0.25));
            canvas.setLineWidth(2);
            for (int fold = 1; fold <= 3; ++fold) {
                const double x = edge - side * w * 0.05 * fold;
                canvas.beginPath();
                canvas.moveTo(Point{x, 0});
                canvas.lineTo(Point{x - side * 6, h});
                canvas.strokePath();
            }
            canvas.restore();
        }
        canvas.setFillColor(Color::rgb255(90, 60, 50));
        canvas.fillRect(Rect(0, h - 12, w, 12));
    };
}

// One frame of the swipe hint: chevrons pointing right, the lit one moving along.
Painter chevrons(int lit) {
    return [lit](Canvas& canvas) {
        const double w = canvas.size().width, h = canvas.size().height;
        canvas.setLineWidth(3);
        canvas.setLineCap(ui::LineCap::Round);
        canvas.setLineJoin(ui::LineJoin::Round);
        for (int i = 0; i < 3; ++i) {
            canvas.setStrokeColor(i == lit ? kAmber : kDim);
            const double x = w * (0.18 + 0.26 * i);
            canvas.beginPath();
            canvas.moveTo(Point{x, h * 0.22});
            canvas.lineTo(Point{x + w * 0.14, h * 0.5});
            canvas.lineTo(Point{x, h * 0.78});
            canvas.strokePath();
        }
    };
}

}  // namespace

void addRoomPictures(std::vector<Picture>& table) {
    auto add = [&table](Picture picture) { table.push_back(std::move(picture)); };
    const Color white = Color::whiteColor();
    const Color bar = Color::rgb(0, 0, 0, 0.55);

    // The video area: placeholder, state icons and the bars over it.
    add(still("BG_video_view.png", 320, 260, stage()));
    add(still("Icon_setting_not_open.png", 50, 50,
              layered({disc(Color::rgb(0, 0, 0, 0.4)), centred(microphone(kMist), 0.8), centred(strokes({{{0.2, 0.2}, {0.8, 0.8}}}, kPink, 0.08))})));
    add(still("Icon_setting_only_audioB.png", 50, 50, layered({disc(Color::rgb(0, 0, 0, 0.4)), centred(loudspeaker(kMist), 0.76)})));
    add(still("topNavImageView.png", 320, 44, gradientBox(Color::rgb(0, 0, 0, 0.7), Color::rgb(0, 0, 0, 0.3), 0)));
    add(still("buttonMore.png", 25, 25, centred(ellipsis(white))));
    add(still("controlVideoImageView.png", 320, 30, solid(bar)));
    add(still("splitImage.png", 2, 25, solid(kDim)));
    add(still("playButton.png", 50, 25, centred(polygon({{0.3, 0.15}, {0.8, 0.5}, {0.3, 0.85}}, white))));
    add(still("noPlayButton.png", 50, 25, centred(together({polygon({{0.26, 0.15}, {0.42, 0.15}, {0.42, 0.85}, {0.26, 0.85}}, white),
                                                           polygon({{0.58, 0.15}, {0.74, 0.15}, {0.74, 0.85}, {0.58, 0.85}}, white)}))));
    add(still("fullButton.png", 50, 25,
              centred(strokes({{{0.1, 0.35}, {0.1, 0.1}, {0.35, 0.1}}, {{0.65, 0.1}, {0.9, 0.1}, {0.9, 0.35}},
                               {{0.9, 0.65}, {0.9, 0.9}, {0.65, 0.9}}, {{0.35, 0.9}, {0.1, 0.9}, {0.1, 0.65}}},
                              white, 0.1))));
    add(still("shareButton.png", 50, 25, centred(shareArrow(white))));
    std::vector<Frame> hint;
    for (int i = 0; i < 3; ++i) hint.push_back(Frame{0.3, layered({roundedBox(Color::rgb(0, 0, 0, 0.5), 8), chevrons(i)})});
    add(animated("rightgo.gif", 60, 30, std::move(hint)));

    // The lower part: background, tab column, panes.
    add(still("mainbgView.png", 320, 220, gradientBox(Color::rgb255(44, 40, 62), Color::rgb255(24, 22, 34), 0)));
    for (int i = 0; i < 4; ++i) {
        add(still("leftbutton" + std::to_string(i) + ".png", 35, 35, layered({roundedBox(kPink, 8), centred(tabIcon(i, white), 0.8)})));
        add(still("noleftbutton" + std::to_string(i) + ".png", 35, 35,
                  layered({roundedBox(Color::white(1, 0.12), 8), centred(tabIcon(i, kDim), 0.8)})));
    }
    // Near-black for the user list's red names and white numbers; the band under the list's
    // header a fading shade, not a strip of its own.
    add(still("rightImageView.png", 270, 220, roundedBox(Color::rgb255(20, 19, 28), 6)));
    add(still("giftSelectBgImage.png", 270, 60, gradientBox(Color::rgb(0, 0, 0, 0.35), Color::rgb(0, 0, 0, 0), 0)));
    add(still("userlisttopbutton.png", 80, 25, gradientBox(Color::rgb255(90, 80, 120), Color::rgb255(60, 52, 84), 0)));
    add(still("giftbomline.png", 80, 2, solid(Color::rgb255(200, 190, 220))));
    add(still("searchbutton.png", 20, 20, centred(magnifier(kStageLight))));
    add(still("otherappbg.png", 250, 15, gradientBox(Color::rgb255(120, 96, 70), Color::rgb255(90, 70, 50), 4)));
    for (int i = 0; i < 5; ++i) add(still("otherImage" + std::to_string(i) + ".png", 50, 50, appIcon(i)));
    add(still("nochatButton.png", 60, 25, chatSwitch(false)));
    add(still("faceButton.png", 28, 28, chatFace(0)));

    // The chat input bar.
    add(still("inputBGImageView.png", 270, 70, gradientBox(Color::rgb255(62, 56, 86), Color::rgb255(36, 32, 52), 0)));
    add(still("input320BGImageView.png", 320, 70, gradientBox(Color::rgb255(62, 56, 86), Color::rgb255(36, 32, 52), 0)));
    add(still("chatButton.png", 60, 25, chatSwitch(true)));
    // Cheers: a party popper.
    add(still("cheerButton.png", 28, 28, badge(kAmber, partyPopper(), 0.72)));
    // A cheer in the chat: a rose and the cheer's phrase, one picture per phrase of the cheer list.
    const char* const phrases[] = {"宝贝你真棒", "唱好最伟大", "你唱的真好", "这个真赞啊", "有你更精彩"};
    for (int i = 0; i < 5; ++i)
        add(still("flower" + std::to_string(i) + ".png", 288, 20,
                  layered({placed(rose(kPink, Color::rgb255(70, 160, 70)), Rect(0, 0.05, 0.07, 0.9)),
                           placed(lettering(phrases[i], kPink, 0.8), Rect(0.07, 0, 0.36, 1))})));
    add(still("giftbutton1.png", 25, 25, tile(kPink, giftBox(white, kAmber), 0.82)));
    add(still("keyboardButton.png", 28, 28, tile(Color::white(0.9), keyboard(kStage), 0.86)));
    add(still("sendChatButton.png", 45, 30, layered({roundedBox(kPink, 6), placed(lettering("发送", white, 0.44), Rect(0, 0, 1, 1))})));
    // The notice mark before an announcement in the chat: a megaphone.
    add(still("icon_CallBoard.png", 25, 13, layered({roundedBox(kAmber, 3), centred(megaphone(kStage), 0.9)})));
    // The chat rows' marks before loudspeaker lines: a megaphone, orange for the small
    // loudspeaker and red for the big one; plates naming the system's and the gold
    // loudspeaker. Before broadcasts: a loudspeaker, pink from a user of the room, blue from
    // the system (15 x 15, as the rows' other icons).
    const Color red = Color::rgb255(214, 52, 52);
    const Color gold = Color::rgb255(255, 206, 64);
    const Color brown = Color::rgb255(92, 52, 10);
    add(still("Icon_small_loud.png", 15, 15, tile(Color::rgb255(240, 130, 40), megaphone(white), 0.8)));
    add(still("Icon_big_loud.png", 15, 15, tile(red, megaphone(white), 0.86)));
    add(still("Icon_system_loud.png", 76, 19,
              layered({gradientBox(Color::rgb255(70, 110, 220), Color::rgb255(40, 70, 170), 4), placed(megaphone(white), Rect(0.03, 0.1, 0.2, 0.8)),
                       placed(lettering("系统喇叭", white, 0.68), Rect(0.24, 0, 0.74, 1))})));
    add(still("Icon_gold_loud.png", 76, 19,
              layered({gradientBox(gold, Color::rgb255(226, 160, 30), 4), placed(megaphone(brown), Rect(0.03, 0.1, 0.2, 0.8)),
                       placed(lettering("金喇叭", brown, 0.68), Rect(0.24, 0, 0.74, 1))})));
    add(still("Icon_room_broadcast.png", 15, 15, tile(kPink, loudspeaker(white), 0.8)));
    add(still("Icon_system_broadcast.png", 15, 15, tile(Color::rgb255(50, 110, 210), loudspeaker(white), 0.8)));

    // The salary page's claim button (292 x 45) under its white title: to claim; no salary and
    // claimed, both only shown disabled, when the button draws its picture lighter (dark here,
    // so that it comes out mid-tone).
    add(still("payButton.png", 292, 45, gradientBox(Color::rgb255(52, 140, 58), Color::rgb255(36, 108, 42), 8)));
    add(still("payButtonNot.png", 292, 45, gradientBox(Color::rgb255(64, 64, 72), Color::rgb255(44, 44, 52), 8)));
    add(still("payButtonOk.png", 292, 45, gradientBox(Color::rgb255(20, 78, 150), Color::rgb255(12, 58, 120), 8)));
}

}  // namespace pictures
