// The room screen's pictures: the video placeholder and state icons, the bars over the video
// and their buttons, the tab column, the panes' backgrounds and lines, the room
// applications, and the animated swipe hint.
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

// Coordinates on the unit square, centred in the canvas at the size of its shorter side.
struct Square {
    explicit Square(const Canvas& canvas) {
        side = std::min(canvas.size().width, canvas.size().height);
        x = (canvas.size().width - side) / 2;
        y = (canvas.size().height - side) / 2;
    }
    Point at(double u, double v) const { return Point{x + u * side, y + v * side}; }
    Rect box(double u, double v, double w, double h) const { return Rect(x + u * side, y + v * side, w * side, h * side); }
    double side = 0, x = 0, y = 0;
};

// A closed polygon on the unit square, filled.
Painter polygon(std::vector<Point> corners, Color fill) {
    return [=](Canvas& canvas) {
        const Square sq(canvas);
        canvas.beginPath();
        for (size_t i = 0; i < corners.size(); ++i) {
            const Point p = sq.at(corners[i].x, corners[i].y);
            if (i == 0)
                canvas.moveTo(p);
            else
                canvas.lineTo(p);
        }
        canvas.closePath();
        canvas.setFillColor(fill);
        canvas.fillPath();
    };
}

// Open lines on the unit square, stroked with round ends.
Painter lines(std::vector<std::vector<Point>> runs, Color color, double widthFraction) {
    return [=](Canvas& canvas) {
        const Square sq(canvas);
        canvas.setStrokeColor(color);
        canvas.setLineWidth(widthFraction * sq.side);
        canvas.setLineCap(ui::LineCap::Round);
        canvas.setLineJoin(ui::LineJoin::Round);
        for (const auto& run : runs) {
            canvas.beginPath();
            canvas.moveTo(sq.at(run.front().x, run.front().y));
            for (size_t i = 1; i < run.size(); ++i) canvas.lineTo(sq.at(run[i].x, run[i].y));
            canvas.strokePath();
        }
    };
}

// Filled boxes on the unit square.
Painter boxes(std::vector<Rect> parts, Color fill, double cornerFraction = 0) {
    return [=](Canvas& canvas) {
        const Square sq(canvas);
        canvas.setFillColor(fill);
        for (const Rect& r : parts) {
            canvas.beginPath();
            canvas.addRoundedRect(sq.box(r.origin.x, r.origin.y, r.size.width, r.size.height), cornerFraction * sq.side);
            canvas.fillPath();
        }
    };
}

// Text centred in the canvas.
Painter caption(std::string text, double size, Color color) {
    return [=](Canvas& canvas) {
        canvas.setFillColor(color);
        const double top = (canvas.size().height - size * 1.3) / 2;
        canvas.drawText(text, Rect(0, top, canvas.size().width, size * 1.4), ui::Font::boldSystem(size),
                        ui::LineBreakMode::Clip, ui::TextAlignment::Center);
    };
}

// A microphone: capsule, cradle and foot.
Painter microphone(Color color) {
    return layered({boxes({Rect(0.38, 0.12, 0.24, 0.46)}, color, 0.12),
                    lines({{{0.28, 0.44}, {0.28, 0.56}, {0.5, 0.72}, {0.72, 0.56}, {0.72, 0.44}}, {{0.5, 0.72}, {0.5, 0.86}},
                           {{0.36, 0.86}, {0.64, 0.86}}},
                          color, 0.06)});
}

// A loudspeaker with sound waves.
Painter loudspeaker(Color color) {
    return layered({polygon({{0.16, 0.4}, {0.3, 0.4}, {0.5, 0.22}, {0.5, 0.78}, {0.3, 0.6}, {0.16, 0.6}}, color),
                    [color](Canvas& canvas) {
                        const Square sq(canvas);
                        canvas.setStrokeColor(color);
                        canvas.setLineWidth(0.06 * sq.side);
                        canvas.setLineCap(ui::LineCap::Round);
                        for (double r : {0.14, 0.26}) {
                            canvas.beginPath();
                            canvas.arc(sq.at(0.52, 0.5), r * sq.side, -std::numbers::pi / 4, std::numbers::pi / 4, false);
                            canvas.strokePath();
                        }
                    }});
}

