// Every bundle picture that stands for a thing (an icon, a badge, a placeholder) shows a
// figure: it is not one flat colour (or a smooth gradient) filling a rectangle, a rounded
// rectangle or a circle. Backgrounds, bars, lines, frames and dots may be plain. Each
// picture of the table must be sorted into one of these kinds.
#include "resources/images/generator/PictureWriter.h"
#include "tests/ui-core/UiTestSupport.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <regex>

namespace {

enum class Kind { Figure, Plain };

struct Rule {
    const char* pattern;  // whole file name
    Kind kind;
    const char* why;
};

// First match wins.
const Rule kRules[] = {
    // Plain on purpose: the screens draw a title, a photo or a symbol over them, or
    // stretch them, or they are a colour, a line or a dot by nature.
    {R"(story-(add-)?button(-pressed)?\.png)", Kind::Plain, "round backs under a symbol picture"},
    {R"((BG_room_close(_select)?|BG_login_logo|BG_video_view|BG_review_button|photo_cellone[12]?_bg|showGiving_bg)\.png)", Kind::Figure,
     "icons, a logo and placeholders whose names read like backgrounds"},
    {R"(BG_.*|.*_bg(F|_ios7)?\.png|.*bg\.png|.*BG(_ZF)?\.png|.*_BgF\.png)", Kind::Plain, "backgrounds, strips and boxes"},
    {R"(.*[Ll]ine(F)?\.png|Seg_.*_line\.png|splitImage\.png)", Kind::Plain, "lines"},
    {R"(Btn_(60_62|80_82(_white)?|login|logout|register|more_register|add_user)\.png)", Kind::Plain, "buttons titled by the screen"},
    {R"((presentButton|showComments_sendbutton|showBidding_subbutton|numberButon|eggNumberButon|payButton(Not|Ok)?)\.png)", Kind::Plain,
     "buttons titled by the screen"},
    {R"((Icon_page_(un)?selected|user_(un)?online|leftbuttoninfo)\.png)", Kind::Plain, "dots"},
    {R"(nochatButton\.png)", Kind::Plain, "the whisper switch off: an empty box"},
    {R"((Nav_item_right_gray|PopoverbomArrow(Top|Left)|left_recharge(_select)?|cellbackView|userlisttopbutton|cell_text_bg)\.png)",
     Kind::Plain, "stretched boxes and bubbles"},
    {R"((topNavImageView|controlVideoImageView|mainbgView|rightImageView|giftSelectBgImage|inputBGImageView|input320BGImageView|subTitleImageView|userbgimageView|nav_bar_bgImage|showComments_textfieldBg|showGiving_input|titleBgImage|titleBgImageView|paycashBgImageView|cover_image2)\.png)",
     Kind::Plain, "strips and overlays"},
    {R"((Default(-568h)?\.png|DefalutImage\.jpg|eggback1?\.jpg|show_info_cellbg\.jpg))", Kind::Plain, "full-screen pictures"},
    // Everything else names a thing.
    {R"(.*)", Kind::Figure, "icons, badges, buttons without titles, placeholders, game art"},
};

Kind kindOf(const std::string& file) {
    for (const Rule& rule : kRules)
        if (std::regex_match(file, std::regex(rule.pattern))) return rule.kind;
    return Kind::Figure;
}

// Premultiplied channels of a pixel, alpha first.
std::array<int, 4> channels(uint32_t p) {
    const int a = uitest::alphaOf(p);
    return {a, uitest::redOf(p) * a / 255, uitest::greenOf(p) * a / 255, uitest::blueOf(p) * a / 255};
}

// What the shape test measured.
struct Shape {
    double primitiveMismatch = 0;  // share of the silhouette not explained by the best rectangle, rounded rectangle or ellipse
    double innerEdges = 0;         // inner pixels beside a sharp change of colour, per pixel of the silhouette's shorter side
};

// The silhouette (every pixel not nearly transparent) against a filled rectangle, rounded rectangles and
// the ellipse of its bounding box; and, inside the silhouette away from its rim, how many
// pixels sit at a sharp change of colour (a figure), as opposed to one colour or a smooth
// gradient.
Shape measure(const ui::Image& image) {
    const int w = image.pixelWidth(), h = image.pixelHeight();
    std::vector<uint8_t> mask(static_cast<size_t>(w) * h);
    int left = w, top = h, right = -1, bottom = -1;
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x)
            if (uitest::alphaOf(image.pixel(x, y)) >= 40) {
                mask[static_cast<size_t>(y) * w + x] = 1;
                left = std::min(left, x), right = std::max(right, x), top = std::min(top, y), bottom = std::max(bottom, y);
            }
    Shape shape;
    if (right < 0) return shape;
    auto in = [&](int x, int y) { return x >= 0 && y >= 0 && x < w && y < h && mask[static_cast<size_t>(y) * w + x]; };

