/*
 * Runs the compositor's drawing stages one at a time on a plain canvas and compares chosen pixels,
 * whole images or cache sizes with values worked out by hand or rebuilt in the test. Pixels are
 * probed from the top left with y downwards, while the corner, shadow and perspective stages take
 * rectangles in image space, so layouts written from the top left go through ImageSpace::flip
 * first. Masks, shadows and custom tables outlive a call, so the tests about them ask one
 * Compositor several times and depend on the order of those calls.
 */
#include "Compositor/Compositor.h"

#include "Document/ColorGrade.h"
#include "Document/FileBookmark.h"
#include "Document/GradientFill.h"
#include "Compositor/FrameLayout.h"
#include "Platform/Image/Generators.h"
#include "Platform/Image/Blend.h"
#include "Platform/Image/ImageSpace.h"
#include "TestSupport/TempDir.h"

#include "Compositor/Probes.h"

#include <gtest/gtest.h>

#include <QColor>

#include <algorithm>
#include <cmath>
#include <fstream>

namespace {

// Canvas size shared by the tests that need no other. The height doubles as the axis length for
// ImageSpace::flip, so a test that changes its canvas must change its flips too.
constexpr double kW = 640;
constexpr double kH = 360;

// Green sits in the middle so that a renderer that blended only the outer stops would fail: the
// centre would then be purple instead of green.
GradientFill redToBlue(double angle)
{
    return GradientFill{{{0, RGBAColor{1, 0, 0, 1}}, {0.5, RGBAColor{0, 1, 0, 1}}, {1, RGBAColor{0, 0, 1, 1}}}, angle};
}

Bytes bookmarkOf(const std::filesystem::path& path)
{
    return FileBookmark::make(path).value();
}

// Writes a table that maps each colour to itself. Red varies fastest and blue slowest, and
// dividing the index by 16 spreads the 17 grid points over 0 to 1, both ends included.
void writeIdentityCube(const std::filesystem::path& path)
{
    std::ofstream out(path);
    out << "LUT_3D_SIZE 17\n";
    for (int b = 0; b < 17; ++b) {
        for (int g = 0; g < 17; ++g) {
            for (int r = 0; r < 17; ++r) {
                out << r / 16.0 << ' ' << g / 16.0 << ' ' << b / 16.0 << '\n';
            }
        }
    }
}

} // namespace

