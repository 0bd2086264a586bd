/*
 * Builds the painters for plain boxes, bars, discs, bubbles and a placeholder face. Calling one of
 * these functions draws nothing: it returns a closure that takes its geometry from the canvas when
 * it is run. Shapes with a rim are first pulled in by half the rim's width, because a stroke lies
 * half on each side of its path and its outer half would otherwise fall off the canvas.
 */
#include "resources/images/generator/Painters.h"

#include "resources/images/generator/Figures.h"

#include <cmath>
#include <numbers>

namespace pictures {

using ui::Canvas;
using ui::Color;
using ui::Point;
using ui::Rect;

namespace {

Rect whole(const Canvas& canvas) { return Rect(Point{}, canvas.size()); }

Rect inset(const Rect& r, double d) {
    return Rect(r.origin.x + d, r.origin.y + d, r.size.width - 2 * d, r.size.height - 2 * d);
}

// Caps the radius at half the shorter side, so a 21 by 30 box never rounds by more than 10.5. It
// only sets the current path; the caller then fills, strokes or clips it.
void roundedPath(Canvas& canvas, const Rect& rect, double radius) {
    canvas.beginPath();
    canvas.addRoundedRect(rect, std::min(radius, std::min(rect.size.width, rect.size.height) / 2));
}

}  // namespace

Painter solid(Color color) {
    return [color](Canvas& canvas) {
        canvas.setFillColor(color);
        canvas.fillRect(whole(canvas));
    };
}

Painter roundedBox(Color fill, double radius, std::optional<Color> rim, double rimWidth) {
    return [=](Canvas& canvas) {
        // A rim 3 wide on a 35 by 35 canvas gives a box from 1.5 to 33.5, so the rim covers just
        // the outer 3 pixels.
        const Rect box = rim ? inset(whole(canvas), rimWidth / 2) : whole(canvas);
        roundedPath(canvas, box, radius);
        canvas.setFillColor(fill);
        if (!rim) {
            canvas.fillPath();
            return;
        }
        canvas.setStrokeColor(*rim);
        canvas.setLineWidth(rimWidth);
        canvas.fillAndStrokePath();
    };
}

Painter writingBox(Color fill, Color rim, Color band, double bandHeight, double radius) {
    return [=](Canvas& canvas) {
        const Rect box = inset(whole(canvas), 0.5);
        canvas.save();
        roundedPath(canvas, box, radius);
        canvas.clip();
        canvas.setFillColor(fill);
        canvas.fillRect(box);
        canvas.setFillColor(band);
        canvas.fillRect(Rect(box.x(), box.maxY() - bandHeight, box.width(), bandHeight));
        canvas.restore();
        // Stroked after the restore, because the clip would cut away the outer half of the rim.
        roundedPath(canvas, box, radius);
        canvas.setStrokeColor(rim);
        canvas.setLineWidth(1);
        canvas.strokePath();
    };
}

Painter gradientBox(Color top, Color bottom, double radius, std::optional<Color> rim) {
    return [=](Canvas& canvas) {
        const Rect box = inset(whole(canvas), rim ? 0.5 : 0);
        canvas.save();
        roundedPath(canvas, box, radius);
        canvas.clip();
        // The clip gives the gradient its rounded corners. The gradient spans the canvas, not the
        // inset box, so adding a rim does not shift the shades.
        canvas.drawLinearGradient({{0, top}, {1, bottom}}, Point{0, 0}, Point{0, canvas.size().height});
        canvas.restore();
        if (rim) {
            roundedPath(canvas, box, radius);
            canvas.setStrokeColor(*rim);
            canvas.setLineWidth(1);
            canvas.strokePath();
        }
    };
}

Painter underlinedBar(Color fill, Color line) {
    return [=](Canvas& canvas) {
        const auto size = canvas.size();
        canvas.setFillColor(fill);
        canvas.fillRect(whole(canvas));
        canvas.setFillColor(line);
        canvas.fillRect(Rect(0, size.height - 1, size.width, 1));
    };
}

Painter disc(Color fill, std::optional<Color> rim) {
    return [=](Canvas& canvas) {
        // The ellipse follows the canvas, so it is a circle only on a square one.
        const Rect box = inset(whole(canvas), rim ? 0.5 : 0);
        canvas.beginPath();
        canvas.addEllipse(box);
        canvas.setFillColor(fill);
        if (!rim) {
            canvas.fillPath();
            return;
        }
        canvas.setStrokeColor(*rim);
        canvas.setLineWidth(1);
        canvas.fillAndStrokePath();
    };
}

Painter bubble(Color fill, double arrow, bool arrowOnTop) {
    return [=](Canvas& canvas) {
        const auto size = canvas.size();
        const double mid = size.width / 2;
        // `arrow` is both the arrow's height and half its base: on a 120 by 40 canvas with an
        // arrow of 10 at the top, the body starts at y = 10 and the triangle runs (50, 10), (60,
        // 0), (70, 10). The two meet without overlapping, which keeps a translucent fill even.
        const Rect body = arrowOnTop ? Rect(0, arrow, size.width, size.height - arrow)
                                     : Rect(0, 0, size.width, size.height - arrow);
        canvas.setFillColor(fill);
        roundedPath(canvas, body, 6);
        canvas.fillPath();
        canvas.beginPath();
        if (arrowOnTop) {
            canvas.moveTo(Point{mid - arrow, arrow});
            canvas.lineTo(Point{mid, 0});
            canvas.lineTo(Point{mid + arrow, arrow});
        } else {
            canvas.moveTo(Point{mid - arrow, size.height - arrow});
            canvas.lineTo(Point{mid, size.height});
            canvas.lineTo(Point{mid + arrow, size.height - arrow});
        }
        canvas.closePath();
        canvas.fillPath();
    };
}

Painter heart(Color fill) { return centred(heartShape(fill)); }

Painter placeholderFace() {
    return [](Canvas& canvas) {
        const auto s = canvas.size();
        canvas.beginPath();
        canvas.addEllipse(Rect(0.5, 0.5, s.width - 1, s.height - 1));
        canvas.setFillColor(Color::white(0.85));
        canvas.setStrokeColor(Color::white(0.6));
        canvas.setLineWidth(1);
        canvas.fillAndStrokePath();
        canvas.setFillColor(Color::white(0.6));
        for (double ex : {0.33, 0.67}) canvas.fillEllipse(Rect(s.width * ex - 1.5, s.height * 0.35, 3, 3));
        canvas.fillRect(Rect(s.width * 0.3, s.height * 0.66, s.width * 0.4, 1.5));
    };
}

Painter layered(std::vector<Painter> painters) {
    return [painters = std::move(painters)](Canvas& canvas) {
        for (const auto& paint : painters) {
            // Keeps one painter's clip, colours and line width from reaching the next. The list
            // must hold no empty painter, since calling one throws.
            canvas.save();
            paint(canvas);
            canvas.restore();
        }
    };
}

}  // namespace pictures
