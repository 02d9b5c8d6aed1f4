/*
 * Checks the gradient, noise and rounded rectangle makers by probing single pixels and by
 * gathering statistics over whole noise pictures. The noise pictures of 65536 pixels come from
 * fixed seeds, so their tolerances face the same numbers on every run. The last test compares
 * bytes instead: it hands a closure to KernelPaths, which sets each processor path's output
 * against the plain one. The premultiplied colours below are shared by the gradient and rectangle
 * tests.
 */
#include "Platform/Image/Generators.h"

#include "TestSupport/KernelPaths.h"

#include <gtest/gtest.h>

#include <QColor>

#include <cmath>
#include <string>
#include <utility>
#include <vector>

namespace {
const PremultipliedColor kRed = PremultipliedColor::fromStraight(1, 0, 0, 1);
const PremultipliedColor kBlue = PremultipliedColor::fromStraight(0, 0, 1, 1);
const PremultipliedColor kWhite = PremultipliedColor::fromStraight(1, 1, 1, 1);
const PremultipliedColor kBlack = PremultipliedColor::fromStraight(0, 0, 0, 1);
} // namespace

TEST(Generators, LinearGradientRunsBetweenItsPointsAndExtendsBeyond)
{
    // The ramp is 60 columns long, so red falls by 255 / 60 = 4.25 a column. A tolerance of 3
    // covers sampling at a pixel's edge or at its centre (half a column, about 2.1) but not a ramp
    // that is a whole column out.
    const Image image = Generators::linearGradient(QSize(100, 10), QPointF(20, 0), kRed, QPointF(80, 0), kBlue);
    struct Probe { int x; int red; int blue; };
    for (const Probe p : {Probe{0, 255, 0}, Probe{19, 255, 0}, Probe{50, 128, 127}, Probe{80, 0, 255}, Probe{99, 0, 255}}) {
        SCOPED_TRACE(p.x);
        EXPECT_NEAR(qRed(image.pixel(p.x, 5)), p.red, 3);
        EXPECT_NEAR(qBlue(image.pixel(p.x, 5)), p.blue, 3);
    }
    // With both points equal the ramp has no length to divide by; the pixel must still be exactly
    // the first colour.
    const Image same = Generators::linearGradient(QSize(4, 4), QPointF(2, 2), kRed, QPointF(2, 2), kBlue);
    EXPECT_EQ(same.pixel(3, 3), kRed.toPixel());
}

TEST(Generators, RadialGradientIsInnerColorInsideOuterBeyondAndHardWhenRadiiMeet)
{
    const Image soft = Generators::radialGradient(QSize(200, 200), QPointF(100, 100), 20, kWhite, 60, kBlack);
    EXPECT_EQ(qRed(soft.pixel(100, 100)), 255);
    EXPECT_EQ(qRed(soft.pixel(100 + 70, 100)), 0);
    // Distance 40 is halfway from radius 20 to radius 60, hence 128. One pixel further out is 255
    // / 40 = 6.4 darker, so 4 leaves room for half a pixel.
    EXPECT_NEAR(qRed(soft.pixel(140, 100)), 128, 4);
    // Equal radii leave a ramp of no width. Distances 29 and 31 sit either side of the step, and
    // the pixel on the edge itself is left out.
    const Image hard = Generators::radialGradient(QSize(200, 200), QPointF(100, 100), 30, kWhite, 30, kBlack);
    EXPECT_EQ(qRed(hard.pixel(100 + 29, 100)), 255);
    EXPECT_EQ(qRed(hard.pixel(100 + 31, 100)), 0);
}

