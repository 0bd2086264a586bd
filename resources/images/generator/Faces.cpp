// The chat faces: face01 to face40 show the expressions their texts name in the face list
// (smile, pout, heart eyes, daze... skull, knock, bye), each built from eyes, a mouth, a
// skin and a few extras (tears, sweat, a helmet, a question mark...).
#include "resources/images/generator/Figures.h"
#include "resources/images/generator/Painters.h"

#include <cmath>
#include <numbers>

namespace pictures {

namespace {

using ui::Canvas;
using ui::Color;
using ui::Point;
using ui::Rect;

// Turns a face number into a painter that draws the face from one table row. The row gives a skin
// colour, an eye style, a mouth style and a bit mask of extras, and a short-lived painter struct
// draws these over one another on the canvas. Later shapes cover earlier ones, so the order is
// fixed: head, the extras that belong under the features, left eye, right eye, mouth, then the
// remaining extras. Positions and sizes are given as fractions of the drawing box with the
// vertical one growing downward, while stroke widths are multiples of a single line width worked
// out from the box size.
constexpr double kPi = std::numbers::pi;

// An enumerator added here needs a case in FacePainter::eye. That switch has no default, so a
// value without a case draws no eye, and compilers that check enum switches can point out the gap.
enum class Eyes { Dots, Happy, Closed, Wide, Hearts, Squeezed, Wink, Rolled, HalfLid, Spirals, Shades, Sparkly, Sad, Angry, Sockets };
// Handled by FacePainter::mouth, again without a default. Grin and Covered share one case there,
// since the covered mouth is a grin with a hand on top.
enum class Mouth { Smile, Grin, Frown, Flat, O, Pout, Zip, Tongue, Teeth, Wavy, Wail, Smirk, Drool, Covered, Shush, Bones };
// Each value is a separate bit, so a face can combine several: kSweat | kBlush is 2 + 4 = 6. The
// fixed unsigned base keeps such a combination unsigned, so it fits Look::extras in a braced row
// without a narrowing error. A new extra must take the next free power of two.
enum Extra : unsigned {
    kTears = 1,
    kSweat = 2,
    kBlush = 4,
    kSleep = 8,
    kHelmet = 16,
    kHeadband = 32,
    kCurse = 64,
    kQuestion = 128,
    kVein = 256,
    kGloom = 512,
    kColdSweat = 1024,
    kKnock = 2048,
    kWave = 4096,
    kSick = 8192,
};

// These colours must stay above kLooks, because the table copies the skin colours from them while
// it is being initialised and objects in one source file are initialised in the order they are
// defined.
const Color kYellow = Color::rgb255(255, 214, 64);
const Color kFlushed = Color::rgb255(246, 120, 84);
const Color kGreen = Color::rgb255(176, 212, 96);
const Color kDull = Color::rgb255(214, 196, 132);
const Color kBone = Color::rgb255(238, 236, 228);
const Color kInk = Color::rgb255(84, 46, 18);
const Color kMouth = Color::rgb255(160, 40, 40);
const Color kWater = Color::rgb255(80, 164, 250);
const Color kPink = Color::rgb255(255, 110, 120);

// One row of the face table. The rows are braced lists without field names, so the field order
// here has to match them.
struct Look {
    Color skin;
    Eyes eyes;
    Mouth mouth;
    // Any combination of Extra bits, or 0 for a plain face.
    unsigned extras;
};

// In the order of the face list.
const Look kLooks[] = {
    {kYellow, Eyes::Dots, Mouth::Smile, 0},                   // smile
    {kYellow, Eyes::Dots, Mouth::Pout, 0},                    // pout
    {kYellow, Eyes::Hearts, Mouth::Grin, 0},                  // heart eyes
    {kYellow, Eyes::Wide, Mouth::Flat, 0},                    // daze
    {kYellow, Eyes::Closed, Mouth::Smirk, kBlush},            // smug
    {kYellow, Eyes::Dots, Mouth::Frown, kTears},              // tears
    {kYellow, Eyes::Happy, Mouth::Smile, kBlush},             // shy
    {kYellow, Eyes::Dots, Mouth::Zip, 0},                     // zipped
    {kYellow, Eyes::Closed, Mouth::O, kSleep},                // asleep
    {kYellow, Eyes::Squeezed, Mouth::Wail, kTears},           // wailing
    {kYellow, Eyes::Dots, Mouth::Wavy, kSweat | kBlush},      // awkward
    {kFlushed, Eyes::Angry, Mouth::Frown, kVein},             // angry
    {kYellow, Eyes::Wink, Mouth::Tongue, 0},                  // cheeky
    {kYellow, Eyes::Dots, Mouth::Teeth, 0},                   // bared teeth
    {kYellow, Eyes::Wide, Mouth::O, 0},                       // surprised
    {kYellow, Eyes::Sad, Mouth::Frown, 0},                    // sad
    {kYellow, Eyes::Shades, Mouth::Smirk, 0},                 // cool
    {kYellow, Eyes::Wide, Mouth::Flat, kColdSweat | kSweat},  // cold sweat
    {kFlushed, Eyes::Wide, Mouth::Teeth, kVein},              // frantic
    {kGreen, Eyes::Squeezed, Mouth::Wail, kSick},             // sick
    {kYellow, Eyes::Happy, Mouth::Covered, kBlush},           // giggle
    {kYellow, Eyes::Sparkly, Mouth::Smile, kBlush},           // cute
    {kYellow, Eyes::Rolled, Mouth::Flat, 0},                  // eye roll
    {kYellow, Eyes::HalfLid, Mouth::Smirk, 0},                // haughty
    {kYellow, Eyes::Dots, Mouth::Drool, 0},                   // hungry
    {kYellow, Eyes::HalfLid, Mouth::O, kSleep},               // sleepy
    {kYellow, Eyes::Wide, Mouth::Wail, kColdSweat},           // terrified
    {kYellow, Eyes::Happy, Mouth::Smile, kSweat},             // sweating
    {kYellow, Eyes::Happy, Mouth::Grin, 0},                   // silly grin
    {kYellow, Eyes::Dots, Mouth::Flat, kHelmet},              // soldier
    {kYellow, Eyes::Angry, Mouth::Teeth, kHeadband},          // striving
    {kFlushed, Eyes::Angry, Mouth::Wail, kCurse},             // cursing
    {kYellow, Eyes::Dots, Mouth::Flat, kQuestion},            // puzzled
    {kYellow, Eyes::Dots, Mouth::Shush, 0},                   // hush
    {kYellow, Eyes::Spirals, Mouth::Wavy, 0},                 // dizzy
    {kYellow, Eyes::Squeezed, Mouth::Wavy, kColdSweat},       // tormented
    {kDull, Eyes::Sad, Mouth::Frown, kGloom},                 // out of luck
    {kBone, Eyes::Sockets, Mouth::Bones, 0},                  // skull
    {kYellow, Eyes::Squeezed, Mouth::O, kKnock},              // knocked
    {kYellow, Eyes::Happy, Mouth::Smile, kWave},              // bye
};

// Holds what one drawing of one face needs. It refers to the canvas without owning it, so it must
// not outlive the paint call that made it. chatFace fills it with a braced list in field order.
// The drawing methods set the colours they use and begin a new path for each shape, so they do not
// depend on what the one before left behind.
struct FacePainter {
    Canvas& canvas;
    Box b;
    // Base stroke width in canvas units, not a fraction of the box like the coordinates. Features
    // scale it, for example line * 1.3 for a mouth and line * 0.7 for the gaps between teeth.
    double line;

