/*
 * Draws small vector pictures as closures: a Figure paints into whatever rectangle it is handed,
 * and a Painter paints a whole canvas. The factories here only capture colours, text and sizes;
 * drawing happens later, when the returned closure runs. Shapes are given as fractions of their
 * box, with v growing downwards, and go through a few shared helpers for polylines, round strokes
 * and gradient fills. Combinators such as centred, within, together and turned then place, stack
 * or rotate figures and turn them into painters. Within a figure the order of calls is the
 * stacking order, and many shapes rely on a later part covering the raw ends of an earlier one.
 */
#include "resources/images/generator/Figures.h"
#include "resources/images/generator/Painters.h"

#include <algorithm>
#include <cmath>
#include <numbers>

namespace pictures {

using ui::Canvas;
using ui::Color;
using ui::Point;
using ui::Rect;

namespace {

constexpr double kPi = std::numbers::pi;

// Line width for outlines: thin, but at least one pixel.
double outlineOf(const Box& b) { return std::max(1.0, b.side() * 0.045); }

// Strokes the path already built on the canvas, so the caller has to build it first. Round caps
// reach half the line width past each end point; many coordinates below leave room for that or use
// it to join parts.
void stroked(Canvas& canvas, Color color, double width) {
    canvas.setStrokeColor(color);
    canvas.setLineWidth(width);
    canvas.setLineCap(ui::LineCap::Round);
    canvas.setLineJoin(ui::LineJoin::Round);
    canvas.strokePath();
}

// A polyline through points of the box.
void polyline(Canvas& canvas, const Box& b, std::initializer_list<Point> points, bool closed = false) {
    // Starting a new path drops whatever was being built, so two polylines can't be gathered into
    // one stroke. That is why callers stroke or fill after each call. The path is left current for
    // the caller to paint.
    canvas.beginPath();
    bool first = true;
    for (Point p : points) {
        if (first)
            canvas.moveTo(b.at(p.x, p.y));
        else
            canvas.lineTo(b.at(p.x, p.y));
        first = false;
    }
    // Closing matters for stroked shapes, where it adds the last edge and a proper join at the
    // first point.
    if (closed) canvas.closePath();
}

}  // namespace

// Up to 1, the factor scales each channel towards black; above 1, the part beyond 1 moves it
// towards white. A channel of 0.8 becomes 0.4 with a factor of 0.5, and 0.8 + 0.2 * 0.5 = 0.9 with
// 1.5. The clamp catches negative factors and those above 2. Alpha is kept.
Color shaded(Color color, double by) {
    auto f = [by](double c) { return std::clamp(by <= 1 ? c * by : c + (1 - c) * (by - 1), 0.0, 1.0); };
    return Color::rgb(f(color.red()), f(color.green()), f(color.blue()), color.alpha());
}

// Moves each channel the fraction t of its way to white: 0 leaves the colour alone, 1 gives white,
// and 0.28 turns a channel of 0.5 into 0.64. There is no clamp here, so t has to stay between 0
// and 1. Alpha is kept.
Color paler(Color color, double t) {
    auto f = [t](double c) { return c + (1 - c) * t; };
    return Color::rgb(f(color.red()), f(color.green()), f(color.blue()), color.alpha());
}

// Fills by clipping to the path and drawing a vertical gradient through it, paler at the top. The
// callback runs a second time when there is an outline, so it must begin its own path and give the
// same shape on each call. Only the top and height of bounds are used, which is why callers can
// pass a strip of full width.
void fillShaded(Canvas& canvas, const std::function<void()>& path, Color fill, const Rect& bounds, double outline) {
    canvas.save();
    path();
    canvas.clip();
    canvas.drawLinearGradient({{0, paler(fill, 0.28)}, {1, fill}}, Point{0, bounds.y()}, Point{0, bounds.y() + bounds.height()});
    // The clip has to go before the outline is drawn. With it still in force, the outer half of
    // the stroke would be cut away.
    canvas.restore();
    // An outline of zero leaves the shape without an edge, as heartShape does.
    if (outline > 0) {
        path();
        canvas.setStrokeColor(shaded(fill, 0.68));
        canvas.setLineWidth(outline);
        canvas.setLineJoin(ui::LineJoin::Round);
        canvas.strokePath();
    }
}

// Gives the figure a square measured from the shorter side of the canvas, so it keeps its
// proportions on oblong ones. On a 100 by 60 canvas with a fraction of 0.5 the square is 30 wide
// and starts at (35, 15).
Painter centred(Figure figure, double fraction) {
    return [=](Canvas& canvas) {
        const double side = std::min(canvas.size().width, canvas.size().height) * fraction;
        figure(canvas, Rect((canvas.size().width - side) / 2, (canvas.size().height - side) / 2, side, side));
    };
}

// The unit rectangle is in fractions of the canvas, and the resulting box is square only if the
// canvas and those fractions make it so. The canvas size is read at drawing time, so one painter
// serves several sizes.
Painter placed(Figure figure, Rect unit) {
    return [=](Canvas& canvas) {
        const Box b{Rect(Point{}, canvas.size())};
        canvas.save();
        figure(canvas, b.part(unit.x(), unit.y(), unit.width(), unit.height()));
        canvas.restore();
    };
}

// Like placed, but relative to the box the figure is given, so nesting multiplies: a half within a
// half covers a quarter of the outer width.
Figure within(Figure figure, Rect unit) {
    return [=](Canvas& canvas, const Rect& box) {
        canvas.save();
        figure(canvas, Box{box}.part(unit.x(), unit.y(), unit.width(), unit.height()));
        canvas.restore();
    };
}

// Paints the figures in list order into the same box, so later ones lie on top. Saving and
// restoring around each keeps a clip or transform of one from reaching the next. An empty list
// draws nothing.
Figure together(std::vector<Figure> figures) {
    return [figures = std::move(figures)](Canvas& canvas, const Rect& box) {
        for (const auto& figure : figures) {
            canvas.save();
            figure(canvas, box);
            canvas.restore();
        }
    };
}

Figure discBack(Color fill) {
    // The outer closure copies its captures because it runs after the factory has returned. The
    // path callback inside can capture by reference, since fillShaded calls it before returning.
    // The other figures follow the same pattern.
    return [=](Canvas& canvas, const Rect& box) {
        const double w = outlineOf(Box{box});
        // A stroke lies half on each side of its path, so the disc is inset by half the line and
        // the outline ends at the box edge. For a box of 100 the line is 4.5 and the disc runs
        // from 2.25 to 97.75.
        const Rect r(box.x() + w / 2, box.y() + w / 2, box.width() - w, box.height() - w);
        fillShaded(canvas, [&] {
            canvas.beginPath();
            canvas.addEllipse(r);
        }, fill, box, w);
    };
}

// The corner is a fraction of the shorter side, not a length: 0.2 in an 80 by 40 box gives a
// radius of 8. The inset by half the outline is the same as in discBack.
Figure roundedBack(Color fill, double corner) {
    return [=](Canvas& canvas, const Rect& box) {
        const double w = outlineOf(Box{box});
        const Rect r(box.x() + w / 2, box.y() + w / 2, box.width() - w, box.height() - w);
        fillShaded(canvas, [&] {
            canvas.beginPath();
            canvas.addRoundedRect(r, corner * std::min(box.width(), box.height()));
        }, fill, box, w);
    };
}

// The disc goes first so that the figure lies on it. Its size is left to the default fraction of
// centred, while the figure takes the one passed in.
Painter badge(Color back, Figure figure, double fraction) {
    return layered({centred(discBack(back)), centred(figure, fraction)});
}

// The back stretches over the whole canvas, even an oblong one, whereas the figure keeps to a
// centred square.
Painter tile(Color back, Figure figure, double fraction, double corner) {
    return layered({[=](Canvas& canvas) { roundedBack(back, corner)(canvas, Rect(Point{}, canvas.size())); },
                    centred(figure, fraction)});
}

Figure lettering(std::string text, Color color, double sizeFraction) {
    return [=](Canvas& canvas, const Rect& box) {
        // The font follows the box height but never drops below 6. A box 10 high with a fraction
        // of 0.46 would ask for 4.6 and gets 6, so in tiny boxes the text can be larger than the
        // fraction says.
        const ui::Font font = ui::Font::boldSystem(std::max(6.0, box.height() * sizeFraction));
        const double top = box.y() + (box.height() - font.lineHeight()) / 2;
        canvas.setFillColor(color);
        // The text area is three box widths wide and starts one width to the left, so its middle
        // is still the middle of the box. A box from 10 to 30 gives an area from -10 to 50, both
        // centred on 20. Text somewhat wider than the box thus spills over evenly instead of being
        // clipped at its edges.
        canvas.drawText(text, Rect(box.x() - box.width(), top, box.width() * 3, font.lineHeight()), font, ui::LineBreakMode::Clip,
                        ui::TextAlignment::Center);
    };
}

// Each run is a separate open line with its own stroke, so runs don't get connected. The points
// are fractions of the box and the width is a fraction of its side.
Figure strokes(std::vector<std::vector<Point>> runs, Color color, double width) {
    return [=](Canvas& canvas, const Rect& r) {
        const Box b{r};
        for (const auto& run : runs) {
            canvas.beginPath();
            // Reading front() requires every run to hold at least one point; an empty run is not
            // allowed. An empty list of runs is fine and draws nothing.
            canvas.moveTo(b.at(run.front().x, run.front().y));
            for (size_t i = 1; i < run.size(); ++i) canvas.lineTo(b.at(run[i].x, run[i].y));
            stroked(canvas, color, width * b.side());
        }
    };
}

// Fills the corners with one flat colour, without gradient or outline. The path is closed here, so
// the first corner need not be repeated at the end of the list.
Figure polygon(std::vector<Point> corners, Color fill) {
    return [=](Canvas& canvas, const Rect& r) {
        const Box b{r};
        canvas.beginPath();
        for (size_t i = 0; i < corners.size(); ++i) {
            if (i == 0)
                canvas.moveTo(b.at(corners[i].x, corners[i].y));
            else
                canvas.lineTo(b.at(corners[i].x, corners[i].y));
        }
        canvas.closePath();
        canvas.setFillColor(fill);
        canvas.fillPath();
    };
}

Figure chevron(Color color, Direction direction) {
    return [=](Canvas& canvas, const Rect& box) {
        const Box b{box};
        // The cases only build the path; the shared stroke below paints it. Right mirrors Left by
        // taking 1 - u, so 0.64 becomes 0.36 and 0.32 becomes 0.68. Up and Down are the same two
        // shapes with u and v swapped. A new direction needs a case here, or the stroke has no
        // path of its own.
        switch (direction) {
            case Direction::Left: polyline(canvas, b, {{0.64, 0.18}, {0.32, 0.5}, {0.64, 0.82}}); break;
            case Direction::Right: polyline(canvas, b, {{0.36, 0.18}, {0.68, 0.5}, {0.36, 0.82}}); break;
            case Direction::Up: polyline(canvas, b, {{0.18, 0.64}, {0.5, 0.32}, {0.82, 0.64}}); break;
            case Direction::Down: polyline(canvas, b, {{0.18, 0.36}, {0.5, 0.68}, {0.82, 0.36}}); break;
        }
        stroked(canvas, color, b.side() * 0.13);
    };
}

Figure tick(Color color) {
    return [=](Canvas& canvas, const Rect& box) {
        const Box b{box};
        polyline(canvas, b, {{0.2, 0.52}, {0.42, 0.72}, {0.8, 0.3}});
        stroked(canvas, color, b.side() * 0.13);
    };
}

// The two bars are separate paths, each stroked before the next one starts. With a translucent
// colour the middle, where they cross, is therefore painted twice; plus works the same way.
Figure cross(Color color) {
    return [=](Canvas& canvas, const Rect& box) {
        const Box b{box};
        polyline(canvas, b, {{0.25, 0.25}, {0.75, 0.75}});
        stroked(canvas, color, b.side() * 0.12);
        polyline(canvas, b, {{0.75, 0.25}, {0.25, 0.75}});
        stroked(canvas, color, b.side() * 0.12);
    };
}

Figure plus(Color color) {
    return [=](Canvas& canvas, const Rect& box) {
        const Box b{box};
        polyline(canvas, b, {{0.5, 0.18}, {0.5, 0.82}});
        stroked(canvas, color, b.side() * 0.16);
        polyline(canvas, b, {{0.18, 0.5}, {0.82, 0.5}});
        stroked(canvas, color, b.side() * 0.16);
    };
}

Figure ellipsis(Color color) {
    return [=](Canvas& canvas, const Rect& box) {
        const Box b{box};
        canvas.setFillColor(color);
        // Here u is the centre of a dot: taking off half of 0.18 gives its left edge. Likewise
        // 0.41 + 0.09 puts the row at 0.5, the middle of the box.
        for (double u : {0.2, 0.5, 0.8}) canvas.fillEllipse(b.part(u - 0.09, 0.41, 0.18, 0.18));
    };
}

Figure giftBox(Color box, Color ribbon) {
    return [=](Canvas& canvas, const Rect& r) {
        const Box b{r};
        const double line = outlineOf(b);
        // Bow: two loops and a knot above the lid.
        for (int side : {-1, 1}) {
            fillShaded(canvas, [&] {
                canvas.beginPath();
                canvas.moveTo(b.at(0.5, 0.3));
                canvas.curveTo(b.at(0.5 + side * 0.1, 0.02), b.at(0.5 + side * 0.4, 0.06), b.at(0.5 + side * 0.14, 0.3));
                canvas.closePath();
            }, ribbon, b.part(0, 0.04, 1, 0.28), line);
        }
        // Body and lid.
        fillShaded(canvas, [&] {
            canvas.beginPath();
            canvas.addRect(b.part(0.14, 0.44, 0.72, 0.5));
        }, box, b.part(0, 0.44, 1, 0.5), line);
        // The lid comes after the body and overlaps it by 0.02, from 0.44 to 0.46, which hides the
        // body's top outline. It is also wider, 0.84 against 0.72.
        fillShaded(canvas, [&] {
            canvas.beginPath();
            canvas.addRoundedRect(b.part(0.08, 0.29, 0.84, 0.17), b.side() * 0.03);
        }, paler(box, 0.15), b.part(0, 0.29, 1, 0.17), line);
        // Ribbon down the middle.
        canvas.setFillColor(ribbon);
        // The ribbon starts 0.02 below the lid's top so that the outline there stays visible, and
        // 0.31 + 0.63 = 0.94 brings it exactly to the bottom of the body.
        canvas.fillRect(b.part(0.43, 0.29 + 0.02, 0.14, 0.63));
        canvas.setFillColor(shaded(ribbon, 0.75));
        // A darker band right under the lid's lower edge, 0.29 + 0.17 = 0.46, reads as the lid's
        // shadow on the ribbon.
        canvas.fillRect(b.part(0.43, 0.46, 0.14, 0.03));
        canvas.setFillColor(shaded(ribbon, 0.85));
        // The knot is painted last because it covers the point at v = 0.3 where the two loops meet
        // the lid.
        canvas.fillEllipse(b.part(0.42, 0.22, 0.16, 0.12));
    };
}

Figure rose(Color bloom, Color leaf) {
    return [=](Canvas& canvas, const Rect& r) {
        const Box b{r};
        const double line = outlineOf(b);
        // Stem and two leaves.
        canvas.beginPath();
        // The stem begins at 0.55, above the lowest point of the front petals at 0.58, so the
        // bloom painted later hides its upper end.
        canvas.moveTo(b.at(0.5, 0.55));
        canvas.curveTo(b.at(0.52, 0.7), b.at(0.46, 0.82), b.at(0.5, 0.98));
        stroked(canvas, shaded(leaf, 0.85), std::max(1.0, b.side() * 0.06));
        for (int side : {-1, 1}) {
            // The left leaf sits lower than the right one, so the pair is not symmetrical.
            // Everything else in the leaf is measured from this height: it leaves and rejoins the
            // stem at y + 0.06, and its tip is 0.32 out at y - 0.02.
            const double y = side < 0 ? 0.74 : 0.66;
            fillShaded(canvas, [&] {
                canvas.beginPath();
                canvas.moveTo(b.at(0.5, y + 0.06));
                canvas.quadCurveTo(b.at(0.5 + side * 0.12, y - 0.1), b.at(0.5 + side * 0.32, y - 0.02));
                canvas.quadCurveTo(b.at(0.5 + side * 0.2, y + 0.12), b.at(0.5, y + 0.06));
                canvas.closePath();
            }, leaf, b.part(0.2, y - 0.1, 0.6, 0.2), line * 0.8);
        }
        // The bloom: a back petal, the inner bud with its curl, two front petals wrapping it.
        fillShaded(canvas, [&] {
            canvas.beginPath();
            canvas.addEllipse(b.part(0.24, 0.06, 0.52, 0.38));
        }, shaded(bloom, 0.82), b.part(0, 0.06, 1, 0.38), line);
        fillShaded(canvas, [&] {
            canvas.beginPath();
            canvas.addEllipse(b.part(0.36, 0.12, 0.28, 0.26));
        }, bloom, b.part(0, 0.12, 1, 0.26), line);
        canvas.beginPath();
        // The curl sweeps 1.4 pi, or 252 degrees, from 162 degrees round over the top. The open
        // gap falls at the lower left, since positive angles run downwards here.
        canvas.arc(b.at(0.5, 0.25), b.side() * 0.07, kPi * 0.9, kPi * 2.3, true);
        stroked(canvas, shaded(bloom, 0.6), std::max(1.0, b.side() * 0.035));
        for (int side : {-1, 1}) {
            fillShaded(canvas, [&] {
                canvas.beginPath();
                canvas.moveTo(b.at(0.5 + side * 0.27, 0.22));
                canvas.curveTo(b.at(0.5 + side * 0.3, 0.46), b.at(0.5 + side * 0.12, 0.58), b.at(0.5, 0.58));
                // The first control point lies 0.02 beyond the centre line, on the other petal's
                // side, so the inner edges overlap rather than leave a slit. The right petal is
                // painted second and lies on top; its paler fill sets it apart.
                canvas.curveTo(b.at(0.5 - side * 0.02, 0.46), b.at(0.5 + side * 0.06, 0.34), b.at(0.5 + side * 0.27, 0.22));
                canvas.closePath();
            }, side < 0 ? bloom : paler(bloom, 0.12), b.part(0, 0.22, 1, 0.36), line);
        }
    };
}

Figure heartShape(Color fill) {
    return [=](Canvas& canvas, const Rect& r) {
        const Box b{r};
        fillShaded(canvas, [&] {
            canvas.beginPath();
            canvas.moveTo(b.at(0.5, 0.92));
            // Control points may lie outside the box because they only pull the curve. Halfway
            // along, this one is at u = (0.5 - 3 * 0.12 + 3 * 0.16 + 0.5) / 8 = 0.14, well inside.
            // The second curve mirrors it with 1 - u, in reverse order to close the outline.
            canvas.curveTo(b.at(-0.12, 0.5), b.at(0.16, -0.06), b.at(0.5, 0.26));
            canvas.curveTo(b.at(0.84, -0.06), b.at(1.12, 0.5), b.at(0.5, 0.92));
            canvas.closePath();
        }, fill, b.part(0, 0.08, 1, 0.84), 0);
        // A gleam on the left lobe.
        canvas.beginPath();
        // The arc runs from 189 to 261 degrees, the upper left part of a circle, so the gleam
        // follows the bend of the lobe.
        canvas.arc(b.at(0.3, 0.34), b.side() * 0.11, kPi * 1.05, kPi * 1.45, true);
        stroked(canvas, paler(fill, 0.7).withAlpha(0.8), std::max(1.0, b.side() * 0.06));
    };
}

// A flat silhouette with a gap of 0.04 between the head, which ends at 0.56, and the shoulders,
// which start at 0.6. The shoulders end flush with the bottom of the box, so callers can set them
// on an edge. The clip is undone at the end so that it doesn't bind what is drawn next.
Figure portrait(Color fill) {
    return [=](Canvas& canvas, const Rect& r) {
        const Box b{r};
        canvas.save();
        canvas.clipToRect(r);
        canvas.setFillColor(fill);
        canvas.fillEllipse(b.part(0.31, 0.14, 0.38, 0.42));
        canvas.beginPath();
        canvas.moveTo(b.at(0.1, 1.0));
        canvas.curveTo(b.at(0.1, 0.7), b.at(0.3, 0.6), b.at(0.5, 0.6));
        canvas.curveTo(b.at(0.7, 0.6), b.at(0.9, 0.7), b.at(0.9, 1.0));
        canvas.closePath();
        canvas.fillPath();
        canvas.restore();
    };
}

Figure personWithPlus(Color fill) {
    // The two boxes overlap, between 0.6 and 0.78 across and 0.5 and 0.8 down. Both parts share
    // one colour, so enlarging either soon makes them run together.
    return together({within(portrait(fill), Rect(0, 0.02, 0.78, 0.78)), within(plus(fill), Rect(0.6, 0.5, 0.4, 0.4))});
}

Figure people(Color fill) {
    return [=](Canvas& canvas, const Rect& r) {
        const Box b{r};
        // The person behind is painted first and fainter. Scaling the fill's own alpha rather than
        // setting a fixed one keeps the difference for translucent fills: 0.5 becomes 0.35.
        canvas.setFillColor(fill.withAlpha(fill.alpha() * 0.7));
        canvas.fillEllipse(b.part(0.56, 0.2, 0.26, 0.28));
        canvas.beginPath();
        canvas.addRoundedRect(b.part(0.5, 0.52, 0.42, 0.3), b.side() * 0.12);
        canvas.fillPath();
        canvas.setFillColor(fill);
        canvas.fillEllipse(b.part(0.2, 0.16, 0.3, 0.32));
        canvas.beginPath();
        canvas.addRoundedRect(b.part(0.08, 0.52, 0.54, 0.34), b.side() * 0.14);
        canvas.fillPath();
    };
}

Figure speechBubble(Color fill, std::optional<Color> dots) {
    return [=](Canvas& canvas, const Rect& r) {
        const Box b{r};
        canvas.beginPath();
        canvas.addRoundedRect(b.part(0.08, 0.14, 0.84, 0.56), b.side() * 0.16);
        canvas.setFillColor(fill);
        canvas.fillPath();
        // The tail's upper corners, at 0.62 and 0.66, lie inside the bubble, which ends at 0.7, so
        // the two fills join without a seam. The fill colour set for the bubble still applies.
        polyline(canvas, b, {{0.26, 0.62}, {0.2, 0.88}, {0.46, 0.66}}, true);
        canvas.fillPath();
        // Without a dots colour the bubble stays plain. The dots are centred on v = 0.36 + 0.06 =
        // 0.42, which is also the middle of the bubble.
        if (dots) {
            canvas.setFillColor(*dots);
            for (double u : {0.3, 0.5, 0.7}) canvas.fillEllipse(b.part(u - 0.06, 0.36, 0.12, 0.12));
        }
    };
}

Figure shareArrow(Color color) {
    return [=](Canvas& canvas, const Rect& r) {
        const Box b{r};
        // A curved shaft rising from the lower left, and a head pointing right.
        canvas.beginPath();
        canvas.moveTo(b.at(0.16, 0.84));
        // The shaft ends at 0.6, beyond the back edge of the head at 0.56. The head is filled over
        // it and takes in the round cap.
        canvas.curveTo(b.at(0.16, 0.56), b.at(0.32, 0.42), b.at(0.6, 0.42));
        stroked(canvas, color, b.side() * 0.14);
        polyline(canvas, b, {{0.56, 0.18}, {0.88, 0.42}, {0.56, 0.66}}, true);
        canvas.setFillColor(color);
        canvas.fillPath();
    };
}

Figure photoCamera(Color body, Color lens) {
    return [=](Canvas& canvas, const Rect& r) {
        const Box b{r};
        canvas.setFillColor(body);
        canvas.beginPath();
        // The hump and the body overlap from 0.28 to 0.34 and share one path, so a single fill
        // paints both.
        canvas.addRoundedRect(b.part(0.34, 0.2, 0.32, 0.14), b.side() * 0.04);
        canvas.addRoundedRect(b.part(0.1, 0.28, 0.8, 0.52), b.side() * 0.1);
        canvas.fillPath();
        canvas.setFillColor(lens);
        // The lens and the pupil inside it are both centred on (0.5, 0.53): 0.33 + 0.17 and 0.41 +
        // 0.09 across, 0.36 + 0.17 and 0.44 + 0.09 down. Move them together to keep the ring even.
        canvas.fillEllipse(b.part(0.33, 0.36, 0.34, 0.34));
        canvas.setFillColor(body);
        canvas.fillEllipse(b.part(0.41, 0.44, 0.18, 0.18));
    };
}

Figure videoCamera(Color color) {
    return [=](Canvas& canvas, const Rect& r) {
        const Box b{r};
        canvas.setFillColor(color);
        canvas.beginPath();
        canvas.addRoundedRect(b.part(0.06, 0.28, 0.6, 0.46), b.side() * 0.1);
        canvas.fillPath();
        // The triangle's point at 0.62 lies inside the body, which reaches 0.66, so the two parts
        // touch without a gap.
        polyline(canvas, b, {{0.62, 0.5}, {0.94, 0.28}, {0.94, 0.74}}, true);
        canvas.fillPath();
    };
}

Figure picture(Color frame, Color hills) {
    return [=](Canvas& canvas, const Rect& r) {
        const Box b{r};
        canvas.beginPath();
        canvas.addRoundedRect(b.part(0.12, 0.2, 0.76, 0.6), b.side() * 0.06);
        canvas.setStrokeColor(frame);
        canvas.setLineWidth(std::max(1.0, b.side() * 0.06));
        canvas.strokePath();
        canvas.setFillColor(hills);
        polyline(canvas, b, {{0.18, 0.74}, {0.38, 0.46}, {0.52, 0.62}, {0.62, 0.52}, {0.82, 0.74}}, true);
        canvas.fillPath();
        // The sun uses the colour of the hills, not of the frame, because that fill is still set.
        canvas.fillEllipse(b.part(0.6, 0.3, 0.1, 0.1));
    };
}

Figure star(Color fill) {
    return [=](Canvas& canvas, const Rect& r) {
        const Box b{r};
        // A five-pointed star reaches a full radius upwards but only about 0.81 of it downwards.
        // Shifting the centre to 0.53 evens that out: in a square box the tips lie at about 0.05
        // and 0.92.
        const Point c = b.at(0.5, 0.53);
        const double outer = b.side() * 0.48, inner = outer * 0.45;
        fillShaded(canvas, [&] {
            canvas.beginPath();
            for (int i = 0; i < 10; ++i) {
                // Ten corners at steps of 36 degrees alternate between tip and notch, starting at
                // -90 degrees so that the first tip points straight up. The inner radius of 0.45
                // of the outer sets how sharp the tips look.
                const double radius = i % 2 == 0 ? outer : inner;
                const double a = -kPi / 2 + i * kPi / 5;
                const Point p{c.x + radius * std::cos(a), c.y + radius * std::sin(a)};
                if (i == 0)
                    canvas.moveTo(p);
                else
                    canvas.lineTo(p);
            }
            canvas.closePath();
        }, fill, r, outlineOf(b) * 0.8);
    };
}

Figure crown(Color fill) {
    return [=](Canvas& canvas, const Rect& r) {
        const Box b{r};
        fillShaded(canvas, [&] {
            polyline(canvas, b, {{0.1, 0.78}, {0.06, 0.3}, {0.3, 0.52}, {0.5, 0.16}, {0.7, 0.52}, {0.94, 0.3}, {0.9, 0.78}}, true);
        }, fill, b.part(0, 0.16, 1, 0.62), outlineOf(b));
        canvas.setFillColor(shaded(fill, 0.8));
        // The band reaches from 0.7 to 0.8 and so covers the crown's base line at 0.78, outline
        // included. It has to come after the shaded fill.
        canvas.fillRect(b.part(0.1, 0.7, 0.8, 0.1));
        canvas.setFillColor(Color::rgb255(226, 62, 87));
        canvas.fillEllipse(b.part(0.44, 0.46, 0.12, 0.12));
    };
}

Figure gem(Color fill) {
    return [=](Canvas& canvas, const Rect& r) {
        const Box b{r};
        fillShaded(canvas, [&] {
            polyline(canvas, b, {{0.26, 0.18}, {0.74, 0.18}, {0.94, 0.4}, {0.5, 0.9}, {0.06, 0.4}}, true);
        }, fill, b.part(0, 0.18, 1, 0.72), outlineOf(b));
        // Facets.
        polyline(canvas, b, {{0.06, 0.4}, {0.94, 0.4}});
        stroked(canvas, paler(fill, 0.55), std::max(0.8, b.side() * 0.04));
        // The facet lines meet at 0.86, short of the gem's tip at 0.9. Half their usual width is
        // 0.02, so the round join stays inside the outline.
        polyline(canvas, b, {{0.36, 0.4}, {0.5, 0.86}, {0.64, 0.4}});
        stroked(canvas, paler(fill, 0.55), std::max(0.8, b.side() * 0.04));
    };
}

Figure bolt(Color fill) {
    return [=](Canvas& canvas, const Rect& r) {
        const Box b{r};
        fillShaded(canvas, [&] {
            polyline(canvas, b, {{0.58, 0.04}, {0.2, 0.56}, {0.46, 0.56}, {0.38, 0.96}, {0.8, 0.4}, {0.54, 0.4}}, true);
        }, fill, r, outlineOf(b) * 0.8);
    };
}

Figure microphone(Color color) {
    return [=](Canvas& canvas, const Rect& r) {
        const Box b{r};
        canvas.beginPath();
        // The radius of 0.13 is half the width of 0.26, which makes both ends of the capsule full
        // half circles.
        canvas.addRoundedRect(b.part(0.37, 0.08, 0.26, 0.48), b.side() * 0.13);
        canvas.setFillColor(color);
        canvas.fillPath();
        canvas.beginPath();
        // From 0 to pi the arc passes through the bottom, where it reaches 0.42 + 0.23 = 0.65. The
        // stem starts at 0.66, and the widths of the two strokes close that small step.
        canvas.arc(b.at(0.5, 0.42), b.side() * 0.23, 0, kPi, true);
        stroked(canvas, color, b.side() * 0.07);
        polyline(canvas, b, {{0.5, 0.66}, {0.5, 0.84}});
        stroked(canvas, color, b.side() * 0.07);
        polyline(canvas, b, {{0.33, 0.86}, {0.67, 0.86}});
        stroked(canvas, color, b.side() * 0.08);
    };
}

Figure loudspeaker(Color color) {
    return [=](Canvas& canvas, const Rect& r) {
        const Box b{r};
        canvas.setFillColor(color);
        polyline(canvas, b, {{0.1, 0.38}, {0.26, 0.38}, {0.5, 0.16}, {0.5, 0.84}, {0.26, 0.62}, {0.1, 0.62}}, true);
        canvas.fillPath();
        for (double radius : {0.14, 0.28}) {
            canvas.beginPath();
            // The waves open about 51 degrees above and below the horizontal, towards the right,
            // and share a centre just in front of the cone.
            canvas.arc(b.at(0.54, 0.5), radius * b.side(), -kPi / 3.5, kPi / 3.5, true);
            stroked(canvas, color, b.side() * 0.07);
        }
    };
}

Figure magnifier(Color color) {
    return [=](Canvas& canvas, const Rect& r) {
        const Box b{r};
        canvas.beginPath();
        canvas.addEllipse(b.part(0.14, 0.14, 0.5, 0.5));
        stroked(canvas, color, b.side() * 0.1);
        // The lens has its centre at 0.39 and a radius of 0.25, so on the diagonal its edge is
        // near 0.57. The handle starts at 0.6, within reach of the ring's stroke, and its round
        // cap closes the joint.
        polyline(canvas, b, {{0.6, 0.6}, {0.84, 0.84}});
        stroked(canvas, color, b.side() * 0.13);
    };
}

Figure padlock(Color body) {
    return [=](Canvas& canvas, const Rect& r) {
        const Box b{r};
        canvas.beginPath();
        // The arc goes over the top from (0.28, 0.42) to (0.72, 0.42). The right leg continues it,
        // while the left one needs its own moveTo. Both legs end at 0.5, below the top of the body
        // at 0.44, so the body painted afterwards covers their ends.
        canvas.arc(b.at(0.5, 0.42), b.side() * 0.22, kPi, 2 * kPi, true);
        canvas.lineTo(b.at(0.72, 0.5));
        canvas.moveTo(b.at(0.28, 0.5));
        canvas.lineTo(b.at(0.28, 0.42));
        canvas.setStrokeColor(body);
        canvas.setLineWidth(b.side() * 0.12);
        canvas.strokePath();
        canvas.beginPath();
        canvas.addRoundedRect(b.part(0.14, 0.44, 0.72, 0.5), b.side() * 0.1);
        canvas.setFillColor(body);
        canvas.fillPath();
        // The keyhole.
        canvas.setFillColor(paler(body, 0.75));
        canvas.fillEllipse(b.part(0.44, 0.58, 0.12, 0.12));
        // The slot starts at 0.64, the middle of the round hole, and is centred on 0.475 + 0.025 =
        // 0.5, so the two form one keyhole.
        canvas.fillRect(b.part(0.475, 0.64, 0.05, 0.16));
    };
}

Figure coin(Color metal, std::string mark) {
    return [=](Canvas& canvas, const Rect& r) {
        const Box b{r};
        const double line = outlineOf(b);
        fillShaded(canvas, [&] {
            canvas.beginPath();
            canvas.addEllipse(b.part(0.06, 0.06, 0.88, 0.88));
        }, metal, r, line);
        canvas.beginPath();
        canvas.addEllipse(b.part(0.18, 0.18, 0.64, 0.64));
        stroked(canvas, shaded(metal, 0.78), std::max(0.8, b.side() * 0.04));
        // The box is shifted down by 0.02, which lowers the mark slightly against the exact centre
        // of the coin.
        lettering(mark, shaded(metal, 0.55), 0.46)(canvas, b.part(0, 0.02, 1, 1));
    };
}

Figure moneyBag(Color cloth) {
    return [=](Canvas& canvas, const Rect& r) {
        const Box b{r};
        const double line = outlineOf(b);
        fillShaded(canvas, [&] {
            canvas.beginPath();
            canvas.moveTo(b.at(0.4, 0.3));
            canvas.curveTo(b.at(0.06, 0.5), b.at(0.08, 0.92), b.at(0.5, 0.92));
            canvas.curveTo(b.at(0.92, 0.92), b.at(0.94, 0.5), b.at(0.6, 0.3));
            canvas.closePath();
        }, cloth, b.part(0, 0.3, 1, 0.62), line);
        // The gathered neck and its tie.
        fillShaded(canvas, [&] {
            polyline(canvas, b, {{0.36, 0.08}, {0.64, 0.08}, {0.58, 0.28}, {0.42, 0.28}}, true);
        }, cloth, b.part(0, 0.08, 1, 0.2), line);
        // The tie runs at 0.3, over the break between the neck, which ends at 0.28, and the bag,
        // which starts at 0.3. Being 0.07 wide, it covers both outlines there, so it must be drawn
        // after them.
        polyline(canvas, b, {{0.38, 0.3}, {0.62, 0.3}});
        stroked(canvas, shaded(cloth, 0.55), std::max(1.0, b.side() * 0.07));
        // The sign is sized by the height of this strip, not of the whole box: 0.6 * 0.42 is about
        // 0.25 of the full height.
        lettering("¥", shaded(cloth, 0.45), 0.6)(canvas, b.part(0, 0.46, 1, 0.42));
    };
}

Figure backpack(Color cloth) {
    return [=](Canvas& canvas, const Rect& r) {
        const Box b{r};
        const double line = outlineOf(b);
        canvas.beginPath();
        // The handle loop runs down to 0.26, but the body starts at 0.18 and is painted over it,
        // so only the upper part shows.
        canvas.addRoundedRect(b.part(0.36, 0.06, 0.28, 0.2), b.side() * 0.08);
        stroked(canvas, shaded(cloth, 0.6), b.side() * 0.07);
        fillShaded(canvas, [&] {
            canvas.beginPath();
            canvas.addRoundedRect(b.part(0.18, 0.18, 0.64, 0.76), b.side() * 0.2);
        }, cloth, b.part(0, 0.18, 1, 0.76), line);
        fillShaded(canvas, [&] {
            canvas.beginPath();
            canvas.addRoundedRect(b.part(0.3, 0.56, 0.4, 0.28), b.side() * 0.08);
        }, shaded(cloth, 0.85), b.part(0, 0.56, 1, 0.28), line);
        polyline(canvas, b, {{0.3, 0.66}, {0.7, 0.66}});
        stroked(canvas, shaded(cloth, 0.6), std::max(0.8, b.side() * 0.035));
        polyline(canvas, b, {{0.18, 0.42}, {0.82, 0.42}});
        stroked(canvas, shaded(cloth, 0.7), std::max(0.8, b.side() * 0.035));
    };
}

Figure shoppingBag(Color paper) {
    return [=](Canvas& canvas, const Rect& r) {
        const Box b{r};
        canvas.beginPath();
        // The handle's ends stop at 0.36, just below the bag's top edge at 0.34, and the paper
        // painted next covers them.
        canvas.arc(b.at(0.5, 0.36), b.side() * 0.16, kPi, 2 * kPi, true);
        stroked(canvas, shaded(paper, 0.55), b.side() * 0.08);
        fillShaded(canvas, [&] {
            polyline(canvas, b, {{0.18, 0.34}, {0.82, 0.34}, {0.88, 0.9}, {0.12, 0.9}}, true);
        }, paper, b.part(0, 0.34, 1, 0.56), outlineOf(b));
    };
}

Figure hammer(Color head, Color handle) {
    return [=](Canvas& canvas, const Rect& r) {
        const Box b{r};
        // Lines and the head's corners follow the shorter side, so the hammer can be drawn in a
        // long, narrow box without getting heavy outlines. The handle's rounding follows the width
        // because the handle's own width does.
        const double line = std::max(1.0, std::min(r.width(), r.height()) * 0.03);
        fillShaded(canvas, [&] {
            canvas.beginPath();
            canvas.addRoundedRect(b.part(0.42, 0.28, 0.16, 0.7), r.width() * 0.07);
        }, handle, b.part(0, 0.28, 1, 0.7), line);
        // The head reaches down to 0.33 and covers the top of the handle, which starts at 0.28.
        fillShaded(canvas, [&] {
            canvas.beginPath();
            canvas.addRoundedRect(b.part(0.05, 0.03, 0.9, 0.3), std::min(r.width(), r.height()) * 0.1);
        }, head, b.part(0, 0.03, 1, 0.3), line);
    };
}

// Rotates a figure about the centre of its box by an angle in radians. The box itself isn't
// refitted, so corners of a turned figure can stand out beyond it.
Figure turned(Figure figure, double angle) {
    return [=](Canvas& canvas, const Rect& r) {
        const Point c{r.x() + r.width() / 2, r.y() + r.height() / 2};
        canvas.save();
        // The transforms act on points in reverse order: the centre moves to the origin, the turn
        // happens there, and the centre moves back. Swapping the two translations would swing the
        // figure around some other point.
        canvas.translate(c.x, c.y);
        canvas.rotate(angle);
        canvas.translate(-c.x, -c.y);
        figure(canvas, r);
        canvas.restore();
    };
}

// Builds the outline from four curves running from the top round by the right. It is widest at
// 0.62 of the height, below the middle, which makes the top more pointed than the bottom. The
// handles are level at the top and bottom and upright at the sides, so the curves meet without a
// kink; a changed handle needs its partner changed too. The path is only built, so it can serve as
// a fillShaded callback.
void eggPath(Canvas& canvas, const Rect& r) {
    const double cx = r.x() + r.width() / 2, top = r.y(), bottom = r.y() + r.height();
    const double left = r.x(), right = r.x() + r.width(), h = r.height(), w = r.width();
    canvas.beginPath();
    canvas.moveTo(Point{cx, top});
    canvas.curveTo(Point{cx + 0.3 * w, top}, Point{right, top + 0.3 * h}, Point{right, top + 0.62 * h});
    canvas.curveTo(Point{right, top + 0.86 * h}, Point{cx + 0.3 * w, bottom}, Point{cx, bottom});
    canvas.curveTo(Point{cx - 0.3 * w, bottom}, Point{left, top + 0.86 * h}, Point{left, top + 0.62 * h});
    canvas.curveTo(Point{left, top + 0.3 * h}, Point{cx - 0.3 * w, top}, Point{cx, top});
    canvas.closePath();
}

Figure egg(Color shell) {
    return [=](Canvas& canvas, const Rect& r) {
        const Box b{r};
        const Rect body = b.part(0.18, 0.06, 0.64, 0.88);
        fillShaded(canvas, [&] { eggPath(canvas, body); }, shell, body, outlineOf(b));
        canvas.setFillColor(Color::white(1, 0.6));
        canvas.fillEllipse(b.part(0.3, 0.2, 0.12, 0.2));
    };
}

Figure partyPopper() {
    return [](Canvas& canvas, const Rect& r) {
        const Box b{r};
        const double line = outlineOf(b);
        // A striped cone pointing to the lower left, with confetti flying from its mouth.
        fillShaded(canvas, [&] { polyline(canvas, b, {{0.08, 0.92}, {0.28, 0.36}, {0.64, 0.72}}, true); },
                   Color::rgb255(236, 84, 120), b.part(0, 0.36, 1, 0.56), line);
        // Both ends of the stripe lie almost exactly on the cone's two long sides, so moving the
        // cone's corners means moving these points as well.
        polyline(canvas, b, {{0.2, 0.58}, {0.42, 0.78}});
        stroked(canvas, Color::white(1, 0.9), std::max(1.0, b.side() * 0.06));
        const struct {
            double u, v;
            Color color;
        } bits[] = {{0.56, 0.2, Color::rgb255(98, 176, 240)}, {0.76, 0.36, Color::rgb255(120, 200, 90)},
                    {0.84, 0.14, Color::rgb255(150, 80, 220)}, {0.42, 0.1, Color::rgb255(120, 200, 90)},
                    {0.7, 0.56, Color::rgb255(98, 176, 240)}};
        for (const auto& bit : bits) {
            canvas.setFillColor(bit.color);
            // The table holds the centres of the confetti dots, so half the size of 0.12 is taken
            // off to get the corner.
            canvas.fillEllipse(b.part(bit.u - 0.06, bit.v - 0.06, 0.12, 0.12));
        }
        canvas.beginPath();
        // The streamer starts close to the middle of the cone's mouth, which is at (0.46, 0.54)
        // between its two corners.
        canvas.moveTo(b.at(0.46, 0.52));
        canvas.quadCurveTo(b.at(0.56, 0.36), b.at(0.68, 0.4));
        stroked(canvas, Color::rgb255(255, 214, 64), std::max(1.0, b.side() * 0.06));
    };
}

Figure megaphone(Color color) {
    return [=](Canvas& canvas, const Rect& r) {
        const Box b{r};
        canvas.setFillColor(color);
        polyline(canvas, b, {{0.12, 0.38}, {0.34, 0.38}, {0.76, 0.12}, {0.76, 0.88}, {0.34, 0.62}, {0.12, 0.62}}, true);
        canvas.fillPath();
        polyline(canvas, b, {{0.24, 0.64}, {0.3, 0.86}});
        stroked(canvas, color, b.side() * 0.1);
        polyline(canvas, b, {{0.86, 0.4}, {0.86, 0.6}});
        stroked(canvas, color, b.side() * 0.08);
    };
}

Figure trashCan(Color color) {
    return [=](Canvas& canvas, const Rect& r) {
        const Box b{r};
        // One width serves the lid, its grip and the bin; the ribs use 0.8 of it so that they look
        // lighter than the outline.
        const double w = b.side() * 0.07;
        polyline(canvas, b, {{0.2, 0.26}, {0.8, 0.26}});
        stroked(canvas, color, w);
        polyline(canvas, b, {{0.4, 0.26}, {0.42, 0.16}, {0.58, 0.16}, {0.6, 0.26}});
        stroked(canvas, color, w);
        polyline(canvas, b, {{0.26, 0.34}, {0.31, 0.86}, {0.69, 0.86}, {0.74, 0.34}});
        stroked(canvas, color, w);
        for (double u : {0.42, 0.58}) {
            polyline(canvas, b, {{u, 0.42}, {u, 0.76}});
            stroked(canvas, color, w * 0.8);
        }
    };
}

Figure pencil(Color color) {
    return [=](Canvas& canvas, const Rect& r) {
        const Box b{r};
        canvas.save();
        // The pencil is laid out upright with its tip down and then turned by 45 degrees about the
        // middle of the box, so the coordinates below are those before the turn. Gaps of 0.04,
        // from 0.2 to 0.24 and 0.7 to 0.74, are what separates the parts, which share one colour.
        const Point pivot = b.at(0.5, 0.5);
        canvas.translate(pivot.x, pivot.y);
        canvas.rotate(kPi / 4);
        canvas.translate(-pivot.x, -pivot.y);
        canvas.setFillColor(color);
        canvas.beginPath();
        canvas.addRoundedRect(b.part(0.4, 0.06, 0.2, 0.14), b.side() * 0.04);
        canvas.fillPath();
        canvas.fillRect(b.part(0.4, 0.24, 0.2, 0.46));
        polyline(canvas, b, {{0.4, 0.74}, {0.6, 0.74}, {0.5, 0.94}}, true);
        canvas.fillPath();
        canvas.restore();
    };
}

Figure flag(Color cloth) {
    return [=](Canvas& canvas, const Rect& r) {
        const Box b{r};
        polyline(canvas, b, {{0.22, 0.1}, {0.22, 0.92}});
        stroked(canvas, shaded(cloth, 0.45), b.side() * 0.09);
        fillShaded(canvas, [&] {
            canvas.beginPath();
            canvas.moveTo(b.at(0.26, 0.12));
            canvas.curveTo(b.at(0.46, 0.04), b.at(0.6, 0.2), b.at(0.84, 0.12));
            canvas.lineTo(b.at(0.84, 0.54));
            // The lower edge repeats the upper one 0.42 further down, with its points in reverse
            // order: 0.12, 0.04 and 0.2 become 0.54, 0.46 and 0.62. The cloth therefore keeps the
            // same height along the whole wave.
            canvas.curveTo(b.at(0.6, 0.62), b.at(0.46, 0.46), b.at(0.26, 0.54));
            canvas.closePath();
        }, cloth, b.part(0, 0.08, 1, 0.5), outlineOf(b));
    };
}

Figure keyboard(Color color) {
    return [=](Canvas& canvas, const Rect& r) {
        const Box b{r};
        canvas.beginPath();
        canvas.addRoundedRect(b.part(0.06, 0.22, 0.88, 0.56), b.side() * 0.08);
        stroked(canvas, color, std::max(1.0, b.side() * 0.07));
        canvas.setFillColor(color);
        for (int row = 0; row < 2; ++row)
            for (int key = 0; key < 4; ++key) canvas.fillRect(b.part(0.17 + key * 0.18, 0.32 + row * 0.14, 0.1, 0.08));
        canvas.fillRect(b.part(0.3, 0.62, 0.4, 0.07));
    };
}

Figure envelope(Color color) {
    return [=](Canvas& canvas, const Rect& r) {
        const Box b{r};
        polyline(canvas, b, {{0.12, 0.26}, {0.88, 0.26}, {0.88, 0.76}, {0.12, 0.76}}, true);
        stroked(canvas, color, b.side() * 0.08);
        polyline(canvas, b, {{0.14, 0.3}, {0.5, 0.56}, {0.86, 0.3}});
        stroked(canvas, color, b.side() * 0.08);
    };
}

Figure appTiles(Color color) {
    return [=](Canvas& canvas, const Rect& r) {
        const Box b{r};
        canvas.setFillColor(color);
        // Two tiles of 0.32 with a gap of 0.08 leave equal margins: 0.14 + 0.32 = 0.46, and 0.54 +
        // 0.32 = 0.86.
        for (double u : {0.14, 0.54})
            for (double v : {0.14, 0.54}) {
                canvas.beginPath();
                canvas.addRoundedRect(b.part(u, v, 0.32, 0.32), b.side() * 0.07);
                canvas.fillPath();
            }
    };
}

Figure wifi(Color color) {
    return [=](Canvas& canvas, const Rect& r) {
        const Box b{r};
        for (double radius : {0.22, 0.4, 0.58}) {
            canvas.beginPath();
            // The two angles lie equally far, about 50 degrees, to either side of straight up. The
            // arcs share their centre (0.5, 0.8) with the dot below, so the waves spread out from
            // it.
            canvas.arc(b.at(0.5, 0.8), radius * b.side(), -kPi * 0.78, -kPi * 0.22, true);
            stroked(canvas, color, b.side() * 0.09);
        }
        canvas.setFillColor(color);
        canvas.fillEllipse(b.part(0.43, 0.73, 0.14, 0.14));
    };
}

Figure femaleSign(Color color) {
    return [=](Canvas& canvas, const Rect& r) {
        const Box b{r};
        const double w = b.side() * 0.12;
        canvas.beginPath();
        canvas.addEllipse(b.part(0.28, 0.06, 0.44, 0.44));
        stroked(canvas, color, w);
        polyline(canvas, b, {{0.5, 0.52}, {0.5, 0.94}});
        stroked(canvas, color, w);
        polyline(canvas, b, {{0.32, 0.74}, {0.68, 0.74}});
        stroked(canvas, color, w);
    };
}

Figure maleSign(Color color) {
    return [=](Canvas& canvas, const Rect& r) {
        const Box b{r};
        const double w = b.side() * 0.12;
        canvas.beginPath();
        canvas.addEllipse(b.part(0.08, 0.4, 0.46, 0.46));
        stroked(canvas, color, w);
        // The shaft starts where the ring's edge lies at 45 degrees: the centre (0.31, 0.63) moved
        // by 0.23 * 0.71 gives about (0.47, 0.47).
        polyline(canvas, b, {{0.48, 0.46}, {0.86, 0.1}});
        stroked(canvas, color, w);
        polyline(canvas, b, {{0.56, 0.1}, {0.88, 0.1}, {0.88, 0.42}});
        stroked(canvas, color, w);
    };
}

Figure tapHint(Color color) {
    return [=](Canvas& canvas, const Rect& r) {
        const Box b{r};
        // An arrow pointing up at what to tap, and the ripples of a tap at its tip.
        polyline(canvas, b, {{0.5, 0.96}, {0.5, 0.36}});
        stroked(canvas, color, b.side() * 0.1);
        polyline(canvas, b, {{0.3, 0.52}, {0.5, 0.3}, {0.7, 0.52}});
        stroked(canvas, color, b.side() * 0.1);
        for (double radius : {0.16, 0.28}) {
            canvas.beginPath();
            // The ripples span 207 to 333 degrees, evenly about straight up. They use 0.7 of the
            // colour's own alpha, so they stay fainter than the arrow whatever alpha is passed in.
            canvas.arc(b.at(0.5, 0.18), radius * b.side(), kPi * 1.15, kPi * 1.85, true);
            stroked(canvas, color.withAlpha(color.alpha() * 0.7), b.side() * 0.05);
        }
    };
}

Figure medal(Color metal, Color ribbon, std::string number) {
    return [=](Canvas& canvas, const Rect& r) {
        const double line = std::max(1.0, std::min(r.width(), r.height()) * 0.045);
        // The largest disc that fits the lower part; two ribbon tails from the top edge to it.
        const double d = std::min(r.width() * 0.9, r.height() * 0.7);
        const Rect disc(r.x() + (r.width() - d) / 2, r.y() + r.height() - d - line / 2, d, d);
        const double cx = r.x() + r.width() / 2;
        for (int side : {-1, 1}) {
            fillShaded(canvas, [&] {
                canvas.beginPath();
                canvas.moveTo(Point{cx + side * r.width() * 0.44, r.y()});
                canvas.lineTo(Point{cx + side * r.width() * 0.1, r.y()});
                // The tails cross slightly, as each inner corner goes 0.08 of the diameter past
                // the centre line. They end 0.3 of the diameter inside the disc, which is wide
                // enough there to hide them once it is painted.
                canvas.lineTo(Point{cx - side * d * 0.08, disc.y() + d * 0.3});
                canvas.lineTo(Point{cx + side * d * 0.3, disc.y() + d * 0.3});
                canvas.closePath();
            }, side < 0 ? ribbon : shaded(ribbon, 0.85), Rect(r.x(), r.y(), r.width(), disc.y() - r.y()), line * 0.8);
        }
        fillShaded(canvas, [&] {
            canvas.beginPath();
            canvas.addEllipse(disc);
        }, metal, disc, line);
        lettering(number, shaded(metal, 0.42), 0.62)(canvas, disc);
    };
}

Figure brandMark() {
    return [](Canvas& canvas, const Rect& r) {
        const Box b{r};
        canvas.setFillColor(Color::rgb255(226, 62, 87));
        canvas.fillEllipse(r);
        // The triangle points right and looks shifted by its extent, but the mean of its corners,
        // (0.4 + 0.72 + 0.4) / 3, is about 0.51, so it sits balanced on the disc.
        polyline(canvas, b, {{0.4, 0.3}, {0.72, 0.5}, {0.4, 0.7}}, true);
        canvas.setFillColor(Color::whiteColor());
        canvas.fillPath();
    };
}

namespace {

// Covers the whole canvas with a grey vertical gradient before running the given painter, so
// whatever that painter leaves open shows the grey.
Painter greyGround(Painter over) {
    return [=](Canvas& canvas) {
        canvas.drawLinearGradient({{0, Color::rgb255(204, 211, 222)}, {1, Color::rgb255(166, 176, 192)}}, Point{0, 0},
                                  Point{0, canvas.size().height});
        over(canvas);
    };
}

}  // namespace

Painter portraitPlaceholder() {
    // The shoulders reach the bottom edge.
    return greyGround([](Canvas& canvas) {
        const double w = canvas.size().width, h = canvas.size().height, side = std::min(w, h) * 0.86;
        // Centred across but set against the bottom edge by h - side. On a 100 by 120 canvas the
        // side is 86 and the box starts at (7, 34).
        portrait(Color::rgb255(248, 250, 252))(canvas, Rect((w - side) / 2, h - side, side, side));
    });
}

// The corner is a length in canvas units here, not a fraction as in roundedBack.
Painter framedPortrait(double corner) {
    return [=](Canvas& canvas) {
        const Rect whole(Point{}, canvas.size());
        canvas.beginPath();
        canvas.addRoundedRect(whole, corner);
        canvas.setFillColor(Color::whiteColor());
        canvas.fillPath();
        canvas.save();
        canvas.beginPath();
        // Insetting by 1 leaves a white rim one unit wide. The inner radius is smaller by the same
        // 1 so that the rim keeps its width round the corners, and the max stops it going negative
        // for corners below 1.
        canvas.addRoundedRect(Rect(1, 1, whole.width() - 2, whole.height() - 2), std::max(0.0, corner - 1));
        canvas.clip();
        // The placeholder measures itself by the full canvas, not by the clip, so the portrait
        // keeps its size and the clip only trims its edges.
        portraitPlaceholder()(canvas);
        canvas.restore();
    };
}

Painter photoPlaceholder() {
    // Frame and hills get the same grey, and 0.7 of the shorter side leaves a margin of ground
    // around the picture.
    return greyGround(centred(picture(Color::rgb255(150, 158, 172), Color::rgb255(150, 158, 172)), 0.7));
}

}  // namespace pictures