TEST(Generators, NoiseIsOpaqueRepeatableAndSpreadOverTheRange)
{
    const Image a = Generators::noise(QSize(256, 256), 7);
    const Image b = Generators::noise(QSize(256, 256), 7);
    EXPECT_EQ(a.qimage(), b.qimage());
    EXPECT_NE(a.qimage(), Generators::noise(QSize(256, 256), 8).qimage());
    double sum = 0;
    int below = 0;
    for (int y = 0; y < 256; ++y) {
        for (int x = 0; x < 256; ++x) {
            const QRgb p = a.pixel(x, y);
            ASSERT_EQ(qAlpha(p), 255);
            sum += qGreen(p);
            below += qGreen(p) < 128 ? 1 : 0;
        }
    }
    // Uniform bytes average 127.5 with a deviation of about 74, so the mean of 65536 of them
    // strays by about 74 / 256 = 0.29. A limit of 2 catches bias, not chance.
    EXPECT_NEAR(sum / (256 * 256), 127.5, 2);
    EXPECT_NEAR(below / (256.0 * 256.0), 0.5, 0.02);
}

// Lane noise: opaque, the same for the same seed and whatever rows are asked for at once,
// each channel uniform, and no channel or pixel telling anything of its neighbours across
// (near ones, and those of the same chain sixteen columns on), below or in the next channel.
TEST(Generators, LaneNoiseIsOpaqueUniformUncorrelatedAndTheSameInAnyRows)
{
    constexpr int kWidth = 256;
    constexpr int kHeight = 256;
    const auto rowsOf = [](std::uint32_t seed, int first, int count) {
        std::vector<std::uint32_t> rows(static_cast<std::size_t>(kWidth) * static_cast<std::size_t>(count));
        Generators::laneNoiseRows(seed, kWidth, first, count, rows.data(), kWidth);
        return rows;
    };
    const std::vector<std::uint32_t> noise = rowsOf(7, 0, kHeight);
    std::vector<std::uint32_t> inParts;
    // Rows 0 to 2, 3 to 13 and 14 to 255, laid end to end, must equal the picture made in one
    // call. They do so only if a row's noise depends on its own number and not on where the call
    // began.
    for (const auto& [first, count] : {std::pair{0, 3}, std::pair{3, 11}, std::pair{14, kHeight - 14}}) {
        const std::vector<std::uint32_t> part = rowsOf(7, first, count);
        inParts.insert(inParts.end(), part.begin(), part.end());
    }
    EXPECT_EQ(inParts, noise);
    EXPECT_NE(rowsOf(8, 0, kHeight), noise);

    const auto pixelAt = [&](int x, int y) {
        return noise[static_cast<std::size_t>(y) * kWidth + static_cast<std::size_t>(x)];
    };
    // k counts bytes from the lowest: 0 blue, 1 green, 2 red. Alpha is the top byte and is checked
    // on its own.
    const auto byteAt = [&](int x, int y, int k) { return static_cast<double>((pixelAt(x, y) >> (8 * k)) & 0xffu); };
    for (int k = 0; k < 3; ++k) {
        SCOPED_TRACE(testing::Message() << "channel " << k);
        double sum = 0;
        int below = 0;
        for (int y = 0; y < kHeight; ++y) {
            for (int x = 0; x < kWidth; ++x) {
                ASSERT_EQ(pixelAt(x, y) >> 24, 255u);
                sum += byteAt(x, y, k);
                below += byteAt(x, y, k) < 128 ? 1 : 0;
            }
        }
        EXPECT_NEAR(sum / (kWidth * kHeight), 127.5, 1);
        EXPECT_NEAR(below / static_cast<double>(kWidth * kHeight), 0.5, 0.01);
        struct Neighbour {
            int dx;
            int dy;
            int dk;
        };
        for (const Neighbour n : {Neighbour{1, 0, 0}, Neighbour{2, 0, 0}, Neighbour{15, 0, 0}, Neighbour{16, 0, 0},
                                  Neighbour{17, 0, 0}, Neighbour{0, 1, 0}, Neighbour{0, 0, 1}}) {
            // Wraps round the three colours, so with dk of 1 red (2) is set against blue (0).
            const int k2 = (k + n.dk) % 3;
            double sa = 0, sb = 0, saa = 0, sbb = 0, sab = 0;
            int count = 0;
            for (int y = 0; y + n.dy < kHeight; ++y) {
                for (int x = 0; x + n.dx < kWidth; ++x) {
                    const double a = byteAt(x, y, k);
                    const double b = byteAt(x + n.dx, y + n.dy, k2);
                    sa += a;
                    sb += b;
                    saa += a * a;
                    sbb += b * b;
                    sab += a * b;
                    ++count;
                }
            }
            // Pearson's correlation from running sums: the mean product less the product of the
            // means, over the root of both variances. Independent values would give about 1 /
            // sqrt(65536) = 0.004 either way, so 0.02 is some five times chance.
            const double cov = sab / count - (sa / count) * (sb / count);
            const double varianceA = saa / count - (sa / count) * (sa / count);
            const double varianceB = sbb / count - (sb / count) * (sb / count);
            const double correlation = cov / std::sqrt(varianceA * varianceB);
            EXPECT_LT(std::abs(correlation), 0.02) << n.dx << " across, " << n.dy << " down, channel " << k2;
        }
    }
}

