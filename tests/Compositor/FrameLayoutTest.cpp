/*
 * Pins down the geometry that FrameLayout computes for a composed frame by checking its functions
 * against numbers worked out by hand. Most tests run a table of rows under SCOPED_TRACE, so a
 * failure shows which row it came from. Two helpers compare rectangles and points one coordinate
 * at a time within a tolerance. The tests share no state and can run in any order.
 */
#include "Compositor/FrameLayout.h"

#include <gtest/gtest.h>

#include <cmath>
#include <numbers>

namespace {

// EXPECT_NEAR doesn't stop the test, so one call reports each coordinate that is off. Callers
// whose expected values involve roots or repeating fractions pass a looser 1e-6.
void expectRectNear(const QRectF& actual, const QRectF& expected, double tolerance = 1e-9)
{
    EXPECT_NEAR(actual.x(), expected.x(), tolerance);
    EXPECT_NEAR(actual.y(), expected.y(), tolerance);
    EXPECT_NEAR(actual.width(), expected.width(), tolerance);
    EXPECT_NEAR(actual.height(), expected.height(), tolerance);
}

void expectPointNear(QPointF actual, QPointF expected, double tolerance = 1e-9)
{
    EXPECT_NEAR(actual.x(), expected.x(), tolerance);
    EXPECT_NEAR(actual.y(), expected.y(), tolerance);
}

} // namespace