TEST(CompositorBackground, GradientDrawsEveryStopAlongItsAngle)
{
    Compositor compositor(QSizeF(kW, kH));
    struct Case { const char* name; double angle; QPoint firstAt; QPoint lastAt; };
    const Case cases[] = {
        {"0: first at the top", 0, QPoint(320, 0), QPoint(320, 359)},
        {"90: first at the left", 90, QPoint(0, 180), QPoint(639, 180)},
        {"135: bottom-left to top-right", 135, QPoint(0, 359), QPoint(639, 0)},
        {"180: first at the bottom", 180, QPoint(320, 359), QPoint(320, 0)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const Image image = compositor.renderGradient(redToBlue(c.angle));
        ASSERT_EQ(image.size(), QSize(640, 360));
        const QRgb first = image.pixel(c.firstAt.x(), c.firstAt.y());
        const QRgb last = image.pixel(c.lastAt.x(), c.lastAt.y());
        // The line runs 320 px each way from the centre: the ends lie between a stop and the middle one.
        EXPECT_GT(qRed(first), 100);
        EXPECT_EQ(qBlue(first), 0);
        EXPECT_GT(qBlue(last), 100);
        EXPECT_EQ(qRed(last), 0);
        expectColorNear(image.pixel(320, 180), qRgb(0, 255, 0), 2);   // the middle stop
    }
    {
        // Stops out of order and off the ends: sorted, and the ends' colours beyond them.
        const GradientFill shifted{{{0.75, RGBAColor{0, 0, 1, 1}}, {0.25, RGBAColor{1, 0, 0, 1}}}, 90};
        // With angle 90 the position is simply x / 640. Column 0 lies before the red stop at 0.25
        // and column 639 after the blue one at 0.75, so both must be pure; column 320 is halfway
        // between the stops, which gives 128 of each.
        const Image image = compositor.renderGradient(shifted);
        expectColorNear(image.pixel(0, 180), qRgb(255, 0, 0), 0);
        expectColorNear(image.pixel(639, 180), qRgb(0, 0, 255), 0);
        const QRgb middle = image.pixel(320, 180);
        EXPECT_NEAR(qRed(middle), 128, 3);
        EXPECT_NEAR(qBlue(middle), 128, 3);
    }
    // A fill without configured stops must still give a usable picture, namely black.
    expectColorNear(compositor.renderGradient(GradientFill{}).pixel(5, 5), qRgb(0, 0, 0), 0);
    // A single stop fills the whole canvas. Its alpha of 0.5 must not darken the result: red stays
    // 255 and 0.5 green becomes 128, where a premultiplied leftover would show about 128 and 64.
    const GradientFill halfTransparent{{{0, RGBAColor{1, 0.5, 0, 0.5}}}, 0};
    expectColorNear(compositor.renderGradient(halfTransparent).pixel(5, 5), qRgb(255, 128, 0), 1);
}

TEST(CompositorBackground, BlurredExtensionKeepsItsEdgesAndCoversTheCanvas)
{
    Compositor compositor(QSizeF(kW, kH));
    // A square recording on a wide canvas: enlarged to cover, edges clamped, not faded.
    for (const double radius : {0.0, 4.0, 40.0}) {
        SCOPED_TRACE(radius);
        // Because the input is one flat colour, scaling and blurring must leave it unchanged
        // everywhere. A blur that read transparent pixels past the border would darken the corners
        // and edge midpoints probed below.
        const Image background = compositor.blurredExtension(flat(QSize(100, 100), qRgb(30, 160, 90)), radius);
        ASSERT_EQ(background.size(), QSize(640, 360));
        for (const QPoint p : {QPoint(0, 0), QPoint(639, 359), QPoint(0, 180), QPoint(320, 0), QPoint(320, 180)}) {
            expectColorNear(background.pixel(p.x(), p.y()), qRgb(30, 160, 90), 2);
        }
    }
}

TEST(CompositorBackground, BlurredExtensionBlursWithAtLeastRadiusTen)
{
    Compositor compositor(QSizeF(kW, kH));
    // Left half black, right half white: the edge's spread shows the blur used.
    QImage half(640, 360, QImage::Format_ARGB32_Premultiplied);
    // A QImage made from a size holds undefined pixels, so the black half has to be filled before
    // the white half is written.
    half.fill(qRgb(0, 0, 0));
    for (int y = 0; y < 360; ++y) {
        for (int x = 320; x < 640; ++x) {
            half.setPixel(x, y, qRgb(255, 255, 255));
        }
    }
    // Samples one row at a given column. Columns 300 and 290 lie on the black side, 20 and 30 px
    // from the edge, so any red there was carried over by the blur and grows with its width.
    const auto redAt = [&](double radius, int x) { return qRed(compositor.blurredExtension(Image(half), radius).pixel(x, 180)); };
    EXPECT_EQ(redAt(0, 300), redAt(10, 300)) << "radius 0 blurs with 10";
    EXPECT_EQ(redAt(4, 300), redAt(10, 300)) << "radius 4 blurs with 10";
    EXPECT_GT(redAt(30, 290), redAt(10, 290) + 10) << "30 blurs wider than 10";
}

TEST(CompositorFraming, RoundedCornersClearOutsideKeepInsideAndClampTheRadius)
{
    Compositor compositor(QSizeF(kW, kH));
    const QRectF topLeftRect(100, 50, 200, 100);
    // The stage wants the rectangle in image space, but Layer::at stays in top-left pixels. The
    // two must describe the same place, or the mask would land beside the bitmap.
    const QRectF rect = ImageSpace::flip(topLeftRect, kH);
    const Layer layer{flat(QSize(200, 100), qRgb(250, 10, 10)), QPoint(100, 50)};
    struct Case { const char* name; double radius; QPoint cleared; QPoint kept; };
    const Case cases[] = {
        {"radius 20", 20, QPoint(1, 1), QPoint(20, 3)},
        {"radius 1e9 is half the shorter side", 1e9, QPoint(10, 10), QPoint(100, 2)},
    };
    // The huge radius becomes 100 / 2 = 50. The centre of pixel (10, 10) is then 39.5 px from the
    // arc's centre on each axis, 55.9 px in all, so it is cleared. Pixel (100, 2) lies on the
    // straight part of the top edge and stays.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const Layer masked = compositor.applyRoundedCorners(layer, rect, c.radius);
        EXPECT_EQ(masked.at, layer.at);
        EXPECT_EQ(qAlpha(masked.image.pixel(c.cleared.x(), c.cleared.y())), 0);
        // The same probe mirrored into the opposite corner of the 200 x 100 bitmap, whose last
        // column is 199 and last row 99.
        EXPECT_EQ(qAlpha(masked.image.pixel(199 - c.cleared.x(), 99 - c.cleared.y())), 0);
        expectColorNear(masked.image.pixel(c.kept.x(), c.kept.y()), qRgb(250, 10, 10), 0);
        expectColorNear(masked.image.pixel(100, 50), qRgb(250, 10, 10), 0);
    }
    // Radius 0 must leave the pixels exactly as they were, without even an antialiased border.
    EXPECT_EQ(compositor.applyRoundedCorners(layer, rect, 0).image.qimage(), layer.image.qimage());
}