    const double bw = right - left + 1, bh = bottom - top + 1;
    const double cx = left + bw / 2, cy = top + bh / 2;
    auto roundedRect = [&](double r) {
        return [=](double px, double py) {
            const double dx = std::max(0.0, std::abs(px - cx) - (bw / 2 - r));
            const double dy = std::max(0.0, std::abs(py - cy) - (bh / 2 - r));
            return dx * dx + dy * dy <= r * r;
        };
    };
    auto ellipse = [&](double px, double py) {
        const double dx = (px - cx) / (bw / 2), dy = (py - cy) / (bh / 2);
        return dx * dx + dy * dy <= 1;
    };
    std::vector<std::function<bool(double, double)>> primitives = {ellipse};
    for (double f : {0.0, 0.1, 0.2, 0.3, 0.4, 0.5}) primitives.push_back(roundedRect(f * std::min(bw, bh)));
    shape.primitiveMismatch = 1;
    for (const auto& inside : primitives) {
        int differ = 0, either = 0;
        for (int y = 0; y < h; ++y)
            for (int x = 0; x < w; ++x) {
                const bool a = in(x, y), b = inside(x + 0.5, y + 0.5);
                differ += a != b;
                either += a || b;
            }
        shape.primitiveMismatch = std::min(shape.primitiveMismatch, either ? static_cast<double>(differ) / either : 0);
    }

    // Inner pixels: the whole square of `rim` around them is in the silhouette (and in the
    // picture). Counted with a summed-area table of the mask: linear in the picture's size.
    const int rim = std::max(2, static_cast<int>(std::lround(0.1 * std::min(bw, bh)))) + 1;
    const size_t stride = static_cast<size_t>(w) + 1;
    std::vector<int> sums(stride * (static_cast<size_t>(h) + 1));
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x)
            sums[(y + 1) * stride + x + 1] =
                mask[static_cast<size_t>(y) * w + x] + sums[y * stride + x + 1] + sums[(y + 1) * stride + x] - sums[y * stride + x];
    auto count = [&](int x0, int y0, int x1, int y1) {  // mask pixels in [x0, x1) × [y0, y1)
        return sums[y1 * stride + x1] - sums[y0 * stride + x1] - sums[y1 * stride + x0] + sums[y0 * stride + x0];
    };
    const int side = 2 * rim + 1;
    std::vector<uint8_t> inner(mask.size());
    for (int y = rim; y + rim < h; ++y)
        for (int x = rim; x + rim < w; ++x)
            inner[static_cast<size_t>(y) * w + x] = count(x - rim, y - rim, x + rim + 1, y + rim + 1) == side * side;
    int edges = 0;
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            if (!inner[static_cast<size_t>(y) * w + x]) continue;
            const auto here = channels(image.pixel(x, y));
            bool sharp = false;
            for (auto [dx, dy] : {std::pair{1, 0}, std::pair{0, 1}, std::pair{-1, 0}, std::pair{0, -1}}) {
                const int nx = x + dx, ny = y + dy;
                if (nx < 0 || ny < 0 || nx >= w || ny >= h || !inner[static_cast<size_t>(ny) * w + nx]) continue;
                const auto there = channels(image.pixel(nx, ny));
                for (int c = 0; c < 4; ++c) sharp = sharp || std::abs(here[c] - there[c]) >= 24;
            }
            edges += sharp;
        }
    shape.innerEdges = edges / std::min(bw, bh);
    return shape;
}

