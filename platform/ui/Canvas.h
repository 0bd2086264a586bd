// A 2D drawing context over a bitmap (cairo + pango): paths, fills and strokes, clipping,
// gradients, shadows, text, images (nine-slice for stretchable ones), pattern fills and
// transparency layers. Coordinates are points with the origin at the top left; the bitmap
// has `scale` pixels per point.
#pragma once

#include "platform/ui/Color.h"
#include "platform/ui/Font.h"
#include "platform/ui/Geometry.h"
#include "platform/ui/Image.h"

#include <memory>
#include <string>
#include <vector>

typedef struct _cairo cairo_t;
typedef struct _cairo_pattern cairo_pattern_t;
typedef struct _cairo_surface cairo_surface_t;

namespace ui {

enum class FillRule { NonZero, EvenOdd };
enum class LineCap { Butt, Round, Square };
enum class LineJoin { Miter, Round, Bevel };

struct GradientStop {
    double location = 0;  // 0 at the start, 1 at the end
    Color color;
};

// Gradient options: also paint beyond the start / beyond the end with the end colours.
enum GradientExtension : unsigned { kGradientDrawsBeforeStart = 1, kGradientDrawsAfterEnd = 2 };

// Layouts of a text kept between draws of it in rectangles of changing widths (a scrolling
// label); see Canvas::drawText with a cache. Forgets them when the text, font or the drawing
// transform changes. Main thread.
class TextLayoutCache {
public:
    TextLayoutCache();
    ~TextLayoutCache();
    TextLayoutCache(const TextLayoutCache&) = delete;
    TextLayoutCache& operator=(const TextLayoutCache&) = delete;

    // Layouts made for draws so far (kept or not).
    int layoutsMade() const;

private:
    friend class Canvas;
    struct State;
    std::unique_ptr<State> state_;
};

// One text laid out once for a rectangle's size and drawn again and again (a chat line that a
// new row draws each time): laid out anew only when the text, font, size, break mode,
// alignment or the drawing transform changes. See Canvas::drawText with it. Drawn on one
// thread at a time; it may go on any (its end takes the fonts' lock).
class KeptTextLayout {
public:
    KeptTextLayout();
    ~KeptTextLayout();
    KeptTextLayout(const KeptTextLayout&) = delete;
    KeptTextLayout& operator=(const KeptTextLayout&) = delete;

    // Layouts made for draws so far.
    int layoutsMade() const;

private:
    friend class Canvas;
    struct State;
    std::unique_ptr<State> state_;
};

class Canvas {
public:
    // A transparent bitmap of the size in points (pixel sizes are rounded up).
    explicit Canvas(Size size, double scale = 1);
    ~Canvas();
    Canvas(const Canvas&) = delete;
    Canvas& operator=(const Canvas&) = delete;

    Size size() const { return size_; }
    double scale() const { return scale_; }
    // The pixels drawn so far, at the canvas's scale.
    ImagePtr makeImage() const;
    // Whether anything has been drawn (or cleared) since the canvas was made.
    bool hasDrawn() const { return drawn_; }

    // Graphics state: transform, clip, colours, line style, alpha, shadow, antialiasing.
    void save();
    void restore();

    void translate(double dx, double dy);
    void scaleBy(double sx, double sy);
    void rotate(double angle);
    void concat(const AffineTransform& transform);
    // The current transform from user space to the canvas's points.
    AffineTransform transform() const;

    void setFillColor(const Color& color);
    void setStrokeColor(const Color& color);
    const Color& fillColor() const;
    void setLineWidth(double width);
    void setLineCap(LineCap cap);
    void setLineJoin(LineJoin join);
    void setLineDash(double phase, const std::vector<double>& lengths);
    // Applies to everything drawn after it, on top of each colour's own alpha.
    void setAlpha(double alpha);
    void setShouldAntialias(bool on);
    // A blurred shadow under every later drawing; `offset` and `blur` are in points of the
    // canvas (not affected by the transform), positive heights downwards.
    void setShadow(Size offset, double blur, const Color& color = Color::blackColor().withAlpha(1.0 / 3));
    void clearShadow();

    // Paths (cleared by fills, strokes and clips).
    void beginPath();
    void moveTo(Point p);
    void lineTo(Point p);
    void curveTo(Point control1, Point control2, Point end);
    void quadCurveTo(Point control, Point end);
    // Angles in radians; `clockwise` on screen.
    void arc(Point center, double radius, double startAngle, double endAngle, bool clockwise);
    // The arc of `radius` tangent to the lines from the current point to `p1` and from `p1`
    // to `p2`, with a straight line from the current point to its start.
    void arcToPoint(Point p1, Point p2, double radius);
    void addRect(const Rect& rect);
    void addEllipse(const Rect& rect);
    void addRoundedRect(const Rect& rect, double radius);
    void closePath();
    bool hasCurrentPoint() const;
    Point currentPoint() const;

