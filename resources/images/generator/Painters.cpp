#include "resources/images/generator/Painters.h"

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

Painter gradientBox(Color top, Color bottom, double radius, std::optional<Color> rim) {
    return [=](Canvas& canvas) {
        const Rect box = inset(whole(canvas), rim ? 0.5 : 0);
        canvas.save();
        roundedPath(canvas, box, radius);
        canvas.clip();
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

Painter padlock(Color body) {
    return [=](Canvas& canvas) {
        const auto s = canvas.size();
        canvas.setStrokeColor(body);
        canvas.setLineWidth(s.width / 8);
        canvas.beginPath();
        canvas.arc(Point{s.width / 2, s.height * 0.42}, s.width * 0.25, std::numbers::pi, 2 * std::numbers::pi, true);
        canvas.strokePath();
        canvas.setFillColor(body);
        roundedPath(canvas, Rect(s.width * 0.15, s.height * 0.42, s.width * 0.7, s.height * 0.55), s.width / 10);
        canvas.fillPath();
    };
}

Painter heart(Color fill) {
    return [=](Canvas& canvas) {
        const auto s = canvas.size();
        const double w = s.width, h = s.height;
        canvas.beginPath();
        canvas.moveTo(Point{w / 2, h * 0.95});
        canvas.curveTo(Point{-w * 0.2, h * 0.5}, Point{w * 0.15, -h * 0.15}, Point{w / 2, h * 0.3});
        canvas.curveTo(Point{w * 0.85, -h * 0.15}, Point{w * 1.2, h * 0.5}, Point{w / 2, h * 0.95});
        canvas.closePath();
        canvas.setFillColor(fill);
        canvas.fillPath();
    };
}

Painter chatFace(int variant) {
    return [variant](Canvas& canvas) {
        const auto s = canvas.size();
        const double w = s.width, h = s.height;
        // Skin tones cycle slowly so neighbours differ in more than their mouth.
        static const Color skins[] = {Color::rgb255(255, 214, 64), Color::rgb255(255, 190, 70),
                                      Color::rgb255(250, 228, 110), Color::rgb255(255, 170, 90)};
        const Color skin = skins[(variant / 10) % 4];
        const Color ink = Color::rgb255(90, 50, 20);
        canvas.beginPath();
        canvas.addEllipse(Rect(0.5, 0.5, w - 1, h - 1));
        canvas.setFillColor(skin);
        canvas.setStrokeColor(Color::rgb255(200, 140, 30));
        canvas.setLineWidth(1);
        canvas.fillAndStrokePath();

        // Eyes: dots, lines, arcs or wide circles.
        const int eyes = variant % 4;
        canvas.setFillColor(ink);
        canvas.setStrokeColor(ink);
        canvas.setLineWidth(std::max(1.0, w / 16));
        for (double ex : {w * 0.33, w * 0.67}) {
            const double ey = h * 0.38;
            canvas.beginPath();
            switch (eyes) {
                case 0: canvas.fillEllipse(Rect(ex - w * 0.06, ey - h * 0.08, w * 0.12, h * 0.16)); break;
                case 1:
                    canvas.moveTo(Point{ex - w * 0.09, ey});
                    canvas.lineTo(Point{ex + w * 0.09, ey});
                    canvas.strokePath();
                    break;
                case 2:
                    canvas.arc(Point{ex, ey + h * 0.04}, w * 0.08, std::numbers::pi, 2 * std::numbers::pi, true);
                    canvas.strokePath();
                    break;
                default:
                    canvas.addEllipse(Rect(ex - w * 0.09, ey - h * 0.09, w * 0.18, h * 0.18));
                    canvas.setFillColor(Color::whiteColor());
                    canvas.fillAndStrokePath();
                    canvas.setFillColor(ink);
                    canvas.fillEllipse(Rect(ex - w * 0.03, ey - h * 0.03, w * 0.06, h * 0.06));
                    break;
            }
        }
        // Mouth: smile, frown, open, flat, grin.
        const int mouth = (variant / 4) % 5;
        const double my = h * 0.68, mx = w / 2, mw = w * 0.2;
        canvas.beginPath();
        switch (mouth) {
            case 0:
                canvas.arc(Point{mx, my - h * 0.08}, mw, std::numbers::pi * 0.2, std::numbers::pi * 0.8, true);
                canvas.strokePath();
                break;
            case 1:
                canvas.arc(Point{mx, my + h * 0.12}, mw, std::numbers::pi * 1.2, std::numbers::pi * 1.8, true);
                canvas.strokePath();
                break;
            case 2:
                canvas.setFillColor(Color::rgb255(180, 40, 40));
                canvas.fillEllipse(Rect(mx - w * 0.09, my - h * 0.06, w * 0.18, h * 0.16));
                break;
            case 3:
                canvas.moveTo(Point{mx - mw, my});
                canvas.lineTo(Point{mx + mw, my});
                canvas.strokePath();
                break;
            default:
                canvas.moveTo(Point{mx - mw, my - h * 0.04});
                canvas.lineTo(Point{mx + mw, my - h * 0.04});
                canvas.arc(Point{mx, my - h * 0.04}, mw, 0, std::numbers::pi, true);
                canvas.closePath();
                canvas.setFillColor(Color::whiteColor());
                canvas.fillAndStrokePath();
                break;
        }
        // Every other face blushes; every third sheds a tear.
        if (variant % 2) {
            canvas.setFillColor(Color::rgb255(255, 120, 120, 0.6));
            canvas.fillEllipse(Rect(w * 0.1, h * 0.52, w * 0.16, h * 0.1));
            canvas.fillEllipse(Rect(w * 0.74, h * 0.52, w * 0.16, h * 0.1));
        }
        if (variant % 3 == 0) {
            canvas.setFillColor(Color::rgb255(80, 160, 255));
            canvas.fillEllipse(Rect(w * 0.72, h * 0.48, w * 0.1, h * 0.16));
        }
    };
}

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
            canvas.save();
            paint(canvas);
            canvas.restore();
        }
    };
}

}  // namespace pictures