    // Strokes whatever path is current, so the caller must have built it just before. Width, cap
    // and join are set on every call, which keeps a thick line from affecting the next. Round caps
    // make a line reach half its width past both end points.
    void stroke(Color color, double width) {
        canvas.setStrokeColor(color);
        canvas.setLineWidth(width);
        canvas.setLineCap(ui::LineCap::Round);
        canvas.setLineJoin(ui::LineJoin::Round);
        canvas.strokePath();
    }
    // The end points are fractions of the box, but the width is in canvas units, so callers pass a
    // multiple of line.
    void segment(double u1, double v1, double u2, double v2, Color color, double width) {
        canvas.beginPath();
        canvas.moveTo(b.at(u1, v1));
        canvas.lineTo(b.at(u2, v2));
        stroke(color, width);
    }
    // The sizes are half widths and half heights around the centre: a Dots eye with 0.055 and 0.08
    // covers 0.11 by 0.16 of the box.
    void dot(double u, double v, double rw, double rh, Color color) {
        canvas.setFillColor(color);
        canvas.fillEllipse(b.part(u - rw, v - rh, 2 * rw, 2 * rh));
    }
    // Two mirrored curves run from the pointed top down to the round bottom and back. The shape
    // reaches size above and below the centre, so the sweat drop at 0.2 with size 0.09 spans 0.11
    // to 0.29.
    void drop(double u, double v, double size, Color color) {
        canvas.beginPath();
        canvas.moveTo(b.at(u, v - size));
        canvas.curveTo(b.at(u + size * 0.9, v + size * 0.3), b.at(u + size * 0.5, v + size), b.at(u, v + size));
        canvas.curveTo(b.at(u - size * 0.5, v + size), b.at(u - size * 0.9, v + size * 0.3), b.at(u, v - size));
        canvas.closePath();
        canvas.setFillColor(color);
        canvas.fillPath();
    }

