// The golden-egg game's pictures: the backgrounds of both screen heights, the hammer, the
// eggs of every grade, the strips and buttons of the boards, and the numbered frames of
// the raise ("up_"), knock-down ("down_"), broken-egg ("over_") and chick ("chicken_")
// animations. Egg pictures and frames share one size, so a frame replaces the egg in place.
#include "resources/images/generator/Figures.h"
#include "resources/images/generator/Painters.h"

#include <algorithm>
#include <cmath>
#include <numbers>
#include <string>

namespace pictures {

namespace {

using ui::Canvas;
using ui::Color;
using ui::Point;
using ui::Rect;

// The frame painters use these as their coordinate space, so the pivots and clips below follow a
// change here, but fixed offsets such as the drops' and the chick's do not.
constexpr int kEggWidth = 190, kEggHeight = 220;
// Must stay above kShells, whose entries copy it while the file's constants are initialised in
// order.
const Color kGold = Color::rgb255(255, 206, 64);
const Color kDeepRed = Color::rgb255(150, 18, 24);
const Color kShadow = Color::rgb(0, 0, 0, 0.25);

// One grade's look. drawEgg switches on `kind`, and a value it has no case for draws a bare shell.
struct Shell {
    Color body;
    // Kind 0 never shows it, kind 4 uses it for the band but not the rivets, and kind 7 keeps it
    // for the comb.
    Color pattern;
    int kind;  // 0 plain, 1 bands, 2 grain, 3 flowers, 4 rivets, 5 sparkles, 6 a sign, 7 a comb
    // Read for kind 6 only; the other grades leave it empty.
    const char* sign;
};

// Index = grade (0 to 10).
const Shell kShells[] = {
    {Color::rgb255(250, 248, 240), Color::white(0.8), 0, ""},
    {Color::rgb255(236, 222, 196), Color::rgb255(180, 140, 90), 1, ""},
    {Color::rgb255(176, 122, 70), Color::rgb255(120, 78, 40), 2, ""},
    {Color::rgb255(232, 240, 250), Color::rgb255(40, 90, 190), 3, ""},
    {Color::rgb255(206, 124, 64), Color::rgb255(140, 70, 30), 4, ""},
    {Color::rgb255(204, 210, 222), Color::white(1), 5, ""},
    {Color::rgb255(246, 198, 52), Color::white(1), 5, ""},
    {Color::rgb255(214, 44, 44), kGold, 6, "福"},
    {Color::rgb255(44, 150, 92), kGold, 6, "禄"},
    {Color::rgb255(126, 78, 186), kGold, 6, "寿"},
    {Color::rgb255(250, 190, 30), Color::rgb255(220, 40, 30), 7, ""},
};

// Linear blend: t = 0 gives a and t = 1 gives b. t is not clamped, so callers keep it within 0 to
// 1.
double mix(double a, double b, double t) { return a + (b - a) * t; }


// The egg's shadow on the ground and the shell of `shell`, in `r`.
void drawEgg(Canvas& canvas, const Rect& r, const Shell& shell) {
    // The shadow comes before the clip because it reaches below the shell: in the default box the
    // egg ends at y = 196 and the shadow runs from 186 to 204.
    canvas.setFillColor(kShadow);
    canvas.fillEllipse(Rect(r.x() + r.width() * 0.1, r.y() + r.height() - 10, r.width() * 0.8, 18));
    // Everything up to the matching restore is cut to the egg's outline, which lets the patterns
    // below run the full width of `r` without regard to the curve.
    canvas.save();
    eggPath(canvas, r);
    canvas.clip();
    canvas.drawLinearGradient({{0, shell.body}, {1, shaded(shell.body, 0.72)}}, Point{r.x(), r.y()},
                              Point{r.x() + r.width(), r.y() + r.height()});
    // Both colours are set because some kinds fill their pattern and others stroke it; a case that
    // needs another colour sets its own.
    canvas.setFillColor(shell.pattern);
    canvas.setStrokeColor(shell.pattern);
    const double cx = r.x() + r.width() / 2;
    switch (shell.kind) {
        case 1:
            // Band tops lie at 0.35, 0.52 and 0.69 of the height.
            for (int i = 0; i < 3; ++i) canvas.fillRect(Rect(r.x(), r.y() + r.height() * (0.35 + 0.17 * i), r.width(), 6));
            break;
        case 2:
            canvas.setLineWidth(3);
            for (int i = 0; i < 5; ++i) {
                canvas.beginPath();
                const double y = r.y() + r.height() * (0.2 + 0.15 * i);
                canvas.moveTo(Point{r.x(), y});
                // The two control points pull in opposite directions, 14 up and 14 down, which
                // bends each grain line into a shallow S.
                canvas.curveTo(Point{cx - 30, y - 14}, Point{cx + 30, y + 14}, Point{r.x() + r.width(), y});
                canvas.strokePath();
            }
            break;
        case 3:
            for (int i = 0; i < 5; ++i) {
                // i % 2 staggers the flowers: the first, third and fifth sit at 0.45 of the
                // height, the second and fourth at 0.57.
                const double x = r.x() + r.width() * (0.2 + 0.15 * i), y = r.y() + r.height() * (0.45 + 0.12 * (i % 2));
                for (int petal = 0; petal < 4; ++petal) {
                    const double a = petal * std::numbers::pi / 2;
                    // Each petal is a 10-point circle whose centre is 7 points from the flower's;
                    // subtracting 5 turns that centre into the circle's corner.
                    canvas.fillEllipse(Rect(x + 7 * std::cos(a) - 5, y + 7 * std::sin(a) - 5, 10, 10));
                }
            }
            break;
        case 4:
            canvas.fillRect(Rect(r.x(), r.y() + r.height() * 0.55, r.width(), 10));
            canvas.setFillColor(shaded(shell.body, 1.2));
            // Seven rivets leave six gaps, hence the division by 6: the first centre is 12 points
            // from the left edge and the last 12 from the right. The extra 2 centres a 6-point
            // rivet in the 10-point band.
            for (int i = 0; i < 7; ++i) canvas.fillEllipse(Rect(r.x() + 12 + i * (r.width() - 24) / 6 - 3, r.y() + r.height() * 0.55 + 2, 6, 6));
            break;
        case 5:
            for (int i = 0; i < 6; ++i) {
                // (i * 3) % 5 gives 0, 3, 1, 4, 2, 0, so the sparkles look scattered yet are the
                // same on every run, and an animation built on this kind does not flicker.
                const double x = r.x() + r.width() * (0.22 + 0.11 * i), y = r.y() + r.height() * (0.3 + 0.1 * ((i * 3) % 5));
                canvas.beginPath();
                // A four-pointed star: the tips reach 8 points from the centre and the inner
                // corners sit 2.5 points out on each axis.
                canvas.moveTo(Point{x, y - 8});
                canvas.lineTo(Point{x + 2.5, y - 2.5});
                canvas.lineTo(Point{x + 8, y});
                canvas.lineTo(Point{x + 2.5, y + 2.5});
                canvas.lineTo(Point{x, y + 8});
                canvas.lineTo(Point{x - 2.5, y + 2.5});
                canvas.lineTo(Point{x - 8, y});
                canvas.lineTo(Point{x - 2.5, y - 2.5});
                canvas.closePath();
                canvas.fillPath();
            }
            break;
        case 6: {
            const double side = r.width() * 0.5;
            // The square is centred at 0.56 of the height, a little below the middle. With a
            // 130-point shell its side is 65.
            const Rect sign(cx - side / 2, r.y() + r.height() * 0.56 - side / 2, side, side);
            canvas.beginPath();
            canvas.addRoundedRect(sign, 8);
            canvas.setLineWidth(4);
            canvas.strokePath();
            // The text box has the frame's size but starts 0.14 of a side lower, about 9 points
            // for a side of 65, so the sign does not hang from the frame's top edge.
            canvas.drawText(shell.sign, Rect(sign.x(), sign.y() + side * 0.14, side, side), ui::Font::boldSystem(side * 0.62),
                            ui::LineBreakMode::Clip, ui::TextAlignment::Center);
            break;
        }
        case 7:
            // Only the eyes and beak are drawn here. The comb stands above the shell, where this
            // clip would cut it off, so it waits until after the restore.
            canvas.setFillColor(Color::rgb255(200, 120, 20));
            canvas.fillEllipse(Rect(cx - 22, r.y() + r.height() * 0.42, 12, 12));
            canvas.fillEllipse(Rect(cx + 10, r.y() + r.height() * 0.42, 12, 12));
            canvas.beginPath();
            canvas.moveTo(Point{cx - 8, r.y() + r.height() * 0.55});
            canvas.lineTo(Point{cx + 8, r.y() + r.height() * 0.55});
            canvas.lineTo(Point{cx, r.y() + r.height() * 0.64});
            canvas.closePath();
            canvas.fillPath();
            break;
        default: break;
    }
    // Light from the upper left.
    canvas.setFillColor(Color::white(1, 0.45));
    // Painted last inside the clip, so the highlight lies over the pattern as well as the body.
    canvas.fillEllipse(Rect(r.x() + r.width() * 0.2, r.y() + r.height() * 0.12, r.width() * 0.22, r.height() * 0.28));
    canvas.restore();
    // The outline is stroked after the restore; under the clip the outer half of its 2-point line
    // would be lost. The colour and width stay set on return, so callers choose their own before
    // stroking.
    canvas.setStrokeColor(shaded(shell.body, 0.55));
    canvas.setLineWidth(2);
    eggPath(canvas, r);
    canvas.strokePath();
    if (shell.kind == 7) {
        // The golden chicken's comb.
        canvas.setFillColor(shell.pattern);
        // Three lobes 16 points wide stand side by side from 24 left of the centre to 24 right.
        // Each starts 12 above the shell and ends 10 inside it, covering the outline there.
        for (int i = 0; i < 3; ++i) canvas.fillEllipse(Rect(r.x() + r.width() / 2 - 24 + i * 16, r.y() - 12, 16, 22));
    }
}

// The foot of the box stays 24 points above the picture's bottom whatever the scale, so a swelling
// egg grows upwards and sideways. By default it is x 30, y 26, 130 by 170; `dy` then shifts it,
// negative meaning up.
Rect eggBox(double scale = 1, double dy = 0) {
    const double w = 130 * scale, h = 170 * scale;
    return Rect((kEggWidth - w) / 2, kEggHeight - 24 - h + dy, w, h);
}

// `grade` indexes kShells unchecked, so it must be 0 to 10. It is captured by value, as is `n` in
// the frame painters, because the painter runs after this call has returned.
Painter egg(int grade) {
    return [grade](Canvas& canvas) { drawEgg(canvas, eggBox(), kShells[grade]); };
}

// Rays around a point, `length` long, `count` of them, turned by `turn`.
void rays(Canvas& canvas, Point centre, double inner, double length, int count, double turn, Color color) {
    canvas.setStrokeColor(color);
    canvas.setLineWidth(4);
    canvas.setLineCap(ui::LineCap::Round);
    for (int i = 0; i < count; ++i) {
        // Even spacing over a full circle: 12 rays stand 30 degrees apart. `turn` is in radians
        // and shifts them all together.
        const double a = turn + i * 2 * std::numbers::pi / count;
        canvas.beginPath();
        canvas.moveTo(Point{centre.x + inner * std::cos(a), centre.y + inner * std::sin(a)});
        canvas.lineTo(Point{centre.x + (inner + length) * std::cos(a), centre.y + (inner + length) * std::sin(a)});
        canvas.strokePath();
    }
}

// Raise, frame n of 20: the egg lifts and swells while golden rays grow and turn.
Painter raiseFrame(int n) {
    return [n](Canvas& canvas) {
        // t runs from 0 at frame 1 to 1 at frame 20. `lift` rises from 0 to about 1 midway and
        // falls back, so the egg ends where it began while its colour, which follows t, stays
        // gold.
        const double t = (n - 1) / 19.0, lift = std::sin(t * std::numbers::pi);
        const Rect box = eggBox(1 + 0.06 * lift, -14 * lift);
        // The rays go under the egg. At frame 1 they reach 80 points from the centre while the
        // shell's top is 93.5 away, so the upward ray is hidden and the sideways ones show.
        rays(canvas, Point{kEggWidth / 2.0, box.y() + box.height() * 0.55}, 70, 10 + 20 * lift, 12, t, kGold.withAlpha(0.4 + 0.6 * lift));
        // A copy, so kShells stays untouched. Grade 6 supplies the white sparkles; the body is
        // replaced by a blend from the plain shell to gold.
        Shell glowing = kShells[6];
        glowing.body = Color::rgb(mix(kShells[0].body.red(), kGold.red(), t), mix(kShells[0].body.green(), kGold.green(), t),
                                  mix(kShells[0].body.blue(), kGold.blue(), t));
        drawEgg(canvas, box, glowing);
    };
}

// Knock-down, frame n of 20: the egg rocks from side to side and greys.
Painter knockFrame(int n) {
    return [n](Canvas& canvas) {
        const double t = (n - 1) / 19.0;
        // Three full swings, each weaker than the last through (1 - t). The angle is in radians
        // and is zero at both the first and the last frame.
        const double angle = 0.22 * std::sin(t * 6 * std::numbers::pi) * (1 - t);
        canvas.save();
        // Moves the origin to the egg's foot, (95, 196), turns, and moves back, so the egg rocks
        // on its base rather than about the picture's corner.
        canvas.translate(kEggWidth / 2.0, kEggHeight - 24);
        canvas.rotate(angle);
        canvas.translate(-kEggWidth / 2.0, -(kEggHeight - 24));
        Shell dull = kShells[0];
        dull.body = Color::white(mix(0.96, 0.7, t));
        drawEgg(canvas, eggBox(), dull);
        canvas.restore();
        // The drops are drawn after the restore, so they fall straight while the egg rocks.
        canvas.setFillColor(Color::rgb255(90, 110, 150, 0.8));
        for (int i = 0; i < 3; ++i) {
            // The drops keep 40 points apart and wrap within 120, from y = 30 to 150. Over the
            // animation each travels exactly 120, so frame 20 has them at 30, 70 and 110 again, as
            // in frame 1.
            const double y = 30 + std::fmod(t * 120 + i * 40, 120);
            canvas.fillEllipse(Rect(28 + i * 60, y, 8, 14));
        }
    };
}

// Broken egg, frame n of 10: cracks spread, the shell splits, the halves fall open; frames
// 9 and 10 are the broken egg at rest.
Painter brokenFrame(int n) {
    return [n](Canvas& canvas) {
        const Rect box = eggBox();
        const Shell& white = kShells[0];
        if (n <= 4) {
            drawEgg(canvas, box, white);
            // Set after drawEgg, which leaves its own outline colour and width behind.
            canvas.setStrokeColor(Color::white(0.25));
            canvas.setLineWidth(2.5);
            canvas.beginPath();
            const double y = box.y() + box.height() * 0.5;
            // The crack is 2n steps of 12 points, centred on the shell, so it grows both ways: 24
            // points wide in frame 1, 96 of the shell's 130 in frame 4.
            canvas.moveTo(Point{box.x() + box.width() * 0.5 - 12 * n, y});
            for (int i = 0; i < 2 * n; ++i)
                canvas.lineTo(Point{box.x() + box.width() * 0.5 - 12 * n + 12 * (i + 1), y + ((i % 2) ? -8 : 8)});
            canvas.strokePath();
            return;
        }
        // Frames 5 to 8 give 0.25, 0.5, 0.75 and 1. The clamp holds 1 afterwards, so frames 8, 9
        // and 10 draw alike.
        const double open = std::min(1.0, (n - 4) / 4.0);
        const double cy = box.y() + box.height() * 0.5;
        // side is -1 for the left piece and +1 for the right; its sign mirrors the shift and the
        // turn. Both passes draw the whole egg and let the clip choose the piece.
        for (int side = -1; side <= 1; side += 2) {
            canvas.save();
            // The pivot is the egg's middle, (95, 111). Fully open, each piece has moved 30 points
            // outwards and 40 down and turned 0.9 radians.
            canvas.translate(kEggWidth / 2.0 + side * 30 * open, cy + 40 * open);
            canvas.rotate(side * 0.9 * open);
            canvas.translate(-kEggWidth / 2.0, -cy);
            canvas.beginPath();
            // Set after the transforms, so the cut edge turns with its piece. The clip starts 4
            // points above the middle and its height runs past the picture's bottom, keeping the
            // shell's foot. drawEgg's own clip only narrows it.
            canvas.addRect(side < 0 ? Rect(0, cy - 4, kEggWidth / 2.0, kEggHeight) : Rect(kEggWidth / 2.0, cy - 4, kEggWidth / 2.0, kEggHeight));
            canvas.clip();
            drawEgg(canvas, box, white);
            canvas.restore();
        }
        // The yolk.
        canvas.setFillColor(Color::rgb255(255, 190, 30));
        // Widens from the centre with the opening, 13 points in frame 5 and 52 when fully open,
        // and is painted over the pieces.
        canvas.fillEllipse(Rect(kEggWidth / 2.0 - 26 * open, kEggHeight - 40, 52 * open, 20));
    };
}

// The chick, frame n of 9: it rises out of the lower half of a shell and flaps.
Painter chickFrame(int n) {
    return [n](Canvas& canvas) {
        const double t = (n - 1) / 8.0;
        // Subtracting `rise` from every y moves the chick as one, 60 points over nine frames; the
        // shell keeps still.
        const double cx = kEggWidth / 2.0, rise = 60 * t;
        canvas.setFillColor(Color::rgb255(255, 220, 60));
        canvas.fillEllipse(Rect(cx - 40, 110 - rise, 80, 80));
        canvas.fillEllipse(Rect(cx - 28, 70 - rise, 56, 56));
        canvas.setFillColor(Color::blackColor());
        canvas.fillEllipse(Rect(cx - 14, 88 - rise, 7, 7));
        canvas.fillEllipse(Rect(cx + 7, 88 - rise, 7, 7));
        canvas.setFillColor(Color::rgb255(240, 130, 20));
        canvas.beginPath();
        canvas.moveTo(Point{cx - 6, 100 - rise});
        canvas.lineTo(Point{cx + 6, 100 - rise});
        canvas.lineTo(Point{cx, 110 - rise});
        canvas.closePath();
        canvas.fillPath();
        // Odd frames swing the wings one way and even frames the other, so playing the frames in
        // order makes the flapping.
        const double flap = (n % 2) ? -0.5 : 0.3;
        for (int side = -1; side <= 1; side += 2) {
            canvas.save();
            // The origin goes to the wing's centre, and the ellipse is drawn around it, so the
            // wing turns in place. Multiplying by `side` mirrors the pair.
            canvas.translate(cx + side * 38, 140 - rise);
            canvas.rotate(side * flap);
            canvas.setFillColor(Color::rgb255(245, 200, 40));
            canvas.fillEllipse(Rect(-10, -20, 20, 40));
            canvas.restore();
        }
        // The shell is drawn last to hide the chick's lower body. The clip keeps only what lies
        // below y = 150: in frame 1 the body spans 110 to 190 and is partly covered, by frame 9 it
        // ends at 130, above the rim.
        canvas.save();
        canvas.beginPath();
        canvas.addRect(Rect(0, 150, kEggWidth, kEggHeight));
        canvas.clip();
        drawEgg(canvas, eggBox(), kShells[0]);
        canvas.restore();
    };
}

// The game's background: a red hall with gold lamps, a stage for the egg and a light floor.
Painter hall(double height) {
    return [height](Canvas& canvas) {
        canvas.drawLinearGradient({{0, Color::rgb255(196, 32, 30)}, {1, Color::rgb255(96, 8, 10)}}, Point{0, 0},
                                  Point{0, height});
        canvas.setFillColor(Color::rgb255(255, 210, 90, 0.16));
        // The glows come before the lamps so that they lie behind them; the outer ones run off the
        // 320-point width.
        for (int i = 0; i < 6; ++i) canvas.fillEllipse(Rect(-40 + i * 70, 60 + (i % 2) * 30, 90, 90));
        canvas.setFillColor(kGold);
        for (int i = 0; i < 4; ++i) {
            canvas.fillEllipse(Rect(30 + i * 80, 62, 20, 26));
            // The cord ends at y = 64, two points inside the lamp that starts at 62, so no gap
            // shows.
            canvas.fillRect(Rect(39 + i * 80, 56, 2, 8));
        }
        // The stage and floor are measured from the bottom and the lamps from the top, so a taller
        // screen only gains wall between them: the stage starts at 266 for a height of 416 and at
        // 354 for 504.
        const double stage = height - 150;
        canvas.setFillColor(Color::rgb255(120, 20, 16));
        canvas.fillEllipse(Rect(40, stage, 240, 60));
        canvas.setFillColor(Color::rgb255(240, 180, 60));
        canvas.fillEllipse(Rect(52, stage + 6, 216, 44));
        // The floor in front of the stage: light under the reward caption, given dark red.
        canvas.setFillColor(Color::rgb255(255, 244, 214));
        canvas.fillRect(Rect(0, height - 46, 320, 46));
    };
}

// A board button: a gold pill with its word.
Painter boardButton(std::string word, Color top, Color bottom) {
    // The ratio is written 15.0 / 31 because 15 / 31 in integers would be 0.
    return layered({gradientBox(top, bottom, 12, Color::rgb255(150, 70, 10)),
                    placed(lettering(word, Color::rgb255(110, 30, 10), 15.0 / 31), Rect(0, 0, 1, 1))});
}

}  // namespace

void addEggPictures(std::vector<Picture>& table) {
    auto add = [&table](Picture picture) { table.push_back(std::move(picture)); };
    add(still("eggback.jpg", 320, 416, hall(416)));
    add(still("eggback1.jpg", 320, 504, hall(504)));
    add(still("hammerImageView.png", 74, 134, placed(hammer(kGold, Color::rgb255(140, 86, 40)), Rect(0, 0, 1, 1))));
    add(still("eggInfoButton.png", 24, 24,
              layered({disc(kGold, Color::rgb255(150, 70, 10)), placed(lettering("?", kDeepRed, 0.66), Rect(0, 0.04, 1, 1))})));
    add(still("eggNumberButon.png", 72, 18, layered({roundedBox(Color::rgb255(255, 246, 220), 5, Color::rgb255(61, 88, 100)),
                                                     [](Canvas& canvas) {
                                                         // A small downward triangle near the right end, in
                                                         // the picture's own points; it is tied to the 72 by
                                                         // 18 size and must move if that changes.
                                                         canvas.setFillColor(Color::rgb255(61, 88, 100));
                                                         canvas.beginPath();
                                                         canvas.moveTo(Point{56, 6});
                                                         canvas.lineTo(Point{66, 6});
                                                         canvas.lineTo(Point{61, 12});
                                                         canvas.closePath();
                                                         canvas.fillPath();
                                                     }})));
    add(still("titleBgImageView.png", 270, 37, gradientBox(Color::rgb255(170, 30, 30), kDeepRed, 12, kGold)));
    add(still("paycashBgImageView.png", 145, 35, roundedBox(Color::rgb255(255, 236, 190), 10, Color::rgb255(200, 150, 60))));
    const Color gold1 = Color::rgb255(255, 230, 120), gold2 = Color::rgb255(240, 170, 30);
    const Color red1 = Color::rgb255(255, 150, 130), red2 = Color::rgb255(230, 80, 60);
    // Gold goes to the words for striking, automatic play, continuing and playing again; red to
    // those for collecting, stopping and ending.
    add(still("eggbginButton.png", 80, 31, boardButton("凿蛋", gold1, gold2)));
    add(still("eggAutoButton.png", 80, 31, boardButton("自动", gold1, gold2)));
    add(still("eggKeepButton.png", 80, 31, boardButton("继续", gold1, gold2)));
    add(still("eggPaycashButton.png", 80, 31, boardButton("收获", red1, red2)));
    add(still("eggkeepStopButton.png", 80, 31, boardButton("停止", red1, red2)));
    add(still("eggagainButton.png", 80, 31, boardButton("再来", gold1, gold2)));
    add(still("eggendButton.png", 80, 31, boardButton("结束", red1, red2)));
    add(still("eggmaxButton.png", 80, 31, boardButton("收获", red1, red2)));
    // The bound must match kShells, which has eleven entries.
    for (int grade = 0; grade <= 10; ++grade) add(still("egg_" + std::to_string(grade) + ".png", kEggWidth, kEggHeight, egg(grade)));
    // The frame counts here are tied to the divisors in the painters, 19 for twenty frames and 8
    // for the chick's nine. Raising a count alone would push t past 1. Numbering starts at 1
    // because the painters subtract 1.
    for (int n = 1; n <= 20; ++n) add(still("up_" + std::to_string(n) + ".png", kEggWidth, kEggHeight, raiseFrame(n)));
    for (int n = 1; n <= 20; ++n) add(still("down_" + std::to_string(n) + ".png", kEggWidth, kEggHeight, knockFrame(n)));
    for (int n = 1; n <= 10; ++n) add(still("over_" + std::to_string(n) + ".png", kEggWidth, kEggHeight, brokenFrame(n)));
    for (int n = 1; n <= 9; ++n) add(still("chicken_" + std::to_string(n) + ".png", kEggWidth, kEggHeight, chickFrame(n)));
}

}  // namespace pictures
