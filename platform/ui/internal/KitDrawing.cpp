/*
 * Makes tinted copies of pictures and draws small control shapes with fixed or caller-given
 * colours. The two image functions share one veil step that paints into a new cairo surface and
 * leaves the source picture as it was. The shape functions draw straight into the caller's canvas,
 * between save() and restore(), so their colour, line and clip settings do not reach later
 * drawing.
 */
#include "platform/ui/internal/KitDrawing.h"

#include <cairo.h>

#include <algorithm>

namespace ui::internal {

namespace {

// The picture with a colour laid over its own pixels (its transparent parts stay so).
ImagePtr veiledImage(const ImagePtr& image, double grey, double amount) {
    if (!image) return nullptr;
    const int w = image->pixelWidth(), h = image->pixelHeight();
    cairo_surface_t* surface = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, w, h);
    // Cairo reports a failed creation through the status of the returned surface, which still has
    // to be destroyed; the caller then gets the unveiled picture.
    if (cairo_surface_status(surface) != CAIRO_STATUS_SUCCESS) {
        cairo_surface_destroy(surface);
        return image;
    }
    cairo_t* cr = cairo_create(surface);
    cairo_set_source_surface(cr, image->surface(), 0, 0);
    cairo_paint(cr);
    // ATOP keeps the alpha already on the surface, so clear pixels stay clear. With grey 0 and
    // amount 0.35 an opaque channel of 200 becomes 200 * 0.65 = 130.
    cairo_set_operator(cr, CAIRO_OPERATOR_ATOP);
    cairo_set_source_rgba(cr, grey, grey, grey, std::clamp(amount, 0.0, 1.0));
    cairo_paint(cr);
    cairo_destroy(cr);
    ImagePtr out = Image::fromSurface(surface, image->scale());
    cairo_surface_destroy(surface);
    // The new picture starts without the stretch information of the source, so the cap insets are
    // put on again.
    if (out && image->isStretchable()) out = out->withCapInsets(image->capInsets());
    return out ? out : image;
}

}  // namespace

ImagePtr darkenedImage(const ImagePtr& image, double amount) { return veiledImage(image, 0, amount); }

ImagePtr lightenedImage(const ImagePtr& image, double amount) { return veiledImage(image, 1, amount); }

void fillGradient(Canvas& canvas, const Rect& rect, const Color& top, const Color& bottom, double radius) {
    canvas.save();
    canvas.beginPath();
    canvas.addRoundedRect(rect, radius);
    canvas.clip();
    canvas.drawLinearGradient({{0, top}, {1, bottom}}, Point{0, rect.minY()}, Point{0, rect.maxY()});
    canvas.restore();
}

void drawButtonBody(Canvas& canvas, const Rect& rect, const Color& fill, const Color& border, double radius) {
    canvas.save();
    canvas.setFillColor(fill);
    canvas.setStrokeColor(border);
    canvas.setLineWidth(1);
    canvas.beginPath();
    // A stroke of width 1 is centred on its path, so the half-point inset keeps the border inside
    // the rectangle: for edges 0 and 100 it covers 0 to 1 and 99 to 100.
    canvas.addRoundedRect(rect.insetBy(0.5, 0.5), radius);
    canvas.fillAndStrokePath();
    canvas.restore();
}

void drawChevron(Canvas& canvas, const Rect& rect, const Color& color) {
    const Point c = rect.center();
    canvas.save();
    canvas.setStrokeColor(color);
    canvas.setLineWidth(3);
    canvas.setLineCap(LineCap::Square);
    canvas.setLineJoin(LineJoin::Miter);
    canvas.beginPath();
    canvas.moveTo(Point{c.x - 2.5, c.y - 4.5});
    canvas.lineTo(Point{c.x + 2, c.y});
    canvas.lineTo(Point{c.x - 2.5, c.y + 4.5});
    canvas.strokePath();
    canvas.restore();
}

void drawCheckmark(Canvas& canvas, const Rect& rect, const Color& color) {
    const Point c = rect.center();
    canvas.save();
    canvas.setStrokeColor(color);
    canvas.setLineWidth(2.5);
    canvas.setLineCap(LineCap::Round);
    canvas.setLineJoin(LineJoin::Round);
    canvas.beginPath();
    canvas.moveTo(Point{c.x - 6, c.y});
    canvas.lineTo(Point{c.x - 2, c.y + 4});
    canvas.lineTo(Point{c.x + 6, c.y - 5});
    canvas.strokePath();
    canvas.restore();
}

Color defaultBarTint() { return Color::rgb255(109, 132, 162); }
Color selectionBlue() { return Color::rgb255(5, 140, 245); }

}  // namespace ui::internal
