/*
 * Pins down the arithmetic of transforms, rectangles and colours with small hand-checked numbers.
 * The y axis points down, which decides the sense of rotation. Results that pass through sines or
 * cosines are compared within 1e-9, and those with exact values by equality.
 */
#include "platform/ui/Color.h"
#include "platform/ui/Geometry.h"

#include <gtest/gtest.h>

#include <cmath>

using namespace ui;

namespace {

constexpr double kPi = 3.14159265358979323846;

void expectNear(Point actual, Point expected) {
    EXPECT_NEAR(actual.x, expected.x, 1e-9);
    EXPECT_NEAR(actual.y, expected.y, 1e-9);
}

TEST(AffineTransformTest, ConcatAppliesTheFirstTransformFirst) {
    const auto scale = AffineTransform::scale(2, 3);
    const auto move = AffineTransform::translation(10, 20);
    // Scaling first takes (1, 1) to (2, 3) and then to (12, 23). Moving first takes it to (11, 21)
    // and then to (22, 63).
    expectNear(AffineTransform::concat(scale, move).apply(Point{1, 1}), Point{12, 23});
    expectNear(AffineTransform::concat(move, scale).apply(Point{1, 1}), Point{22, 63});
    // "transform by" puts the new step before the existing transform.
    expectNear(move.scaled(2, 3).apply(Point{1, 1}), Point{12, 23});
}

TEST(AffineTransformTest, PositiveRotationTurnsClockwiseOnScreen) {
    // With y pointing down, a quarter turn takes the x axis onto the y axis.
    expectNear(AffineTransform::rotation(kPi / 2).apply(Point{1, 0}), Point{0, 1});
}

TEST(AffineTransformTest, InverseUndoesAndSingularStaysPut) {
    const auto t = AffineTransform::rotation(0.7).scaled(2, 0.5).translated(3, -4);
    expectNear(t.inverted().apply(t.apply(Point{5, 7})), Point{5, 7});
    const auto flat = AffineTransform::scale(0, 1);
    EXPECT_FALSE(flat.isInvertible());
    // A transform that flattens an axis has no inverse, so the call returns it unchanged.
    EXPECT_EQ(flat.inverted(), flat);
}

TEST(AffineTransformTest, RectangleBecomesTheBoundingBoxOfItsCorners) {
    const Rect turned = AffineTransform::rotation(kPi / 4).apply(Rect(-1, -1, 2, 2));
    // A square of side 2 turned by 45 degrees is as wide as its diagonal, 2√2.
    EXPECT_NEAR(turned.width(), 2 * std::sqrt(2.0), 1e-9);
    EXPECT_NEAR(turned.midX(), 0, 1e-9);
}

TEST(RectTest, SetOperations) {
    const Rect a(0, 0, 10, 10), b(5, 5, 10, 10), far(20, 20, 1, 1);
    EXPECT_EQ(a.intersection(b), Rect(5, 5, 5, 5));
    EXPECT_TRUE(a.intersection(far).isNull());
    EXPECT_FALSE(a.intersects(far));
    EXPECT_EQ(a.unionWith(far), Rect(0, 0, 21, 21));
    EXPECT_EQ(Rect::null().unionWith(b), b);
    // Touching edges do not overlap.
    EXPECT_FALSE(a.intersects(Rect(10, 0, 5, 5)));
}

TEST(RectTest, ContainmentIsHalfOpenAndNegativeSizesAreStandardized) {
    const Rect r(0, 0, 10, 10);
    EXPECT_TRUE(r.contains(Point{0, 0}));
    EXPECT_FALSE(r.contains(Point{10, 5}));
    EXPECT_FALSE(Rect(0, 0, 0, 10).contains(Point{0, 0}));
    // Negative sizes reach back from the origin: x runs from 6 to 10 and y from 4 to 10.
    const Rect flipped(10, 10, -4, -6);
    EXPECT_EQ(flipped.standardized(), Rect(6, 4, 4, 6));
    EXPECT_TRUE(flipped.contains(Point{7, 5}));
}

TEST(RectTest, InsetsAndIntegral) {
    EXPECT_EQ(Rect(0, 0, 100, 50).inset(EdgeInsets{5, 10, 15, 20}), Rect(10, 5, 70, 30));
    // Taking 3 off both sides of a width of 4 would leave -2, which gives the null rectangle.
    EXPECT_TRUE(Rect(0, 0, 4, 4).insetBy(3, 0).isNull());
    // The edges move outwards to whole numbers: 0.5 to 1.5 becomes 0 to 2, and so does 0.2 to 1.2.
    EXPECT_EQ(Rect(0.5, 0.2, 1, 1).integral(), Rect(0, 0, 2, 2));
}

TEST(ColorTest, ComponentsOutOf255AndPatterns) {
    const Color c = Color::rgb255(255, 51, 0, 0.5);
    EXPECT_DOUBLE_EQ(c.red(), 1.0);
    EXPECT_DOUBLE_EQ(c.green(), 0.2);
    EXPECT_DOUBLE_EQ(c.alpha(), 0.5);
    EXPECT_TRUE(Color::clearColor().isClear());
    // A pattern without an image cannot draw anything.
    EXPECT_TRUE(Color::pattern(nullptr).isClear());
    EXPECT_FALSE(Color::pattern(nullptr).isPattern());
}

}  // namespace
