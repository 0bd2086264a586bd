/*
 * Draws shapes, gradients, text and pictures onto an ARGB32 cairo surface, in user units that a
 * fixed scale turns into pixels. cairo's context keeps the transform, clip, path and line style,
 * while a parallel stack of State keeps fill, stroke, alpha and shadow; save and restore must move
 * both together. Fills, strokes, gradients, text and pictures go through paint, which draws
 * directly when opaque and shadowless and otherwise collects a group for composite. Text reaches
 * paint by way of showLayout, which may first record a mark holding the pixels underneath;
 * pictures carry such marks along and closing a transparency layer rebuilds them. Two caches keep
 * Pango layouts between draws, used and released under the font system's lock.
 */
#include "platform/ui/Canvas.h"

#include "platform/ui/internal/Text.h"

#include <cairo.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <map>
#include <optional>

namespace ui {

namespace {


// Widths of three box blurs that together approach a gaussian of deviation sigma.
std::vector<int> boxesForGauss(double sigma) {
    // A box of width n has variance (n * n - 1) / 12, so this is the width at which three equal
    // boxes give sigma squared. For sigma 2 it is the square root of 17, about 4.12.
    double ideal = std::sqrt(12 * sigma * sigma / 3 + 1);
    int lower = static_cast<int>(std::floor(ideal));
    // Widths stay odd so that a box has a middle pixel and (box - 1) / 2 is an exact radius. In
    // the sigma 2 case 4 becomes 3, and upper 5.
    if (lower % 2 == 0) --lower;
    int upper = lower + 2;
    // Solves for how many of the three passes take the smaller width so that the variances add up
    // to sigma squared. For sigma 2: (48 - 27 - 36 - 9) / -16 = 1.5, rounded to 2, giving widths
    // 3, 3 and 5.
    double mIdeal = (12 * sigma * sigma - 3.0 * lower * lower - 4.0 * 3 * lower - 3.0 * 3) / (-4.0 * lower - 4);
    int m = static_cast<int>(std::round(mIdeal));
    std::vector<int> sizes;
    for (int i = 0; i < 3; ++i) sizes.push_back(i < m ? lower : upper);
    return sizes;
}

// Averages 2r + 1 neighbours along a row with a running sum, so the cost does not grow with r.
// Pixels outside the row count as zero while the divisor stays the same, which fades the edges:
// with r = 1 the row 0 9 0 becomes 3 3 3. `in` and `out` must be different buffers, because values
// leaving the window are read again from `in`.
void boxBlurH(const std::vector<float>& in, std::vector<float>& out, int w, int h, int r) {
    for (int y = 0; y < h; ++y) {
        const float* row = &in[static_cast<size_t>(y) * w];
        float* dst = &out[static_cast<size_t>(y) * w];
        double sum = 0;
        for (int x = -r; x <= r; ++x) sum += (x >= 0 && x < w) ? row[x] : 0;
        for (int x = 0; x < w; ++x) {
            dst[x] = static_cast<float>(sum / (2 * r + 1));
            // Slides the window from x to x + 1: the pixel entering on the right is added and the
            // leftmost one dropped, skipping those outside the row, which were not counted in the
            // first place.
            int add = x + r + 1, remove = x - r;
            if (add < w) sum += row[add];
            if (remove >= 0) sum -= row[remove];
        }
    }
}

// The same running sum down the columns, stepping by w. Running it on the output of boxBlurH gives
// a square box blur at the cost of two one-dimensional ones.
void boxBlurV(const std::vector<float>& in, std::vector<float>& out, int w, int h, int r) {
    for (int x = 0; x < w; ++x) {
        double sum = 0;
        for (int y = -r; y <= r; ++y) sum += (y >= 0 && y < h) ? in[static_cast<size_t>(y) * w + x] : 0;
        for (int y = 0; y < h; ++y) {
            out[static_cast<size_t>(y) * w + x] = static_cast<float>(sum / (2 * r + 1));
            int add = y + r + 1, remove = y - r;
            if (add < h) sum += in[static_cast<size_t>(add) * w + x];
            if (remove >= 0) sum -= in[static_cast<size_t>(remove) * w + x];
        }
    }
}

// An A8 surface with the alpha of `source` blurred, `pad` pixels larger on every side.
cairo_surface_t* blurredAlpha(cairo_surface_t* source, double sigma, int pad) {
    // Mapping gives readable pixels whatever kind of surface the group is. The mapping has to be
    // ended with cairo_surface_unmap_image, which is done as soon as the alpha is copied out.
    cairo_surface_t* image = cairo_surface_map_to_image(source, nullptr);
    const int sw = cairo_image_surface_get_width(image), sh = cairo_image_surface_get_height(image);
    const int w = sw + 2 * pad, h = sh + 2 * pad;
    // Starts at zero, so the border of `pad` pixels is transparent and gives the blur room to
    // spread past the source's edges.
    std::vector<float> a(static_cast<size_t>(w) * h, 0), b(a.size(), 0);
    const unsigned char* data = cairo_image_surface_get_data(image);
    const int stride = cairo_image_surface_get_stride(image);
    const bool argb = cairo_image_surface_get_format(image) == CAIRO_FORMAT_ARGB32;
    for (int y = 0; y < sh; ++y) {
        for (int x = 0; x < sw; ++x) {
            // ARGB32 pixels are native-endian 32-bit words with alpha in the top byte, hence the
            // shift instead of a byte offset. Other formats are read as one alpha byte per pixel.
            uint8_t alpha = argb ? static_cast<uint8_t>(reinterpret_cast<const uint32_t*>(data + y * stride)[x] >> 24)
                                 : data[y * stride + x];
            a[static_cast<size_t>(y + pad) * w + x + pad] = alpha;
        }
    }
    cairo_surface_unmap_image(source, image);
    // For a smaller sigma the blur is skipped and the mask is the source's alpha with its border,
    // a hard-edged shadow.
    if (sigma > 0.2) {
        for (int box : boxesForGauss(sigma)) {
            int r = (box - 1) / 2;
            // One round goes from a to b across and back to a down, so the result is in a after
            // each round and b is scratch space.
            boxBlurH(a, b, w, h, r);
            boxBlurV(b, a, w, h, r);
        }
    }
    cairo_surface_t* mask = cairo_image_surface_create(CAIRO_FORMAT_A8, w, h);
    // cairo wants a flush before its pixels are touched directly and mark_dirty afterwards, or it
    // may go on using stale contents. Rows are stepped by outStride, which can be wider than w.
    cairo_surface_flush(mask);
    unsigned char* out = cairo_image_surface_get_data(mask);
    const int outStride = cairo_image_surface_get_stride(mask);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x)
            out[y * outStride + x] =
                static_cast<unsigned char>(std::clamp(std::lround(a[static_cast<size_t>(y) * w + x]), 0L, 255L));
    cairo_surface_mark_dirty(mask);
    // The new surface belongs to the caller, which must destroy it.
    return mask;
}

// Whether source pixels of `sourcePerUser` (x, y) per user unit meet the device as an
// upright downscale by exactly 2. There the bilinear filter samples every device pixel at
// the corner its 2 x 2 source pixels share: the default filter's box average, byte for byte,
// at whole-pixel offsets; at fractional ones (a view sliding) it spares the default filter's
// convolution, some 20 times dearer on a screen-sized picture.
bool halvesExactly(cairo_t* cr, double sourcePerUserX, double sourcePerUserY) {
    // Sends the two unit vectors through the transform as distances, so translation plays no part.
    // The results are the device pixels per user unit along each axis.
    double xx = 1, yx = 0, xy = 0, yy = 1;
    cairo_user_to_device_distance(cr, &xx, &yx);
    cairo_user_to_device_distance(cr, &xy, &yy);
    // Rotation, skew and mirroring put something in the off-diagonal terms or make a scale
    // negative, and are turned away here.
    if (yx != 0 || xy != 0 || xx <= 0 || yy <= 0) return false;
    // A picture with 2 pixels per user unit on a canvas of scale 1 gives 2 / 1 = 2 and passes; on
    // a canvas of scale 2 it gives 1 and does not. The tolerance absorbs rounding in the
    // divisions.
    return std::abs(sourcePerUserX / xx - 2) < 1e-9 && std::abs(sourcePerUserY / yy - 2) < 1e-9;
}

// Hands back the pattern it was given, so a create call can be wrapped directly; ownership stays
// with the caller.
cairo_pattern_t* gradientPattern(cairo_pattern_t* pattern, const std::vector<GradientStop>& stops) {
    for (const GradientStop& stop : stops)
        cairo_pattern_add_color_stop_rgba(pattern, std::clamp(stop.location, 0.0, 1.0), stop.color.red(),
                                          stop.color.green(), stop.color.blue(), stop.color.alpha());
    return pattern;
}

// Whether two transforms scale, rotate and skew alike (text laid out under one serves the other).
bool sameLinearPart(const cairo_matrix_t& a, const cairo_matrix_t& b) {
    // Translation is left out because showLayout places a layout by its current point. The
    // comparison is exact: the smallest change of scale or angle means a new layout.
    return a.xx == b.xx && a.yx == b.yx && a.xy == b.xy && a.yy == b.yy;
}

// The layout options of text drawn in a rectangle: no width or a negative height is unbounded.
internal::TextLayoutOptions rectOptions(const Rect& rect, LineBreakMode mode, TextAlignment alignment) {
    internal::TextLayoutOptions options;
    // Zero width means unbounded, but zero height is kept as a limit of 0. A 120 x 0 rectangle
    // therefore yields width 120 and height 0, while a -1 x -1 one is free in both directions.
    options.width = rect.width() > 0 ? rect.width() : -1;
    options.height = rect.height() >= 0 ? rect.height() : -1;
    options.mode = mode;
    options.alignment = alignment;
    return options;
}

}  // namespace

