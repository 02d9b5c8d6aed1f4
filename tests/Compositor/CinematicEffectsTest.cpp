#include "Compositor/CinematicEffects.h"

#include "Compositor/Probes.h"

#include <gtest/gtest.h>

#include <QColor>

#include <cmath>

namespace {

// A dark picture with a bright square in the middle.
Image brightSquare(QSize size, QRect square, QRgb dark, QRgb bright)
{
    QImage q(size, QImage::Format_ARGB32_Premultiplied);
    q.fill(dark);
    for (int y = square.top(); y <= square.bottom(); ++y) {
        for (int x = square.left(); x <= square.right(); ++x) {
            q.setPixel(x, y, bright);
        }
    }
    return Image(q);
}

struct Stats {
    double mean = 0;
    double variance = 0;
};

Stats greenStats(const Image& image, QRect area)
{
    double sum = 0;
    double squares = 0;
    for (int y = area.top(); y <= area.bottom(); ++y) {
        for (int x = area.left(); x <= area.right(); ++x) {
            const double v = qGreen(image.pixel(x, y));
            sum += v;
            squares += v * v;
        }
    }
    const double n = static_cast<double>(area.width()) * area.height();
    return {sum / n, squares / n - (sum / n) * (sum / n)};
}

const QSize kCanvas(320, 180);

} // namespace

TEST(CinematicEffects, SpotlightWithoutFeatherIsAHardDisc)
{
    const Image canvas = flat(kCanvas, qRgb(200, 200, 200));
    const Image lit = CinematicEffects::spotlight(canvas, QPointF(100, 90), 40, 0, 0.5);
    EXPECT_EQ(qRed(lit.pixel(100, 90)), 200);
    EXPECT_EQ(qRed(lit.pixel(100 + 38, 90)), 200);
    EXPECT_NEAR(qRed(lit.pixel(100 + 42, 90)), 100, 1);
    EXPECT_NEAR(qRed(lit.pixel(300, 10)), 100, 1);
}

TEST(CinematicEffects, DepthOfFieldKeepsTheFocusDiscSharp)
{
    QImage stripes(kCanvas, QImage::Format_ARGB32_Premultiplied);
    for (int y = 0; y < kCanvas.height(); ++y) {
        for (int x = 0; x < kCanvas.width(); ++x) {
            stripes.setPixel(x, y, (x / 2) % 2 ? qRgb(255, 255, 255) : qRgb(0, 0, 0));
        }
    }
    // falloff 0.5: both radii equal, a hard edge between sharp and blurred.
    const Image result = CinematicEffects::depthOfField(Image(stripes), QPointF(160, 90), 30, 0.5, 6);
    for (int x = 150; x < 170; ++x) {
        EXPECT_EQ(result.pixel(x, 90), stripes.pixel(x, 90));
    }
    EXPECT_NEAR(qRed(result.pixel(20, 20)), 128, 20) << "blurred outside";
}

TEST(CinematicEffects, VignetteDarkensTheEdgesByItsIntensity)
{
    const Image canvas = flat(kCanvas, qRgb(200, 200, 200));
    EXPECT_EQ(CinematicEffects::vignette(canvas, QPointF(160, 90), 40, 0).qimage(), canvas.qimage());
    const Image dark = CinematicEffects::vignette(canvas, QPointF(160, 90), 40, 0.8);
    EXPECT_EQ(qRed(dark.pixel(160, 90)), 200);
    EXPECT_NEAR(qRed(dark.pixel(0, 0)), 200 * 0.2, 2) << "beyond 2.5 r: black at 0.8";
}

TEST(CinematicEffects, HalationBrightensOnlyHighlights)
{
    const QRect square(140, 70, 40, 40);
    const Image canvas = brightSquare(kCanvas, square, qRgb(60, 60, 60), qRgb(255, 255, 255));
    const Image glowing = CinematicEffects::filmLook(canvas, 0, 1, 1, 0);
    EXPECT_EQ(qRed(glowing.pixel(10, 10)), 60) << "dark areas far from a highlight stay as they were";
    EXPECT_GT(qRed(glowing.pixel(square.left() - 4, 90)), 60 + 10) << "glow spreads around the highlight";
    // A mid-grey picture has nothing above the threshold.
    const Image grey = flat(kCanvas, qRgb(170, 170, 170));
    EXPECT_EQ(CinematicEffects::filmLook(grey, 0, 1, 1, 0).qimage(), grey.qimage());
    EXPECT_EQ(CinematicEffects::filmLook(canvas, 0, 1, 0, 0).qimage(), canvas.qimage());
}

TEST(CinematicEffects, GrainCoversTheWholeCanvasAtAnySizeWithoutDarkeningIt)
{
    const Image canvas = flat(kCanvas, qRgb(128, 128, 128));
    for (const double grainSize : {0.5, 1.0, 4.0, 16.0}) {
        SCOPED_TRACE(grainSize);
        const Image grainy = CinematicEffects::filmLook(canvas, 1, grainSize, 0, 7);
        // Every quadrant has grain, and the average stays mid grey.
        for (const QRect quadrant : {QRect(0, 0, 160, 90), QRect(160, 0, 160, 90), QRect(0, 90, 160, 90),
                                     QRect(160, 90, 160, 90)}) {
            EXPECT_GT(greenStats(grainy, quadrant).variance, 50);
        }
        EXPECT_NEAR(greenStats(grainy, QRect(QPoint(0, 0), kCanvas)).mean, 128, 5);
    }
}

TEST(CinematicEffects, ChromaticAberrationFringesRedOutwardAndBlueInward)
{
    const QRect square(110, 40, 100, 100);
    const Image canvas = brightSquare(kCanvas, square, qRgb(0, 0, 0), qRgb(255, 255, 255));
    const Image fringed = CinematicEffects::chromaticAberration(canvas, 50);  // scale 1 +- 0.05
    const QRgb outside = fringed.pixel(square.right() + 2, 90);
    EXPECT_GT(qRed(outside), 200);
    EXPECT_EQ(qBlue(outside), 0);
    // Blue shrinks to 160 + 49.5 * 0.95 = 207: the square's last columns turn yellow.
    const QRgb inside = fringed.pixel(square.right() - 1, 90);
    EXPECT_GT(qRed(inside), 200);
    EXPECT_EQ(qGreen(inside), 255);
    EXPECT_EQ(qBlue(inside), 0);
    EXPECT_EQ(fringed.pixel(160, 90), qRgb(255, 255, 255));
}