TEST(CompositorFraming, RoundedCornersCoverThePlacedRecordingAlike)
{
    // The recording is placed on whole pixels by rounding its edges; the corners are cut
    // from that placed bitmap, so all four are mirror images of each other and none cuts
    // into the rounded shape.
    Compositor compositor(QSizeF(kW, kH));
    struct Case { const char* name; QRectF rect; double radius; };
    const Case cases[] = {
        {"whole pixels", QRectF(100, 50, 200, 100), 20},
        {"fractional position", QRectF(100.3, 50.6, 200, 100), 20},
        {"fractional size, rounded up when placed", QRectF(100, 50, 200.6, 100.7), 20},
        {"fractional position and size", QRectF(100.4, 50.3, 200.4, 100.4), 16.5},
        {"edges on half pixels", QRectF(99.5, 49.5, 201, 101), 12},
        {"radius clamped by a fractional side", QRectF(80.2, 40.7, 120.6, 60.6), 1e9},
    };
    // std::lround takes halves away from zero, so the edges 99.5 and 300.5 become 100 and 301, and
    // that recording is 201 px wide.
    const auto edge = [](double v) { return static_cast<int>(std::lround(v)); };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The edges are rounded, not the size, and QRect's second point is the last pixel inside,
        // hence the - 1. For x 100 and width 200.6 the right edge 300.6 rounds to 301, the last
        // column is 300 and the width 201.
        const QRect placed(QPoint(edge(c.rect.left()), edge(c.rect.top())),
                           QPoint(edge(c.rect.right()) - 1, edge(c.rect.bottom()) - 1));
        const Layer layer{flat(placed.size(), qRgb(255, 255, 255)), placed.topLeft()};
        const Layer masked = compositor.applyRoundedCorners(layer, ImageSpace::flip(c.rect, kH), c.radius);
        ASSERT_EQ(masked.at, placed.topLeft());
        ASSERT_EQ(masked.image.size(), placed.size());
        const int w = placed.width();
        const int h = placed.height();
        // The radius is limited by the unrounded sides and only then cut to a whole number: 120.6
        // x 60.6 allows 30.3, which becomes 30. Using the placed size here could give a different
        // shape from the one being checked.
        const double r = std::floor(std::min(c.radius, std::min(c.rect.width(), c.rect.height()) / 2));
        const auto alphaAt = [&](int x, int y) { return qAlpha(masked.image.pixel(x, y)); };
        int asymmetry = 0;  // the largest alpha difference from a mirrored pixel
        int cut = 0;
        int kept = 0;
        for (int y = 0; y < h; ++y) {
            for (int x = 0; x < w; ++x) {
                const int a = alphaAt(x, y);
                asymmetry =
                    std::max({asymmetry, std::abs(a - alphaAt(w - 1 - x, y)), std::abs(a - alphaAt(x, h - 1 - y))});
                // Signed distance of the pixel's centre from the rounded shape's edge.
                const double qx = std::abs(x + 0.5 - w / 2.0) - (w / 2.0 - r);
                const double qy = std::abs(y + 0.5 - h / 2.0) - (h / 2.0 - r);
                // The hypot term measures outwards from a corner's arc centre, the min term covers
                // pixels inside both limits. For 200 x 100 and radius 20, pixel (0, 0) has qx = qy
                // = 19.5, so its distance is 27.6 - 20 = 7.6, well outside. Pixel (100, 50) gets
                // -29.5 - 20 = -49.5, deep inside.
                const double distance =
                    std::hypot(std::max(qx, 0.0), std::max(qy, 0.0)) + std::min(std::max(qx, qy), 0.0) - r;
                // Pixels less than 1 px from the outline are counted in neither total, since
                // antialiasing may give them any alpha.
                cut += distance <= -1 && a != 255 ? 1 : 0;
                kept += distance >= 1 && a != 0 ? 1 : 0;
            }
        }
        // The antialiased edge rounds its coverage a level or two differently here and there.
        EXPECT_LE(asymmetry, 2);
        EXPECT_EQ(cut, 0) << "pixels inside the shape that are not opaque";
        EXPECT_EQ(kept, 0) << "pixels outside the shape that are not cleared";
    }
}