TEST(FrameLayout, FrameRectFitsTheSourceAspectInsideThePadding)
{
    struct Case { const char* name; double padding; QSizeF source; QRectF expected; };
    // Padding is a fraction of each canvas side: 0.1 takes 192 and 108 off each edge. The source
    // then scales by the smaller ratio and is centred, so 3000 x 1000 becomes 1920 x 640 with
    // (1080 - 640) / 2 = 220 above it.
    const Case cases[] = {
        {"same aspect, padding 0.1", 0.1, QSizeF(1920, 1080), QRectF(192, 108, 1536, 864)},
        {"square source is pillarboxed", 0, QSizeF(1000, 1000), QRectF(420, 0, 1080, 1080)},
        {"wide source is letterboxed", 0, QSizeF(3000, 1000), QRectF(0, 220, 1920, 640)},
        {"zero-height source counts as 1 high", 0, QSizeF(10, 0), QRectF(0, 444, 1920, 192)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        expectRectNear(FrameLayout::frameRect(QSizeF(1920, 1080), c.padding, c.source), c.expected);
    }
}

TEST(FrameLayout, SourceRectScalesTheZoomWindowToSourcePixels)
{
    expectRectNear(FrameLayout::sourceRect(QRectF(0, 0, 1, 1), QSizeF(1920, 1080)), QRectF(0, 0, 1920, 1080));
    // x and width scale by 1920, y and height by 1080, so 0.25 is 480 as an x but 270 as a height.
    expectRectNear(FrameLayout::sourceRect(QRectF(0.25, 0.5, 0.5, 0.25), QSizeF(1920, 1080)), QRectF(480, 540, 960, 270));
}

TEST(FrameLayout, ContentRectSitsUnderTheChrome)
{
    const QRectF frame(100, 50, 1200, 700);
    struct Case { const char* name; FrameLayout::Chrome chrome; QRectF frame; QRectF expected; };
    const double phoneWidth = 6.0 / 13.0 * 900;  // 415.38...
    const double bezel = 0.035 * phoneWidth;     // 14.538...
    // A bar takes its height off the top: 50 + 28 = 78 and 700 - 28 = 672. A device bezel is a
    // share of the device's width on all four sides. The tablet is 3:4, so a frame 300 wide allows
    // a height of only 400, centred on y = 450.
    const Case cases[] = {
        {"none", FrameLayout::Chrome::none, frame, frame},
        {"window bar 28", FrameLayout::Chrome::windowBar, frame, QRectF(100, 78, 1200, 672)},
        {"browser bar 52", FrameLayout::Chrome::browserBar, frame, QRectF(100, 102, 1200, 648)},
        {"iPhone 15 Pro centred, inset by its bezel", FrameLayout::Chrome::iPhone15Pro, QRectF(0, 0, 1600, 900),
         QRectF(800 - phoneWidth / 2 + bezel, bezel, phoneWidth - 2 * bezel, 900 - 2 * bezel)},
        {"iPad in a narrow frame is width-bound", FrameLayout::Chrome::iPadPro, QRectF(0, 0, 300, 900),
         QRectF(0.028 * 300, 450 - 200 + 0.028 * 300, 300 - 2 * 0.028 * 300, 400 - 2 * 0.028 * 300)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        expectRectNear(FrameLayout::contentRect(c.chrome, c.frame), c.expected, 1e-6);
    }
}

TEST(FrameLayout, ScaleToFillCoversAndCentres)
{
    // Filling takes the larger ratio, max(1.92, 2.16), so the picture becomes 2160 wide and
    // overhangs by 120 on each side, hence the negative offset.
    const auto fill = FrameLayout::scaleToFill(QSizeF(1000, 500), QSizeF(1920, 1080));
    EXPECT_DOUBLE_EQ(fill.scale, 2.16);
    expectPointNear(fill.offset, QPointF(-120, 0));
    const auto portrait = FrameLayout::scaleToFill(QSizeF(1080, 1920), QSizeF(1920, 1080));
    EXPECT_NEAR(portrait.scale, 1920.0 / 1080.0, 1e-12);
    EXPECT_NEAR(portrait.offset.x(), 0, 1e-9);
    EXPECT_NEAR(portrait.offset.y(), (1080 - 1920 * 1920.0 / 1080.0) / 2, 1e-9);
    // An empty source is treated as 1 x 1, which keeps the scale finite.
    EXPECT_DOUBLE_EQ(FrameLayout::scaleToFill(QSizeF(0, 0), QSizeF(10, 10)).scale, 10);
}

TEST(FrameLayout, GradientLineTurnsWithTheAngle)
{
    struct Case { double angle; QPointF start; QPointF end; };
    // The line passes through the centre (960, 540) and reaches half the longer side each way, so
    // at 0 degrees it ends outside the canvas. The end point is the centre plus 960 * (sin, -cos)
    // of the angle.
    const double half = 960;
    const double diagonal = half * std::sqrt(0.5);
    const Case cases[] = {
        {0, QPointF(960, 1500), QPointF(960, -420)},
        {90, QPointF(0, 540), QPointF(1920, 540)},
        {180, QPointF(960, -420), QPointF(960, 1500)},
        {135, QPointF(960 - diagonal, 540 - diagonal), QPointF(960 + diagonal, 540 + diagonal)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.angle);
        const auto line = FrameLayout::gradientLine(QSizeF(1920, 1080), c.angle);
        expectPointNear(line[0], c.start, 1e-6);
        expectPointNear(line[1], c.end, 1e-6);
    }
}

TEST(FrameLayout, ShadowPlacementMarginsBitmapAndOffset)
{
    const auto s = FrameLayout::shadowPlacement(QRectF(200, 100, 1520, 880), 60, QPointF(0, 24), 12);
    // The bitmap is the rectangle plus the margin on every side: 1520 + 2 * 128 = 1776. The origin
    // subtracts the y offset: 100 - 128 - 24 = -52.
    EXPECT_EQ(s.margin, 128);
    EXPECT_EQ(s.bitmapWidth, 1776);
    EXPECT_EQ(s.bitmapHeight, 1136);
    EXPECT_DOUBLE_EQ(s.sigma, 30);
    expectPointNear(s.origin, QPointF(72, -52));
    EXPECT_DOUBLE_EQ(s.cornerRadius, 12);
    // The corner radius is limited to half the shorter side, here 40 / 2.
    EXPECT_DOUBLE_EQ(FrameLayout::shadowPlacement(QRectF(0, 0, 100, 40), 10, {}, 300).cornerRadius, 20);
}

TEST(FrameLayout, PerspectivePullsOneEdgeInAndMapsPointsForward)
{
    struct Case {
        const char* name;
        double tiltX, tiltY, depth;
        QPointF topLeft, topRight, bottomLeft, bottomRight;
    };
    const QRectF rect(0, 0, 1000, 500);
    // The top edge has the larger y here. A full tilt moves both ends of one edge in by 0.175 of
    // its length, and the sign picks the edge. Tilt and depth multiply, each capped at 1: 0.5 *
    // 0.5 * 87.5 = 21.875.
    const Case cases[] = {
        {"tiltX 1 narrows the top", 1, 0, 1, {175, 500}, {825, 500}, {0, 0}, {1000, 0}},
        {"tiltX 2 acts as 1", 2, 0, 1, {175, 500}, {825, 500}, {0, 0}, {1000, 0}},
        {"depth 1.5 acts as 1", 1, 0, 1.5, {175, 500}, {825, 500}, {0, 0}, {1000, 0}},
        {"tiltX -1 narrows the bottom", -1, 0, 1, {0, 500}, {1000, 500}, {175, 0}, {825, 0}},
        {"tiltY 1 shortens the right edge", 0, 1, 1, {0, 500}, {1000, 412.5}, {0, 0}, {1000, 87.5}},
        {"tiltY -0.5 at depth 0.5 shortens the left", 0, -0.5, 0.5, {0, 478.125}, {1000, 500}, {0, 21.875}, {1000, 0}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const auto p = FrameLayout::perspective(rect, c.tiltX, c.tiltY, c.depth, QSizeF(1920, 1080));
        expectPointNear(p.topLeft, c.topLeft);
        expectPointNear(p.topRight, c.topRight);
        expectPointNear(p.bottomLeft, c.bottomLeft);
        expectPointNear(p.bottomRight, c.bottomRight);
        expectPointNear(p.forward(QPointF(0, 500)), c.topLeft);
        expectPointNear(p.forward(QPointF(1000, 0)), c.bottomRight);
        // The centre must land on the mean of the corners, as in a bilinear mapping. A projective
        // one would put it where the diagonals cross, at y = 303 instead of 250 in the first row.
        expectPointNear(p.forward(rect.center()),
                        (c.topLeft + c.topRight + c.bottomLeft + c.bottomRight) / 4);
    }
    const auto full = FrameLayout::perspective(rect, 1, 0, 1, QSizeF(1920, 1080));
    expectRectNear(full.bbox, QRectF(0, 0, 1000, 500));
    // A corner outside the canvas is pulled back to its edge.
    const auto outside = FrameLayout::perspective(QRectF(-100, -50, 1000, 500), 0, 0, 1, QSizeF(1920, 1080));
    expectPointNear(outside.bottomLeft, QPointF(0, 0));
    expectPointNear(outside.topLeft, QPointF(0, 450));
}

TEST(FrameLayout, ZoomMotionDrivesChromaticAberration)
{
    const QRectF steady(0.1, 0.1, 0.5, 0.5);
    struct Case { const char* name; QRectF zoom; std::optional<QRectF> previous; double strength; bool zooming; };
    // Strength is ten times the change in width, so a pan adds nothing to it. isZooming is a
    // separate answer: it turns true even for a shift of 1e-12.
    const Case cases[] = {
        {"first frame has no speed", steady, std::nullopt, 0, false},
        {"steady zoom", steady, steady, 0, false},
        {"width changing by 0.02", QRectF(0.1, 0.1, 0.52, 0.52), steady, 0.2, true},
        {"pan only", QRectF(0.2, 0.1, 0.5, 0.5), steady, 0, true},
        {"tiny move still counts", QRectF(0.1 + 1e-12, 0.1, 0.5, 0.5), steady, 0, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const auto m = FrameLayout::zoomMotion(c.zoom, c.previous);
        EXPECT_NEAR(m.strength, c.strength, 1e-9);
        EXPECT_EQ(m.isZooming, c.zooming);
    }
}

TEST(FrameLayout, MotionBlurAmountsFollowTheZoomChange)
{
    const QSizeF canvas(1920, 1080);
    struct Case {
        const char* name;
        QRectF zoom, previous;
        double zoomStrength, panStrength;
        double amount, radius, angle;
    };
    // The zoom amount is 80 * change in width * strength, so 0.02 * 80 * 0.5 = 0.8, and 64 is cut
    // to 20. A pan of 19.2 canvas pixels gives 2.88; at that rate 108 pixels would give 16.2,
    // which is cut to 15. The last row moves only 0.768 pixels, so radius and angle stay 0.
    const Case cases[] = {
        {"constant zoom", QRectF(0, 0, 0.5, 0.5), QRectF(0, 0, 0.5, 0.5), 1, 1, 0, 0, 0},
        {"shrink 1 -> 0.98", QRectF(0, 0, 0.98, 0.98), QRectF(0, 0, 1, 1), 0.5, 0, 0.8, 0, 0},
        {"amount capped at 20", QRectF(0, 0, 0.2, 0.2), QRectF(0, 0, 1, 1), 1, 0, 20, 0, 0},
        {"pan by 0.01 of x", QRectF(0.11, 0, 0.5, 0.5), QRectF(0.1, 0, 0.5, 0.5), 0, 0.3, 0, 2.88, 0},
        {"pan down", QRectF(0.1, 0.2, 0.5, 0.5), QRectF(0.1, 0.1, 0.5, 0.5), 0, 0.3, 0, 15, std::numbers::pi / 2},
        {"under a pixel", QRectF(0.1004, 0, 0.5, 0.5), QRectF(0.1, 0, 0.5, 0.5), 0, 1, 0, 0, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const auto a = FrameLayout::motionBlurAmounts(c.zoom, c.previous, canvas, c.zoomStrength, c.panStrength);
        EXPECT_NEAR(a.zoomAmount, c.amount, 1e-9);
        EXPECT_NEAR(a.panRadius, c.radius, 1e-9);
        EXPECT_NEAR(a.panAngle, c.angle, 1e-9);
    }
}

TEST(FrameLayout, FrameIndexIsSixtiethsOfASecondTruncated)
{
    EXPECT_EQ(FrameLayout::frameIndex(1.2), 72);
    // 0.0166 * 60 = 0.996, which rounding would turn into frame 1.
    EXPECT_EQ(FrameLayout::frameIndex(0.0166), 0);
    EXPECT_EQ(FrameLayout::frameIndex(10.5), 630);
}