// A figure: the silhouette is not a plain shape, or something is drawn inside it whose
// outline is at least half as long as the picture is wide.
bool showsAFigure(const Shape& shape) { return shape.primitiveMismatch > 0.06 || shape.innerEdges >= 0.5; }

TEST(PictureKinds, TheMeasureTellsPlainShapesFromFigures) {
    auto paint = [](int w, int h, const pictures::Painter& painter) {
        return pictures::renderFrames(pictures::still("t.png", w, h, painter)).front();
    };
    const ui::Color pink = ui::Color::rgb255(236, 96, 140), white = ui::Color::whiteColor();
    auto disc = [=](ui::Canvas& c) {
        c.setFillColor(pink);
        c.fillEllipse(ui::Rect(0, 0, c.size().width, c.size().height));
    };
    auto faintRimmedDisc = [=](ui::Canvas& c) {
        c.beginPath();
        c.addEllipse(ui::Rect(0.5, 0.5, c.size().width - 1, c.size().height - 1));
        c.setFillColor(white.withAlpha(0.35));
        c.setStrokeColor(white);
        c.fillAndStrokePath();
    };
    auto rimmedSquare = [=](ui::Canvas& c) {
        c.setFillColor(pink);
        c.fillRect(ui::Rect(0, 0, 25, 25));
        c.setStrokeColor(white);
        c.setLineWidth(2);
        c.strokeRect(ui::Rect(1, 1, 23, 23));
    };
    auto gradientSquare = [=](ui::Canvas& c) {
        c.drawLinearGradient({{0, pink}, {1, white}}, ui::Point{0, 0}, ui::Point{0, 35});
    };
    auto discWithCross = [=](ui::Canvas& c) {
        disc(c);
        c.setStrokeColor(white);
        c.setLineWidth(3);
        c.beginPath();
        c.moveTo(ui::Point{10, 10});
        c.lineTo(ui::Point{20, 20});
        c.moveTo(ui::Point{20, 10});
        c.lineTo(ui::Point{10, 20});
        c.strokePath();
    };
    auto triangle = [=](ui::Canvas& c) {
        c.beginPath();
        c.moveTo(ui::Point{4, 2});
        c.lineTo(ui::Point{26, 15});
        c.lineTo(ui::Point{4, 28});
        c.closePath();
        c.setFillColor(white);
        c.fillPath();
    };
    const struct {
        const char* what;
        ui::ImagePtr image;
        bool figure;
    } cases[] = {
        {"a flat disc", paint(30, 30, disc), false},
        {"a flat disc, not square", paint(44, 30, disc), false},
        {"a square with a rim", paint(25, 25, rimmedSquare), false},
        {"a gradient square", paint(35, 35, gradientSquare), false},
        {"a tiny dot", paint(9, 9, disc), false},
        {"a see-through disc with a rim", paint(44, 44, faintRimmedDisc), false},
        {"a cross on a disc", paint(30, 30, discWithCross), true},
        {"a triangle", paint(30, 30, triangle), true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const Shape shape = measure(*c.image);
        EXPECT_EQ(showsAFigure(shape), c.figure) << "mismatch " << shape.primitiveMismatch << ", inner edges " << shape.innerEdges;
    }
}

TEST(PictureKinds, PicturesThatNameAThingShowAFigure) {
    for (const auto& picture : pictures::pictureTable()) {
        if (kindOf(picture.file) != Kind::Figure) continue;
        const auto frames = pictures::renderFrames(picture);
        for (size_t i = 0; i < frames.size(); ++i) {
            const Shape shape = measure(*frames[i]);
            EXPECT_TRUE(showsAFigure(shape)) << picture.file << " frame " << i << " is a plain shape (mismatch "
                                             << shape.primitiveMismatch << ", inner edges " << shape.innerEdges << ")";
        }
    }
}

}  // namespace
