/*
 * Draws on canvases of a few dozen to a few hundred points and reads pixels back from the picture
 * each one makes, covering fills, paths, gradients, shadows, layers, text, text marks and image
 * scaling. Colours are compared as 0xAARRGGBB, and pixel positions are device pixels, so a canvas
 * at scale 2 has two for each point. Some tests check fixed pixels; others draw the same thing in
 * two ways and compare whole pictures with the helpers here. For image scaling the reference is
 * drawn with cairo directly.
 */
#include "platform/ui/Canvas.h"

#include "UiTestSupport.h"

#include <cairo.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <string>
#include <vector>

using namespace ui;
using namespace uitest;

namespace {

constexpr double kPi = 3.14159265358979323846;

// Builds a picture of one colour from tightly packed rows of three bytes a pixel. The width is
// widened before multiplying, so the byte count is worked out in size_t.
ImagePtr solid(int w, int h, uint8_t r, uint8_t g, uint8_t b) {
    std::vector<uint8_t> pixels(static_cast<size_t>(w) * h * 3);
    for (size_t i = 0; i < pixels.size(); i += 3) {
        pixels[i] = r;
        pixels[i + 1] = g;
        pixels[i + 2] = b;
    }
    return Image::fromRGB24(pixels.data(), w, h, false);
}

// Pixels in which two pictures of one size differ.
int differingPixels(const Image& a, const Image& b) {
    // Each comparison adds 0 or 1. The loops take their limits from the first picture, so the
    // second must be at least as large.
    int differing = 0;
    for (int y = 0; y < a.pixelHeight(); ++y)
        for (int x = 0; x < a.pixelWidth(); ++x) differing += a.pixel(x, y) != b.pixel(x, y);
    return differing;
}

TEST(CanvasTest, FillsInPointsAtTheCanvasScale) {
    Canvas canvas(Size{10, 10}, 2);
    canvas.setFillColor(Color::redColor());
    // At scale 2 the 5-point square covers pixels 0 to 9 each way, so (9, 9) is the last one
    // filled and (10, 10) the first one left empty.
    canvas.fillRect(Rect(0, 0, 5, 5));
    ImagePtr image = canvas.makeImage();
    EXPECT_EQ(image->pixelWidth(), 20);
    EXPECT_EQ(image->size(), (Size{10, 10}));
    EXPECT_EQ(image->pixel(9, 9), 0xFFFF0000u);
    EXPECT_EQ(image->pixel(10, 10), 0u);
}

TEST(CanvasTest, APictureKeepsWhatWasDrawnWhenItWasTaken) {
    ImagePtr first;
    ImagePtr second;
    {
        Canvas canvas(Size{7, 5});  // rows of 7 pixels: the stride is wider than a row
        canvas.setFillColor(Color::redColor());
        canvas.fillRect(Rect(0, 0, 3, 5));
        first = canvas.makeImage();
        canvas.setFillColor(Color::blueColor());
        // Covers the red as well, so if the first picture shared the canvas's pixels it would turn
        // blue.
        canvas.fillRect(Rect(0, 0, 7, 5));
        second = canvas.makeImage();
    }
    // Both outlive the canvas; the first is not touched by what was drawn after it.
    EXPECT_EQ(first->pixel(0, 0), 0xFFFF0000u);
    EXPECT_EQ(first->pixel(2, 4), 0xFFFF0000u);
    EXPECT_EQ(first->pixel(6, 4), 0u);
    EXPECT_EQ(second->pixel(0, 0), 0xFF0000FFu);
    EXPECT_EQ(second->pixel(6, 4), 0xFF0000FFu);
}

TEST(CanvasTest, StateIsSavedAndRestored) {
    Canvas canvas(Size{20, 10});
    canvas.setFillColor(Color::blueColor());
    canvas.save();
    canvas.translate(10, 0);
    canvas.setFillColor(Color::redColor());
    canvas.fillRect(Rect(0, 0, 10, 10));
    // Brings back both the origin and the blue fill colour. Had the translation stayed, the next
    // fill would land on x 10 to 20 and paint over the red.
    canvas.restore();
    canvas.fillRect(Rect(0, 0, 10, 10));
    ImagePtr image = canvas.makeImage();
    EXPECT_EQ(image->pixel(15, 5), 0xFFFF0000u);
    EXPECT_EQ(image->pixel(5, 5), 0xFF0000FFu);
}

TEST(CanvasTest, ArcToPointRoundsCornersLikeARoundedRect) {
    // The badge's way of making a capsule: arcs through the corners of the rectangle.
    const Rect r(2, 2, 40, 20);
    Canvas arcs(Size{44, 24});
    arcs.setFillColor(Color::blackColor());
    arcs.beginPath();
    arcs.moveTo(Point{r.minX(), r.midY()});
    // Each call runs a line towards the first point and rounds it off with radius 8 in the
    // direction of the second. Starting halfway up the left side leaves every corner with straight
    // line on both sides of its arc.
    arcs.arcToPoint(Point{r.minX(), r.minY()}, Point{r.midX(), r.minY()}, 8);
    arcs.arcToPoint(Point{r.maxX(), r.minY()}, Point{r.maxX(), r.midY()}, 8);
    arcs.arcToPoint(Point{r.maxX(), r.maxY()}, Point{r.midX(), r.maxY()}, 8);
    arcs.arcToPoint(Point{r.minX(), r.maxY()}, Point{r.minX(), r.midY()}, 8);
    arcs.closePath();
    arcs.fillPath();
    Canvas rounded(Size{44, 24});
    rounded.setFillColor(Color::blackColor());
    rounded.beginPath();
    rounded.addRoundedRect(r, 8);
    rounded.fillPath();
    ImagePtr a = arcs.makeImage(), b = rounded.makeImage();
    // The two outlines are built differently, so edge pixels may differ slightly in coverage; 2
    // steps of 255 are allowed for that.
    for (int y = 0; y < 24; ++y)
        for (int x = 0; x < 44; ++x) ASSERT_NEAR(alphaOf(a->pixel(x, y)), alphaOf(b->pixel(x, y)), 2) << x << "," << y;
    EXPECT_EQ(alphaOf(a->pixel(2, 2)), 0);     // the corner is cut away
    EXPECT_EQ(alphaOf(a->pixel(22, 12)), 255);  // the middle is filled
}

TEST(CanvasTest, ArcToPointOnAStraightLineDrawsALine) {
    Canvas canvas(Size{10, 10});
    canvas.moveTo(Point{0, 5});
    // The current point, the corner and the far point lie on one line, so there is no angle to fit
    // an arc into. The path simply goes on to the corner, here (5, 5).
    canvas.arcToPoint(Point{5, 5}, Point{10, 5}, 3);
    EXPECT_EQ(canvas.currentPoint(), (Point{5, 5}));
}

TEST(CanvasTest, ClipLimitsLaterDrawing) {
    Canvas canvas(Size{10, 10});
    canvas.addEllipse(Rect(0, 0, 10, 10));
    canvas.clip();
    canvas.setFillColor(Color::greenColor());
    canvas.fillRect(Rect(0, 0, 10, 10));
    ImagePtr image = canvas.makeImage();
    EXPECT_EQ(image->pixel(5, 5), 0xFF00FF00u);
    // The circle has radius 5 about (5, 5), and even the nearest corner of this pixel, (1, 1), is
    // about 5.7 away, so not a trace of green may appear.
    EXPECT_EQ(image->pixel(0, 0), 0u);
}

TEST(CanvasTest, LinearGradientsAndTheirExtensions) {
    const std::vector<GradientStop> stops = {{0, Color::redColor()}, {1, Color::blueColor()}};
    Canvas extended(Size{100, 4});
    extended.drawLinearGradient(stops, Point{25, 0}, Point{75, 0}, kGradientDrawsBeforeStart | kGradientDrawsAfterEnd);
    ImagePtr e = extended.makeImage();
    EXPECT_EQ(e->pixel(5, 1), 0xFFFF0000u);
    EXPECT_EQ(e->pixel(95, 1), 0xFF0000FFu);
    // The centre of pixel 50 is at 50.5, which is 0.51 of the way from 25 to 75. That makes red
    // about 125 and blue about 130, both within the tolerance of 4.
    EXPECT_NEAR(redOf(e->pixel(50, 1)), 128, 4);
    EXPECT_NEAR(blueOf(e->pixel(50, 1)), 128, 4);

    Canvas bare(Size{100, 4});
    bare.drawLinearGradient(stops, Point{25, 0}, Point{75, 0});
    ImagePtr b = bare.makeImage();
    // Without the flags nothing is painted outside the two points, while pixel 26, just inside, is
    // fully opaque.
    EXPECT_EQ(b->pixel(5, 1), 0u);
    EXPECT_EQ(b->pixel(95, 1), 0u);
    EXPECT_EQ(b->pixel(26, 1) >> 24, 255u);

    Canvas before(Size{100, 4});
    before.drawLinearGradient(stops, Point{25, 0}, Point{75, 0}, kGradientDrawsBeforeStart);
    ImagePtr s = before.makeImage();
    EXPECT_EQ(s->pixel(5, 1), 0xFFFF0000u);
    EXPECT_EQ(s->pixel(95, 1), 0u);
}

TEST(CanvasTest, RadialGradientFromTheCentre) {
    Canvas canvas(Size{40, 40});
    canvas.drawRadialGradient({{0, Color::whiteColor()}, {1, Color::blackColor()}}, Point{20, 20}, 0, Point{20, 20}, 20,
                              kGradientDrawsAfterEnd);
    ImagePtr image = canvas.makeImage();
    // The centre of this pixel lies about 0.7 from the middle, or 0.035 of the radius, so it is
    // nearly but not wholly white. Pixel (20, 39) is at 0.975 of the radius and nearly black.
    EXPECT_GT(redOf(image->pixel(20, 20)), 240);
    EXPECT_LT(redOf(image->pixel(20, 39)), 20);
    EXPECT_EQ(image->pixel(0, 0), 0xFF000000u);  // extended beyond the end
}

TEST(CanvasTest, ShadowFallsBelowAndBlurs) {
    Canvas sharp(Size{40, 40});
    sharp.setShadow(Size{0, 5}, 0, Color::blackColor());
    sharp.setFillColor(Color::whiteColor());
    sharp.fillRect(Rect(10, 10, 20, 10));
    ImagePtr s = sharp.makeImage();
    EXPECT_EQ(s->pixel(20, 15), 0xFFFFFFFFu);  // the shape itself on top
    // The shape ends at y 20 and its shadow covers y 15 to 25, so row 22 shows the shadow alone.
    EXPECT_EQ(s->pixel(20, 22), 0xFF000000u);  // its shadow 5 points lower
    EXPECT_EQ(s->pixel(20, 8), 0u);

    Canvas soft(Size{40, 40});
    soft.setShadow(Size{0, 0}, 6, Color::blackColor());
    soft.setFillColor(Color::whiteColor());
    soft.fillRect(Rect(10, 10, 20, 10));
    ImagePtr b = soft.makeImage();
    // Rows 21 and 25 both lie below the shape, which ends at 20, so their alpha comes only from
    // the blur and must fall with distance without reaching 0 at the farther one.
    const int justOutside = alphaOf(b->pixel(20, 21)), further = alphaOf(b->pixel(20, 25));
    EXPECT_GT(justOutside, further);
    EXPECT_GT(further, 0);
    EXPECT_LT(justOutside, 255);
}

TEST(CanvasTest, PathShadowAloneLeavesTheShapeUndrawn) {
    Canvas canvas(Size{40, 40});
    canvas.setShadow(Size{10, 0}, 0, Color::redColor());
    canvas.addRect(Rect(5, 5, 10, 10));
    canvas.fillPathShadow();
    ImagePtr image = canvas.makeImage();
    EXPECT_EQ(image->pixel(7, 7), 0u);
    // The path covers x 5 to 15 and its shadow x 15 to 25, so the two do not overlap and each can
    // be checked alone.
    EXPECT_EQ(image->pixel(17, 7), 0xFFFF0000u);
}

TEST(CanvasTest, TransparencyLayerIsComposedAsOne) {
    auto overlapping = [](bool layer) {
        Canvas canvas(Size{30, 10});
        canvas.setAlpha(0.5);
        // The layer takes over the alpha of 0.5 and applies it once, when it is composed; what is
        // drawn inside it is opaque. If the alpha also applied inside, the result would be well
        // below the 128 expected further down.
        if (layer) canvas.beginTransparencyLayer();
        canvas.setFillColor(Color::blackColor());
        canvas.fillRect(Rect(0, 0, 20, 10));
        canvas.fillRect(Rect(10, 0, 20, 10));
        if (layer) canvas.endTransparencyLayer();
        return canvas.makeImage();
    };
    ImagePtr grouped = overlapping(true), separate = overlapping(false);
    // As a group the overlap is no darker than the rest.
    EXPECT_EQ(alphaOf(grouped->pixel(15, 5)), alphaOf(grouped->pixel(5, 5)));
    EXPECT_NEAR(alphaOf(grouped->pixel(5, 5)), 128, 1);
    // Drawn one by one, the second rectangle adds half of what still shows through: 0.5 + 0.5 *
    // 0.5 = 0.75, about 191 against 128.
    EXPECT_GT(alphaOf(separate->pixel(15, 5)), alphaOf(separate->pixel(5, 5)));
}

TEST(CanvasTest, UnbalancedSavesInsideALayerAreClosedWithIt) {
    Canvas canvas(Size{10, 10});
    canvas.beginTransparencyLayer();
    // This save is never restored by the test. Ending the layer has to undo it together with the
    // translation, or the fill below would land 100 points away, off the canvas.
    canvas.save();
    canvas.translate(100, 100);
    canvas.endTransparencyLayer();
    canvas.setFillColor(Color::redColor());
    canvas.fillRect(Rect(0, 0, 10, 10));
    EXPECT_EQ(canvas.makeImage()->pixel(5, 5), 0xFFFF0000u);
}

TEST(CanvasTest, TextDrawsInTheFillColourAtTheMeasuredSize) {
    const Font font = Font::system(12);
    Canvas canvas(Size{60, 20});
    canvas.setFillColor(Color::redColor());
    const Size drawn = canvas.drawText("我们", Point{0, 0}, font);
    EXPECT_EQ(drawn, font.sizeOf("我们"));
    ImagePtr image = canvas.makeImage();
    int inked = 0;
    for (int y = 0; y < 20; ++y)
        for (int x = 0; x < 60; ++x) {
            const uint32_t p = image->pixel(x, y);
            if (alphaOf(p) > 0) ++inked;
            // Only well-covered pixels are checked for colour. The red is expected near 255 even
            // where alpha is little over half, so pixel gives colours that are not multiplied by
            // alpha, and at low alpha those are imprecise.
            if (alphaOf(p) > 128) {
                EXPECT_GE(redOf(p), 250);
                EXPECT_LE(greenOf(p) + blueOf(p), 4);
            }
            // Each of the two characters is 12 points wide, so the text ends at 24.
            if (x >= 25) {
                EXPECT_EQ(p, 0u) << "ink beyond the text's width at " << x;
            }
        }
    EXPECT_GT(inked, 40);
}

TEST(CanvasTest, TextInARectangleWrapsAndDropsLinesThatDoNotFit) {
    const Font font = Font::system(12);
    Canvas canvas(Size{40, 60});
    // A line of 30 points holds two characters of 12 and not a third, so six characters need three
    // lines. The rectangle has the height of two, so the third is dropped, and the width returned
    // is the 24 used, not the 30 offered.
    const Size drawn = canvas.drawText("我我我我我我", Rect(0, 0, 30, font.lineHeight() * 2), font);
    EXPECT_DOUBLE_EQ(drawn.width, 24);
    EXPECT_NEAR(drawn.height, font.lineHeight() * 2, 1e-6);
    ImagePtr image = canvas.makeImage();
    // Looks at a row some points into where a third line would be, which has to stay empty over
    // the whole width.
    for (int x = 0; x < 40; ++x) EXPECT_EQ(image->pixel(x, 2 * static_cast<int>(font.lineHeight()) + 6), 0u);
}

// Characters the CJK face lacks come from the emoji face, in colour and at the text's size;
// a character no face has is drawn as a box and counted on its mark.
TEST(CanvasTest, EmojiComeFromTheEmojiFaceInColourAndMissingGlyphsAreCounted) {
    struct Case {
        const char* text;
        int unknown;
        bool colour;
    };
    const Case cases[] = {
        {"好", 0, false},
        {"\xF0\x9F\x98\x80", 0, true},         // U+1F600
        {"hi \xF0\x9F\x98\x80 好", 0, true},
        {"\xF3\xB0\x80\x80", 1, false},        // U+F0000, private use: no face has it
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        Canvas canvas(Size{160, 160});
        canvas.setFillColor(Color::whiteColor());
        canvas.fillRect(Rect(0, 0, 160, 160));
        canvas.setFillColor(Color::blackColor());
        canvas.drawText(c.text, Point{2, 2}, Font::system(16));
        ASSERT_EQ(canvas.textMarks().size(), 1u);
        EXPECT_EQ(canvas.textMarks()[0].unknownGlyphs, c.unknown);
        // Bounds the size of the ink, so that a glyph from another face cannot come out much
        // taller than the text around it.
        EXPECT_LE(canvas.textMarks()[0].box.height(), 1.5 * Font::system(16).lineHeight());
        const ImagePtr image = canvas.makeImage();
        bool coloured = false;
        for (int y = 0; y < image->pixelHeight() && !coloured; ++y)
            for (int x = 0; x < image->pixelWidth() && !coloured; ++x) {
                const uint32_t p = image->pixel(x, y);
                const int r = (p >> 16) & 0xff, g = (p >> 8) & 0xff, b = p & 0xff;
                // Black text on white gives only greys, whose channels are equal or close
                // together. A spread of more than 96 therefore means that a glyph brought its own
                // colours.
                coloured = std::max({r, g, b}) - std::min({r, g, b}) > 96;
            }
        EXPECT_EQ(coloured, c.colour);
    }
}

// A text leaves a mark: its colour, its ink's box in pixels and what lay under the box
// before it; pictures carry their marks into the canvases they are drawn on, moved and
// scaled with them, and layers pass on their alpha.
TEST(CanvasTest, TextsAreMarkedWithWhatLayUnderThem) {
    Canvas picture(Size{100, 20}, 2);
    picture.setFillColor(Color::rgb255(0, 0, 255));
    picture.fillRect(Rect(0, 0, 100, 20));
    picture.clipToRect(Rect(0, 0, 100, 20));
    picture.setFillColor(Color::whiteColor());
    picture.drawText("Mark", Point{10, 2}, Font::system(12));
    ASSERT_EQ(picture.textMarks().size(), 1u);
    const TextMark& drawn = picture.textMarks()[0];
    EXPECT_EQ(drawn.text, "Mark");
    EXPECT_EQ(drawn.color.red(), 1);
    // The text starts at x 10 in points, hence 20 in pixels, and the ink cannot begin before that.
    EXPECT_GE(drawn.box.x(), 20);  // pixels, at scale 2
    EXPECT_LT(drawn.box.maxX(), 120);
    ASSERT_TRUE(drawn.backdrop);
    EXPECT_EQ(drawn.backdrop->pixelWidth(), static_cast<int>(drawn.box.width()));
    EXPECT_EQ(drawn.backdrop->pixel(1, 1), 0xFF0000FFu);  // the blue, not the white text
    const ImagePtr image = picture.makeImage();
    ASSERT_EQ(image->textMarks().size(), 1u);

    Canvas window(Size{200, 100});
    window.setFillColor(Color::rgb255(255, 0, 0));
    window.fillRect(Rect(0, 0, 200, 100));
    window.setAlpha(0.5);
    // The picture is 200 x 40 pixels and fills 100 x 20 here, so its marks shrink by half and then
    // move by 50: a box at x 20 would land at 50 + 10 = 60.
    window.drawImage(*image, Rect(50, 50, 100, 20));  // half the pixels: scale 1
    // Set back so that the layer is composed in full; the alpha of 0.5 is meant for the picture
    // alone.
    window.setAlpha(1);
    window.beginTransparencyLayer();
    window.setFillColor(Color::blackColor());
    window.drawText("Faint", Point{0, 0}, Font::system(12));
    window.endTransparencyLayer();
    ASSERT_EQ(window.textMarks().size(), 2u);
    const TextMark& placed = window.textMarks()[0];
    EXPECT_NEAR(placed.box.x(), 50 + drawn.box.x() / 2, 1);
    EXPECT_NEAR(placed.box.width(), drawn.box.width() / 2, 1);
    EXPECT_NEAR(placed.color.alpha(), 0.5, 1e-9);
    // Half blue over the red under the picture.
    const uint32_t under = placed.backdrop->pixel(1, 1);
    EXPECT_NEAR(static_cast<int>((under >> 16) & 0xff), 128, 2);
    EXPECT_NEAR(static_cast<int>(under & 0xff), 128, 2);
    EXPECT_EQ(window.textMarks()[1].text, "Faint");
    // The layer itself starts out empty, yet the backdrop is the window's red: it includes what
    // lies beneath the layer.
    EXPECT_EQ(window.textMarks()[1].backdrop->pixel(1, 1), 0xFFFF0000u);

    // A layer drawn at no alpha shows no text.
    window.setAlpha(0);
    window.beginTransparencyLayer();
    window.drawText("Gone", Point{0, 50}, Font::system(12));
    window.endTransparencyLayer();
    EXPECT_EQ(window.textMarks().size(), 2u);
}

// A text drawn with kept layouts gives the picture and the marks a plain drawText gives,
// at every width it is asked for in any order (rects that keep one line), and lays out far
// fewer times than it draws.
TEST(CanvasTest, KeptLayoutsDrawWhatAPlainDrawDraws) {
    struct Case {
        const char* text;
        double fontSize;
        double scale;
    };
    const Case cases[] = {
        {"Music Hall (52001) tonight, all singers on", 16, 1},  // words: breaks between them
        {"夜色里的歌声，三麦同台，欢迎大家", 18, 1},                    // a break between any two
        {"2麦 小雨的房间 Rainy room 8888", 16, 2},                     // mixed, at scale 2
        {"Averyveryverylongwordwithoutspaces", 16, 1},                  // breaks inside the word
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        const Font font = Font::system(c.fontSize);
        const double full = font.sizeOf(c.text).width;
        const double height = font.lineHeight() + 2;  // one line kept
        // Widths from a sliver to beyond the text, at fractions a scrolling copy meets.
        std::vector<double> widths;
        // Steps of about a point, each with a different fraction added: 1 becomes 1.4375, 2
        // becomes 2.875 and 3 becomes 3.3125.
        for (double w = 0; w < full + 10; w += 1) widths.push_back(w + std::fmod(w * 0.4375, 1.0));
        // Mixes the order with fixed swaps, so wide and narrow rectangles alternate and each run
        // sees the same sequence. Swapping only moves entries, so no width is lost.
        for (size_t i = 0; i < widths.size(); ++i) std::swap(widths[i], widths[(i * 7919) % widths.size()]);
        // A new cache for each text, so that the count of layouts made belongs to this text alone.
        TextLayoutCache cache;
        int madeInFirstRound = 0;
        // The first round meets every width for the first time; the second repeats them all and
        // must find each one in the cache.
        for (int round = 0; round < 2; ++round) {
            for (double w : widths) {
                SCOPED_TRACE(w);
                const Size size{full + 20, height + 4};
                Canvas plain(size, c.scale), kept(size, c.scale);
                for (Canvas* canvas : {&plain, &kept}) canvas->setFillColor(Color::whiteColor());
                const Rect rect(3, 2, w, height);
                const Size a = plain.drawText(c.text, rect, font);
                const Size b = kept.drawText(c.text, rect, font, cache);
                EXPECT_EQ(a, b);
                // Stops here on a mismatch, because the loop below uses one index for both lists.
                ASSERT_EQ(plain.textMarks().size(), kept.textMarks().size());
                for (size_t i = 0; i < plain.textMarks().size(); ++i) {
                    EXPECT_EQ(plain.textMarks()[i].box, kept.textMarks()[i].box);
                }
                ASSERT_EQ(differingPixels(*plain.makeImage(), *kept.makeImage()), 0);
            }
            if (round == 0) madeInFirstRound = cache.layoutsMade();
        }
        // Neighbouring widths often break the text at the same place and can share a layout. At
        // least a quarter of the widths must be served that way, even in the first round.
        EXPECT_LT(madeInFirstRound, static_cast<int>(widths.size()) * 3 / 4);
        EXPECT_EQ(cache.layoutsMade(), madeInFirstRound);  // every width seen is known
    }
    // A rect of two lines or of no height limit draws as a plain drawText does.
    TextLayoutCache cache;
    const Font font = Font::system(16);
    for (const Rect rect : {Rect(0, 0, 80, font.lineHeight() * 2 + 1), Rect(0, 0, 80, -1)}) {
        Canvas plain(Size{100, 60}), kept(Size{100, 60});
        EXPECT_EQ(plain.drawText("one two three four five", rect, font),
                  kept.drawText("one two three four five", rect, font, cache));
        ASSERT_EQ(differingPixels(*plain.makeImage(), *kept.makeImage()), 0);
    }
}

// A canvas that records no texts draws the same pixels.
TEST(CanvasTest, TextsLeftUnrecordedDrawTheSame) {
    Canvas picture(Size{60, 20});
    picture.setFillColor(Color::whiteColor());
    picture.drawText("Mark", Point{2, 2}, Font::system(12));
    const ImagePtr marked = picture.makeImage();
    ASSERT_EQ(marked->textMarks().size(), 1u);
    Canvas recording(Size{100, 40}), silent(Size{100, 40});
    // Has to be set before the first drawing, since both the picture's own mark and the later text
    // would otherwise be recorded.
    silent.setRecordsTexts(false);
    for (Canvas* canvas : {&recording, &silent}) {
        canvas->setFillColor(Color::rgb255(0, 0, 255));
        canvas->fillRect(Rect(0, 0, 100, 40));
        canvas->drawImage(*marked, Point{30, 10});
        canvas->setFillColor(Color::redColor());
        canvas->drawText("Kept", Point{2, 2}, Font::system(12));
    }
    // One mark comes in with the picture and one from the text drawn directly.
    EXPECT_EQ(recording.textMarks().size(), 2u);
    EXPECT_TRUE(silent.textMarks().empty());
    EXPECT_EQ(differingPixels(*recording.makeImage(), *silent.makeImage()), 0);
}

TEST(CanvasTest, ImagesScaleIntoTheirRectangle) {
    Canvas canvas(Size{20, 20});
    canvas.drawImage(*solid(2, 2, 0, 0, 255), Rect(5, 5, 10, 10));
    ImagePtr image = canvas.makeImage();
    EXPECT_EQ(image->pixel(6, 6), 0xFF0000FFu);
    // The last filled pixel is as blue as the rest. Each source pixel is spread over 5 here, so a
    // filter that mixed in transparency beyond the picture's edge would show as a faded rim.
    EXPECT_EQ(image->pixel(14, 14), 0xFF0000FFu);
    EXPECT_EQ(image->pixel(3, 3), 0u);
}

TEST(CanvasTest, NineSliceKeepsCapsAndStretchesTheMiddle) {
    // 3 x 3 pixels: red corners, green edges, blue centre.
    const uint8_t pixels[] = {255, 0, 0, 0, 255, 0, 255, 0, 0,    //
                              0, 255, 0, 0, 0, 255, 0, 255, 0,    //
                              255, 0, 0, 0, 255, 0, 255, 0, 0};
    // Caps of one pixel at the left and top leave one pixel to stretch in the middle and the last
    // one as the opposite cap. Drawn at 30 x 20, the corners stay one pixel in size and the centre
    // fills everything between.
    ImagePtr source = Image::fromRGB24(pixels, 3, 3, false)->stretchable(1, 1);
    Canvas canvas(Size{30, 20});
    canvas.drawImage(*source, Rect(0, 0, 30, 20));
    ImagePtr image = canvas.makeImage();
    EXPECT_EQ(image->pixel(0, 0), 0xFFFF0000u);
    EXPECT_EQ(image->pixel(29, 19), 0xFFFF0000u);
    EXPECT_EQ(image->pixel(15, 0), 0xFF00FF00u);
    EXPECT_EQ(image->pixel(0, 10), 0xFF00FF00u);
    EXPECT_EQ(image->pixel(15, 10), 0xFF0000FFu);
    // Two pixels in from the corner is already centre colour: the caps have not grown with the
    // rectangle.
    EXPECT_EQ(image->pixel(2, 2), 0xFF0000FFu);
}

TEST(CanvasTest, PatternColoursTileFromTheOrigin) {
    const uint8_t pixels[] = {255, 255, 255, 0, 0, 0, 0, 0, 0, 255, 255, 255};  // 2 x 2 checker
    ImagePtr checker = Image::fromRGB24(pixels, 2, 2, false);
    Canvas canvas(Size{6, 6});
    canvas.setFillColor(Color::pattern(checker));
    canvas.fillRect(Rect(1, 1, 5, 5));
    ImagePtr image = canvas.makeImage();
    EXPECT_EQ(image->pixel(0, 0), 0u);  // outside the fill
    // In this checker a pixel is white where x + y is even and black where it is odd, so (2, 2)
    // and (5, 5) are white and (3, 2) is black.
    EXPECT_EQ(image->pixel(2, 2), 0xFFFFFFFFu);
    EXPECT_EQ(image->pixel(3, 2), 0xFF000000u);
    EXPECT_EQ(image->pixel(5, 5), 0xFF000000u + 0x00FFFFFFu);
}

TEST(CanvasTest, ClearRectMakesTransparent) {
    Canvas canvas(Size{10, 10});
    canvas.setFillColor(Color::redColor());
    canvas.fillRect(Rect(0, 0, 10, 10));
    // Replaces the red with nothing instead of painting over it; drawing a transparent colour in
    // the usual way would leave the red as it was.
    canvas.clearRect(Rect(0, 0, 5, 10));
    ImagePtr image = canvas.makeImage();
    EXPECT_EQ(image->pixel(2, 2), 0u);
    EXPECT_EQ(image->pixel(7, 2), 0xFFFF0000u);
}

TEST(CanvasTest, TransformIsReportedInPoints) {
    Canvas canvas(Size{10, 10}, 2);
    canvas.translate(3, 4);
    canvas.rotate(kPi / 2);
    const AffineTransform t = canvas.transform();
    // The offset reads 3, not the 6 pixels it comes to at scale 2. A quarter turn takes (1, 0) to
    // (0, 1), and the translation then gives (3, 5).
    EXPECT_NEAR(t.tx, 3, 1e-9);
    EXPECT_NEAR(t.apply(Point{1, 0}).y, 5, 1e-9);
}

// A picture of noise at the scale (colour and alpha change from pixel to pixel, so any change
// of filter shows).
ImagePtr noise(int w, int h, double scale) {
    cairo_surface_t* surface = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, w, h);
    // Pixels are about to be written behind cairo's back: pending drawing is flushed first, and
    // the surface is marked dirty afterwards so that cairo does not rely on anything it has
    // cached.
    cairo_surface_flush(surface);
    auto* pixels = reinterpret_cast<uint32_t*>(cairo_image_surface_get_data(surface));
    // Cairo gives the stride in bytes. Dividing by 4 turns it into pixels for the uint32_t
    // pointer, and rows are stepped by it because they may be longer than w.
    const int stride = cairo_image_surface_get_stride(surface) / 4;
    uint32_t seed = 12345;
    auto next = [&seed](uint32_t bound) {
        // A linear congruential generator with a fixed start, wrapping in 32 bits. The lowest bits
        // of such a generator repeat quickly, so the result is taken from higher up.
        seed = seed * 1103515245u + 12345u;
        return (seed >> 8) % bound;
    };
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            // About half the pixels are opaque and the others have an alpha from 0 to 255. Cairo's
            // ARGB32 holds colours multiplied by alpha, so each channel is drawn from 0 to a and
            // can never exceed it.
            const uint32_t a = next(2) ? 255 : next(256);
            pixels[y * stride + x] = a << 24 | next(a + 1) << 16 | next(a + 1) << 8 | next(a + 1);
        }
    cairo_surface_mark_dirty(surface);
    ImagePtr image = Image::fromSurface(surface, scale);
    cairo_surface_destroy(surface);
    return image;
}