Canvas::Canvas(Size size, double scale) : size_(size), scale_(scale > 0 ? scale : 1) {
    // Part pixels round up, so 33.3 units at scale 1 take 34 pixels. Subtracting 1e-9 keeps
    // rounding noise from adding a column: 201.0000000001 still gives 201. An empty size gets one
    // pixel, so the surface is usable.
    int w = std::max(1, static_cast<int>(std::ceil(size.width * scale_ - 1e-9)));
    int h = std::max(1, static_cast<int>(std::ceil(size.height * scale_ - 1e-9)));
    surface_ = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, w, h);
    cr_ = cairo_create(surface_);
    cairo_scale(cr_, scale_, scale_);
    // The bottom state. restore refuses to pop it, so states_.back() is valid everywhere.
    states_.push_back(State{});
}

Canvas::~Canvas() {
    cairo_destroy(cr_);
    cairo_surface_destroy(surface_);
}

ImagePtr Canvas::makeImage() const {
    // Pending drawing must reach the pixels before they are read. While a transparency layer is
    // open its drawing goes to a group, so it does not show up in the copy until the layer has
    // ended.
    cairo_surface_flush(surface_);
    const int w = cairo_image_surface_get_width(surface_), h = cairo_image_surface_get_height(surface_);
    const int stride = cairo_image_surface_get_stride(surface_);
    // The copy is written whole: its memory is taken as it comes, not cleared first.
    const size_t bytes = static_cast<size_t>(stride) * static_cast<size_t>(h);
    auto* pixels = static_cast<unsigned char*>(std::malloc(bytes));
    if (!pixels) return nullptr;
    std::memcpy(pixels, cairo_image_surface_get_data(surface_), bytes);
    // cairo borrows `pixels` here and does not free them; the buffer has to outlive the surface.
    cairo_surface_t* copy = cairo_image_surface_create_for_data(pixels, CAIRO_FORMAT_ARGB32, w, h, stride);
    static const cairo_user_data_key_t kPixels{};
    // Attaching the buffer as user data makes the surface free it when its last reference goes.
    // cairo identifies the entry by the address of kPixels, which is why that is static.
    if (cairo_surface_status(copy) != CAIRO_STATUS_SUCCESS ||
        cairo_surface_set_user_data(copy, &kPixels, pixels, std::free) != CAIRO_STATUS_SUCCESS) {
        // On this route the buffer was not attached, so destroying the surface leaves it to be
        // freed by hand. The surface goes first because it points into the buffer.
        cairo_surface_destroy(copy);
        std::free(pixels);
        return nullptr;
    }
    ImagePtr image = Image::fromSurfaceWithTexts(copy, scale_, marks_);
    cairo_surface_destroy(copy);
    return image;
}

void Canvas::save() {
    // Both stacks grow together; pushing one without the other would pair cairo's transform and
    // clip with the wrong colours and alpha at the next restore.
    cairo_save(cr_);
    states_.push_back(states_.back());
}

void Canvas::restore() {
    if (states_.size() <= 1) return;
    // stateDepth is the stack size just after the layer's own save. A layer begun at size 1 has
    // depth 2, so at size 2 a restore is ignored: it would otherwise cross the group that only
    // endTransparencyLayer may pop.
    if (!layers_.empty() && states_.size() <= layers_.back().stateDepth) return;  // unbalanced inside a layer
    cairo_restore(cr_);
    states_.pop_back();
}

void Canvas::translate(double dx, double dy) { cairo_translate(cr_, dx, dy); }
void Canvas::scaleBy(double sx, double sy) {
    // A zero factor would make the matrix non-invertible, which puts a cairo context into an error
    // state where later drawing does nothing. Such calls are ignored, as in concat.
    if (sx != 0 && sy != 0) cairo_scale(cr_, sx, sy);
}
void Canvas::rotate(double angle) { cairo_rotate(cr_, angle); }

void Canvas::concat(const AffineTransform& t) {
    if (!t.isInvertible()) return;
    cairo_matrix_t m;
    // cairo takes the terms in the same order (xx, yx, xy, yy, x0, y0). cairo_transform applies
    // the new matrix to points before the existing one, so it acts in the current user space.
    cairo_matrix_init(&m, t.a, t.b, t.c, t.d, t.tx, t.ty);
    cairo_transform(cr_, &m);
}

AffineTransform Canvas::transform() const {
    cairo_matrix_t m;
    cairo_get_matrix(cr_, &m);
    // Takes out the canvas scale set in the constructor, so a fresh canvas reports the identity.
    // At scale 2, translate(10, 0) leaves 20 in x0 and 10 is returned.
    return {m.xx / scale_, m.yx / scale_, m.xy / scale_, m.yy / scale_, m.x0 / scale_, m.y0 / scale_};
}

