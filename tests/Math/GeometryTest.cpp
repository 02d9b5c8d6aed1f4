/*
 * Pins down the arithmetic of rectangles, points and sizes, first in pixel space and then in the 0
 * to 1 space of a container. Exact comparison is used where the expected values come out exactly,
 * and expectRectNear() where an aspect scale is divided out. Rectangles with negative sizes appear
 * in two tests, which expect them to behave like the same area stored with positive sizes.
 */
#include "Math/Geometry.h"
#include "Math/NormalizedGeometry.h"

#include <gtest/gtest.h>

namespace {

// A failure names the coordinate that is off, but reports a line of this helper instead of the
// caller's.
void expectRectNear(const Rect& actual, const Rect& expected, double tolerance)
{
    EXPECT_NEAR(actual.origin.x, expected.origin.x, tolerance);
    EXPECT_NEAR(actual.origin.y, expected.origin.y, tolerance);
    EXPECT_NEAR(actual.size.width, expected.size.width, tolerance);
    EXPECT_NEAR(actual.size.height, expected.size.height, tolerance);
}

TEST(Rect, FitsAndFillsByAspect)
{
    const Rect video{0, 0, 1920, 1080};
    const Rect square{0, 0, 1000, 1000};
    // The width limits the fit: 1000 / 1920 scales 1080 to 562.5, and half of the remaining 437.5
    // is the top margin of 218.75.
    expectRectNear(video.fitting(square), Rect{0, 218.75, 1000, 562.5}, 1e-9);
    // Here the height decides: 1920 * 1000 / 1080 is about 1777.8, centred by x = (1000 - 1777.8)
    // / 2. The expected values are rounded to one decimal, hence the wider tolerance.
    expectRectNear(video.filling(square), Rect{-388.9, 0, 1777.8, 1000}, 0.05);
    // A rectangle stored with negative sizes fits as its standardised self.
    expectRectNear((Rect{1920, 1080, -1920, -1080}).fitting(square), Rect{0, 218.75, 1000, 562.5}, 1e-9);
}

TEST(Rect, ClampsByMovingNeverResizing)
{
    struct Case { const char* name; Rect rect; Rect expected; };
    const Rect bounds{0, 0, 100, 100};
    // A rectangle wider than the bounds cannot satisfy both edges; the right one wins, so x = 100
    // - 200 = -100.
    const Case cases[] = {
        {"past the left edge", {-10, 5, 50, 50}, {0, 5, 50, 50}},
        {"wider than the bounds", {-10, 0, 200, 50}, {-100, 0, 200, 50}},
        {"past the bottom right", {80, 90, 50, 50}, {50, 50, 50, 50}},
        {"inside", {10, 10, 20, 20}, {10, 10, 20, 20}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(c.rect.clamped(bounds), c.expected);
    }
}

TEST(Rect, ReadsInStandardisedForm)
{
    // Covers x from 60 to 100 and y from 30 to 50.
    const Rect flipped{100, 50, -40, -20};
    EXPECT_EQ(flipped.minX(), 60);
    EXPECT_EQ(flipped.maxX(), 100);
    EXPECT_EQ(flipped.midY(), 40);
    EXPECT_EQ(flipped.width(), 40);
    // The extra parentheses keep the preprocessor from splitting the macro arguments at the commas
    // inside the braces.
    EXPECT_EQ(flipped.center(), (Point{80, 40}));
    EXPECT_EQ(flipped.aspectRatio(), 2);
    // Zero height gives an aspect of 1 instead of a division by zero.
    EXPECT_EQ((Rect{0, 0, 10, 0}).aspectRatio(), 1.0);
    EXPECT_EQ(flipped.scaled(0.5), (Rect{70, 35, 20, 10}));
    EXPECT_EQ(flipped.insetUniform(5), (Rect{65, 35, 30, 10}));
}

TEST(Rect, ScalesInsetsAndCentres)
{
    EXPECT_EQ((Rect{10, 10, 20, 20}).scaled(2), (Rect{0, 0, 40, 40}));
    EXPECT_EQ((Rect{10, 10, 20, 20}).insetUniform(-5), (Rect{5, 5, 30, 30}));
    // An inset of 15 takes 30 off a width of 20; the width stops at 0 and x settles on the centre,
    // 20.
    EXPECT_EQ((Rect{10, 10, 20, 40}).insetUniform(15), (Rect{20, 25, 0, 10}));
    EXPECT_EQ((Rect{10, 10, 20, 40}).centered(Point{0, 0}), (Rect{-10, -20, 20, 40}));
    EXPECT_EQ((Point{0, 0}).distance(Point{3, 4}), 5);
    EXPECT_EQ(((Point{1, 2} + Point{3, 4}) * 2 - Point{1, 1}), (Point{7, 11}));
    EXPECT_EQ(lerp(Rect{0, 0, 10, 10}, Rect{10, 20, 30, 40}, 0.5), (Rect{5, 10, 20, 25}));
    // A factor above 1 extrapolates: 1 + 2 * 1.5 = 4.
    EXPECT_EQ(lerp(Size{1, 2}, Size{3, 4}, 1.5), (Size{4, 5}));
}

TEST(NormalizedRect, MapsToAndFromPixels)
{
    const Rect container{0, 0, 1920, 1080};
    EXPECT_EQ(NormalizedRect::unit.denormalized(container), container);
    EXPECT_EQ((NormalizedRect{0.25, 0.25, 0.5, 0.5}).denormalized(container), (Rect{480, 270, 960, 540}));

    const Rect offsetContainer{100, 50, 800, 400};
    // Relative to the container this is (300 - 100) / 800 = 0.25 across and (150 - 50) / 400 =
    // 0.25 down.
    const Rect inside{300, 150, 200, 100};
    EXPECT_EQ(NormalizedRect::from(inside, offsetContainer).denormalized(offsetContainer), inside);
    EXPECT_EQ(NormalizedRect::from(inside, offsetContainer), (NormalizedRect{0.25, 0.25, 0.25, 0.25}));

    // Points outside 0 to 1 are not clamped: 1.2 * 1920 = 2304.
    EXPECT_EQ((NormalizedPoint{1.2, -0.1}).denormalized(container), (Point{2304, -108}));
    EXPECT_EQ(NormalizedPoint::center.denormalized(offsetContainer), (Point{500, 250}));
    EXPECT_EQ((NormalizedRect{0.2, 0.4, 0.5, 0.2}).center(), (NormalizedPoint{0.45, 0.5}));
    EXPECT_EQ(lerp(NormalizedRect::unit, NormalizedRect{0.5, 0.5, 0, 0}, 0.5), (NormalizedRect{0.25, 0.25, 0.5, 0.5}));
    EXPECT_EQ(lerp(NormalizedPoint{0, 0}, NormalizedPoint{1, 1}, -1), (NormalizedPoint{-1, -1}));
}

} // namespace