TEST(CompositorFraming, RoundedCornersMaskAsTheWholeMaskWould)
{
    // Only the mask's corner squares are kept; the layer comes out as masked by the whole
    // mask square by square, also where the layer is larger or smaller than the placed
    // rectangle or its corner squares overlap.
    struct Case { const char* name; QRect layer; QRectF rect; double radius; };
    const Case cases[] = {
        {"the layer is the placed rectangle", QRect(100, 50, 300, 200), QRectF(100, 50, 300, 200), 24},
        {"a row and a column larger", QRect(0, 0, 641, 361), QRectF(0, 0, 640.6, 360.4), 12},
        {"smaller, inside the placed rectangle", QRect(110, 60, 180, 80), QRectF(100, 50, 200, 100), 20},
        {"larger on every side", QRect(95, 45, 210, 110), QRectF(100, 50, 200, 100), 20},
        {"narrower than two corners, no rows between", QRect(10, 10, 30, 20), QRectF(10, 10, 30, 20), 1e9},
        {"smaller than two corners each way", QRect(10, 10, 16, 16), QRectF(10, 10, 16, 16), 20},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Neighbouring pixels differ in colour, so a layer shifted by a single pixel or masked at
        // the wrong spot cannot pass the exact comparison at the end.
        QImage pattern(c.layer.size(), QImage::Format_ARGB32_Premultiplied);
        for (int y = 0; y < pattern.height(); ++y) {
            for (int x = 0; x < pattern.width(); ++x) {
                pattern.setPixel(x, y, qRgb((x * 7 + y * 3) % 256, (x * 13) % 256, (y * 11 + 40) % 256));
            }
        }
        const Layer layer{Image(pattern), c.layer.topLeft()};
        // A new compositor for each case, so that no mask kept from an earlier rectangle can take
        // part.
        Compositor compositor(QSizeF(kW, kH));
        const Layer masked = compositor.applyRoundedCorners(layer, ImageSpace::flip(c.rect, kH), c.radius);

        // From here to the end of the corner loop the expected image is built independently: one
        // mask for the entire placed rectangle, applied to the untouched pattern through four
        // clips.
        const QRect placed = FrameLayout::pixelRect(c.rect);
        const double r = Generators::clampedCornerRadius(c.radius, c.rect.width(), c.rect.height());
        const Image mask = Generators::roundedRect(placed.size(), QRectF(QPointF(0, 0), QSizeF(placed.size())),
                                                   std::trunc(r), PremultipliedColor{1, 1, 1, 1},
                                                   PremultipliedColor{0, 0, 0, 1});
        // Each square is the rounded-up radius plus 2 px, so a radius of 24 gives 26. The extra
        // pixels take in the antialiased ends of the arc.
        const int side = static_cast<int>(std::ceil(r)) + 2;
        const QRect whole(QPoint(0, 0), c.layer.size());
        Image expected(pattern);
        // QRect::right() and bottom() name the last pixel, so the + 1 makes a square end exactly
        // there: for width 300 and side 26 it covers columns 274 to 299. The squares sit at the
        // layer's corners, not at those of the placed rectangle.
        for (const QRect& corner : {QRect(whole.left(), whole.top(), side, side),
                                    QRect(whole.right() - side + 1, whole.top(), side, side),
                                    QRect(whole.left(), whole.bottom() - side + 1, side, side),
                                    QRect(whole.right() - side + 1, whole.bottom() - side + 1, side, side)}) {
            // The offset is the mask's position within the layer: (5, 5) when the layer is larger
            // on every side, (-10, -10) when it lies inside the rectangle. Where squares overlap,
            // as on the 16 x 16 layer, soft pixels are masked more than once, and the stage has to
            // match that as well.
            Blend::applyMask(expected, mask, placed.topLeft() - c.layer.topLeft(), corner);
        }
        ASSERT_EQ(masked.image.size(), c.layer.size());
        EXPECT_EQ(masked.image.qimage(), expected.qimage());
    }
}