// Colours are only noted here. They become cairo's source when something is painted, since
// composite and the image code replace that source as they go.
void Canvas::setFillColor(const Color& color) { states_.back().fill = color; }
void Canvas::setStrokeColor(const Color& color) { states_.back().stroke = color; }
const Color& Canvas::fillColor() const { return states_.back().fill; }
void Canvas::setLineWidth(double width) { cairo_set_line_width(cr_, std::max(0.0, width)); }

void Canvas::setLineCap(LineCap cap) {
    cairo_set_line_cap(cr_, cap == LineCap::Round    ? CAIRO_LINE_CAP_ROUND
                            : cap == LineCap::Square ? CAIRO_LINE_CAP_SQUARE
                                                     : CAIRO_LINE_CAP_BUTT);
}

void Canvas::setLineJoin(LineJoin join) {
    cairo_set_line_join(cr_, join == LineJoin::Round   ? CAIRO_LINE_JOIN_ROUND
                             : join == LineJoin::Bevel ? CAIRO_LINE_JOIN_BEVEL
                                                       : CAIRO_LINE_JOIN_MITER);
}

void Canvas::setLineDash(double phase, const std::vector<double>& lengths) {
    // An empty list passes a count of zero, which cairo takes as a solid line.
    cairo_set_dash(cr_, lengths.data(), static_cast<int>(lengths.size()), phase);
}

// Replaces the state's alpha instead of multiplying it; paint applies it on top of the colour's
// own alpha.
void Canvas::setAlpha(double alpha) { states_.back().alpha = std::clamp(alpha, 0.0, 1.0); }

void Canvas::setShouldAntialias(bool on) {
    cairo_set_antialias(cr_, on ? CAIRO_ANTIALIAS_DEFAULT : CAIRO_ANTIALIAS_NONE);
}

void Canvas::setShadow(Size offset, double blur, const Color& color) {
    Shadow& s = states_.back().shadow;
    // A fully clear colour switches the shadow off, which lets paint take its direct route without
    // a group.
    s.active = !color.isClear();
    s.offset = offset;
    s.blur = std::max(0.0, blur);
    s.color = color;
}

void Canvas::clearShadow() { states_.back().shadow = Shadow{}; }

// Paths ----------------------------------------------------------------------------------

void Canvas::beginPath() { cairo_new_path(cr_); }
void Canvas::moveTo(Point p) { cairo_move_to(cr_, p.x, p.y); }

void Canvas::lineTo(Point p) {
    // With no current point there is nothing to draw from, so the point starts a new subpath.
    if (hasCurrentPoint()) cairo_line_to(cr_, p.x, p.y);
    else cairo_move_to(cr_, p.x, p.y);
}

void Canvas::curveTo(Point c1, Point c2, Point end) {
    // Without a current point the curve begins at its first control point.
    if (!hasCurrentPoint()) cairo_move_to(cr_, c1.x, c1.y);
    cairo_curve_to(cr_, c1.x, c1.y, c2.x, c2.y, end.x, end.y);
}

void Canvas::quadCurveTo(Point c, Point end) {
    Point p0 = hasCurrentPoint() ? currentPoint() : c;
    if (!hasCurrentPoint()) cairo_move_to(cr_, c.x, c.y);
    // Raises the quadratic curve to a cubic one, whose control points lie two thirds of the way
    // from each end to c. From (0, 0) over (3, 3) to (6, 0) they are (2, 2) and (4, 2).
    Point c1{p0.x + 2.0 / 3 * (c.x - p0.x), p0.y + 2.0 / 3 * (c.y - p0.y)};
    Point c2{end.x + 2.0 / 3 * (c.x - end.x), end.y + 2.0 / 3 * (c.y - end.y)};
    cairo_curve_to(cr_, c1.x, c1.y, c2.x, c2.y, end.x, end.y);
}

void Canvas::arc(Point center, double radius, double startAngle, double endAngle, bool clockwise) {
    if (radius < 0) return;
    // Angles grow clockwise on screen because y points down, so the increasing cairo_arc is the
    // clockwise one. Both calls also draw a line from the current point, if there is one, to the
    // start of the arc.
    if (clockwise) cairo_arc(cr_, center.x, center.y, radius, startAngle, endAngle);
    else cairo_arc_negative(cr_, center.x, center.y, radius, startAngle, endAngle);
}

// Rounds the corner p0-p1-p2, p0 being the current point: a line to where the circle touches the
// first leg, then the arc to where it touches the second. The path ends at that touching point,
// not at p2.
void Canvas::arcToPoint(Point p1, Point p2, double radius) {
    if (!hasCurrentPoint()) {
        moveTo(p1);
        return;
    }
    const Point p0 = currentPoint();
    // Both legs as vectors leading away from the corner. Their cross product is zero when the
    // three points lie on one line, where no circle can touch both legs at a corner.
    const double ax = p0.x - p1.x, ay = p0.y - p1.y, bx = p2.x - p1.x, by = p2.y - p1.y;
    const double la = std::hypot(ax, ay), lb = std::hypot(bx, by);
    const double cross = ax * by - ay * bx;
    if (radius <= 0 || la == 0 || lb == 0 || std::abs(cross) < 1e-12) {
        lineTo(p1);  // degenerate: the corner itself
        return;
    }
    // Rounding can push the quotient slightly past 1 or -1, where acos would return NaN.
    const double cosTheta = std::clamp((ax * bx + ay * by) / (la * lb), -1.0, 1.0);
    const double theta = std::acos(cosTheta);  // angle at the corner
    // With p0 (0, 0), p1 (10, 0), p2 (10, 10) and radius 2, theta is 90 degrees and the distance
    // 2. That gives t1 (8, 0), t2 (10, 2) and centre (8, 2); cross is -100, so the arc runs
    // clockwise from -90 to 0 degrees.
    const double tangentDistance = radius / std::tan(theta / 2);
    const Point t1{p1.x + ax / la * tangentDistance, p1.y + ay / la * tangentDistance};
    const Point t2{p1.x + bx / lb * tangentDistance, p1.y + by / lb * tangentDistance};
    // The centre lies on the bisector, `radius / sin(theta / 2)` from the corner.
    const double bisx = ax / la + bx / lb, bisy = ay / la + by / lb, bl = std::hypot(bisx, bisy);
    const double centerDistance = radius / std::sin(theta / 2);
    const Point c{p1.x + bisx / bl * centerDistance, p1.y + bisy / bl * centerDistance};
    const double a1 = std::atan2(t1.y - c.y, t1.x - c.x), a2 = std::atan2(t2.y - c.y, t2.x - c.x);
    cairo_line_to(cr_, t1.x, t1.y);
    // Turning from a toward b: clockwise on screen when the cross product is negative.
    if (cross < 0) cairo_arc(cr_, c.x, c.y, radius, a1, a2);
    else cairo_arc_negative(cr_, c.x, c.y, radius, a1, a2);
}

void Canvas::addRect(const Rect& r) {
    Rect s = r.standardized();
    cairo_rectangle(cr_, s.x(), s.y(), s.width(), s.height());
}

void Canvas::addEllipse(const Rect& r) {
    Rect s = r.standardized();
    // Scaling by a zero half-width or half-height would break the context, so an empty rectangle
    // adds nothing to the path.
    if (s.width() <= 0 || s.height() <= 0) return;
    // A unit circle is drawn under a transform that stretches it to the rectangle. The path is not
    // part of what cairo_save keeps, so it survives the restore, while a later stroke has an
    // undistorted pen. states_ is unaffected, so cairo's own save is enough.
    cairo_save(cr_);
    cairo_translate(cr_, s.midX(), s.midY());
    cairo_scale(cr_, s.width() / 2, s.height() / 2);
    // Keeps cairo_arc from drawing a line from the previous current point to the circle.
    cairo_new_sub_path(cr_);
    cairo_arc(cr_, 0, 0, 1, 0, 2 * kPi);
    cairo_close_path(cr_);
    cairo_restore(cr_);
}

