/*
 * Renders cursor shapes and checks bitmap sides, single pixels and cache counts instead of
 * comparing whole images. Sampling points are worked out by hand as a margin of 0.22 × size plus a
 * fraction of the size, so a change to that layout moves them in several tests. Rendering also
 * fills a cache shared by all calls, which is why the cache test clears it before counting.
 */
#include "Effects/CursorRenderer.h"

#include <gtest/gtest.h>

#include <QColor>

namespace {

// Cuts the coordinates down to whole pixels, so (72.9, 72) reads pixel (72, 72). The point must
// lie inside the image, as nothing is checked here.
QRgb at(const Image& image, QPointF p)
{
    return image.pixel(static_cast<int>(p.x()), static_cast<int>(p.y()));
}

} // namespace

TEST(CursorRenderer, BitmapSideHasMarginForShadowAndTilt)
{
    // The side is the box plus the margin on both sides, cut to an integer: 54 + 2 × 11.88 = 77.76
    // gives 77. At size 2 both minimums apply: 4 + 2 × 4 = 12.
    const struct {
        const char* name;
        double size;
        int side;
    } cases[] = {{"tiny cursor uses a 4-pixel box and a 4-pixel margin", 2, 12},
                 {"36 px: margin 7.92, side 51.84 truncated", 36, 51},
                 {"54 px", 54, 77}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const auto image = CursorRenderer::render(CursorShape::arrow, c.size, RGBAColor::white, 0);
        ASSERT_TRUE(image);
        EXPECT_EQ(image->width(), c.side);
        EXPECT_EQ(image->height(), c.side);
    }
}

TEST(CursorRenderer, FillAndContrastingOutline)
{
    const struct {
        const char* name;
        RGBAColor fill;
        bool darkOutline;
    } cases[] = {{"white gets black", RGBAColor::white, true},
                 {"black gets white", RGBAColor::black, false},
                 {"mid grey is not above 0.5: white", RGBAColor{0.5, 0.5, 0.5, 1}, false}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const double size = 100;
        const auto image = CursorRenderer::render(CursorShape::resizeH, size, c.fill, 0);
        ASSERT_TRUE(image);
        const double margin = 22;  // 0.22 × 100
        // Middle of the bar: the fill; the bar's top edge (y 0.42 of the box): the outline.
        const QRgb fill = at(*image, QPointF(margin + 50, margin + 50));
        // The fills are greys, so red alone stands for the colour. Mid grey expects 127.5, which
        // no 8-bit value can hit exactly.
        EXPECT_NEAR(qRed(fill), c.fill.r * 255, 3);
        const QRgb edge = at(*image, QPointF(margin + 50, margin + 42));
        if (c.darkOutline) {
            EXPECT_LT(qRed(edge), 90);
        } else {
            EXPECT_GT(qRed(edge), 170);
        }
    }
}

TEST(CursorRenderer, CacheQuantisesSizeAndBoundsItself)
{
    CursorRenderer::clearCache();
    // 36.2 and 36.24 share one entry and 36.25 starts another, which fits rounding to the nearest
    // half pixel: 72.48 halves go to 72, 72.5 to 73.
    CursorRenderer::render(CursorShape::arrow, 36.2, RGBAColor::white, 0);
    CursorRenderer::render(CursorShape::arrow, 36.24, RGBAColor::white, 0);
    EXPECT_EQ(CursorRenderer::cacheSize(), 1u);
    CursorRenderer::render(CursorShape::arrow, 36.25, RGBAColor::white, 0);
    EXPECT_EQ(CursorRenderer::cacheSize(), 2u);

    CursorRenderer::clearCache();
    // Steps of 0.5 from 8 to 136 give 257 different keys, one more than the cache may hold.
    for (int i = 0; i < 257; ++i) {
        CursorRenderer::render(CursorShape::crosshair, 8 + i * 0.5, RGBAColor::white, 0);
    }
    EXPECT_EQ(CursorRenderer::cacheSize(), 256u);
    CursorRenderer::clearCache();
}

TEST(CursorRenderer, HotspotPixelTurnsWithTheTilt)
{
    // The arrow's tip: 0.08, 0.06 of the 36 px box inside a 7.92 px margin.
    const QPointF flat = CursorRenderer::hotspotPixel(CursorShape::arrow, 36, 0);
    EXPECT_NEAR(flat.x(), 7.92 + 0.08 * 36, 1e-9);
    EXPECT_NEAR(flat.y(), 7.92 + 0.06 * 36, 1e-9);
    // Turned clockwise on screen about the bitmap's centre: the upper-left tip moves right.
    const QPointF tilted = CursorRenderer::hotspotPixel(CursorShape::arrow, 36, 6);
    EXPECT_GT(tilted.x(), flat.x());
    EXPECT_LT(tilted.y(), flat.y() + 0.01);
    // Plain hotspots are fractions of the box, before size, margin and tilt come in.
    EXPECT_EQ(CursorRenderer::hotspot(CursorShape::hand), QPointF(0.4, 0.1));
    EXPECT_EQ(CursorRenderer::hotspot(CursorShape::wait), QPointF(0.5, 0.5));
}

TEST(CursorRenderer, WaitQuartersAndCrosshairDot)
{
    const auto wait = CursorRenderer::render(CursorShape::wait, 100, RGBAColor::white, 0);
    ASSERT_TRUE(wait);
    const double m = 22;
    // Lower right is red, upper left green (y down in the bitmap).
    const QRgb lowerRight = at(*wait, QPointF(m + 65, m + 65));
    EXPECT_GT(qRed(lowerRight), 200);
    EXPECT_LT(qGreen(lowerRight), 120);
    const QRgb upperLeft = at(*wait, QPointF(m + 35, m + 35));
    EXPECT_GT(qGreen(upperLeft), 150);
    EXPECT_LT(qRed(upperLeft), 80);

    const auto cross = CursorRenderer::render(CursorShape::crosshair, 100, RGBAColor::white, 0);
    ASSERT_TRUE(cross);
    EXPECT_LT(qRed(at(*cross, QPointF(m + 50, m + 50))), 90);  // the dark dot on the white bars
    EXPECT_GT(qRed(at(*cross, QPointF(m + 30, m + 50))), 200);
}
