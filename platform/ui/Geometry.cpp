/*
 * Rectangle and affine transform arithmetic, plus short text forms of points, sizes and
 * rectangles. A rectangle may have a negative width or height, so most operations work from minX()
 * to maxY() and return a standardized result. The null rectangle, marked by an infinite origin,
 * stands for no area at all and is tested for before edges are combined.
 */
#include "platform/ui/Geometry.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <limits>

namespace ui {

namespace {
constexpr double kInfinity = std::numeric_limits<double>::infinity();

// Adding the zero case turns -0 into 0, which would otherwise print as "-0". %g keeps six
// significant digits, so 1234567 prints as 1.23457e+06.
std::string number(double v) {
    char buffer[32];
    std::snprintf(buffer, sizeof buffer, "%g", v == 0 ? 0.0 : v);
    return buffer;
}
}  // namespace

Rect Rect::null() { return Rect(kInfinity, kInfinity, 0, 0); }

// One infinite coordinate is enough, of either sign; the size plays no part.
bool Rect::isNull() const { return std::isinf(origin.x) || std::isinf(origin.y); }

// A negative size isn't empty: it describes an area measured backwards from the origin.
bool Rect::isEmpty() const { return isNull() || size.width == 0 || size.height == 0; }

// For x = 30 and width = -10 the edges are 20 and 30.
double Rect::minX() const { return std::min(origin.x, origin.x + size.width); }
double Rect::maxX() const { return std::max(origin.x, origin.x + size.width); }
double Rect::minY() const { return std::min(origin.y, origin.y + size.height); }
double Rect::maxY() const { return std::max(origin.y, origin.y + size.height); }

Rect Rect::standardized() const {
    if (isNull()) return *this;
    return Rect(minX(), minY(), maxX() - minX(), maxY() - minY());
}

bool Rect::contains(Point p) const {
    if (isEmpty()) return false;
    // The lower edges belong to the rectangle and the upper ones don't, so a point on the border
    // between two adjoining rectangles is in just one of them.
    return p.x >= minX() && p.x < maxX() && p.y >= minY() && p.y < maxY();
}

bool Rect::contains(const Rect& r) const {
    if (isNull() || r.isNull()) return false;
    // Shared edges count as inside, so a rectangle contains itself.
    return r.minX() >= minX() && r.maxX() <= maxX() && r.minY() >= minY() && r.maxY() <= maxY();
}

// Rectangles that only touch don't intersect: 0 to 10 and 10 to 20 meet in a strip of width 0,
// which is empty though not null.
bool Rect::intersects(const Rect& r) const { return !intersection(r).isEmpty(); }

Rect Rect::intersection(const Rect& r) const {
    if (isNull() || r.isNull()) return null();
    double x0 = std::max(minX(), r.minX());
    double y0 = std::max(minY(), r.minY());
    double x1 = std::min(maxX(), r.maxX());
    double y1 = std::min(maxY(), r.maxY());
    if (x1 < x0 || y1 < y0) return null();
    return Rect(x0, y0, x1 - x0, y1 - y0);
}

Rect Rect::unionWith(const Rect& r) const {
    // Null adds nothing to a union, but an empty rectangle with a finite origin still stretches
    // it.
    if (isNull()) return r.standardized();
    if (r.isNull()) return standardized();
    double x0 = std::min(minX(), r.minX());
    double y0 = std::min(minY(), r.minY());
    double x1 = std::max(maxX(), r.maxX());
    double y1 = std::max(maxY(), r.maxY());
    return Rect(x0, y0, x1 - x0, y1 - y0);
}

Rect Rect::insetBy(double dx, double dy) const {
    if (isNull()) return *this;
    Rect s = standardized();
    Rect out(s.origin.x + dx, s.origin.y + dy, s.size.width - 2 * dx, s.size.height - 2 * dy);
    // A width of 10 inset by 5 leaves a valid width of 0; inset by 6 it would be -2, and the
    // result is null.
    if (out.size.width < 0 || out.size.height < 0) return null();
    return out;
}

// Works on the origin and size as stored, without standardizing, and may return a negative size
// where insetBy() gives null.
Rect Rect::inset(const EdgeInsets& e) const {
    return Rect(origin.x + e.left, origin.y + e.top, size.width - e.left - e.right,
                size.height - e.top - e.bottom);
}

Rect Rect::offsetBy(double dx, double dy) const {
    if (isNull()) return *this;
    return Rect(origin.x + dx, origin.y + dy, size.width, size.height);
}

Rect Rect::integral() const {
    if (isNull()) return *this;
    // Edges move outwards, so the result covers the original: x = 0.5 with width 1 becomes 0 to 2.
    double x0 = std::floor(minX()), y0 = std::floor(minY());
    double x1 = std::ceil(maxX()), y1 = std::ceil(maxY());
    return Rect(x0, y0, x1 - x0, y1 - y0);
}

AffineTransform AffineTransform::rotation(double angle) {
    double c = std::cos(angle), s = std::sin(angle);
    return {c, s, -s, c, 0, 0};
}

// The result applies t1 first, then t2, so order matters: a shift of 10 followed by a doubling
// gives tx = 20, the other way round 10.
AffineTransform AffineTransform::concat(const AffineTransform& t1, const AffineTransform& t2) {
    return {t1.a * t2.a + t1.b * t2.c,
            t1.a * t2.b + t1.b * t2.d,
            t1.c * t2.a + t1.d * t2.c,
            t1.c * t2.b + t1.d * t2.d,
            t1.tx * t2.a + t1.ty * t2.c + t2.tx,
            t1.tx * t2.b + t1.ty * t2.d + t2.ty};
}

bool AffineTransform::isInvertible() const { return a * d - b * c != 0; }

AffineTransform AffineTransform::inverted() const {
    double det = a * d - b * c;
    // With no inverse the transform itself comes back, so callers that need to know must ask
    // isInvertible().
    if (det == 0) return *this;
    return {d / det, -b / det, -c / det, a / det, (c * ty - d * tx) / det, (b * tx - a * ty) / det};
}

Rect AffineTransform::apply(const Rect& r) const {
    if (r.isNull()) return r;
    // A rotation or skew can make any corner the outermost one, so all four are mapped and their
    // bounding box returned. A unit square turned by 45 degrees yields a box about 1.414 wide.
    Point corners[4] = {apply(Point{r.minX(), r.minY()}), apply(Point{r.maxX(), r.minY()}),
                        apply(Point{r.minX(), r.maxY()}), apply(Point{r.maxX(), r.maxY()})};
    double x0 = corners[0].x, x1 = corners[0].x, y0 = corners[0].y, y1 = corners[0].y;
    for (const Point& p : corners) {
        x0 = std::min(x0, p.x);
        x1 = std::max(x1, p.x);
        y0 = std::min(y0, p.y);
        y1 = std::max(y1, p.y);
    }
    return Rect(x0, y0, x1 - x0, y1 - y0);
}

std::string toString(Point p) {
    char buffer[80];
    std::snprintf(buffer, sizeof buffer, "(%s, %s)", number(p.x).c_str(), number(p.y).c_str());
    return buffer;
}

std::string toString(Size s) {
    char buffer[80];
    std::snprintf(buffer, sizeof buffer, "(%s x %s)", number(s.width).c_str(), number(s.height).c_str());
    return buffer;
}

std::string toString(const Rect& r) {
    if (r.isNull()) return "(null)";
    char buffer[160];
    std::snprintf(buffer, sizeof buffer, "(%s, %s, %s, %s)", number(r.origin.x).c_str(), number(r.origin.y).c_str(),
                  number(r.size.width).c_str(), number(r.size.height).c_str());
    return buffer;
}

}  // namespace ui