// The tab column's icons: public chat, private chats, users, applications.
Painter tabIcon(int tab, Color color) {
    switch (tab) {
        case 0:
            return layered({boxes({Rect(0.14, 0.2, 0.72, 0.46)}, color, 0.12),
                            polygon({{0.3, 0.6}, {0.46, 0.6}, {0.28, 0.82}}, color)});
        case 1:
            return layered({lines({{{0.16, 0.28}, {0.84, 0.28}, {0.84, 0.74}, {0.16, 0.74}, {0.16, 0.28}},
                                   {{0.16, 0.3}, {0.5, 0.54}, {0.84, 0.3}}},
                                  color, 0.07)});
        case 2:
            return layered({[color](Canvas& canvas) {
                                const Square sq(canvas);
                                canvas.setFillColor(color);
                                canvas.fillEllipse(sq.box(0.22, 0.16, 0.24, 0.24));
                                canvas.fillEllipse(sq.box(0.54, 0.16, 0.24, 0.24));
                            },
                            boxes({Rect(0.12, 0.46, 0.4, 0.34), Rect(0.48, 0.46, 0.4, 0.34)}, color, 0.14)});
        default:
            return boxes({Rect(0.16, 0.16, 0.3, 0.3), Rect(0.54, 0.16, 0.3, 0.3), Rect(0.16, 0.54, 0.3, 0.3),
                          Rect(0.54, 0.54, 0.3, 0.3)},
                         color, 0.06);
    }
}