    void fillPath(FillRule rule = FillRule::NonZero);
    void strokePath();
    void fillAndStrokePath(FillRule rule = FillRule::NonZero);
    // Draws only the shadow that filling the path would cast (nothing without a shadow).
    void fillPathShadow(FillRule rule = FillRule::NonZero);
    // Narrows the clip to the path.
    void clip(FillRule rule = FillRule::NonZero);
    void clipToRect(const Rect& rect);
    void fillRect(const Rect& rect);
    void strokeRect(const Rect& rect);
    void fillEllipse(const Rect& rect);
    // Makes the rectangle transparent.
    void clearRect(const Rect& rect);

    // Gradients paint the whole clip area.
    void drawLinearGradient(const std::vector<GradientStop>& stops, Point start, Point end, unsigned options = 0);
    void drawRadialGradient(const std::vector<GradientStop>& stops, Point startCenter, double startRadius,
                            Point endCenter, double endRadius, unsigned options = 0);

    // Text in the fill colour. At a point: one line, its top at the point. In a rectangle:
    // broken into lines as Font::sizeOf does, lines that do not fit the height dropped.
    // Both return the size drawn.
    Size drawText(const std::string& text, Point at, const Font& font);
    Size drawText(const std::string& text, const Rect& rect, const Font& font,
                  LineBreakMode mode = LineBreakMode::WordWrap, TextAlignment alignment = TextAlignment::Left);
    // The same picture as drawText(text, rect, font) (word wrap, left aligned), with layouts
    // from the cache where the rect keeps one line: there the text drawn is the part that
    // fits the first line, a step function of the width, so each part is laid out once and
    // a width between two measured widths that kept the same part keeps it too.
    Size drawText(const std::string& text, const Rect& rect, const Font& font, TextLayoutCache& cache);
    // The same picture as drawText(text, rect, font, mode, alignment), the layout taken from
    // `kept` when it was made for the same text, font, size, mode, alignment and transform.
    Size drawText(const std::string& text, const Rect& rect, const Font& font, LineBreakMode mode,
                  TextAlignment alignment, KeptTextLayout& kept);

    // The image at its size, or scaled into the rectangle; a stretchable image keeps its
    // caps and stretches its middle (nine-slice).
    void drawImage(const Image& image, Point at);
    void drawImage(const Image& image, const Rect& rect);
    void drawNineSlice(const Image& image, const Rect& rect, const EdgeInsets& caps);

    // Drawing until endTransparencyLayer() is composed as one picture, then drawn with the
    // alpha and shadow that were current at the begin.
    void beginTransparencyLayer();
    void endTransparencyLayer();

    // Every text drawn so far, and the texts of pictures drawn here, as they lie in the
    // bitmap: boxes in pixels, colours with the alpha they were painted with, and what the
    // bitmap held under each box before its text (pictures made by makeImage keep them).
    const std::vector<TextMark>& textMarks() const { return marks_; }
    // Off: texts drawn and those of pictures drawn are not recorded (a canvas whose texts
    // nobody reads).
    void setRecordsTexts(bool records) { recordsTexts_ = records; }

    cairo_t* cairo() const { return cr_; }

private:
    struct Shadow {
        bool active = false;
        Size offset;
        double blur = 0;
        Color color;
    };
    struct State {
        Color fill = Color::blackColor();
        Color stroke = Color::blackColor();
        double alpha = 1;
        Shadow shadow;
    };
    struct Layer {
        double alpha;
        Shadow shadow;
        size_t stateDepth;
        size_t firstMark;
    };

    template <class Op>
    void paint(Op&& op, double extraAlpha = 1);
    void composite(cairo_pattern_t* group, double alpha, const Shadow& shadow, bool paintGroup = true);
    void setSource(const Color& color, double* patternAlpha);
    void fillCurrentPath(FillRule rule, bool preserve);
    void strokeCurrentPath(bool preserve);
    // The pixels covered by a rectangle of user space (its bounding box), cut to the clip and
    // the bitmap when `clipped`; empty when nothing is left.
    Rect deviceBox(const Rect& user, bool clipped = true) const;
    // The current target's pixels under a pixel box.
    cairo_surface_t* capture(const Rect& box) const;
    // `mark`'s backdrop (a picture of the pixels `from`) painted with `alpha` over what the
    // target holds now under `box`, as the mark's new backdrop.
    void recompose(TextMark& mark, const Rect& from, const Rect& box, double alpha) const;
    // Draws a laid-out text (of `text`) at the rect's origin; the caller holds the fonts' lock.
    void showLayout(const std::string& text, const Rect& rect, void* layout);

    Size size_;
    double scale_;
    cairo_surface_t* surface_ = nullptr;
    cairo_t* cr_ = nullptr;
    std::vector<State> states_;
    std::vector<Layer> layers_;
    std::vector<TextMark> marks_;
    bool drawn_ = false;
    bool recordsTexts_ = true;
};

}  // namespace ui