TEST(CompositorFraming, MaskKeysAreThePlacedPixelSizes)
{
    // Rectangles in image space on a 1080-high canvas, asked for one after another: the
    // mask is kept per placed size (edges rounded) and whole radius.
    Compositor compositor(QSizeF(1920, 1080));
    const Layer layer{flat(QSize(641, 361), qRgb(1, 2, 3)), QPoint(0, 0)};
    struct Case { const char* name; QRectF rect; double radius; std::size_t kept; };
    const Case cases[] = {
        {"641 x 360 placed", QRectF(0, 0, 640.6, 360.4), 12, 1},
        {"moved and a radius with a fraction, still 641 x 360", QRectF(0.2, 0, 640.6, 360.3), 12.7, 1},
        {"whole pixels, the same placed size", QRectF(0, 0, 641, 360), 12, 1},
        {"640 placed", QRectF(0, 0, 640.4, 360.4), 12, 2},
        {"the same width moved, 641 placed", QRectF(0.3, 0, 640.4, 360.4), 12, 2},
        {"360.9 high, 361 placed", QRectF(0, 0, 641, 360.9), 12, 3},
    };
    // The expected counts add up over one shared compositor, so the order of the cases matters.
    // 0.3 + 640.4 = 640.7 rounds to 641 and finds the first mask again, although its width alone
    // would round to 640. Radius 12.7 is cut to 12 and needs no new mask either.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        compositor.applyRoundedCorners(layer, c.rect, c.radius);
        EXPECT_EQ(compositor.maskCacheSize(), c.kept);
    }
}

TEST(CompositorFraming, ShadowIsDarkerBelowThanAboveAndFollowsItsOffset)
{
    Compositor compositor(QSizeF(kW, kH));
    const QRectF topLeftRect(170, 80, 300, 160);
    // The arguments after the rectangle include a blur of 20, an offset of 12 downwards and an
    // opacity of 0.6.
    const auto shadow = compositor.makeShadow(ImageSpace::flip(topLeftRect, kH), 20, QPointF(0, 12), 0.6, 12);
    ASSERT_TRUE(shadow.has_value());
    Image canvas = flat(QSize(640, 360), qRgb(255, 255, 255));
    Blend::sourceOver(canvas, shadow->image, shadow->at);
    // Both probes are 8 px outside the rectangle, which ends at y 240. The offset moves the
    // shadow's shape to y 92 to 252, so the lower probe is 4 px inside it and the upper one 20 px
    // outside.
    const int below = qRed(canvas.pixel(320, 240 + 8));
    const int above = qRed(canvas.pixel(320, 80 - 8));
    EXPECT_LT(below, above - 20) << "below " << below << " above " << above;
    EXPECT_LT(qRed(canvas.pixel(320, 160)), 150) << "under the rectangle";
    EXPECT_EQ(qRed(canvas.pixel(5, 5)), 255) << "far away";
    // Margin 2 * 20 + 8 = 48: the bitmap starts 48 pixels left of the rectangle and 48 - 12 above it.
    EXPECT_EQ(shadow->at, QPoint(170 - 48, 80 - 48 + 12));
    EXPECT_EQ(shadow->image.size(), QSize(300 + 96, 160 + 96));
}

