#include "Platform/Image/BlendRows.h"

#include "Platform/Image/PixelMath.h"
#include "Support/ProcessorFeatures.h"
#include "TestSupport/KernelPaths.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

namespace {

using Pixel = std::uint32_t;

std::vector<Pixel> rowOf(const QImage& image, int y)
{
    const auto* row = reinterpret_cast<const Pixel*>(image.constScanLine(y));
    return {row, row + image.width()};
}

void appendBytes(std::vector<std::uint8_t>& bytes, const void* data, std::size_t size)
{
    const auto* begin = static_cast<const std::uint8_t*>(data);
    bytes.insert(bytes.end(), begin, begin + size);
}

} // namespace

// Each path of the blends' row kernels (plain, AVX2, AVX-512) gives the plain path's bytes:
// grain and glow over a row mixed from two, with the highlights summed as the film look sums
// them (set or added), on opaque rows and rows with other alphas, at widths that leave tails
// past every lane width, mixed at weight 0, 256 and between.
TEST(BlendRows, EveryProcessorPathGivesThePlainBytes)
{
    using ProcessorFeatures::Path;
    const auto paths = {Path::avx2, Path::avx512};
    KernelPaths::reportPaths(paths);
    for (const bool opaque : {true, false}) {
        for (const int width : {1, 7, 13, 31, 48, 77, 203}) {
            // Rows 0 and 1 mix the top row, row 2 is the canvas.
            const QImage rows = KernelPaths::randomPixels(QSize(width, 3), static_cast<std::uint32_t>(width), opaque);
            const std::vector<Pixel> lower = rowOf(rows, 0);
            const std::vector<Pixel> upper = rowOf(rows, 1);
            const std::vector<Pixel> canvas = rowOf(rows, 2);
            // The wide kernels mix even weights as pairs of bytes, in quarters or halves, and the
            // grain's quarter and three quarters as byte averages.
            for (const std::uint32_t weight : {0u, 2u, 64u, 77u, 130u, 192u, 254u, 255u, 256u}) {
                const BlendRows::RowMix mix {lower.data(), weight == 0 ? lower.data() : upper.data(), weight};
                const std::string what = std::string(opaque ? "opaque" : "any alpha") + ", width " +
                    std::to_string(width) + ", weight " + std::to_string(weight);
                KernelPaths::expectSameAsPlain(paths, what, [&] {
                    std::vector<std::uint8_t> bytes;
                    for (const bool first : {true, false}) {
                        std::vector<Pixel> grained(static_cast<std::size_t>(width));
                        std::vector<std::uint16_t> sums(4 * static_cast<std::size_t>(width), 7);
                        BlendRows::grainRow(canvas.data(), mix, grained.data(), width, sums.data(), first);
                        // The highlights of the canvas as they are added to those of rows before.
                        std::vector<std::uint16_t> highlights(sums.size(), 9);
                        BlendRows::addHighlights(canvas.data(), width, first, highlights.data());
                        appendBytes(bytes, grained.data(), grained.size() * sizeof(Pixel));
                        appendBytes(bytes, sums.data(), sums.size() * sizeof(std::uint16_t));
                        appendBytes(bytes, highlights.data(), highlights.size() * sizeof(std::uint16_t));
                    }
                    // Grain alone, in place.
                    std::vector<Pixel> alone = canvas;
                    BlendRows::grainRow(alone.data(), mix, alone.data(), width, nullptr, false);
                    appendBytes(bytes, alone.data(), alone.size() * sizeof(Pixel));
                    // In place, as the film look blends.
                    std::vector<Pixel> screened = canvas;
                    BlendRows::screenMixedRow(screened.data(), mix, screened.data(), width);
                    appendBytes(bytes, screened.data(), screened.size() * sizeof(Pixel));
                    return bytes;
                });
            }
        }
    }
}

// Over opaque pixels, grain and glow stay within a level of overlay and screen (mul255's
// rounding) for every pair of bytes, and grain of mid grey changes nothing.
TEST(BlendRows, GrainAndGlowStayWithinALevelOfOverlayAndScreen)
{
    const auto overlay = [](std::uint32_t b, std::uint32_t s) {
        return b <= 127 ? PixelMath::mul255(2 * b, s) : 255 - PixelMath::mul255(2 * (255 - b), 255 - s);
    };
    const auto screen = [](std::uint32_t b, std::uint32_t s) { return b + s - PixelMath::mul255(b, s); };
    std::vector<Pixel> top(256);
    for (std::uint32_t s = 0; s < 256; ++s) {
        // A different byte in each channel: blue s, green 255 - s, red s / 2.
        top[s] = PixelMath::pack(255, s / 2, 255 - s, s);
    }
    int largest = 0;
    for (std::uint32_t b = 0; b < 256; ++b) {
        const std::vector<Pixel> canvas(256, PixelMath::pack(255, b, b, b));
        std::vector<Pixel> grained(256);
        std::vector<Pixel> screened(256);
        const BlendRows::RowMix mix {top.data(), top.data(), 0};
        BlendRows::grainRow(canvas.data(), mix, grained.data(), 256, nullptr, false);
        BlendRows::screenMixedRow(canvas.data(), mix, screened.data(), 256);
        for (std::size_t x = 0; x < 256; ++x) {
            EXPECT_EQ(PixelMath::alpha(grained[x]), 255u);
            EXPECT_EQ(PixelMath::alpha(screened[x]), 255u);
            for (const int k : {0, 8, 16}) {
                const std::uint32_t s = (top[x] >> k) & 0xffu;
                const int g = static_cast<int>((grained[x] >> k) & 0xffu);
                const int c = static_cast<int>((screened[x] >> k) & 0xffu);
                const int gd = std::abs(g - static_cast<int>(overlay(b, s)));
                const int cd = std::abs(c - static_cast<int>(screen(b, s)));
                largest = std::max({largest, gd, cd});
                ASSERT_LE(gd, 1) << "grain " << s << " over " << b;
                ASSERT_LE(cd, 1) << "glow " << s << " over " << b;
            }
        }
        EXPECT_EQ(grained[128] & 0xffu, b) << "mid grey over " << b;
    }
    EXPECT_EQ(largest, 1);
}