void Canvas::addRoundedRect(const Rect& r, double radius) {
    Rect s = r.standardized();
    // At most half the shorter side, so opposite corners cannot overlap: a 100 x 20 rectangle
    // asked for 50 gets 10 and has half-circle ends.
    radius = std::clamp(radius, 0.0, std::min(s.width(), s.height()) / 2);
    if (radius <= 0) {
        addRect(s);
        return;
    }
    cairo_new_sub_path(cr_);
    // Corners go clockwise from the top right. cairo_arc joins each arc to the one before with a
    // straight line, which makes the right, bottom and left edges; closing the path adds the top
    // one.
    cairo_arc(cr_, s.maxX() - radius, s.minY() + radius, radius, -kPi / 2, 0);
    cairo_arc(cr_, s.maxX() - radius, s.maxY() - radius, radius, 0, kPi / 2);
    cairo_arc(cr_, s.minX() + radius, s.maxY() - radius, radius, kPi / 2, kPi);
    cairo_arc(cr_, s.minX() + radius, s.minY() + radius, radius, kPi, 3 * kPi / 2);
    cairo_close_path(cr_);
}

void Canvas::closePath() { cairo_close_path(cr_); }
bool Canvas::hasCurrentPoint() const { return cairo_has_current_point(cr_); }

Point Canvas::currentPoint() const {
    // Stays (0, 0) when there is no current point, so hasCurrentPoint must be asked to tell that
    // from a real origin.
    double x = 0, y = 0;
    cairo_get_current_point(cr_, &x, &y);
    return {x, y};
}

// Painting -------------------------------------------------------------------------------

void Canvas::setSource(const Color& color, double* patternAlpha) {
    // A surface pattern has no alpha of its own to set, so the colour's alpha goes back through
    // patternAlpha for the caller to hand to paint. A plain colour carries its alpha in the source
    // and reports 1, or it would be applied twice.
    if (color.isPattern()) {
        const Image& image = *color.patternImage();
        cairo_pattern_t* pattern = cairo_pattern_create_for_surface(image.surface());
        cairo_pattern_set_extend(pattern, CAIRO_EXTEND_REPEAT);
        cairo_matrix_t m;
        // A pattern matrix leads from user space to picture pixels: at image scale 2, user x 10
        // samples pixel 20, and the tile repeats at its size in points.
        cairo_matrix_init_scale(&m, image.scale(), image.scale());
        cairo_pattern_set_matrix(pattern, &m);
        cairo_set_source(cr_, pattern);
        // The context holds its own reference to the source, so the local one can go.
        cairo_pattern_destroy(pattern);
        if (patternAlpha) *patternAlpha = color.alpha();
    } else {
        cairo_set_source_rgba(cr_, color.red(), color.green(), color.blue(), color.alpha());
        if (patternAlpha) *patternAlpha = 1;
    }
}

template <class Op>
void Canvas::paint(Op&& op, double extraAlpha) {
    // Set ahead of the alpha test, so a paint that turns out invisible counts as drawing too.
    drawn_ = true;
    const State& state = states_.back();
    const double alpha = state.alpha * extraAlpha;
    // `op` is not run at all here, so callers that must drop the path do it themselves afterwards.
    if (alpha <= 0) return;
    if (alpha >= 1 && !state.shadow.active) {
        op();
        return;
    }
    // The group inherits the source, fill rule and line style set before the call, and the current
    // path is still there for `op`. Alpha is then applied once to the finished result, so
    // overlapping parts of one operation do not show through each other.
    cairo_push_group(cr_);
    op();
    cairo_pattern_t* group = cairo_pop_group(cr_);
    composite(group, alpha, state.shadow);
    cairo_pattern_destroy(group);
}

void Canvas::composite(cairo_pattern_t* group, double alpha, const Shadow& shadow, bool paintGroup) {
    // The shadow goes down first so that the group covers it. With paintGroup false it is left
    // standing alone.
    if (shadow.active) {
        cairo_surface_t* source = nullptr;
        if (cairo_pattern_get_surface(group, &source) == CAIRO_STATUS_SUCCESS && source) {
            double dx = 0, dy = 0;
            // A group surface may cover just the clipped area; its device offset says where it
            // sits. Group pixel (0, 0) lies at device (-dx, -dy).
            cairo_surface_get_device_offset(source, &dx, &dy);
            // The deviation is half the blur, in pixels. Blur 4 at scale 2 gives sigma 4 and a pad
            // of 12 + 1 = 13, three deviations, beyond which a gaussian has practically faded out.
            const double sigma = shadow.blur * scale_ / 2;
            const int pad = static_cast<int>(std::ceil(sigma * 3)) + 1;
            cairo_surface_t* mask = blurredAlpha(source, sigma, pad);
            cairo_save(cr_);
            // The mask is already in device pixels. Working without the transform also means that
            // the shadow's offset follows only the canvas scale, not the current rotation or
            // scaling.
            cairo_identity_matrix(cr_);
            cairo_set_source_rgba(cr_, shadow.color.red(), shadow.color.green(), shadow.color.blue(),
                                  shadow.color.alpha() * alpha);
            // Moves the mask back by its padding so that it lines up with the group, then by the
            // shadow offset in pixels.
            cairo_mask_surface(cr_, mask, -dx - pad + shadow.offset.width * scale_,
                               -dy - pad + shadow.offset.height * scale_);
            cairo_restore(cr_);
            cairo_surface_destroy(mask);
        }
    }
    if (!paintGroup) return;
    cairo_set_source(cr_, group);
    // The group becomes the context's source and stays so afterwards, which is why painting code
    // sets its source anew each time.
    cairo_paint_with_alpha(cr_, alpha);
}

void Canvas::fillCurrentPath(FillRule rule, bool preserve) {
    double patternAlpha = 1;
    setSource(states_.back().fill, &patternAlpha);
    cairo_set_fill_rule(cr_, rule == FillRule::EvenOdd ? CAIRO_FILL_RULE_EVEN_ODD : CAIRO_FILL_RULE_WINDING);
    paint([&] { preserve ? cairo_fill_preserve(cr_) : cairo_fill(cr_); }, patternAlpha);
    // Clears the path even when paint returned early for zero alpha; otherwise it would leak into
    // the next shape.
    if (!preserve) cairo_new_path(cr_);
}

void Canvas::strokeCurrentPath(bool preserve) {
    double patternAlpha = 1;
    setSource(states_.back().stroke, &patternAlpha);
    paint([&] { preserve ? cairo_stroke_preserve(cr_) : cairo_stroke(cr_); }, patternAlpha);
    if (!preserve) cairo_new_path(cr_);
}

void Canvas::fillPath(FillRule rule) { fillCurrentPath(rule, false); }
void Canvas::strokePath() { strokeCurrentPath(false); }

void Canvas::fillAndStrokePath(FillRule rule) {
    // The fill keeps the path for the stroke, which then lies on top. They are two separate
    // paints, so alpha and shadow apply to each on its own.
    fillCurrentPath(rule, true);
    strokeCurrentPath(false);
}

