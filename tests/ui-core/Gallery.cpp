/*
 * Builds one window whose subviews each exercise a different way of drawing. make() assembles the
 * tree from small views that paint themselves in drawRect and from plain views whose look comes
 * from view and layer properties; the bubble and the check tile are first drawn into canvases of
 * their own and then used as pictures. Once the tree is built, the state this code changes is the
 * button's: touches set or clear its highlight, ask for a redraw and may raise its count.
 */
#include "Gallery.h"

#include "platform/ui/Canvas.h"
#include "platform/ui/Image.h"

#include <cmath>
#include <vector>

using namespace ui;

namespace gallery {

namespace {

constexpr double kPi = 3.14159265358979323846;

// A vertical gradient from top to bottom colour.
class GradientView : public View {
public:
    GradientView(const Rect& frame, Color top, Color bottom) : View(frame), top_(top), bottom_(bottom) {}
    void drawRect(Canvas& canvas, const Rect& rect) override {
        canvas.drawLinearGradient({{0, top_}, {1, bottom_}}, Point{0, rect.minY()}, Point{0, rect.maxY()});
    }

private:
    Color top_, bottom_;
};

// A capsule badge with a gloss, drawn with arcs through the corners.
class Badge : public View {
public:
    Badge(const Rect& frame, std::string text) : View(frame), text_(std::move(text)) {}
    void drawRect(Canvas& canvas, const Rect&) override {
        const Font font = Font::boldSystem(14);
        const Size size = font.sizeOf(text_);
        // The capsule's length follows the text and not the frame, so the frame must be wide
        // enough for it: a text 17 points wide gives a length of 30 and a capsule from x 2 to 28.
        const double length = size.width + 13;
        // Leaves a closed path as the canvas's current path, so the caller decides whether to fill
        // and stroke it or to clip to it. Each arc turns one corner of the rectangle, starting
        // from the middle of the left side.
        auto capsule = [&](const Rect& r, double topRadius, double bottomRadius) {
            canvas.beginPath();
            canvas.moveTo(Point{r.minX(), r.midY()});
            canvas.arcToPoint(Point{r.minX(), r.minY()}, Point{r.midX(), r.minY()}, topRadius);
            canvas.arcToPoint(Point{r.maxX(), r.minY()}, Point{r.maxX(), r.midY()}, topRadius);
            canvas.arcToPoint(Point{r.maxX(), r.maxY()}, Point{r.midX(), r.maxY()}, bottomRadius);
            canvas.arcToPoint(Point{r.minX(), r.maxY()}, Point{r.minX(), r.midY()}, bottomRadius);
            canvas.closePath();
        };
        canvas.save();
        canvas.setLineWidth(2);
        canvas.setStrokeColor(Color::whiteColor());
        canvas.setFillColor(Color::redColor());
        // Two radii of 8 fit in the height of 17 and leave one point of straight side. The 2-point
        // stroke reaches one point beyond the path, to y 1 and 20.
        capsule(Rect(2, 2, length - 4, 17), 8, 8);
        canvas.fillAndStrokePath();
        canvas.restore();
        canvas.setFillColor(Color::whiteColor());
        // As the length is the text width plus 13, the text starts at x 7 whatever it says. The
        // box is 13 points wider than the text, so it has room on one line.
        canvas.drawText(text_, Rect((length - size.width) / 2 + 0.5, 1, length, 21), font);
        canvas.save();
        capsule(Rect(2, 1, length - 4, 10.5), 8, 4);
        canvas.clip();
        // The clip ends at y 11.5 while the gradient runs to 42, so just its first quarter shows:
        // white fading from opaque to an alpha of about 0.6 at the lower edge. The restore below
        // also removes the clip.
        canvas.drawLinearGradient({{0, Color::whiteColor()}, {0.5, Color::white(1, 0.2)}, {1, Color::white(1, 0.05)}},
                                  Point{0, 1}, Point{0, 42});
        canvas.restore();
    }

private:
    std::string text_;
};

// A speech bubble: white, grey border, 21 x 21 pixels, made to stretch in the middle.
ImagePtr bubbleImage() {
    Canvas canvas(Size{21, 21});
    canvas.setFillColor(Color::whiteColor());
    canvas.setStrokeColor(Color::rgb255(80, 120, 200));
    canvas.setLineWidth(2);
    canvas.beginPath();
    // The path is inset by one point because half of the 2-point stroke falls outside it; the
    // border then reaches exactly the edges of the 21 x 21 picture instead of being cut.
    canvas.addRoundedRect(Rect(1, 1, 19, 19), 7);
    canvas.fillAndStrokePath();
    // Caps of 10 on a size of 21 leave one column and one row in the middle to stretch. The
    // rounded corners, radius 7 plus the border, lie wholly inside the caps.
    return canvas.makeImage()->stretchable(10, 10);
}

// 8 x 8 checks for a pattern colour.
ImagePtr checkImage() {
    Canvas canvas(Size{8, 8});
    canvas.setFillColor(Color::rgb255(250, 230, 200));
    canvas.fillRect(Rect(0, 0, 8, 8));
    canvas.setFillColor(Color::rgb255(230, 170, 110));
    // Two squares on the diagonal are enough: when the tile repeats, they meet the light squares
    // of its neighbours and form a checkerboard.
    canvas.fillRect(Rect(0, 0, 4, 4));
    canvas.fillRect(Rect(4, 4, 4, 4));
    return canvas.makeImage();
}

std::shared_ptr<View> box(const Rect& frame, Color color) {
    auto v = std::make_shared<View>(frame);
    v->setBackgroundColor(color);
    return v;
}

}  // namespace

TextView::TextView(const Rect& frame, std::string text, Font font, Color color, LineBreakMode mode,
                   TextAlignment alignment)
    : View(frame), text_(std::move(text)), font_(std::move(font)), color_(color), mode_(mode), alignment_(alignment) {}

void TextView::drawRect(Canvas& canvas, const Rect& rect) {
    canvas.setFillColor(color_);
    canvas.drawText(text_, rect, font_, mode_, alignment_);
}

Button::Button(const Rect& frame, std::string title) : View(frame), title_(std::move(title)) {}

void Button::drawRect(Canvas& canvas, const Rect& rect) {
    canvas.setFillColor(highlighted_ ? Color::rgb255(20, 90, 170) : Color::rgb255(40, 130, 230));
    canvas.beginPath();
    canvas.addRoundedRect(rect, 8);
    canvas.fillPath();
    const Font font = Font::boldSystem(16);
    const Size size = font.sizeOf(title_);
    canvas.setFillColor(Color::whiteColor());
    // The origin is worked out from the size alone, which centres the title when the rectangle
    // starts at 0,0. A title 120 points wide in a 200-point button starts at x 40; one wider than
    // the button hangs over equally on both sides.
    canvas.drawText(title_, Point{(rect.width() - size.width) / 2, (rect.height() - size.height) / 2}, font);
}

void Button::touchesBegan(const TouchSet&, const Event&) {
    highlighted_ = true;
    setNeedsDisplay();
}

void Button::touchesEnded(const TouchSet& touches, const Event&) {
    highlighted_ = false;
    setNeedsDisplay();
    // The position is taken in the button's own coordinates to match bounds(). A release outside
    // still clears the highlight but does not count, and just the first touch of the set is looked
    // at.
    if (!touches.empty() && bounds().contains(touches.front()->locationInView(this))) ++clicks_;
}

void Button::touchesCancelled(const TouchSet&, const Event&) {
    // A cancelled touch drops the highlight like a release but leaves the count alone.
    highlighted_ = false;
    setNeedsDisplay();
}

Gallery make() {
    Gallery g;
    g.window = std::make_shared<Window>(Rect(0, 0, 320, 480));
    g.window->setBackgroundColor(Color::whiteColor());
    auto& w = *g.window;

    // Covers the whole window, so it has to be added before the other views or it would hide them.
    w.addSubview(std::make_shared<GradientView>(Rect(0, 0, 320, 480), Color::rgb255(250, 250, 255),
                                                Color::rgb255(190, 210, 240)));

    // Title in CJK and Latin.
    w.addSubview(std::make_shared<TextView>(Rect(10, 10, 300, 24), "直播间 Live Room 欢迎你", Font::boldSystem(18),
                                            Color::rgb255(30, 30, 60), LineBreakMode::TailTruncation));
    w.addSubview(std::make_shared<TextView>(
        Rect(10, 38, 300, 36), "大家好！Welcome to the show room — 今晚八点准时开播，不见不散。Long lines wrap and the last one is cut…",
        Font::system(12), Color::darkGrayColor(), LineBreakMode::TailTruncation));

    // Group alpha: two overlapping squares drawn at half opacity as one picture.
    auto group = std::make_shared<View>(Rect(10, 84, 90, 70));
    // The alpha belongs to the parent, not to the squares. Where they overlap, x 30 to 60 and y 10
    // to 60, the blue one hides the red completely; with alpha on each square the red would show
    // through.
    group->setAlpha(0.5);
    group->addSubview(box(Rect(0, 0, 60, 60), Color::rgb255(200, 30, 30)));
    group->addSubview(box(Rect(30, 10, 60, 60), Color::rgb255(30, 30, 200)));
    w.addSubview(group);

    // Rotation with a border.
    auto turned = box(Rect(130, 94, 60, 40), Color::rgb255(255, 200, 0));
    // Turned by 30 degrees, the 60 x 40 box takes up about 72 x 65 points.
    turned->setTransform(AffineTransform::rotation(kPi / 6));
    turned->layer().setBorderWidth(3);
    turned->layer().setBorderColor(Color::rgb255(120, 80, 0));
    w.addSubview(turned);

    // Rounded mask: the child's corners are cut by the parent's rounded clip.
    auto rounded = box(Rect(220, 84, 90, 70), Color::rgb255(30, 160, 90));
    rounded->layer().setCornerRadius(18);
    // The child starts 10 points above and left of its parent, so without clipping it would stick
    // out there and cover the rounded corner.
    rounded->setClipsToBounds(true);
    rounded->addSubview(box(Rect(-10, -10, 60, 60), Color::rgb255(250, 120, 150)));
    w.addSubview(rounded);

    // A card with a soft shadow.
    auto card = box(Rect(10, 180, 140, 80), Color::whiteColor());
    card->layer().setCornerRadius(10);
    card->layer().setShadowOpacity(0.6);
    card->layer().setShadowRadius(6);
    card->layer().setShadowOffset(Size{0, 4});
    card->addSubview(std::make_shared<TextView>(Rect(12, 10, 120, 60), "阴影卡片 Shadow card", Font::system(14),
                                                Color::blackColor()));
    w.addSubview(card);

    // Nine-slice: a 21 x 21 bubble stretched to 140 x 80.
    auto bubble = std::make_shared<View>(Rect(170, 180, 140, 80));
    // The bubble is set as the layer's contents, so a plain View is enough. With 10-point caps at
    // each end, the middle is stretched to 120 x 60.
    bubble->layer().setContents(bubbleImage());
    bubble->addSubview(std::make_shared<TextView>(Rect(14, 12, 112, 56), "气泡 Bubble: caps keep their shape",
                                                  Font::system(12), Color::rgb255(40, 60, 120)));
    w.addSubview(bubble);

    // A strip filled with a pattern colour.
    auto strip = std::make_shared<View>(Rect(10, 280, 300, 30));
    // Neither side is a multiple of the 8-point tile (300 is 37.5 tiles, 30 is 3.75), so the strip
    // also shows tiles cut off at its edges.
    strip->setBackgroundColor(Color::pattern(checkImage()));
    w.addSubview(strip);

    w.addSubview(std::make_shared<Badge>(Rect(10, 324, 60, 25), "12"));
    w.addSubview(std::make_shared<TextView>(Rect(80, 326, 230, 20), "未读消息 unread", Font::system(14),
                                            Color::rgb255(80, 80, 80)));

    // Kept in the result as well as in the window, so that a caller can read clicks() without
    // searching the tree.
    g.button = std::make_shared<Button>(Rect(60, 380, 200, 50), "进入房间 Enter");
    g.button->setAccessibilityLabel("enter");
    w.addSubview(g.button);
    return g;
}

}  // namespace gallery