// The picture scaled into `rect` (after a translation by `offset`) the way every picture was
// drawn before exact halvings got their own filter: cairo's default filter.
ImagePtr drawnWithTheDefaultFilter(const Image& picture, Size canvasSize, double scale, Point offset, const Rect& rect) {
    // Rounds up to whole pixels; the small subtraction stops a product that lies a hair above a
    // whole number from adding an extra row or column.
    const int w = static_cast<int>(std::ceil(canvasSize.width * scale - 1e-9));
    const int h = static_cast<int>(std::ceil(canvasSize.height * scale - 1e-9));
    cairo_surface_t* target = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, w, h);
    cairo_t* cr = cairo_create(target);
    // Scaling comes before translating, so the offset is in points: 0.37 at scale 2 moves the
    // picture by 0.74 pixels.
    cairo_scale(cr, scale, scale);
    cairo_translate(cr, offset.x, offset.y);
    cairo_pattern_t* pattern = cairo_pattern_create_for_surface(picture.surface());
    // Beyond its edge the picture repeats its last pixels. Otherwise the filter would mix
    // transparency into the border.
    cairo_pattern_set_extend(pattern, CAIRO_EXTEND_PAD);
    cairo_matrix_t m;
    // A pattern matrix leads from drawing coordinates back to the picture's pixels, so it is the
    // inverse of the scaling seen. For 64 pixels drawn 32 wide at x 4 the factor is 2: x 4 maps to
    // 0 and x 36 to 64.
    cairo_matrix_init_scale(&m, picture.pixelWidth() / rect.width(), picture.pixelHeight() / rect.height());
    cairo_matrix_translate(&m, -rect.minX(), -rect.minY());
    cairo_pattern_set_matrix(pattern, &m);
    cairo_set_source(cr, pattern);
    cairo_rectangle(cr, rect.minX(), rect.minY(), rect.width(), rect.height());
    cairo_fill(cr);
    cairo_pattern_destroy(pattern);
    cairo_destroy(cr);
    ImagePtr image = Image::fromSurface(target, scale);
    cairo_surface_destroy(target);
    return image;
}