void Canvas::fillPathShadow(FillRule rule) {
    const State& state = states_.back();
    if (!state.shadow.active || state.alpha <= 0) {
        // Nothing to cast, but the path is still used up, as after a normal fill.
        cairo_new_path(cr_);
        return;
    }
    drawn_ = true;
    cairo_push_group(cr_);
    // The shape is drawn opaque, so the shadow's strength comes from its own colour and the
    // state's alpha, not from the fill colour. The shape itself is not painted, as composite gets
    // false for paintGroup.
    cairo_set_source_rgba(cr_, 0, 0, 0, 1);
    cairo_set_fill_rule(cr_, rule == FillRule::EvenOdd ? CAIRO_FILL_RULE_EVEN_ODD : CAIRO_FILL_RULE_WINDING);
    cairo_fill(cr_);
    cairo_pattern_t* group = cairo_pop_group(cr_);
    composite(group, state.alpha, state.shadow, false);
    cairo_pattern_destroy(group);
}

void Canvas::clip(FillRule rule) {
    cairo_set_fill_rule(cr_, rule == FillRule::EvenOdd ? CAIRO_FILL_RULE_EVEN_ODD : CAIRO_FILL_RULE_WINDING);
    // Intersects with the clip already in force and uses up the path. A clip can only shrink until
    // a restore brings back the earlier one.
    cairo_clip(cr_);
}

void Canvas::clipToRect(const Rect& rect) {
    // Drops a path under construction, so that the rectangle alone makes the clip. The rectangle
    // and ellipse helpers below start the same way.
    cairo_new_path(cr_);
    addRect(rect);
    cairo_clip(cr_);
}

void Canvas::fillRect(const Rect& rect) {
    cairo_new_path(cr_);
    addRect(rect);
    fillPath();
}

void Canvas::strokeRect(const Rect& rect) {
    cairo_new_path(cr_);
    addRect(rect);
    strokePath();
}

void Canvas::fillEllipse(const Rect& rect) {
    cairo_new_path(cr_);
    addEllipse(rect);
    fillPath();
}

void Canvas::clearRect(const Rect& rect) {
    drawn_ = true;
    cairo_save(cr_);
    cairo_new_path(cr_);
    addRect(rect);
    // Erases to full transparency whatever the fill colour, alpha or shadow, though still within
    // the clip. Inside a transparency layer it erases that layer's group, not what lies below. The
    // save around it brings back the normal operator.
    cairo_set_operator(cr_, CAIRO_OPERATOR_CLEAR);
    cairo_fill(cr_);
    cairo_restore(cr_);
}

// Gradients ------------------------------------------------------------------------------

void Canvas::drawLinearGradient(const std::vector<GradientStop>& stops, Point start, Point end, unsigned options) {
    if (stops.empty()) return;
    cairo_pattern_t* pattern = gradientPattern(cairo_pattern_create_linear(start.x, start.y, end.x, end.y), stops);
    cairo_pattern_set_extend(pattern, CAIRO_EXTEND_PAD);
    // Covers the whole clip region, with the state's alpha and shadow applied by paint. The inner
    // save and restore confine the extra clipping to this gradient.
    paint([&] {
        cairo_save(cr_);
        // Without an extension the paint stops at the line through the end point (or start
        // point) perpendicular to the gradient.
        const double dx = end.x - start.x, dy = end.y - start.y, length = std::hypot(dx, dy);
        // With start and end in the same place there is no direction to clip along.
        if (length > 0) {
            const double ux = dx / length, uy = dy / length, far = 1e6;
            // Clips to a huge rectangle on one side of the line through `origin`, 1 pointing
            // toward the end and -1 toward the start. For (0, 0) to (0, 100) the first call keeps
            // y from 0 up and the second y up to 100, so together they leave the band from 0 to
            // 100.
            auto clipHalf = [&](Point origin, double dir) {
                cairo_new_path(cr_);
                const double px = -uy * far, py = ux * far;
                cairo_move_to(cr_, origin.x + px, origin.y + py);
                cairo_line_to(cr_, origin.x - px, origin.y - py);
                cairo_line_to(cr_, origin.x - px + dir * ux * far, origin.y - py + dir * uy * far);
                cairo_line_to(cr_, origin.x + px + dir * ux * far, origin.y + py + dir * uy * far);
                cairo_close_path(cr_);
                cairo_clip(cr_);
            };
            if (!(options & kGradientDrawsBeforeStart)) clipHalf(start, 1);
            if (!(options & kGradientDrawsAfterEnd)) clipHalf(end, -1);
        }
        cairo_set_source(cr_, pattern);
        cairo_paint(cr_);
        cairo_restore(cr_);
    });
    cairo_pattern_destroy(pattern);
}

void Canvas::drawRadialGradient(const std::vector<GradientStop>& stops, Point startCenter, double startRadius,
                                Point endCenter, double endRadius, unsigned options) {
    if (stops.empty()) return;
    cairo_pattern_t* pattern = gradientPattern(
        cairo_pattern_create_radial(startCenter.x, startCenter.y, std::max(0.0, startRadius), endCenter.x,
                                    endCenter.y, std::max(0.0, endRadius)),
        stops);
    // Without options, EXTEND_NONE leaves the area that the two circles do not sweep unpainted.
    cairo_pattern_set_extend(pattern, options ? CAIRO_EXTEND_PAD : CAIRO_EXTEND_NONE);
    paint([&] {
        cairo_set_source(cr_, pattern);
        cairo_paint(cr_);
    });
    cairo_pattern_destroy(pattern);
}

// Text -----------------------------------------------------------------------------------

Size Canvas::drawText(const std::string& text, Point at, const Font& font) {
    // The negative size makes rectOptions leave both width and height unbounded, so the text runs
    // from `at` without wrapping to a rectangle.
    return drawText(text, Rect(at, Size{-1, -1}), font, LineBreakMode::Clip, TextAlignment::Left);
}

Size Canvas::drawText(const std::string& text, const Rect& rect, const Font& font, LineBreakMode mode,
                      TextAlignment alignment) {
    if (text.empty()) return {};
    auto& fonts = internal::FontSystem::instance();
    // Held until the layout and context are released, so the whole of the Pango work is covered,
    // showLayout included.
    std::lock_guard lock(fonts.lock());
    PangoContext* context = fonts.createContext(cr_);
    PangoLayout* layout = internal::createLayout(context, text, font, rectOptions(rect, mode, alignment));
    showLayout(text, rect, layout);
    const Size drawn = internal::layoutSize(layout);
    g_object_unref(layout);
    g_object_unref(context);
    return drawn;
}