TEST(CompositorFraming, ShadowCacheIsEmptiedPastSixtyFourEntries)
{
    Compositor compositor(QSizeF(kW, kH));
    // A different width on every pass gives a different key, so each call adds an entry.
    for (int i = 0; i < 65; ++i) {
        compositor.makeShadow(QRectF(0, 0, 10 + i, 10), 2, QPointF(), 0.5, 2);
    }
    EXPECT_EQ(compositor.shadowCacheSize(), 65u);
    // The bound is tested before a new entry goes in. The cache may therefore hold 65, and the
    // next new shadow empties it and is then the only one left.
    compositor.makeShadow(QRectF(0, 0, 200, 10), 2, QPointF(), 0.5, 2);
    EXPECT_EQ(compositor.shadowCacheSize(), 1u);
    // Opacities 0.004 and 0.009 share one key.
    compositor.makeShadow(QRectF(0, 0, 20, 20), 2, QPointF(), 0.004, 2);
    // This shows that the opacity is cut to hundredths rather than rounded, since rounding would
    // put 0.004 at 0 and 0.009 at 1 and leave three entries.
    compositor.makeShadow(QRectF(0, 0, 20, 20), 2, QPointF(), 0.009, 2);
    EXPECT_EQ(compositor.shadowCacheSize(), 2u);
}

TEST(CompositorFraming, OversizedShadowFallsBackToNone)
{
    Compositor compositor(QSizeF(kW, kH));
    EXPECT_FALSE(compositor.makeShadow(QRectF(0, 0, 300000, 300000), 20, QPointF(), 0.5, 12).has_value());
    // Here the rectangle is small and the blur alone is too much: its margin would be 2 * 1e12 +
    // 8, far beyond what an int can hold. Callers have to expect an empty result and go on without
    // a shadow.
    EXPECT_FALSE(compositor.makeShadow(QRectF(0, 0, 100, 100), 1e12, QPointF(), 0.5, 12).has_value());
}

TEST(CompositorFraming, PerspectiveNarrowsTheTopEdge)
{
    Compositor compositor(QSizeF(kW, kH));
    const QRectF topLeftRect(120, 80, 400, 200);
    const Layer layer{flat(QSize(400, 200), qRgb(0, 200, 0)), QPoint(120, 80)};
    // The result is a bitmap of the whole canvas, not of the layer, so the probes below use canvas
    // coordinates. Near the top edge, 30 px in from the old corner is outside the tilted shape and
    // 80 px in is inside.
    const auto tilted = compositor.drawPerspective(layer, ImageSpace::flip(topLeftRect, kH), 1, 0, 1);
    ASSERT_EQ(tilted.layer.image.size(), QSize(640, 360));
    // Top edge pulled in by 0.175 * 400 = 70 at each end; bottom edge unchanged.
    EXPECT_EQ(qAlpha(tilted.layer.image.pixel(120 + 30, 82)), 0);
    EXPECT_EQ(qAlpha(tilted.layer.image.pixel(120 + 80, 82)), 255);
    EXPECT_EQ(qAlpha(tilted.layer.image.pixel(122, 277)), 255);
    // The untouched bottom edge still spans the full 400 px, so the bounding box does not shrink
    // with the top.
    EXPECT_NEAR(tilted.perspective.bbox.width(), 400, 1e-9);
}

TEST(CompositorGrade, FailedCustomTableIsRememberedUntilTheReferenceChanges)
{
    TempDir dir;
    const auto broken = dir / "look.cube";
    const auto other = dir / "other.cube";
    { std::ofstream(broken) << "not a table\n"; }
    writeIdentityCube(other);
    // Both references are taken once and reused, because the compositor compares these bytes and
    // not the file's content.
    const Bytes brokenRef = bookmarkOf(broken);
    const Bytes otherRef = bookmarkOf(other);
    Compositor compositor(QSizeF(kW, kH));
    EXPECT_FALSE(compositor.customLUT(brokenRef).has_value());
    // The file is now valid under the same reference, so another failure can only come from the
    // remembered one.
    writeIdentityCube(broken);
    EXPECT_FALSE(compositor.customLUT(brokenRef).has_value()) << "not read again while unchanged";
    // Asking for a different table replaces the remembered failure, which is why the next call
    // reads the repaired file.
    EXPECT_TRUE(compositor.customLUT(otherRef).has_value());
    EXPECT_TRUE(compositor.customLUT(brokenRef).has_value()) << "read again after another reference";
    // With the file gone, a table can only come from the cache.
    std::filesystem::remove(broken);
    EXPECT_TRUE(compositor.customLUT(brokenRef).has_value()) << "a loaded table stays cached";
    EXPECT_FALSE(compositor.customLUT(Bytes{'n', 'o', 'p', 'e'}).has_value());
    EXPECT_FALSE(compositor.customLUT(Bytes{}).has_value());
}