TEST(Generators, RoundedRectClampsItsCornerRadius)
{
    struct Case { const char* name; double radius; double expected; };
    // For 100 x 60 the limit is 60 / 2 = 30: 12 passes through, 500 becomes 30 and -4 becomes 0.
    const Case cases[] = {
        {"inside the limit", 12, 12}, {"half the shorter side", 500, 30}, {"negative", -4, 0}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_DOUBLE_EQ(Generators::clampedCornerRadius(c.radius, 100, 60), c.expected);
    }
    // A radius far above the limit draws a capsule: corners empty, the middle of each end full.
    const Image capsule = Generators::roundedRect(QSize(100, 60), QRectF(0, 0, 100, 60), 1e6, kWhite, kBlack);
    // With the radius held to 30 the left end is a half circle about (30, 30). Pixel (0, 0) is
    // some 42 away and shows the background, while (1, 30) is about 28.5 away and is filled.
    EXPECT_EQ(qRed(capsule.pixel(0, 0)), 0);
    EXPECT_EQ(qRed(capsule.pixel(99, 59)), 0);
    EXPECT_EQ(qRed(capsule.pixel(1, 30)), 255);
    EXPECT_EQ(qRed(capsule.pixel(50, 1)), 255);
}

// Each path of the noise generators (plain, AVX2, eight rows at once; the lane noise on
// AVX2 and AVX-512) gives the plain path's bytes, for widths and heights that leave part
// blocks of columns and of rows.
TEST(Generators, EveryProcessorPathGivesThePlainNoise)
{
    using ProcessorFeatures::Path;
    const auto paths = {Path::avx2, Path::avx512};
    KernelPaths::reportPaths(paths);
    // One block of eight columns, an odd number of them and an even one (two chains), tails.
    for (const QSize size : {QSize(1, 1), QSize(7, 5), QSize(8, 8), QSize(13, 17), QSize(203, 29), QSize(964, 9)}) {
        for (const std::uint32_t seed : {0u, 1u, 0xdeadbeefu}) {
            const std::string what = std::to_string(size.width()) + "x" + std::to_string(size.height()) + ", seed " +
                                     std::to_string(seed);
            KernelPaths::expectSameAsPlain(paths, what, [&] {
                std::vector<std::uint8_t> bytes = KernelPaths::bytesOf(Generators::noise(size, seed).qimage());
                // Rows from a row that does not start a block of eight.
                std::vector<std::uint32_t> rows(static_cast<std::size_t>(size.width()) * 11);
                Generators::noiseRows(seed, size.width(), 3, 11, rows.data(), size.width());
                const auto* more = reinterpret_cast<const std::uint8_t*>(rows.data());
                bytes.insert(bytes.end(), more, more + rows.size() * 4);
                // The buffer is used again: the bytes of noiseRows were copied out just above, and
                // as rows is not resized, more still points at its start.
                Generators::laneNoiseRows(seed, size.width(), 3, 11, rows.data(), size.width());
                bytes.insert(bytes.end(), more, more + rows.size() * 4);
                return bytes;
            });
        }
    }
}