void Canvas::showLayout(const std::string& text, const Rect& rect, void* laidOut) {
    // Paints a finished layout with its top left corner at the rectangle's origin. The layout
    // stays the caller's, and the callers here hold the font lock. Size and wrapping are already
    // settled; the rectangle serves only for position.
    auto* layout = static_cast<PangoLayout*>(laidOut);
    const Color& fill = states_.back().fill;
    const double markAlpha = fill.alpha() * states_.back().alpha;
    // Marks are for text that shows in one plain colour; pattern fills and invisible text leave
    // none.
    if (recordsTexts_ && !fill.isPattern() && markAlpha > 0) {
        PangoRectangle ink;
        // Ink extents are those of the glyphs themselves, relative to the layout's origin and in
        // Pango units. PANGO_SCALE is 1024, so an ink.x of 2048 means 2 user units.
        pango_layout_get_extents(layout, &ink, nullptr);
        const double unit = PANGO_SCALE;
        const Rect box = deviceBox(Rect(rect.x() + ink.x / unit, rect.y() + ink.y / unit, ink.width / unit, ink.height / unit));
        if (!box.isEmpty()) {
            // Must happen before the text is painted: the mark keeps what was underneath, and
            // afterwards the glyphs would be in it.
            cairo_surface_t* before = capture(box);
            marks_.push_back(TextMark{text, fill.withAlpha(markAlpha), box, Image::fromSurface(before, 1),
                                      pango_layout_get_unknown_glyphs_count(layout)});
            cairo_surface_destroy(before);
        }
    }
    double patternAlpha = 1;
    setSource(fill, &patternAlpha);
    paint(
        [&] {
            cairo_move_to(cr_, rect.x(), rect.y());
            pango_cairo_show_layout(cr_, layout);
            // Removes the current point set above, which would otherwise become the start of the
            // next path.
            cairo_new_path(cr_);
        },
        patternAlpha);
}

// Kept layouts -----------------------------------------------------------------------------

struct TextLayoutCache::State {
    // Text, font and the linear part of the transform together are the key: when one changes,
    // everything kept is dropped. Before the first use the font is empty and the context null.
    std::string text;
    std::optional<Font> font;
    PangoContext* context = nullptr;  // own: never updated while layouts are kept
    cairo_matrix_t matrix{};          // the transform it was set to
    // Measured layout widths (pango units; INT_MAX unwrapped) and the bytes of the
    // prepared text that each drew.
    std::map<int, size_t> cuts;
    // Holds one reference per layout, released by clear. Several widths in `cuts` can lead to the
    // same entry.
    std::map<size_t, PangoLayout*> parts;  // by bytes drawn: one line, at the left
    // Counts layouts built over the cache's lifetime; clear leaves it alone.
    int made = 0;

    // The caller must hold the font lock. A null context afterwards is what tells drawText to
    // start over.
    void clear() {
        for (auto& [bytes, layout] : parts) g_object_unref(layout);
        parts.clear();
        cuts.clear();
        if (context) g_object_unref(context);
        context = nullptr;
    }
};

TextLayoutCache::TextLayoutCache() : state_(std::make_unique<State>()) {}

TextLayoutCache::~TextLayoutCache() {
    // Releasing layouts is Pango work as well, so it takes the same lock as drawing.
    std::lock_guard lock(internal::FontSystem::instance().lock());
    state_->clear();
}

int TextLayoutCache::layoutsMade() const { return state_->made; }

// Draws one line of text whose width may change from call to call, as while a view resizes. It
// remembers how many bytes were drawn at the widths measured so far and lays out again only when
// those do not settle the answer.
Size Canvas::drawText(const std::string& text, const Rect& rect, const Font& font, TextLayoutCache& cache) {
    if (text.empty()) return {};
    // Only a rect that keeps one line draws the part of the first line alone.
    if (rect.height() < 0 ||
        std::max(1, static_cast<int>(std::floor(rect.height() / font.lineHeight() + 1e-6))) != 1)
        return drawText(text, rect, font);
    auto& fonts = internal::FontSystem::instance();
    // Taken after the handover above, since the plain drawText locks for itself.
    std::lock_guard lock(fonts.lock());
    TextLayoutCache::State& s = *cache.state_;
    cairo_matrix_t matrix;
    cairo_get_matrix(cr_, &matrix);
    const bool sameTransform = sameLinearPart(s.matrix, matrix);
    // Lays the text out at a width (pango units) as drawText does, keeping the layout when
    // the part drawn lies on one line from the left, whatever the width. A new reference.
    auto measure = [&](double width, int units) {
        internal::TextLayoutOptions options;
        options.width = width;
        options.height = rect.height();
        PangoLayout* layout = internal::createLayout(s.context, text, font, options);
        ++s.made;
        PangoRectangle logical;
        pango_layout_get_extents(layout, nullptr, &logical);
        const PangoLayoutLine* line = pango_layout_get_line_readonly(layout, 0);
        // Such a line looks the same at each width that keeps the same bytes, so it can be reused.
        // Centred, right-to-left or multi-line results depend on the width; they are not recorded
        // and serve this one draw.
        if (pango_layout_get_line_count(layout) == 1 && logical.x == 0 && line &&
            line->resolved_dir == PANGO_DIRECTION_LTR) {
            const size_t bytes = std::strlen(pango_layout_get_text(layout));
            s.cuts[units] = bytes;
            // The first layout for a byte count is kept and a later equal one is not. The map
            // takes its own reference only on insertion, so the caller's stays valid in both
            // cases.
            if (s.parts.emplace(bytes, layout).second) g_object_ref(layout);
        }
        return layout;
    };
    // Larger than any bounded width, which stays below 1.0e6 * 1024 units, so the unwrapped entry
    // sorts last in `cuts`.
    constexpr int kUnwrapped = std::numeric_limits<int>::max();
    // Limits how far the record of widths can grow; past it the cache starts afresh.
    constexpr size_t kMostCuts = 4096;
    if (!s.context || !sameTransform || s.text != text || !s.font || !(*s.font == font) || s.cuts.size() > kMostCuts) {
        s.clear();
        s.text = text;
        s.font = font;
        s.matrix = matrix;
        s.context = fonts.createOwnContext(cr_);
        // The whole text: the widths beyond the widest that cut it draw it whole.
        g_object_unref(measure(-1, kUnwrapped));
    }
    // The width as the layout takes it.
    const double width = rect.width() > 0 ? rect.width() : -1;
    // Rounded down to whole Pango units, at least 1, so a width of 50.3 becomes 51507. Unbounded
    // and enormous widths share the unwrapped entry.
    const int units = width > 0 && width < 1.0e6 ? std::max(1, static_cast<int>(std::floor(width * PANGO_SCALE)))
                                                 : kUnwrapped;
    std::optional<size_t> cut;
    // Finds the nearest measured width at or above this one. If 10240 and 20480 units both drew 5
    // bytes, 15360 must draw 5 too and needs no layout. If the neighbours differ, or there is no
    // narrower one, the width is measured.
    if (auto it = s.cuts.lower_bound(units); it != s.cuts.end()) {
        if (it->first == units)
            cut = it->second;
        else if (it != s.cuts.begin() && std::prev(it)->second == it->second)
            cut = it->second;  // the part drawn only grows with the width
    }
    // at() finds its entry because measure fills `cuts` and `parts` together. Both branches yield
    // a reference of our own, given up after drawing.
    PangoLayout* layout = cut ? static_cast<PangoLayout*>(g_object_ref(s.parts.at(*cut))) : measure(width, units);
    showLayout(text, rect, layout);
    const Size drawn = internal::layoutSize(layout);
    g_object_unref(layout);
    return drawn;
}

// A layout kept whole -------------------------------------------------------------------------

struct KeptTextLayout::State {
    // Everything the layout was built from. A single layout is kept, and a call that differs in
    // one of these replaces it.
    std::string text;
    std::optional<Font> font;
    // As rectOptions gives them, so rectangles of width 0 and -5 both count as -1 and match.
    double width = 0, height = 0;
    LineBreakMode mode = LineBreakMode::WordWrap;
    TextAlignment alignment = TextAlignment::Left;
    cairo_matrix_t matrix{};
    PangoContext* context = nullptr;  // own: never updated while the layout is kept
    PangoLayout* layout = nullptr;
    int made = 0;