    // The skin keeps close to its colour (a light gradient only), so a face reads as its skin.
    void head(Color skin) {
        // The margin of 0.03 leaves room for the outline, half of which falls outside the ellipse:
        // at a line width of 0.045 of the side that half is 0.0225. The cold sweat and headband
        // extras repeat these numbers to clip to the head, so they must change together.
        const Rect round = b.part(0.03, 0.03, 0.94, 0.94);
        // The gradient is cut to the head by a clip. Restoring before the outline is stroked lifts
        // the clip, which would otherwise cut off the outer half of the line and limit everything
        // drawn later.
        canvas.save();
        canvas.beginPath();
        canvas.addEllipse(round);
        canvas.clip();
        canvas.drawLinearGradient({{0, paler(skin, 0.12)}, {0.5, skin}, {1, skin}}, b.at(0, 0), b.at(0, 1));
        canvas.restore();
        canvas.beginPath();
        canvas.addEllipse(round);
        stroke(shaded(skin, 0.68), line);
    }

    // Draws one eye around the horizontal position u at a fixed height. chatFace calls it once for
    // each side, and left tells the styles that are not symmetric which way to face.
    void eye(Eyes eyes, double u, bool left) {
        const double v = 0.4;
        switch (eyes) {
            case Eyes::Dots: dot(u, v, 0.055, 0.08, kInk); break;
            case Eyes::Happy:
                canvas.beginPath();
                // Angles grow clockwise on screen because the vertical axis points down, so going
                // from pi to 2 pi passes over the top and gives an upward arch.
                canvas.arc(b.at(u, v + 0.04), b.side() * 0.08, kPi, 2 * kPi, true);
                stroke(kInk, line * 1.3);
                break;
            case Eyes::Closed: segment(u - 0.09, v + 0.01, u + 0.09, v + 0.01, kInk, line * 1.3); break;
            case Eyes::Wide:
                dot(u, v, 0.1, 0.11, Color::whiteColor());
                canvas.beginPath();
                canvas.addEllipse(b.part(u - 0.1, v - 0.11, 0.2, 0.22));
                stroke(kInk, line);
                dot(u, v + 0.01, 0.035, 0.04, kInk);
                break;
            // heartShape returns a painter, which is run at once on the eye's rectangle.
            case Eyes::Hearts: heartShape(Color::rgb255(232, 40, 70))(canvas, b.part(u - 0.13, v - 0.12, 0.26, 0.24)); break;
            case Eyes::Squeezed: {
                // Mirrors the chevron so that both tips point to the middle of the face: with eyes
                // at 0.34 and 0.66 the tips lie at 0.40 and 0.60.
                const double s = left ? 1 : -1;
                canvas.beginPath();
                canvas.moveTo(b.at(u - s * 0.08, v - 0.07));
                canvas.lineTo(b.at(u + s * 0.06, v));
                canvas.lineTo(b.at(u - s * 0.08, v + 0.07));
                stroke(kInk, line * 1.3);
                break;
            }
            // Calls itself with another style, an open dot on the left and a closed arch on the
            // right. Neither of those cases calls eye again, so the recursion stops after one
            // step.
            case Eyes::Wink: eye(left ? Eyes::Dots : Eyes::Happy, u, left); break;
            case Eyes::Rolled:
                dot(u, v, 0.1, 0.11, Color::whiteColor());
                canvas.beginPath();
                canvas.addEllipse(b.part(u - 0.1, v - 0.11, 0.2, 0.22));
                stroke(kInk, line);
                // The pupil sits 0.06 above the centre of the white, which makes the eye look up.
                dot(u, v - 0.06, 0.045, 0.04, kInk);
                break;
            case Eyes::HalfLid:
                canvas.beginPath();
                canvas.moveTo(b.at(u - 0.09, v));
                // Runs from pi to 0 the other way round, through the bottom, so only the lower
                // half of the disc is filled. The straight segment drawn afterwards is the lid
                // resting on it.
                canvas.arc(b.at(u, v), b.side() * 0.09, kPi, 0, false);
                canvas.closePath();
                canvas.setFillColor(kInk);
                canvas.fillPath();
                segment(u - 0.11, v, u + 0.11, v, kInk, line * 1.2);
                break;
            case Eyes::Spirals: {
                canvas.beginPath();
                for (int i = 0; i <= 24; ++i) {
                    // 24 steps cover 4 pi, which is two turns at 30 degrees a step, while the
                    // radius grows from 0.02 to 0.12. Both divisions use 24.0, as integer division
                    // would give 0 for every step before the last.
                    const double t = i / 24.0 * 4 * kPi, radius = 0.02 + 0.1 * i / 24.0;
                    const Point p = b.at(u + radius * std::cos(t), v + radius * std::sin(t));
                    if (i == 0)
                        canvas.moveTo(p);
                    else
                        canvas.lineTo(p);
                }
                stroke(kInk, line * 0.8);
                break;
            }
            case Eyes::Shades:
                // Both lenses and the bridge are one object at fixed positions, so they are drawn
                // in the left call alone and the right call adds nothing. Drawing them twice would
                // also double the half-transparent glints.
                if (left) {
                    canvas.setFillColor(Color::rgb255(30, 30, 40));
                    canvas.beginPath();
                    canvas.addRoundedRect(b.part(0.16, 0.32, 0.3, 0.17), b.side() * 0.06);
                    canvas.addRoundedRect(b.part(0.54, 0.32, 0.3, 0.17), b.side() * 0.06);
                    canvas.fillPath();
                    segment(0.42, 0.36, 0.58, 0.36, Color::rgb255(30, 30, 40), line * 1.2);
                    segment(0.22, 0.36, 0.3, 0.36, Color::white(1, 0.6), line);
                    segment(0.6, 0.36, 0.68, 0.36, Color::white(1, 0.6), line);
                }
                break;
            case Eyes::Sparkly:
                dot(u, v, 0.08, 0.1, kInk);
                dot(u + 0.025, v - 0.035, 0.03, 0.03, Color::whiteColor());
                break;
            case Eyes::Sad:
                dot(u, v + 0.02, 0.05, 0.07, kInk);
                // The brow rises towards the nose. For the left eye at 0.34 it goes from (0.24,
                // 0.30) to (0.39, 0.24), and the right one is its mirror image.
                segment(left ? u - 0.1 : u + 0.1, v - 0.1, left ? u + 0.05 : u - 0.05, v - 0.16, kInk, line);
                break;
            case Eyes::Angry:
                dot(u, v + 0.02, 0.05, 0.07, kInk);
                // The slope is the reverse of the sad brow: the left one falls towards the nose,
                // from (0.24, 0.24) to (0.41, 0.32).
                segment(left ? u - 0.1 : u + 0.1, v - 0.16, left ? u + 0.07 : u - 0.07, v - 0.08, kInk, line * 1.3);
                break;
            case Eyes::Sockets: dot(u, v, 0.12, 0.12, Color::rgb255(40, 36, 40)); break;
        }
    }