// Largest difference of any channel at any pixel (pixels transparent in both are equal).
int largestDifference(const Image& a, const Image& b) {
    int worst = 0;
    for (int y = 0; y < a.pixelHeight(); ++y)
        for (int x = 0; x < a.pixelWidth(); ++x) {
            const uint32_t p = a.pixel(x, y), q = b.pixel(x, y);
            if (alphaOf(p) == 0 && alphaOf(q) == 0) continue;
            // Goes through blue, green, red and alpha. The channels are cast to int before
            // subtracting, since an unsigned difference would wrap round instead of turning
            // negative.
            for (int shift : {0, 8, 16, 24})
                worst = std::max(worst, std::abs(static_cast<int>((p >> shift) & 0xFF) - static_cast<int>((q >> shift) & 0xFF)));
        }
    return worst;
}

TEST(CanvasTest, ScaledPicturesDrawAsTheDefaultFilterDrewThem) {
    // The same pixel grid at two scales: 32 x 48 points at scale 2 and 64 x 96 points at scale 1.
    // Noise makes a change of filter visible that a smooth background might hide.
    const ImagePtr noise2x = noise(64, 96, 2), noise1x = noise(64, 96, 1);
    const ImagePtr hall = Image::fromBundleFile("BG_base_view@2x.png");
    const ImagePtr hallDark = Image::fromBundleFile("BG_base_view_dark@2x.png");
    ASSERT_TRUE(hall && hallDark);
    struct Case {
        std::string name;
        ImagePtr picture;
        Size canvas;
        double scale;
        Point offset;
        Rect rect;
        // The largest difference allowed in any channel of any pixel; 0 asks for equal colours.
        int tolerance;
    };
    // What sorts the cases is the number of picture pixels to a canvas pixel. 64 pixels over 32
    // points at scale 1 is exactly 2, on a 2x canvas it is 1, over a third of the width it is 3,
    // and 96 pixels over 57 points is about 1.7, with different factors across and down.
    const Case cases[] = {
        // Halved exactly, at rest: the same bytes.
        {"2x picture at its size", noise2x, {40, 56}, 1, {3, 2}, {0, 0, 32, 48}, 0},
        {"1x picture into half its size", noise1x, {40, 56}, 1, {0, 0}, {4, 4, 32, 48}, 0},
        {"hall background", hall, {320, 480}, 1, {0, 0}, {0, 0, 320, 480}, 0},
        {"dark hall background", hallDark, {320, 480}, 1, {0, 0}, {0, 0, 320, 480}, 0},
        // Halved exactly while sliding: the box average at a fractional offset, within a
        // step for the smooth hall background.
        {"hall background sliding", hall, {320, 480}, 1, {-123.37, 0}, {0, 0, 320, 480}, 1},
        {"dark hall background sliding", hallDark, {320, 480}, 1, {211.71, 0}, {0, 0, 320, 480}, 1},
        // Sliding into view, its last columns in the canvas (a pop's first frames).
        {"hall background, one column in view", hall, {320, 480}, 1, {-318.93, 0}, {0, 0, 320, 480}, 1},
        {"1x picture, its last columns in view", noise1x, {40, 56}, 1, {-61.63, 0.5}, {0, 0, 64, 96}, 0},
        // Other scales keep the default filter at every offset.
        {"2x picture on a 2x canvas", noise2x, {40, 56}, 2, {0.37, 0.5}, {0, 0, 32, 48}, 0},
        {"2x picture stretched taller", noise2x, {40, 60}, 1, {0, 0}, {0, 0, 32, 57}, 0},
        {"2x picture stretched taller, sliding", noise2x, {40, 60}, 1, {0.37, 0}, {0, 0, 32, 57}, 0},
        {"2x picture at a third", noise2x, {40, 56}, 1, {0.25, 0}, {0, 0, 64.0 / 3, 32}, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Canvas canvas(c.canvas, c.scale);
        // The offset goes in as a translation, as it would for a view that slides, while the
        // rectangle keeps its place. The reference drawing applies it in the same way.
        canvas.translate(c.offset.x, c.offset.y);
        canvas.drawImage(*c.picture, c.rect);
        const ImagePtr before = drawnWithTheDefaultFilter(*c.picture, c.canvas, c.scale, c.offset, c.rect);
        EXPECT_LE(largestDifference(*canvas.makeImage(), *before), c.tolerance);
    }
}

}  // namespace