TEST(CompositorMotionBlur, BlursOnlyWhenTheZoomMovedSinceTheFrameBefore)
{
    Compositor compositor(QSizeF(kW, kH));
    QImage stripes(640, 360, QImage::Format_ARGB32_Premultiplied);
    for (int y = 0; y < 360; ++y) {
        for (int x = 0; x < 640; ++x) {
            // The stripes are 8 px wide and identical in every row. Column 3 lies inside the first
            // black one, so a sideways smear must mix white into it.
            stripes.setPixel(x, y, (x / 8) % 2 ? qRgb(255, 255, 255) : qRgb(0, 0, 0));
        }
    }
    const Image canvas(stripes);
    const QRectF zoom(0.1, 0.1, 0.5, 0.5);
    EXPECT_EQ(compositor.applyMotionBlur(canvas, 1, 1, zoom, std::nullopt).qimage(), stripes) << "first frame";
    EXPECT_EQ(compositor.applyMotionBlur(canvas, 1, 1, zoom, zoom).qimage(), stripes) << "steady zoom";
    const QRectF panned(0.12, 0.1, 0.5, 0.5);
    // The zoom moves by 0.02, which is 4 % of its width of 0.5. The limits of 40 and 215 only ask
    // for a clear mix of black and white, not for an exact blur length.
    const Image blurred = compositor.applyMotionBlur(canvas, 0, 1, panned, zoom);
    EXPECT_GT(qRed(blurred.pixel(3, 180)), 40) << "a horizontal pan smears the stripes";
    EXPECT_LT(qRed(blurred.pixel(3, 180)), 215);
}

TEST(CompositorGrade, NeutralGradeReturnsTheVeryImageAndEachAdjustmentActs)
{
    Compositor compositor(QSizeF(kW, kH));
    const Image grey = flat(QSize(8, 8), qRgb(128, 128, 128));
    // Comparing buffer addresses proves that a neutral grade hands back the shared pixels without
    // processing or copying them; equal colours would not show that.
    EXPECT_EQ(compositor.drawColorGrade(grey, ColorGrade::neutral()).qimage().constBits(), grey.qimage().constBits());

    // The setter is a plain function pointer, so the lambdas in the table must not capture
    // anything.
    struct Case { const char* name; void (*set)(ColorGrade&); QRgb input; QRgb expected; };
    const Case cases[] = {
        {"exposure +1", [](ColorGrade& g) { g.exposure = 1; }, qRgb(128, 128, 128), qRgb(176, 176, 176)},
        {"saturation 0", [](ColorGrade& g) { g.saturation = 0; }, qRgb(255, 0, 0), qRgb(54, 54, 54)},
        {"temperature +0.4 warms (5500 K)", [](ColorGrade& g) { g.temperature = 0.4; }, qRgb(128, 128, 128), qRgb(134, 127, 118)},
        {"highlights -1 pulls white to 0.65", [](ColorGrade& g) { g.highlights = -1; }, qRgb(255, 255, 255), qRgb(166, 166, 166)},
    };
    // Each case starts from neutral and changes one value. Exposure doubles linear light: 128 is
    // about 0.216 linear, and 0.432 encodes as 176. Saturation 0 weights the encoded value
    // instead: 0.2126 * 255 = 54. Highlights give 0.65 * 255 = 166.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ColorGrade grade = ColorGrade::neutral();
        c.set(grade);
        expectColorNear(compositor.drawColorGrade(flat(QSize(8, 8), c.input), grade).pixel(3, 3), c.expected, 2);
    }
}