    // Draws the mouth over the finished eyes. The skin colour is needed only by Covered and Shush,
    // whose hand and finger are tinted from it so that they match the head.
    void mouth(Mouth mouth, Color skin) {
        switch (mouth) {
            case Mouth::Smile:
                canvas.beginPath();
                // Sweeps from about 40 to 140 degrees, which is the lower part of the circle, so
                // the curve bends down to 0.74 and its ends turn up.
                canvas.arc(b.at(0.5, 0.54), b.side() * 0.2, kPi * 0.22, kPi * 0.78, true);
                stroke(kInk, line * 1.3);
                break;
            case Mouth::Grin:
            case Mouth::Covered:
                canvas.beginPath();
                canvas.moveTo(b.at(0.29, 0.6));
                canvas.lineTo(b.at(0.71, 0.6));
                // The radius 0.21 is half the straight edge from 0.29 to 0.71, so the arc starts
                // where the line ended and closes a half disc below it. Changing the width means
                // changing both.
                canvas.arc(b.at(0.5, 0.6), b.side() * 0.21, 0, kPi, true);
                canvas.closePath();
                canvas.setFillColor(kMouth);
                canvas.fillPath();
                canvas.setFillColor(Color::whiteColor());
                canvas.fillRect(b.part(0.33, 0.6, 0.34, 0.06));
                if (mouth == Mouth::Covered) {
                    // A hand held over it.
                    fillShaded(canvas, [&] {
                        canvas.beginPath();
                        canvas.addRoundedRect(b.part(0.3, 0.6, 0.4, 0.24), b.side() * 0.1);
                    }, shaded(skin, 0.92), b.part(0, 0.6, 1, 0.24), line);
                }
                break;
            case Mouth::Frown:
                canvas.beginPath();
                // The centre lies below the mouth and the sweep crosses the top of the circle, so
                // the curve peaks at 0.86 - 0.19 = 0.67 with its ends hanging down.
                canvas.arc(b.at(0.5, 0.86), b.side() * 0.19, kPi * 1.22, kPi * 1.78, true);
                stroke(kInk, line * 1.3);
                break;
            case Mouth::Flat: segment(0.38, 0.7, 0.62, 0.7, kInk, line * 1.3); break;
            case Mouth::O: dot(0.5, 0.7, 0.07, 0.08, kMouth); break;
            case Mouth::Pout:
                canvas.beginPath();
                canvas.moveTo(b.at(0.35, 0.74));
                canvas.curveTo(b.at(0.42, 0.64), b.at(0.54, 0.64), b.at(0.65, 0.72));
                stroke(kInk, line * 1.3);
                break;
            case Mouth::Zip:
                canvas.setFillColor(Color::white(0.55));
                canvas.fillRect(b.part(0.3, 0.65, 0.4, 0.1));
                for (double u : {0.34, 0.42, 0.5, 0.58, 0.66}) segment(u, 0.64, u, 0.76, kInk, line);
                segment(0.7, 0.7, 0.78, 0.76, kInk, line * 1.2);
                break;
            case Mouth::Tongue:
                // The tongue goes first so that the line of the smile, the same arc as in Smile,
                // runs across it.
                dot(0.58, 0.76, 0.08, 0.08, kPink);
                canvas.beginPath();
                canvas.arc(b.at(0.5, 0.54), b.side() * 0.2, kPi * 0.22, kPi * 0.78, true);
                stroke(kInk, line * 1.3);
                break;
            case Mouth::Teeth:
                canvas.beginPath();
                canvas.addRoundedRect(b.part(0.3, 0.62, 0.4, 0.16), b.side() * 0.05);
                canvas.setFillColor(Color::whiteColor());
                canvas.fillPath();
                // The path is laid out again for the outline, so this does not rely on fillPath
                // keeping it.
                canvas.beginPath();
                canvas.addRoundedRect(b.part(0.3, 0.62, 0.4, 0.16), b.side() * 0.05);
                stroke(kInk, line);
                segment(0.3, 0.7, 0.7, 0.7, kInk, line * 0.7);
                for (double u : {0.4, 0.5, 0.6}) segment(u, 0.62, u, 0.78, kInk, line * 0.7);
                break;
            case Mouth::Wavy:
                canvas.beginPath();
                canvas.moveTo(b.at(0.32, 0.72));
                // Odd steps go up to 0.66 and even ones return to 0.72, giving corners at 0.41,
                // 0.50, 0.59 and 0.68 across.
                for (int i = 1; i <= 4; ++i) canvas.lineTo(b.at(0.32 + i * 0.09, i % 2 ? 0.66 : 0.72));
                stroke(kInk, line * 1.2);
                break;
            case Mouth::Wail:
                canvas.beginPath();
                canvas.moveTo(b.at(0.3, 0.84));
                canvas.curveTo(b.at(0.34, 0.58), b.at(0.66, 0.58), b.at(0.7, 0.84));
                canvas.closePath();
                canvas.setFillColor(kMouth);
                canvas.fillPath();
                break;
            case Mouth::Smirk:
                canvas.beginPath();
                canvas.moveTo(b.at(0.38, 0.72));
                canvas.quadCurveTo(b.at(0.56, 0.76), b.at(0.68, 0.62));
                stroke(kInk, line * 1.3);
                break;
            case Mouth::Drool:
                dot(0.5, 0.7, 0.1, 0.08, kMouth);
                drop(0.6, 0.82, 0.06, kWater);
                break;
            case Mouth::Shush:
                dot(0.5, 0.7, 0.05, 0.05, kMouth);
                fillShaded(canvas, [&] {
                    canvas.beginPath();
                    // The corner radius 0.05 is half the finger's width of 0.1, which rounds both
                    // ends fully. It is drawn after the mouth, as it has to lie across it.
                    canvas.addRoundedRect(b.part(0.45, 0.56, 0.1, 0.36), b.side() * 0.05);
                }, shaded(skin, 0.9), b.part(0, 0.56, 1, 0.36), line);
                break;
            case Mouth::Bones:
                dot(0.5, 0.58, 0.04, 0.05, Color::rgb255(40, 36, 40));
                canvas.setFillColor(Color::whiteColor());
                canvas.fillRect(b.part(0.32, 0.68, 0.36, 0.12));
                canvas.beginPath();
                canvas.addRect(b.part(0.32, 0.68, 0.36, 0.12));
                stroke(Color::rgb255(60, 56, 60), line * 0.8);
                for (double u : {0.41, 0.5, 0.59}) segment(u, 0.68, u, 0.8, Color::rgb255(60, 56, 60), line * 0.7);
                break;
        }
    }