    // Needs the font lock. The key fields stay as they are, since the null layout alone forces a
    // rebuild.
    void clear() {
        if (layout) g_object_unref(layout);
        if (context) g_object_unref(context);
        layout = nullptr;
        context = nullptr;
    }
};

KeptTextLayout::KeptTextLayout() : state_(std::make_unique<State>()) {}

KeptTextLayout::~KeptTextLayout() {
    std::lock_guard lock(internal::FontSystem::instance().lock());
    state_->clear();
}

int KeptTextLayout::layoutsMade() const { return state_->made; }

Size Canvas::drawText(const std::string& text, const Rect& rect, const Font& font, LineBreakMode mode,
                      TextAlignment alignment, KeptTextLayout& kept) {
    if (text.empty()) return {};
    auto& fonts = internal::FontSystem::instance();
    std::lock_guard lock(fonts.lock());
    KeptTextLayout::State& s = *kept.state_;
    cairo_matrix_t matrix;
    cairo_get_matrix(cr_, &matrix);
    const internal::TextLayoutOptions options = rectOptions(rect, mode, alignment);
    // The rectangle's origin is not compared: text that only moves, as in scrolling, reuses its
    // layout.
    const bool same = s.layout && s.text == text && s.font && *s.font == font && s.width == options.width &&
                      s.height == options.height && s.mode == mode && s.alignment == alignment &&
                      sameLinearPart(s.matrix, matrix);
    if (!same) {
        // Releases the old layout and context before the pointers are overwritten, or their
        // references would be lost.
        s.clear();
        s.text = text;
        s.font = font;
        s.width = options.width;
        s.height = options.height;
        s.mode = mode;
        s.alignment = alignment;
        s.matrix = matrix;
        s.context = fonts.createOwnContext(cr_);
        s.layout = internal::createLayout(s.context, text, font, options);
        ++s.made;
    }
    // The layout remains the cache's, so unlike the other overloads there is nothing to release
    // here.
    showLayout(text, rect, s.layout);
    return internal::layoutSize(s.layout);
}

// Images ---------------------------------------------------------------------------------

void Canvas::drawImage(const Image& image, Point at) { drawImage(image, Rect(at, image.size())); }

void Canvas::drawImage(const Image& image, const Rect& rect) {
    if (image.isStretchable()) {
        drawNineSlice(image, rect, image.capInsets());
        return;
    }
    // With zero caps the outer slices are empty and the middle one is the whole picture, so plain
    // stretching needs no code of its own.
    drawNineSlice(image, rect, EdgeInsets{});
}

// Cuts the picture into 3 x 3 slices: corners keep their size, edges stretch along one axis and
// the middle along both. The right and bottom caps get at most what the left and top ones leave of
// the picture.
void Canvas::drawNineSlice(const Image& image, const Rect& target, const EdgeInsets& capsInPoints) {
    const Rect rect = target.standardized();
    if (rect.isEmpty()) return;
    const double s = image.scale();
    const double pw = image.pixelWidth(), ph = image.pixelHeight();
    // Caps in source pixels, and in the target; caps larger than the target shrink together.
    double left = std::min(capsInPoints.left * s, pw), right = std::min(capsInPoints.right * s, pw - left);
    double top = std::min(capsInPoints.top * s, ph), bottom = std::min(capsInPoints.bottom * s, ph - top);
    double dl = left / s, dr = right / s, dt = top / s, db = bottom / s;
    // Caps of 10 and 30 in a target 20 wide are halved to 5 and 15. The middle then has no width
    // and is skipped below.
    if (dl + dr > rect.width()) {
        double f = rect.width() / (dl + dr);
        dl *= f;
        dr *= f;
    }
    if (dt + db > rect.height()) {
        double f = rect.height() / (dt + db);
        dt *= f;
        db *= f;
    }
    // Slice borders, in picture pixels and in user units. A picture 60 pixels wide at scale 2 with
    // caps of 10 points, drawn 100 wide from 0, has sx 0, 20, 40, 60 and dx 0, 10, 90, 100.
    const double sx[4] = {0, left, pw - right, pw};
    const double sy[4] = {0, top, ph - bottom, ph};
    const double dx[4] = {rect.minX(), rect.minX() + dl, rect.maxX() - dr, rect.maxX()};
    const double dy[4] = {rect.minY(), rect.minY() + dt, rect.maxY() - db, rect.maxY()};
    if (recordsTexts_ && !image.textMarks().empty() && states_.back().alpha > 0) {
        // The picture's texts land where its slices put them.
        auto map = [](double p, const double* from, const double* to) {
            // Finds the slice that holds p and interpolates inside it. With the borders 0, 20, 40,
            // 60 and 0, 10, 90, 100, pixel 30 lands at 10 + 10 * 80 / 20 = 50. An empty slice maps
            // to its start, which avoids dividing by zero.
            for (int i = 0; i < 3; ++i) {
                if (p > from[i + 1] && i < 2) continue;
                const double span = from[i + 1] - from[i];
                return span > 0 ? to[i] + (p - from[i]) * (to[i + 1] - to[i]) / span : to[i];
            }
            return to[3];
        };
        for (const TextMark& inner : image.textMarks()) {
            const double x0 = map(inner.box.minX(), sx, dx), x1 = map(inner.box.maxX(), sx, dx);
            const double y0 = map(inner.box.minY(), sy, dy), y1 = map(inner.box.maxY(), sy, dy);
            const Rect user(x0, y0, x1 - x0, y1 - y0);
            const Rect box = deviceBox(user);
            if (box.isEmpty()) continue;
            // A copy, so the picture's own marks stay as they were for its next draw.
            TextMark mark = inner;
            // The unclipped box says where the stored backdrop would lie in full, the clipped one
            // which part is visible; using the clipped box for both would squeeze the backdrop.
            // This runs before the picture is painted, as recompose reads what lies under it.
            recompose(mark, deviceBox(user, false), box, states_.back().alpha);
            marks_.push_back(std::move(mark));
        }
    }
    // All slices go into one paint, so alpha and shadow treat the picture as a whole instead of
    // slice by slice.
    paint([&] {
        for (int row = 0; row < 3; ++row) {
            for (int col = 0; col < 3; ++col) {
                const double sw = sx[col + 1] - sx[col], sh = sy[row + 1] - sy[row];
                const double dw = dx[col + 1] - dx[col], dh = dy[row + 1] - dy[row];
                if (sw <= 0 || sh <= 0 || dw <= 0 || dh <= 0) continue;
                // A piece that is the whole picture samples the picture itself: cairo copies a
                // sub-surface whole whenever a draw's samples reach past its edge (a picture
                // sliding out of view), 4-10 ms in the app for a full-screen 2x background.
                const bool whole = sw == pw && sh == ph;
                cairo_surface_t* piece = whole ? cairo_surface_reference(image.surface())
                                               : cairo_surface_create_for_rectangle(image.surface(), sx[col], sy[row], sw, sh);
                cairo_pattern_t* pattern = cairo_pattern_create_for_surface(piece);
                // Repeats the edge pixels for samples that fall outside the piece; otherwise
                // stretched slices would fade to transparent along their seams.
                cairo_pattern_set_extend(pattern, CAIRO_EXTEND_PAD);
                if (halvesExactly(cr_, sw / dw, sh / dh)) cairo_pattern_set_filter(pattern, CAIRO_FILTER_BILINEAR);
                cairo_matrix_t m;
                // Leads from user space to the piece's pixels: first the slice's corner is moved
                // to zero, then the distance is scaled. For a slice 20 pixels wide drawn from 90
                // to 100, user x 95 samples pixel 10.
                cairo_matrix_init_scale(&m, sw / dw, sh / dh);
                cairo_matrix_translate(&m, -dx[col], -dy[row]);
                cairo_pattern_set_matrix(pattern, &m);
                cairo_set_source(cr_, pattern);
                cairo_new_path(cr_);
                cairo_rectangle(cr_, dx[col], dy[row], dw, dh);
                cairo_fill(cr_);
                cairo_pattern_destroy(pattern);
                cairo_surface_destroy(piece);
            }
        }
    });
}

