#include "Compositor/CinematicEffects.h"

#include "Compositor/Probes.h"
#include "TestSupport/KernelPaths.h"

#include <gtest/gtest.h>

#include <QColor>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <functional>
#include <string>
#include <vector>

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

const QSize kCinematicCanvas(320, 180);

} // namespace

TEST(CinematicEffects, SpotlightWithoutFeatherIsAHardDisc)
{
    const Image canvas = flat(kCinematicCanvas, qRgb(200, 200, 200));
    const Image lit = CinematicEffects::spotlight(canvas, QPointF(100, 90), 40, 0, 0.5);
    EXPECT_EQ(qRed(lit.pixel(100, 90)), 200);
    EXPECT_EQ(qRed(lit.pixel(100 + 38, 90)), 200);
    EXPECT_NEAR(qRed(lit.pixel(100 + 42, 90)), 100, 1);
    EXPECT_NEAR(qRed(lit.pixel(300, 10)), 100, 1);
}

TEST(CinematicEffects, DepthOfFieldKeepsTheFocusDiscSharp)
{
    QImage stripes(kCinematicCanvas, QImage::Format_ARGB32_Premultiplied);
    for (int y = 0; y < kCinematicCanvas.height(); ++y) {
        for (int x = 0; x < kCinematicCanvas.width(); ++x) {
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
    const Image canvas = flat(kCinematicCanvas, qRgb(200, 200, 200));
    EXPECT_EQ(CinematicEffects::vignette(canvas, QPointF(160, 90), 40, 0).qimage(), canvas.qimage());
    const Image dark = CinematicEffects::vignette(canvas, QPointF(160, 90), 40, 0.8);
    EXPECT_EQ(qRed(dark.pixel(160, 90)), 200);
    EXPECT_NEAR(qRed(dark.pixel(0, 0)), 200 * 0.2, 2) << "beyond 2.5 r: black at 0.8";
}

TEST(CinematicEffects, HalationBrightensOnlyHighlights)
{
    const QRect square(140, 70, 40, 40);
    const Image canvas = brightSquare(kCinematicCanvas, square, qRgb(60, 60, 60), qRgb(255, 255, 255));
    const Image glowing = CinematicEffects::filmLook(canvas, 0, 1, 1, 0);
    EXPECT_EQ(qRed(glowing.pixel(10, 10)), 60) << "dark areas far from a highlight stay as they were";
    EXPECT_GT(qRed(glowing.pixel(square.left() - 4, 90)), 60 + 10) << "glow spreads around the highlight";
    // A mid-grey picture has nothing above the threshold.
    const Image grey = flat(kCinematicCanvas, qRgb(170, 170, 170));
    EXPECT_EQ(CinematicEffects::filmLook(grey, 0, 1, 1, 0).qimage(), grey.qimage());
    EXPECT_EQ(CinematicEffects::filmLook(canvas, 0, 1, 0, 0).qimage(), canvas.qimage());
}

TEST(CinematicEffects, GrainCoversTheWholeCanvasAtAnySizeWithoutDarkeningIt)
{
    const Image canvas = flat(kCinematicCanvas, qRgb(128, 128, 128));
    for (const double grainSize : {0.5, 1.0, 4.0, 16.0}) {
        SCOPED_TRACE(grainSize);
        const Image grainy = CinematicEffects::filmLook(canvas, 1, grainSize, 0, 7);
        // Every quadrant has grain, and the average stays mid grey.
        for (const QRect quadrant : {QRect(0, 0, 160, 90), QRect(160, 0, 160, 90), QRect(0, 90, 160, 90),
                                     QRect(160, 90, 160, 90)}) {
            EXPECT_GT(greenStats(grainy, quadrant).variance, 50);
        }
        EXPECT_NEAR(greenStats(grainy, QRect(QPoint(0, 0), kCinematicCanvas)).mean, 128, 5);
    }
}

// Grain twice a pixel's size is white noise spread around mid grey and enlarged twice each
// way, bilinear: over mid grey its deviation is that of the spread noise (0.3 of the uniform
// bytes' at full strength) times 5/8, two thirds of a level of rounding below, its mean
// within half a level of mid grey, and a pixel's correlation with one 1, 2, 3 and 4 pixels
// on, across or down, 3/4, 3/10, 1/20 and none. Every frame's seed gives such noise.
TEST(CinematicEffects, GrainOfSizeTwoHasTheSpreadAndSpectrumOfEnlargedWhiteNoise)
{
    const QSize size(640, 360);
    const Image canvas = flat(size, qRgb(128, 128, 128));
    const double expectedDeviation = 0.3 * std::sqrt((256.0 * 256.0 - 1) / 12) * 5 / 8;
    const double expectedCorrelation[] = {0.75, 0.3, 0.05, 0};
    for (const std::uint32_t seed : {7u, 8u}) {
        const Image grainy = CinematicEffects::filmLook(canvas, 1, 2, 0, seed);
        for (const int shift : {16, 8, 0}) {
            std::vector<double> v;
            v.reserve(static_cast<std::size_t>(size.width()) * static_cast<std::size_t>(size.height()));
            for (int y = 0; y < size.height(); ++y) {
                for (int x = 0; x < size.width(); ++x) {
                    v.push_back((grainy.pixel(x, y) >> shift) & 0xffu);
                }
            }
            double mean = 0;
            for (const double value : v) {
                mean += value;
            }
            mean /= static_cast<double>(v.size());
            const auto covariance = [&](int dx, int dy) {
                double sum = 0;
                int count = 0;
                for (int y = 0; y + dy < size.height(); ++y) {
                    for (int x = 0; x + dx < size.width(); ++x) {
                        const auto at = [&](int px, int py) {
                            return v[static_cast<std::size_t>(py) * static_cast<std::size_t>(size.width()) +
                                     static_cast<std::size_t>(px)] - mean;
                        };
                        sum += at(x, y) * at(x + dx, y + dy);
                        ++count;
                    }
                }
                return sum / count;
            };
            const double variance = covariance(0, 0);
            EXPECT_NEAR(mean, 128, 0.5) << "seed " << seed;
            EXPECT_NEAR(std::sqrt(variance), expectedDeviation, 0.7) << "seed " << seed;
            for (int lag = 1; lag <= 4; ++lag) {
                EXPECT_NEAR(covariance(lag, 0) / variance, expectedCorrelation[lag - 1], 0.03)
                    << "seed " << seed << ", " << lag << " across";
                EXPECT_NEAR(covariance(0, lag) / variance, expectedCorrelation[lag - 1], 0.03)
                    << "seed " << seed << ", " << lag << " down";
            }
            std::printf("[  GRAIN   ] seed %u: mean %.2f, deviation %.2f of %.2f, across %.3f %.3f, down %.3f %.3f\n",
                        seed, mean, std::sqrt(variance), expectedDeviation, covariance(1, 0) / variance,
                        covariance(2, 0) / variance, covariance(0, 1) / variance, covariance(0, 2) / variance);
        }
    }
}

TEST(CinematicEffects, ChromaticAberrationFringesRedOutwardAndBlueInward)
{
    const QRect square(110, 40, 100, 100);
    const Image canvas = brightSquare(kCinematicCanvas, square, qRgb(0, 0, 0), qRgb(255, 255, 255));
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

// ---------------------------------------------------------------------------------------
// The effects run in one pass per frame; these pin them to their layered definitions
// (a mask image, a blurred copy, blend operations of the image layer).

#include "Platform/Image/Blend.h"
#include "Platform/Image/Blur.h"
#include "Platform/Image/ColorFilters.h"
#include "Platform/Image/Generators.h"
#include "Platform/Image/ParallelRows.h"
#include "Platform/Image/Transform.h"

namespace {

// Something like a composed frame: a gradient, text-like dark strokes, a bright panel
// and a translucent corner, so every blend path is taken.
Image framelike(QSize size)
{
    QImage q(size, QImage::Format_ARGB32_Premultiplied);
    for (int y = 0; y < size.height(); ++y) {
        for (int x = 0; x < size.width(); ++x) {
            const bool panel = x > size.width() / 2 && y < size.height() / 2;
            const bool stroke = (y % 12) < 6 && ((x * 7 + y * 3) % 11) < 4;
            QRgb p = qRgb(40 + x % 180, 60 + y % 150, 110);
            if (panel) {
                p = stroke ? qRgb(30, 30, 35) : qRgb(245, 246, 248);
            }
            if (x < 24 && y < 24) {
                p = qPremultiply(qRgba(250, 200, 90, 40 + 8 * x));
            }
            q.setPixel(x, y, p);
        }
    }
    return Image(q);
}

struct Difference {
    int largest = 0;
    double mean = 0;
};

Difference difference(const Image& a, const Image& b)
{
    Difference d;
    double sum = 0;
    for (int y = 0; y < a.height(); ++y) {
        for (int x = 0; x < a.width(); ++x) {
            const QRgb p = a.pixel(x, y);
            const QRgb q = b.pixel(x, y);
            const int most = std::max({std::abs(qRed(p) - qRed(q)), std::abs(qGreen(p) - qGreen(q)),
                                       std::abs(qBlue(p) - qBlue(q)), std::abs(qAlpha(p) - qAlpha(q))});
            d.largest = std::max(d.largest, most);
            sum += most;
        }
    }
    d.mean = sum / (static_cast<double>(a.width()) * a.height());
    return d;
}

const PremultipliedColor kMaskWhite{1, 1, 1, 1};
const PremultipliedColor kMaskBlack{0, 0, 0, 1};

} // namespace

TEST(CinematicEffects, SpotlightAndVignetteEqualTheirMaskedBlendsByteForByte)
{
    const Image canvas = framelike(QSize(331, 197));
    struct Case {
        QPointF centre;
        double radius;
        double feather;
    };
    // Off centre, beyond the canvas, a hard edge, a feather wider than the radius.
    for (const Case c : {Case{{100, 90}, 60, 20}, Case{{-40, 260}, 180, 90}, Case{{150.3, 20.7}, 45, 0},
                         Case{{20, 20}, 5, 12}}) {
        SCOPED_TRACE(testing::Message() << c.centre.x() << "," << c.centre.y() << " r " << c.radius);
        const Image mask = Generators::radialGradient(canvas.size(), c.centre, c.radius - c.feather, kMaskWhite,
                                                      c.radius + c.feather, kMaskBlack);
        Image dimmed = canvas;
        Blend::sourceOver(dimmed, Image::filled(canvas.size(), PremultipliedColor::fromStraight(0, 0, 0, 0.4)));
        const Image spot = Blend::blendWithMask(canvas, dimmed, mask);
        EXPECT_EQ(CinematicEffects::spotlight(canvas, c.centre, c.radius, c.feather, 0.4).qimage(), spot.qimage());

        Image vignetted = canvas;
        Blend::sourceOver(vignetted, Generators::radialGradient(canvas.size(), c.centre, c.radius, PremultipliedColor{},
                                                                2.5 * c.radius,
                                                                PremultipliedColor::fromStraight(0, 0, 0, 0.7)));
        EXPECT_EQ(CinematicEffects::vignette(canvas, c.centre, c.radius, 0.7).qimage(), vignetted.qimage());
    }
}

TEST(CinematicEffects, ReducedBlursLookLikeFullSizeOnes)
{
    const Image canvas = framelike(QSize(400, 240));
    // Depth of field: the blurred copy at full size, blended through the focus mask.
    {
        const QPointF centre(150, 110);
        const Image blurred = Blur::gaussian(canvas, 12, Blur::Edges::clamp);
        const Image mask = Generators::radialGradient(canvas.size(), centre, 60, kMaskWhite, 2 * 1.5 * 60, kMaskBlack);
        const Difference d =
            difference(CinematicEffects::depthOfField(canvas, centre, 60, 1.5, 12), Blend::blendWithMask(canvas, blurred, mask));
        EXPECT_LT(d.mean, 1.0) << "largest " << d.largest;
        EXPECT_LE(d.largest, 16);
    }
    // Halation: the highlights stretched, blurred at full size and screened.
    {
        Image glow = canvas;
        ColorFilters::colorMatrix(glow, {1 / 0.3f, 0, 0, 0}, {0, 1 / 0.3f, 0, 0}, {0, 0, 1 / 0.3f, 0}, {0, 0, 0, 1},
                                  {-0.7f / 0.3f, -0.7f / 0.3f, -0.7f / 0.3f, 0});
        glow = Blur::gaussian(glow, 15, Blur::Edges::clamp);
        Image screened = canvas;
        Blend::screen(screened, glow);
        const Difference d = difference(CinematicEffects::filmLook(canvas, 0, 1, 1, 0), screened);
        EXPECT_LT(d.mean, 1.0) << "largest " << d.largest;
        EXPECT_LE(d.largest, 16);
    }
    // Chromatic aberration: each scaled layer warped whole, then merged.
    {
        const double k = 0.001 * 20;
        const auto scaled = [&](double f) {
            const double cx = canvas.width() / 2.0;
            const double cy = canvas.height() / 2.0;
            return Transform::warpedAffine(canvas, QTransform(f, 0, 0, f, cx - f * cx, cy - f * cy), canvas.size());
        };
        const Difference d = difference(CinematicEffects::chromaticAberration(canvas, 20),
                                        Blend::mergeChannels(scaled(1 + k), canvas, scaled(1 - k)));
        EXPECT_LT(d.mean, 1.0) << "largest " << d.largest;
        EXPECT_LE(d.largest, 16);
    }
}

TEST(CinematicEffects, ACanvasOfItsOwnChangesInPlaceAndASharedOneStaysAsItWas)
{
    using Effect = std::function<Image(Image)>;
    const std::vector<std::pair<const char*, Effect>> effects{
        {"spotlight", [](Image c) { return CinematicEffects::spotlight(std::move(c), QPointF(90, 60), 50, 20, 0.5); }},
        {"depthOfField", [](Image c) { return CinematicEffects::depthOfField(std::move(c), QPointF(90, 60), 30, 1.5, 8); }},
        {"vignette", [](Image c) { return CinematicEffects::vignette(std::move(c), QPointF(90, 60), 30, 0.6); }},
        {"filmLook", [](Image c) { return CinematicEffects::filmLook(std::move(c), 0.5, 2, 0.7, 3); }},
        {"chromaticAberration", [](Image c) { return CinematicEffects::chromaticAberration(std::move(c), 30); }},
    };
    const Image original = framelike(QSize(240, 150));
    for (const auto& [name, effect] : effects) {
        SCOPED_TRACE(name);
        // Shared: the other holder keeps its pixels.
        const Image shared = original;
        const Image fromShared = effect(shared);
        EXPECT_EQ(shared.qimage(), original.qimage());
        // Its own: the same result, rows read before they are written.
        Image own = original;
        own.detach();
        const Image fromOwn = effect(std::move(own));
        EXPECT_EQ(fromOwn.qimage(), fromShared.qimage());
        EXPECT_NE(fromOwn.qimage(), original.qimage());
    }
}

// Grain and blurred rows are made a few at a time by each thread and kept until the next
// call: the picture must not depend on how the rows were split between threads, nor on
// what an earlier call left behind.
TEST(CinematicEffects, FilmLookAndDepthOfFieldAreTheSameOnAnyThreadCountAndAfterOtherCalls)
{
    struct Case {
        QSize size;
        double grainSize;
    };
    // Twice and four times the coarse width (rows made on demand), and a width that is
    // neither (enlarged whole).
    for (const Case c : {Case{{400, 233}, 2}, Case{{400, 233}, 4}, Case{{401, 233}, 2}}) {
        SCOPED_TRACE(testing::Message() << c.size.width() << "x" << c.size.height() << " grain " << c.grainSize);
        const Image canvas = framelike(c.size);
        const auto film = [&](std::uint32_t seed) { return CinematicEffects::filmLook(canvas, 0.6, c.grainSize, 0.5, seed); };
        const auto focus = [&] { return CinematicEffects::depthOfField(canvas, QPointF(120, 90), 50, 1.5, 12); };
        ImageThreads::setThreadCount(1);
        const Image film3 = film(3);
        const Image focused = focus();
        for (const int threads : {2, 3, 7, 0}) {
            SCOPED_TRACE(threads);
            ImageThreads::setThreadCount(threads);
            EXPECT_EQ(film(3).qimage(), film3.qimage());
            EXPECT_EQ(focus().qimage(), focused.qimage());
        }
        const Image film4 = film(4);
        EXPECT_NE(film4.qimage(), film3.qimage());
        EXPECT_EQ(film(3).qimage(), film3.qimage());
        ImageThreads::setThreadCount(0);
    }
}

// Each processor path of the kernels under the effects (plain, AVX2, AVX-512, AVX-512
// VBMI, AVX-512 VNNI) gives the plain path's bytes for every effect: pictures with opaque runs and other
// alphas, sizes with odd tails, the film look with grain alone, halation alone (streamed
// and on a reduced copy) and both.
TEST(CinematicEffects, EveryProcessorPathGivesThePlainBytes)
{
    using ProcessorFeatures::Path;
    const auto paths = {Path::avx2, Path::avx512, Path::avx512Vbmi, Path::avx512Vnni};
    KernelPaths::reportPaths(paths);
    for (const bool opaque : {true, false}) {
        for (const QSize size : {QSize(203, 117), QSize(642, 362)}) {
            const Image picture(KernelPaths::randomPixels(size, static_cast<std::uint32_t>(size.width()), opaque));
            const QPointF centre(size.width() * 0.4, size.height() * 0.55);
            const double radius = size.height() * 0.3;
            const struct {
                std::string name;
                std::function<Image(Image)> effect;
            } effects[] = {
                {"spotlight", [&](Image c) { return CinematicEffects::spotlight(std::move(c), centre, radius, 9, 0.6); }},
                {"depth of field",
                 [&](Image c) { return CinematicEffects::depthOfField(std::move(c), centre, radius, 1.5, 11); }},
                {"vignette", [&](Image c) { return CinematicEffects::vignette(std::move(c), centre, radius, 0.7); }},
                {"grain", [&](Image c) { return CinematicEffects::filmLook(std::move(c), 0.5, 2.5, 0, 17u); }},
                {"halation", [&](Image c) { return CinematicEffects::filmLook(std::move(c), 0, 1, 0.6, 17u); }},
                {"grain and halation",
                 [&](Image c) { return CinematicEffects::filmLook(std::move(c), 0.4, 3, 0.5, 5u); }},
                {"grain and strong halation (on a reduced copy at the small size)",
                 [&](Image c) { return CinematicEffects::filmLook(std::move(c), 0.4, 1, 2.5, 5u); }},
                {"chromatic aberration",
                 [&](Image c) { return CinematicEffects::chromaticAberration(std::move(c), 6.5); }},
            };
            for (const auto& e : effects) {
                const std::string what = e.name + (opaque ? ", opaque " : ", any alpha ") +
                                         std::to_string(size.width()) + "x" + std::to_string(size.height());
                KernelPaths::expectSameAsPlain(paths, what, [&] {
                    // A canvas of its own each time: the effect changes it in place.
                    return KernelPaths::bytesOf(e.effect(Image(picture.qimage().copy())).qimage());
                });
            }
        }
    }
}

// The film look on every processor path and thread count gives the bytes of the plain path
// on one thread: grain sizes that widen noise rows 1, 2 and 4 times and one that does not,
// weak and full grain, no glow, the glow streamed (bands wide enough to finish their own
// seams on all cores, and bands too thin for the reach of a stronger glow) and the glow on
// a small reduced copy, at odd widths.
TEST(CinematicEffects, FilmLookGivesTheOneThreadPlainBytesOnEveryPathAndThreadCount)
{
    using ProcessorFeatures::Path;
    const auto paths = {Path::avx2, Path::avx512, Path::avx512Vbmi, Path::avx512Vnni};
    KernelPaths::reportPaths(paths);
    struct Case {
        double grainIntensity;
        double halation;
    };
    const Case looks[] = {{0.3, 0.5}, {1, 0}, {0, 0.5}, {0.3, 0.8}, {0.6, 2.5}};
    for (const QSize size : {QSize(643, 362), QSize(401, 233)}) {
        const Image canvas = framelike(size);
        for (const double grainSize : {1.0, 2.0, 3.0, 4.0}) {
            for (const Case look : looks) {
                const std::string what = std::to_string(size.width()) + "x" + std::to_string(size.height()) +
                                         ", grain " + std::to_string(grainSize) + " at " +
                                         std::to_string(look.grainIntensity) + ", halation " +
                                         std::to_string(look.halation);
                const auto film = [&] {
                    return KernelPaths::bytesOf(
                        CinematicEffects::filmLook(Image(canvas.qimage().copy()), look.grainIntensity, grainSize,
                                                   look.halation, 23u)
                            .qimage());
                };
                std::vector<std::uint8_t> plain;
                {
                    const ProcessorFeatures::ScopedCap cap(Path::plain);
                    ImageThreads::setThreadCount(1);
                    plain = film();
                }
                for (const int threads : {1, 3, 0}) {
                    ImageThreads::setThreadCount(threads);
                    const std::vector<std::uint8_t> onThreads = film();
                    EXPECT_EQ(KernelPaths::firstDifference(onThreads, plain), -1)
                        << what << ", widest path, " << threads << " threads";
                    KernelPaths::expectSameAsPlain(paths, what + ", " + std::to_string(threads) + " threads", film);
                }
            }
        }
    }
    ImageThreads::setThreadCount(0);
}

// ---------------------------------------------------------------------------------------
// Each look against its algorithm written plainly, in floating point: the fused passes may
// round otherwise, but stay within 45 dB of it (odd sizes, any band split, every path).

namespace {

using Channels = std::vector<double>;  // four values a pixel, row by row

Channels channelsOf(const Image& image)
{
    Channels values(static_cast<std::size_t>(image.width()) * image.height() * 4);
    for (int y = 0; y < image.height(); ++y) {
        for (int x = 0; x < image.width(); ++x) {
            for (int c = 0; c < 4; ++c) {
                values[(static_cast<std::size_t>(y) * image.width() + x) * 4 + c] = (image.row(y)[x] >> (8 * c)) & 0xff;
            }
        }
    }
    return values;
}

// Peak signal to noise ratio of image against values, over all four channels, in dB.
double psnrAgainst(const Image& image, const Channels& values)
{
    const Channels got = channelsOf(image);
    double squares = 0;
    for (std::size_t i = 0; i < got.size(); ++i) {
        squares += (got[i] - values[i]) * (got[i] - values[i]);
    }
    return squares == 0 ? 99.0 : 10 * std::log10(255.0 * 255.0 * static_cast<double>(got.size()) / squares);
}

// Values of a w x h picture, edges repeated.
struct Plane {
    int w;
    int h;
    Channels v;
    double at(int x, int y, int c) const
    {
        return v[(static_cast<std::size_t>(std::clamp(y, 0, h - 1)) * w + std::clamp(x, 0, w - 1)) * 4 + c];
    }
};

// Reduced by factor: each value the mean of its factor x factor block, edges repeated.
Plane reducedPlain(const Plane& p, int factor)
{
    Plane r{(p.w + factor - 1) / factor, (p.h + factor - 1) / factor, {}};
    r.v.resize(static_cast<std::size_t>(r.w) * r.h * 4);
    for (int j = 0; j < r.h; ++j)
        for (int i = 0; i < r.w; ++i)
            for (int c = 0; c < 4; ++c) {
                double sum = 0;
                for (int dy = 0; dy < factor; ++dy)
                    for (int dx = 0; dx < factor; ++dx)
                        sum += p.at(i * factor + dx, j * factor + dy, c);
                r.v[(static_cast<std::size_t>(j) * r.w + i) * 4 + c] = sum / (factor * factor);
            }
    return r;
}

// The Gaussian of sigma within 3 sigma, edges repeated.
Plane gaussianPlain(const Plane& p, double sigma)
{
    const int reach = static_cast<int>(std::ceil(3 * sigma));
    std::vector<double> weights;
    double total = 0;
    for (int t = -reach; t <= reach; ++t) {
        weights.push_back(std::exp(-0.5 * t * t / (sigma * sigma)));
        total += weights.back();
    }
    Plane across = p;
    Plane down = p;
    for (int y = 0; y < p.h; ++y)
        for (int x = 0; x < p.w; ++x)
            for (int c = 0; c < 4; ++c) {
                double sum = 0;
                for (int t = -reach; t <= reach; ++t)
                    sum += weights[static_cast<std::size_t>(t + reach)] * p.at(x + t, y, c);
                across.v[(static_cast<std::size_t>(y) * p.w + x) * 4 + c] = sum / total;
            }
    for (int y = 0; y < p.h; ++y)
        for (int x = 0; x < p.w; ++x)
            for (int c = 0; c < 4; ++c) {
                double sum = 0;
                for (int t = -reach; t <= reach; ++t)
                    sum += weights[static_cast<std::size_t>(t + reach)] * across.at(x, y + t, c);
                down.v[(static_cast<std::size_t>(y) * p.w + x) * 4 + c] = sum / total;
            }
    return down;
}

// Enlarged to w x h, bilinear about pixel centres, edges repeated.
Plane enlargedPlain(const Plane& p, int w, int h)
{
    Plane r{w, h, Channels(static_cast<std::size_t>(w) * h * 4)};
    const auto source = [](int i, int from, int to) { return std::max((i + 0.5) * from / to - 0.5, 0.0); };
    for (int y = 0; y < h; ++y) {
        const double sy = source(y, p.h, h);
        const int y0 = static_cast<int>(sy);
        for (int x = 0; x < w; ++x) {
            const double sx = source(x, p.w, w);
            const int x0 = static_cast<int>(sx);
            const double fx = sx - x0;
            const double fy = sy - y0;
            for (int c = 0; c < 4; ++c) {
                const double top = p.at(x0, y0, c) * (1 - fx) + p.at(x0 + 1, y0, c) * fx;
                const double bottom = p.at(x0, y0 + 1, c) * (1 - fx) + p.at(x0 + 1, y0 + 1, c) * fx;
                r.v[(static_cast<std::size_t>(y) * w + x) * 4 + c] = top * (1 - fy) + bottom * fy;
            }
        }
    }
    return r;
}

// The Gaussian of sigma on a copy reduced while the deviation left is above three pixels,
// enlarged back.
Plane blurredPlain(const Plane& p, double sigma)
{
    int factor = 1;
    while (sigma / factor > 3 && factor < 16 && p.w / (2 * factor) >= 8 && p.h / (2 * factor) >= 8) {
        factor *= 2;
    }
    return enlargedPlain(gaussianPlain(reducedPlain(p, factor), sigma / factor), p.w, p.h);
}

// Depth of field: the canvas blurred on a copy reduced while the deviation left is above
// three pixels, enlarged, and the sharp canvas kept by a ramp from focusRadius (all) to
// 2 falloff focusRadius (none).
Channels depthOfFieldPlain(const Image& canvas, QPointF centre, double focusRadius, double falloff, double sigma)
{
    const Plane sharp{canvas.width(), canvas.height(), channelsOf(canvas)};
    const Plane blurred = blurredPlain(sharp, sigma);
    const double outer = 2 * falloff * focusRadius;
    Channels out(sharp.v.size());
    for (int y = 0; y < sharp.h; ++y) {
        for (int x = 0; x < sharp.w; ++x) {
            const double d = std::hypot(x + 0.5 - centre.x(), y + 0.5 - centre.y());
            const double t = outer <= focusRadius ? (d <= focusRadius ? 0.0 : 1.0)
                                                  : std::clamp((d - focusRadius) / (outer - focusRadius), 0.0, 1.0);
            for (int c = 0; c < 4; ++c) {
                const std::size_t i = (static_cast<std::size_t>(y) * sharp.w + x) * 4 + c;
                out[i] = sharp.v[i] * (1 - t) + blurred.v[i] * t;
            }
        }
    }
    return out;
}

// The film look's glow: each premultiplied channel c of alpha a stretched to its highlights,
// (c - 0.7 a) / 0.3 within 0...a, blurred with a deviation of 15 halation and screened over
// the picture (grained, where the look has grain: the grain itself may be any noise of its
// strength, so the picture is compared from there on).
Channels filmGlowPlain(const Image& picture, double halation)
{
    const Plane p{picture.width(), picture.height(), channelsOf(picture)};
    Plane highlights = p;
    for (std::size_t i = 0; i < p.v.size(); i += 4) {
        const double a = p.v[i + 3];
        for (std::size_t c = 0; c < 3; ++c) {
            highlights.v[i + c] = std::clamp((p.v[i + c] - 0.7 * a) / 0.3, 0.0, a);
        }
    }
    const Plane glow = blurredPlain(highlights, 15 * halation);
    Channels out(p.v.size());
    for (std::size_t i = 0; i < out.size(); ++i) {
        out[i] = p.v[i] + glow.v[i] - p.v[i] * glow.v[i] / 255;
    }
    return out;
}

// Chromatic aberration: red of the canvas scaled by 1 + k about its centre, green of the
// canvas, blue of it scaled by 1 - k (bilinear, transparent outside), alphas summed up to
// opaque.
Channels chromaticAberrationPlain(const Image& canvas, double amount)
{
    const double k = 0.001 * amount;
    const Plane p{canvas.width(), canvas.height(), channelsOf(canvas)};
    const auto sample = [&](double sx, double sy, int c) {
        const int x0 = static_cast<int>(std::floor(sx));
        const int y0 = static_cast<int>(std::floor(sy));
        double sum = 0;
        for (int dy = 0; dy <= 1; ++dy)
            for (int dx = 0; dx <= 1; ++dx) {
                const int x = x0 + dx;
                const int y = y0 + dy;
                if (x >= 0 && x < p.w && y >= 0 && y < p.h) {
                    sum += (dx ? sx - x0 : 1 - (sx - x0)) * (dy ? sy - y0 : 1 - (sy - y0)) * p.at(x, y, c);
                }
            }
        return sum;
    };
    const double cx = p.w / 2.0;
    const double cy = p.h / 2.0;
    Channels out(p.v.size());
    for (int y = 0; y < p.h; ++y) {
        for (int x = 0; x < p.w; ++x) {
            const auto scaled = [&](double f, int c) {
                return sample(cx + (x + 0.5 - cx) / f - 0.5, cy + (y + 0.5 - cy) / f - 0.5, c);
            };
            const std::size_t i = (static_cast<std::size_t>(y) * p.w + x) * 4;
            out[i + 0] = scaled(1 - k, 0);
            out[i + 1] = p.v[i + 1];
            out[i + 2] = scaled(1 + k, 2);
            out[i + 3] = std::min(255.0, scaled(1 + k, 3) + p.v[i + 3] + scaled(1 - k, 3));
        }
    }
    return out;
}

} // namespace

TEST(CinematicEffects, EachLookStaysWithin45DecibelsOfItsPlainAlgorithm)
{
    using ProcessorFeatures::Path;
    const std::initializer_list<Path> paths{Path::plain, Path::avx2, Path::avx512, Path::avx512Vbmi,
                                            Path::avx512Vnni};
    KernelPaths::reportPaths(paths);
    struct Case {
        std::string name;
        QSize size;
        std::function<Image(Image)> effect;
        std::function<Channels(const Image&)> plain;
    };
    const std::vector<Case> cases{
        {"depth of field, blur 12, off centre", QSize(643, 361),
         [](Image c) { return CinematicEffects::depthOfField(std::move(c), QPointF(230.5, 150), 128, 1.5, 12); },
         [](const Image& c) { return depthOfFieldPlain(c, QPointF(230.5, 150), 128, 1.5, 12); }},
        {"depth of field, blur 5, hard edge", QSize(331, 197),
         [](Image c) { return CinematicEffects::depthOfField(std::move(c), QPointF(100, 90), 60, 0.5, 5); },
         [](const Image& c) { return depthOfFieldPlain(c, QPointF(100, 90), 60, 0.5, 5); }},
        {"depth of field, blur 2 at full size, centre outside", QSize(257, 141),
         [](Image c) { return CinematicEffects::depthOfField(std::move(c), QPointF(-30, 200), 90, 1.2, 2); },
         [](const Image& c) { return depthOfFieldPlain(c, QPointF(-30, 200), 90, 1.2, 2); }},
        {"chromatic aberration, a zoom's fringe", QSize(643, 361),
         [](Image c) { return CinematicEffects::chromaticAberration(std::move(c), 0.6); },
         [](const Image& c) { return chromaticAberrationPlain(c, 0.6); }},
        {"chromatic aberration, strong", QSize(331, 197),
         [](Image c) { return CinematicEffects::chromaticAberration(std::move(c), 20); },
         [](const Image& c) { return chromaticAberrationPlain(c, 20); }},
        {"film look, glow alone", QSize(643, 361),
         [](Image c) { return CinematicEffects::filmLook(std::move(c), 0, 2, 0.5, 7); },
         [](const Image& c) { return filmGlowPlain(c, 0.5); }},
        {"film look, grain and a strong glow", QSize(331, 197),
         [](Image c) { return CinematicEffects::filmLook(std::move(c), 0.3, 2, 1.2, 7); },
         [](const Image& c) { return filmGlowPlain(CinematicEffects::filmLook(c, 0.3, 2, 0, 7), 1.2); }},
    };
    for (const Case& c : cases) {
        const Image canvas = framelike(c.size);
        const Channels plain = c.plain(canvas);
        for (const Path path : paths) {
            if (path != Path::plain && !ProcessorFeatures::offers(path)) {
                continue;
            }
            const ProcessorFeatures::ScopedCap cap(path);
            for (const int threads : {1, 3, 0}) {
                ImageThreads::setThreadCount(threads);
                const double db = psnrAgainst(c.effect(Image(canvas.qimage().copy())), plain);
                if (path == Path::plain && threads == 1) {
                    std::printf("[  PSNR    ] %s: %.1f dB\n", c.name.c_str(), db);
                }
                EXPECT_GE(db, 45) << c.name << ", " << ProcessorFeatures::nameOf(path) << ", " << threads
                                  << " threads";
            }
        }
    }
    ImageThreads::setThreadCount(0);
}

// The looks whose pictures were allowed to move within the tolerance above stay where they
// went: a change to their bytes is deliberate, and made here with a new hash.
TEST(CinematicEffects, LooksKeepTheirPinnedPictures)
{
    const auto fnv1a = [](const Image& image) {
        std::uint64_t h = 14695981039346656037ull;
        for (const std::uint8_t b : KernelPaths::bytesOf(image.qimage())) {
            h = (h ^ b) * 1099511628211ull;
        }
        return h;
    };
    const Image canvas = framelike(QSize(643, 361));
    const struct {
        const char* name;
        std::function<Image(Image)> effect;
        std::uint64_t hash;
    } cases[] = {
        {"depth of field",
         [](Image c) { return CinematicEffects::depthOfField(std::move(c), QPointF(230.5, 150), 128, 1.5, 12); },
         0xaf38d2d7c4fc64c3ull},
        {"film look", [](Image c) { return CinematicEffects::filmLook(std::move(c), 0.3, 2, 0.5, 7); }, 0xd71d82369d23e960ull},
    };
    for (const auto& c : cases) {
        for (const int threads : {1, 0}) {
            ImageThreads::setThreadCount(threads);
            EXPECT_EQ(fnv1a(c.effect(Image(canvas.qimage().copy()))), c.hash)
                << c.name << ", " << threads << " threads: 0x" << std::hex << fnv1a(c.effect(canvas));
        }
    }
    ImageThreads::setThreadCount(0);
}