// The room applications' pictures: egg game, salary, backpack, recharge centre, show stage.
Painter appIcon(int item) {
    const Color backs[] = {Color::rgb255(246, 196, 70), Color::rgb255(120, 190, 110), Color::rgb255(150, 110, 80),
                           Color::rgb255(236, 84, 120), Color::rgb255(120, 100, 220)};
    Painter back = roundedBox(backs[item], 10);
    const Color white = Color::whiteColor();
    switch (item) {
        case 0:
            return layered({back, [white](Canvas& canvas) {
                                const Square sq(canvas);
                                canvas.setFillColor(white);
                                canvas.fillEllipse(sq.box(0.3, 0.18, 0.4, 0.56));
                            }});
        case 1: return layered({back, caption("¥", 28, white)});
        case 2:
            return layered({back, boxes({Rect(0.24, 0.36, 0.52, 0.42)}, white, 0.06),
                            lines({{{0.38, 0.36}, {0.38, 0.24}, {0.62, 0.24}, {0.62, 0.36}}}, white, 0.06)});
        case 3: return layered({back, caption("Zu", 20, white)});
        default:
            return layered({back, polygon({{0.5, 0.16}, {0.6, 0.4}, {0.84, 0.42}, {0.66, 0.58}, {0.72, 0.82}, {0.5, 0.7},
                                           {0.28, 0.82}, {0.34, 0.58}, {0.16, 0.42}, {0.4, 0.4}},
                                          white)});
    }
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
    add(still("BG_video_view.png", 320, 260,
              layered({gradientBox(kStageLight, kStage, 0), [](Canvas& canvas) {
                           canvas.setFillColor(Color::white(1, 0.08));
                           canvas.fillEllipse(Rect(110, 80, 100, 100));
                       }})));
    add(still("Icon_setting_not_open.png", 50, 50,
              layered({disc(Color::rgb(0, 0, 0, 0.4)), microphone(kMist), lines({{{0.2, 0.2}, {0.8, 0.8}}}, kPink, 0.08)})));
    add(still("Icon_setting_only_audioB.png", 50, 50, layered({disc(Color::rgb(0, 0, 0, 0.4)), loudspeaker(kMist)})));
    add(still("topNavImageView.png", 320, 44, gradientBox(Color::rgb(0, 0, 0, 0.7), Color::rgb(0, 0, 0, 0.3), 0)));
    add(still("buttonMore.png", 25, 25, boxes({Rect(0.12, 0.42, 0.16, 0.16), Rect(0.42, 0.42, 0.16, 0.16), Rect(0.72, 0.42, 0.16, 0.16)}, white, 0.08)));
    add(still("controlVideoImageView.png", 320, 30, solid(bar)));
    add(still("splitImage.png", 2, 25, solid(kDim)));
    add(still("playButton.png", 50, 25, polygon({{0.3, 0.15}, {0.8, 0.5}, {0.3, 0.85}}, white)));
    add(still("noPlayButton.png", 50, 25, boxes({Rect(0.26, 0.15, 0.16, 0.7), Rect(0.58, 0.15, 0.16, 0.7)}, white, 0.04)));
    add(still("fullButton.png", 50, 25,
              lines({{{0.1, 0.35}, {0.1, 0.1}, {0.35, 0.1}}, {{0.65, 0.1}, {0.9, 0.1}, {0.9, 0.35}},
                     {{0.9, 0.65}, {0.9, 0.9}, {0.65, 0.9}}, {{0.35, 0.9}, {0.1, 0.9}, {0.1, 0.65}}},
                    white, 0.1)));
    add(still("shareButton.png", 50, 25,
              lines({{{0.5, 0.62}, {0.5, 0.1}}, {{0.3, 0.3}, {0.5, 0.1}, {0.7, 0.3}}, {{0.2, 0.5}, {0.2, 0.9}, {0.8, 0.9}, {0.8, 0.5}}},
                    white, 0.1)));
    std::vector<Frame> hint;
    for (int i = 0; i < 3; ++i) hint.push_back(Frame{0.3, layered({roundedBox(Color::rgb(0, 0, 0, 0.5), 8), chevrons(i)})});
    add(animated("rightgo.gif", 60, 30, std::move(hint)));

    // The lower part: background, tab column, panes.
    add(still("mainbgView.png", 320, 220, gradientBox(Color::rgb255(44, 40, 62), Color::rgb255(24, 22, 34), 0)));
    for (int i = 0; i < 4; ++i) {
        add(still("leftbutton" + std::to_string(i) + ".png", 35, 35, layered({roundedBox(kPink, 8), tabIcon(i, white)})));
        add(still("noleftbutton" + std::to_string(i) + ".png", 35, 35, layered({roundedBox(Color::white(1, 0.12), 8), tabIcon(i, kDim)})));
    }
    add(still("rightImageView.png", 270, 220, roundedBox(Color::rgb255(112, 120, 144), 6)));
    add(still("giftSelectBgImage.png", 270, 60, solid(Color::rgb255(238, 234, 244))));
    add(still("userlisttopbutton.png", 80, 25, gradientBox(Color::rgb255(90, 80, 120), Color::rgb255(60, 52, 84), 0)));
    add(still("giftbomline.png", 80, 2, solid(Color::rgb255(200, 190, 220))));
    add(still("searchbutton.png", 20, 20,
              layered({[](Canvas& canvas) {
                           const Square sq(canvas);
                           canvas.setStrokeColor(kStageLight);
                           canvas.setLineWidth(0.1 * sq.side);
                           canvas.beginPath();
                           canvas.addEllipse(sq.box(0.14, 0.14, 0.5, 0.5));
                           canvas.strokePath();
                       },
                       lines({{{0.6, 0.6}, {0.86, 0.86}}}, kStageLight, 0.12)})));
    add(still("otherappbg.png", 250, 15, gradientBox(Color::rgb255(120, 96, 70), Color::rgb255(90, 70, 50), 4)));
    for (int i = 0; i < 5; ++i) add(still("otherImage" + std::to_string(i) + ".png", 50, 50, appIcon(i)));
    add(still("nochatButton.png", 40, 30, layered({roundedBox(Color::white(0.9), 6), caption("公", 14, kStage)})));
    add(still("faceButton.png", 30, 30, chatFace(0)));

    // The chat input bar.
    add(still("inputBGImageView.png", 270, 70, gradientBox(Color::rgb255(62, 56, 86), Color::rgb255(36, 32, 52), 0)));
    add(still("input320BGImageView.png", 320, 70, gradientBox(Color::rgb255(62, 56, 86), Color::rgb255(36, 32, 52), 0)));
    add(still("chatButton.png", 40, 30, layered({roundedBox(kPink, 6), caption("私", 14, white)})));
    add(still("cheerButton.png", 28, 28, layered({disc(kAmber), caption("花", 14, kStage)})));
    add(still("giftbutton1.png", 25, 25, layered({roundedBox(kPink, 5), caption("礼", 13, white)})));
    add(still("keyboardButton.png", 30, 30, layered({roundedBox(Color::white(0.9), 6), caption("键", 14, kStage)})));
    add(still("sendChatButton.png", 45, 30, layered({roundedBox(kPink, 6), caption("发送", 13, white)})));
    add(still("icon_CallBoard.png", 25, 13, layered({roundedBox(kAmber, 3), caption("告", 10, kStage)})));
}

}  // namespace pictures