    // Draws each extra whose bit is set, in the order of the tests below and not of the enum.
    // chatFace calls it twice with different parts of the mask, so a block must not assume that
    // the eyes and mouth are already there. A mask of 0 draws nothing.
    void extras(unsigned extras, Color skin) {
        if (extras & kColdSweat) {
            canvas.save();
            canvas.beginPath();
            canvas.addEllipse(b.part(0.03, 0.03, 0.94, 0.94));
            canvas.clip();
            // The blue fades from 0.75 opacity at the top of the box to fully clear at 0.38, so
            // the tint ends without an edge just above the middle of the eyes. Without the clip it
            // would spill past the head into the corners.
            canvas.drawLinearGradient({{0, Color::rgb255(90, 110, 220, 0.75)}, {1, Color::rgb255(90, 110, 220, 0)}}, b.at(0, 0),
                                      b.at(0, 0.38));
            canvas.restore();
        }
        if (extras & kGloom) {
            for (double u : {0.3, 0.4, 0.5}) segment(u, 0.1, u, 0.24, Color::rgb255(90, 70, 120), line);
        }
        if (extras & kBlush) {
            dot(0.2, 0.6, 0.08, 0.05, Color::rgb255(255, 110, 110, 0.6));
            dot(0.8, 0.6, 0.08, 0.05, Color::rgb255(255, 110, 110, 0.6));
        }
        if (extras & kTears) {
            // The streams start at 0.5, below the eye centres at 0.4, and run to 0.84. They are
            // drawn after the mouth, so they stay in front of a wide one.
            for (double u : {0.32, 0.68}) segment(u, 0.5, u, 0.84, kWater, line * 1.6);
        }
        if (extras & kSweat) drop(0.82, 0.2, 0.09, kWater);
        if (extras & kSleep) {
            // Two letters Z, the second smaller and further out. Each is a single stroke: top bar,
            // diagonal back to the left, bottom bar.
            for (const auto& [u, v, s] : {std::tuple{0.66, 0.08, 0.12}, std::tuple{0.84, 0.2, 0.09}}) {
                canvas.beginPath();
                canvas.moveTo(b.at(u, v));
                canvas.lineTo(b.at(u + s, v));
                canvas.lineTo(b.at(u, v + s));
                canvas.lineTo(b.at(u + s, v + s));
                stroke(Color::rgb255(60, 90, 200), line);
            }
        }
        if (extras & kHelmet) {
            const Color olive = Color::rgb255(96, 122, 60);
            fillShaded(canvas, [&] {
                canvas.beginPath();
                canvas.moveTo(b.at(0.06, 0.34));
                // The control points lie above the box at -0.06, but the curve only comes near
                // them: its top is 0.25 * 0.34 - 0.75 * 0.06 = 0.04, so the dome stays inside.
                canvas.curveTo(b.at(0.06, -0.06), b.at(0.94, -0.06), b.at(0.94, 0.34));
                canvas.closePath();
            }, olive, b.part(0, 0, 1, 0.34), line);
            segment(0.02, 0.34, 0.98, 0.34, shaded(olive, 0.6), line * 1.6);
        }
        if (extras & kHeadband) {
            // The band is a plain rectangle as wide as the box, and the clip bends its ends to the
            // head. The loose end is drawn after the restore because it hangs outside the head and
            // would be clipped away.
            canvas.save();
            canvas.beginPath();
            canvas.addEllipse(b.part(0.03, 0.03, 0.94, 0.94));
            canvas.clip();
            canvas.setFillColor(Color::rgb255(220, 40, 40));
            canvas.fillRect(b.part(0, 0.16, 1, 0.1));
            canvas.restore();
            segment(0.9, 0.2, 0.98, 0.34, Color::rgb255(220, 40, 40), line * 1.5);
        }
        if (extras & kVein) {
            const Color red = Color::rgb255(200, 20, 30);
            // The four sign pairs mirror one curve into the four quarters around (0.78, 0.2). For
            // -1, -1 it runs from (0.755, 0.12) to (0.70, 0.175), bent towards the centre, and the
            // gaps between the curves form the cross.
            for (const auto& [du, dv] : {std::pair{-1, -1}, std::pair{1, -1}, std::pair{-1, 1}, std::pair{1, 1}}) {
                canvas.beginPath();
                canvas.moveTo(b.at(0.78 + du * 0.025, 0.2 + dv * 0.08));
                canvas.quadCurveTo(b.at(0.78 + du * 0.025, 0.2 + dv * 0.025), b.at(0.78 + du * 0.08, 0.2 + dv * 0.025));
                stroke(red, line);
            }
        }
        if (extras & kCurse) {
            canvas.setFillColor(Color::rgb255(40, 36, 48));
            canvas.beginPath();
            for (int i = 0; i < 14; ++i) {
                // Fourteen corners, pi / 7 apart, alternate between radius 0.18 and 0.1, which
                // makes a burst with seven points. The count must stay even, or two long corners
                // would meet where the shape closes.
                const double a = i * kPi / 7, radius = i % 2 ? 0.1 : 0.18;
                const Point p = b.at(0.78 + radius * std::cos(a), 0.2 + radius * std::sin(a));
                if (i == 0)
                    canvas.moveTo(p);
                else
                    canvas.lineTo(p);
            }
            canvas.closePath();
            canvas.fillPath();
            segment(0.74, 0.16, 0.82, 0.24, Color::rgb255(255, 214, 64), line);
            segment(0.82, 0.16, 0.74, 0.24, Color::rgb255(255, 214, 64), line);
        }
        if (extras & kQuestion) {
            lettering("?", Color::rgb255(40, 90, 210), 0.9)(canvas, b.part(0.6, -0.06, 0.4, 0.44));
        }
        if (extras & kKnock) {
            // The bump goes down before the hammer so that the hammer lies over it where they
            // meet. Its colour comes from the skin, slightly darker.
            dot(0.44, 0.1, 0.12, 0.08, shaded(skin, 0.85));
            turned(hammer(Color::rgb255(120, 124, 136), Color::rgb255(150, 96, 50)), -kPi / 4)(canvas, b.part(0.5, -0.04, 0.5, 0.5));
        }
        if (extras & kWave) {
            fillShaded(canvas, [&] {
                canvas.beginPath();
                canvas.addEllipse(b.part(0.7, 0.52, 0.26, 0.3));
            }, shaded(skin, 0.95), b.part(0, 0.52, 1, 0.3), line);
            canvas.beginPath();
            // The movement line shares its centre (0.83, 0.67) with the hand's ellipse, so moving
            // the hand means moving both. The negative angles put it above and to the right of the
            // hand.
            canvas.arc(b.at(0.83, 0.67), b.side() * 0.22, -kPi * 0.35, -kPi * 0.05, true);
            stroke(Color::rgb255(120, 90, 40), line);
        }
        if (extras & kSick) {
            canvas.beginPath();
            // Starts at 0.78, inside the Wail mouth that reaches down to 0.84, so no gap shows
            // between them, and widens slightly on its way to the bottom edge of the box.
            canvas.moveTo(b.at(0.44, 0.78));
            canvas.curveTo(b.at(0.42, 0.9), b.at(0.5, 0.96), b.at(0.46, 1.0));
            canvas.lineTo(b.at(0.6, 1.0));
            canvas.curveTo(b.at(0.62, 0.92), b.at(0.56, 0.86), b.at(0.58, 0.78));
            canvas.closePath();
            canvas.setFillColor(Color::rgb255(120, 180, 40));
            canvas.fillPath();
        }
    }
};

}  // namespace

// Returns a painter that captures only the number, by value, and looks up the row each time it
// runs. Because the size is read from the canvas at that moment, one painter can serve canvases of
// different sizes.
Painter chatFace(int variant) {
    return [variant](Canvas& canvas) {
        // Variants count from 0, so 0 is the first row and 39 the last, and 40 starts again at the
        // first. A negative number becomes a large unsigned one before the remainder is taken, so
        // the index still stays within the table.
        const Look& look = kLooks[static_cast<size_t>(variant) % std::size(kLooks)];
        const Box b{Rect(Point{}, canvas.size())};
        // The line is 4.5 percent of the side but at least 1: a side of 100 gives 4.5, while a
        // side of 20 would give 0.9 and is raised to 1 so that small faces keep a visible outline.
        FacePainter face{canvas, b, std::max(1.0, b.side() * 0.045)};
        // Shading and cheeks lie under the features, everything else over them.
        const unsigned under = kColdSweat | kGloom | kBlush;
        face.head(look.skin);
        // The mask and its complement split the extras so that each set bit is drawn exactly once.
        // For kColdSweat | kSweat this pass draws the blue tint and the last one the drop. A new
        // extra lands on top unless its bit is added to under.
        face.extras(look.extras & under, look.skin);
        face.eye(look.eyes, 0.34, true);
        face.eye(look.eyes, 0.66, false);
        face.mouth(look.mouth, look.skin);
        face.extras(look.extras & ~under, look.skin);
    };
}

}  // namespace pictures