// Texts drawn ----------------------------------------------------------------------------

Rect Canvas::deviceBox(const Rect& user, bool clipped) const {
    if (user.width() <= 0 || user.height() <= 0) return {};
    // Takes the extremes of the four transformed corners, since under rotation no two opposite
    // corners are enough to bound the box.
    auto bound = [this](double ux0, double uy0, double ux1, double uy1, double out[4]) {
        out[0] = out[1] = std::numeric_limits<double>::max();
        out[2] = out[3] = std::numeric_limits<double>::lowest();
        const double xs[2] = {ux0, ux1}, ys[2] = {uy0, uy1};
        for (double x : xs)
            for (double y : ys) {
                double px = x, py = y;
                cairo_user_to_device(cr_, &px, &py);
                out[0] = std::min(out[0], px);
                out[1] = std::min(out[1], py);
                out[2] = std::max(out[2], px);
                out[3] = std::max(out[3], py);
            }
    };
    double b[4];
    bound(user.minX(), user.minY(), user.maxX(), user.maxY(), b);
    // The unclipped box keeps its fractions; only the clipped one is rounded to whole pixels.
    if (!clipped) return Rect(b[0], b[1], b[2] - b[0], b[3] - b[1]);
    double c[4], cx0, cy0, cx1, cy1;
    // cairo reports the clip in user space, so it goes through the same transform before the
    // comparison.
    cairo_clip_extents(cr_, &cx0, &cy0, &cx1, &cy1);
    bound(cx0, cy0, cx1, cy1, c);
    // Rounded outward so that partly covered pixels belong to the box: 10.3 to 20.2 becomes 10 to
    // 21. The limits are the clip and the surface, and a box left with no area comes back empty.
    const double x0 = std::floor(std::max({b[0], c[0], 0.0}));
    const double y0 = std::floor(std::max({b[1], c[1], 0.0}));
    const double x1 = std::ceil(std::min({b[2], c[2], static_cast<double>(cairo_image_surface_get_width(surface_))}));
    const double y1 = std::ceil(std::min({b[3], c[3], static_cast<double>(cairo_image_surface_get_height(surface_))}));
    if (x1 <= x0 || y1 <= y0) return {};
    return Rect(x0, y0, x1 - x0, y1 - y0);
}

cairo_surface_t* Canvas::capture(const Rect& box) const {
    cairo_surface_t* patch = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, std::max(1, static_cast<int>(box.width())),
                                                        std::max(1, static_cast<int>(box.height())));
    // The innermost open group, or the canvas surface when there is none, so inside a layer the
    // patch shows that layer's pixels only.
    cairo_surface_t* target = cairo_get_group_target(cr_);
    cairo_surface_flush(target);
    cairo_t* cr = cairo_create(patch);
    // Copies pixels with their alpha instead of blending them. The box's corner is shifted to the
    // patch's origin, and the caller must destroy the patch.
    cairo_set_operator(cr, CAIRO_OPERATOR_SOURCE);
    cairo_set_source_surface(cr, target, -box.x(), -box.y());
    cairo_paint(cr);
    cairo_destroy(cr);
    return patch;
}

void Canvas::recompose(TextMark& mark, const Rect& from, const Rect& box, double alpha) const {
    // Rebuilds a mark's backdrop for its new surroundings: the pixels now under it, with the old
    // backdrop laid over them at `alpha`. It must run before the picture or layer holding the text
    // is painted.
    cairo_surface_t* patch = capture(box);
    if (mark.backdrop && from.width() > 0 && from.height() > 0) {
        cairo_t* cr = cairo_create(patch);
        // Stretches the old backdrop over `from`, relative to the patch's corner. What falls
        // outside the patch is cut off.
        cairo_translate(cr, from.x() - box.x(), from.y() - box.y());
        cairo_scale(cr, from.width() / mark.backdrop->pixelWidth(), from.height() / mark.backdrop->pixelHeight());
        cairo_set_source_surface(cr, mark.backdrop->surface(), 0, 0);
        cairo_paint_with_alpha(cr, alpha);
        cairo_destroy(cr);
    }
    mark.backdrop = Image::fromSurface(patch, 1);
    cairo_surface_destroy(patch);
    mark.box = box;
    // The text fades with its container: alpha 0.8 in a layer of 0.5 becomes 0.4.
    mark.color = mark.color.withAlpha(mark.color.alpha() * alpha);
}

// Transparency layers --------------------------------------------------------------------

void Canvas::beginTransparencyLayer() {
    drawn_ = true;
    const State& state = states_.back();
    // Keeps what has to be applied when the layer ends: its alpha and shadow, the stack size after
    // the save that follows, and the index of the first mark recorded inside.
    const Layer layer{state.alpha, state.shadow, states_.size() + 1, marks_.size()};
    save();
    layers_.push_back(layer);
    // The content is drawn at full strength and without the outer shadow. Both are applied once to
    // the finished layer, as otherwise they would count twice.
    states_.back().alpha = 1;
    states_.back().shadow = Shadow{};
    cairo_push_group(cr_);
}

void Canvas::endTransparencyLayer() {
    // An end without a begin is ignored.
    if (layers_.empty()) return;
    const Layer layer = layers_.back();
    layers_.pop_back();
    // Saves made inside the layer and left open are closed with it.
    while (states_.size() > layer.stateDepth) {
        // Goes to cairo directly instead of through restore, and stops at the layer's own save,
        // because the group must be popped before that save is undone.
        cairo_restore(cr_);
        states_.pop_back();
    }
    // The reverse of the begin: first the group, then the save around it. From here on the drawing
    // target, clip and transform are those outside the layer.
    cairo_pattern_t* group = cairo_pop_group(cr_);
    cairo_restore(cr_);
    states_.pop_back();
    // Texts drawn in the layer stand on what lies under it.
    if (layer.alpha > 0) {
        // Sits between popping the group and compositing it: the target now shows what is under
        // the layer, and the layer's own pixels are not there yet. Only marks recorded since the
        // layer began are touched.
        for (size_t i = layer.firstMark; i < marks_.size(); ++i) {
            const Rect box = marks_[i].box;
            recompose(marks_[i], box, box, layer.alpha);
        }
    } else {
        // An invisible layer leaves no texts behind. The minimum makes sure that resize can only
        // shorten the list.
        marks_.resize(std::min(marks_.size(), layer.firstMark));
    }
    if (layer.alpha > 0) composite(group, layer.alpha, layer.shadow);
    cairo_pattern_destroy(group);
}

}  // namespace ui
