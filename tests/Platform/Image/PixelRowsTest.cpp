/*
 * Holds the row kernels of PixelRows and ScaleRows to exact bytes in two ways. The first test runs
 * a table of closures and compares each processor path with the plain one; the others compare a
 * kernel with a second reckoning of the same result, be it other kernels or a sum written out
 * here. The fringe and four-row tests choose their path with a ScopedCap. Kernels take raw
 * pointers and a width, so each buffer must be sized for what its kernel reads and writes, in
 * places one or two pixels past the width.
 */
#include "Platform/Image/PixelRows.h"
#include "Platform/Image/PixelMath.h"
#include "Platform/Image/ScaleRows.h"

#include "TestSupport/KernelPaths.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <string>
#include <utility>
#include <vector>

namespace {

using Pixel = std::uint32_t;

// Copies the raw bytes of the values, so that results of different types can be joined and
// compared as one. It suits plain integers, which have no padding.
template <class T>
std::vector<std::uint8_t> bytesOf(const std::vector<T>& values)
{
    const auto* begin = reinterpret_cast<const std::uint8_t*>(values.data());
    return {begin, begin + values.size() * sizeof(T)};
}

} // namespace

// Each path of the whole-frame effects' row kernels and of the reduced copies' rows (plain,
// AVX2, AVX-512, AVX-512 VBMI) gives the plain path's bytes, at widths that leave tails past
// every lane width, on rows with opaque runs and other alphas.
TEST(PixelRows, EveryProcessorPathGivesThePlainBytes)
{
    using ProcessorFeatures::Path;
    const auto paths = {Path::avx2, Path::avx512, Path::avx512Vbmi};
    KernelPaths::reportPaths(paths);
    // Past 1 and 5, the widths are 16 + 1, 32 + 1, 64 + 6 and 128 + 3: none is a multiple of 8 or
    // 16 pixels, so the vector loops leave a remainder.
    for (const int width : {1, 5, 17, 33, 70, 131}) {
        const auto n = static_cast<std::size_t>(width);
        // Two columns more than width, because some cases blend width + 1 pixels from these rows.
        const QImage rows = KernelPaths::randomPixels(QSize(width + 2, 4), static_cast<std::uint32_t>(width), false);
        const auto row = [&](int y) { return reinterpret_cast<const Pixel*>(rows.constScanLine(y)); };
        // One level more than there are pixels: the opaque fringe case reads the same table from
        // its second entry for its blue weights.
        std::vector<std::uint32_t> levels(n + 1);
        for (std::size_t x = 0; x < levels.size(); ++x) {
            levels[x] = static_cast<std::uint32_t>((x * 37) % 256);
        }
        const struct {
            std::string name;
            std::function<std::vector<std::uint8_t>()> run;
        } cases[] = {
            {"lerpRows",
             [&] {
                 std::vector<Pixel> out(n);
                 PixelRows::lerpRows(row(0), row(1), 77, out.data(), width);
                 return bytesOf(out);
             }},
            {"softSteps and descendingLevels",
             [&] {
                 std::vector<std::uint32_t> steps(n);
                 PixelRows::softSteps(11.3f, 40.5f, 2.25f, 97.5f, 3, width, steps.data());
                 // descendingLevels works in place, so the steps are copied first. Both stages are
                 // then compared, and a difference in the first cannot be lost in the second.
                 std::vector<std::uint32_t> both = steps;
                 PixelRows::descendingLevels(steps.data(), width);
                 both.insert(both.end(), steps.begin(), steps.end());
                 return bytesOf(both);
             }},
            {"spotlightRun",
             [&] {
                 std::vector<Pixel> out(n);
                 PixelRows::spotlightRun(row(0), out.data(), levels.data(), width, 0x99000000u);
                 return bytesOf(out);
             }},
            {"spotlightOuterRun",
             [&] {
                 std::vector<Pixel> out(n);
                 PixelRows::spotlightOuterRun(row(0), out.data(), width, 131, 0x66000000u);
                 return bytesOf(out);
             }},
            {"overRun",
             [&] {
                 std::vector<Pixel> out(n);
                 PixelRows::overRun(row(0), out.data(), row(1), width);
                 return bytesOf(out);
             }},
            {"overOuterRun",
             [&] {
                 std::vector<Pixel> out(n);
                 PixelRows::overOuterRun(row(0), out.data(), width, 0x80402010u);
                 return bytesOf(out);
             }},
            {"focusRun",
             [&] {
                 std::vector<Pixel> out(n);
                 PixelRows::focusRun(row(0), row(1), levels.data(), out.data(), width);
                 return bytesOf(out);
             }},
            {"spreadRow",
             [&] {
                 // spreadRow overwrites its input, so it gets a copy of the row.
                 std::vector<Pixel> out(row(2), row(2) + width);
                 PixelRows::spreadRow(out.data(), width, 0.37f);
                 // Every byte in every channel, at spreads that stay within 0...255, that
                 // reach past both ends and none; the last row's tail is width long.
                 for (const float g : {0.09f, 0.37f, 1.0f, 2.5f, 0.0f}) {
                     std::vector<Pixel> all(256 + n);
                     for (std::size_t x = 0; x < all.size(); ++x) {
                         const auto c = static_cast<std::uint32_t>(x % 256);
                         // Red counts 0 to 255, green steps by 7, which is odd and so still meets
                         // each byte once, and blue runs down. Past the first 256 pixels blue
                         // moves on by one: at x = 0 it is 255, at x = 256 it is (255 - 0 + 1) %
                         // 256 = 0, so the tail mixes the channels anew.
                         all[x] = 0xff000000u | (c << 16) | (((c * 7) % 256) << 8) | ((255 - c + x / 256) % 256);
                     }
                     PixelRows::spreadRow(all.data(), static_cast<int>(all.size()), g);
                     out.insert(out.end(), all.begin(), all.end());
                 }
                 return bytesOf(out);
             }},
            {"fringeRun",
             [&] {
                 // Weights of 0 and 256 at either end, as the taps at the picture's edges have.
                 std::vector<std::uint32_t> redWeights = levels;
                 std::vector<std::uint32_t> blueWeights(n + 1);
                 for (std::size_t x = 0; x < blueWeights.size(); ++x) {
                     // The remainder by 257 allows a weight of 256, the full one. It comes up at x
                     // = 121, where 121 x 53 + 11 = 6424 = 24 x 257 + 256, so just the width of
                     // 131 meets it here.
                     blueWeights[x] = static_cast<std::uint32_t>((x * 53 + 11) % 257);
                 }
                 redWeights[0] = 0;
                 std::vector<Pixel> out(n);
                 PixelRows::fringeRun(row(0), redWeights.data(), row(1), blueWeights.data(), row(2), out.data(), width);
                 return bytesOf(out);
             }},
            {"lerpRowsRedBlue and fringeOpaqueRun",
             [&] {
                 std::vector<Pixel> red(n + 1);
                 std::vector<Pixel> blue(n + 1);
                 PixelRows::lerpRowsRedBlue(row(0), row(1), 77, red.data(), width + 1);
                 PixelRows::lerpRowsRedBlue(row(2), row(3), 256, blue.data(), width + 1);
                 std::vector<Pixel> out(n);
                 // Red reads the levels from entry 0 and blue from entry 1, so their weights
                 // differ at each pixel: 0 and 37 at the first, 37 and 74 at the second.
                 PixelRows::fringeOpaqueRun(red.data(), levels.data(), blue.data(), levels.data() + 1, row(1),
                                            out.data(), width);
                 red.insert(red.end(), blue.begin(), blue.end());
                 red.insert(red.end(), out.begin(), out.end());
                 return bytesOf(red);
             }},
            {"focusRingRun",
             [&] {
                 std::vector<Pixel> out(row(0), row(0) + width);
                 // In place: out is both the first row read and the row written. The next call
                 // writes to a buffer of its own, with a weight of 0 and the same row given twice.
                 PixelRows::focusRingRun(out.data(), row(1), row(2), 93, 11.3f, 40.5f, 2.25f, 9.5f, 3, width, out.data());
                 std::vector<Pixel> apart(n);
                 PixelRows::focusRingRun(row(0), row(1), row(1), 0, -4.0f, 0.0f, 0.0f, 40.0f, 0, width, apart.data());
                 out.insert(out.end(), apart.begin(), apart.end());
                 // A weight of 256: the upper row alone.
                 PixelRows::focusRingRun(row(3), row(1), row(2), 256, 90.0f, 9.0f, 20.0f, 30.0f, 7, width, apart.data());
                 out.insert(out.end(), apart.begin(), apart.end());
                 return bytesOf(out);
             }},
            {"blueBytes",
             [&] {
                 std::vector<std::uint8_t> out(n);
                 PixelRows::blueBytes(row(0), out.data(), width);
                 return out;
             }},
            {"reduced by 2, 4 and 8, and by 8 x 4 and 4 x 2",
             [&] {
                 std::vector<Pixel> out;
                 for (const auto& [factor, down] : {std::pair{2, 2}, {4, 4}, {8, 8}, {8, 4}, {4, 2}}) {
                     // Rounded up, so a partial block at the end still gets a pixel: width 5 by 4
                     // gives (5 + 3) / 4 = 2.
                     const int smallWidth = (width + factor - 1) / factor;
                     // Dividing by the block's pixel count is a shift, and shifts add: 8 x 4 gives
                     // 3 + 2 = 5, for 32 pixels.
                     const int shift = ScaleRows::shiftOf(factor) + ScaleRows::shiftOf(down);
                     std::vector<Pixel> reduced(static_cast<std::size_t>(smallWidth));
                     // accumulateRow and collapse are run on square blocks alone; the oblong ones
                     // go through the byte sums below.
                     if (factor == down) {
                         std::vector<std::uint32_t> rb(n);
                         std::vector<std::uint32_t> ag(n);
                         for (int r = 0; r < factor; ++r) {
                             // The picture has four rows, so a factor of 8 takes each of them
                             // twice. The flag marks the first row, where the sums begin anew.
                             ScaleRows::accumulateRow(row(r % 4), width, r == 0, rb.data(), ag.data());
                         }
                         ScaleRows::collapse(rb.data(), ag.data(), width, factor, shift, reduced.data(), smallWidth);
                         out.insert(out.end(), reduced.begin(), reduced.end());
                     }
                     std::vector<std::uint16_t> sums(4 * n);
                     for (std::size_t i = 0; i < sums.size(); ++i) {
                         // As if down equal rows had been added up. The largest sum is 255 x 8 =
                         // 2040, well inside 16 bits.
                         sums[i] = static_cast<std::uint16_t>(
                             reinterpret_cast<const std::uint8_t*>(row(i % 3))[i % (4 * n)] * down);
                     }
                     ScaleRows::collapseBytes(sums.data(), width, factor, shift, reduced.data(), smallWidth);
                     out.insert(out.end(), reduced.begin(), reduced.end());
                 }
                 return bytesOf(out);
             }},
            {"widened 2, 3, 4 and 8 times",
             [&] {
                 std::vector<Pixel> out;
                 for (const int times : {2, 3, 4, 8}) {
                     // Three times gets one column extra, so past width 1 the scale is no whole
                     // number: width 5 gives 16 / 5 = 3.2. The powers of two stay exact.
                     const int wide = times * width + (times == 3 ? 1 : 0);
                     std::vector<ScaleRows::Tap> taps;
                     for (int x = 0; x < wide; ++x) {
                         taps.push_back(ScaleRows::tapOf(x, static_cast<double>(wide) / width, width));
                     }
                     // Two pixels more than the row, room for a repeated pixel at each end.
                     std::vector<Pixel> padded(n + 2);
                     std::vector<Pixel> widened(static_cast<std::size_t>(wide));
                     ScaleRows::widenRow(row(3), width, wide, taps.data(), padded.data(), widened.data());
                     out.insert(out.end(), widened.begin(), widened.end());
                 }
                 return bytesOf(out);
             }},
        };
        for (const auto& c : cases) {
            KernelPaths::expectSameAsPlain(paths, c.name + ", width " + std::to_string(width), c.run);
        }
    }
}

// Where the green row is opaque, the fringe made from red and blue alone is the fringe made
// from whole pixels, byte for byte, on every path: red and blue weights of 0 to 256, rows of
// any alpha mixed.
TEST(PixelRows, TheOpaqueFringeIsTheWholeOne)
{
    using ProcessorFeatures::Path;
    for (const Path path : {Path::plain, Path::avx2, Path::avx512}) {
        // A path the processor lacks is skipped, as its instructions could not be run; the plain
        // one needs no such check.
        if (path != Path::plain && !ProcessorFeatures::offers(path)) {
            continue;
        }
        // Holds the kernels to this path until the end of the round, so it must be made before the
        // first kernel call and be gone before the next path's turn.
        const ProcessorFeatures::ScopedCap cap(path);
        for (const int width : {1, 17, 131}) {
            const auto n = static_cast<std::size_t>(width);
            const QImage any = KernelPaths::randomPixels(QSize(width + 1, 4), 3u + static_cast<std::uint32_t>(width), false);
            const QImage opaque = KernelPaths::randomPixels(QSize(width, 1), 5u, true);
            const auto row = [&](int y) { return reinterpret_cast<const Pixel*>(any.constScanLine(y)); };
            const auto* green = reinterpret_cast<const Pixel*>(opaque.constScanLine(0));
            std::vector<std::uint32_t> redWeights(n);
            std::vector<std::uint32_t> blueWeights(n);
            for (std::size_t x = 0; x < n; ++x) {
                redWeights[x] = static_cast<std::uint32_t>((x * 61) % 257);
                // Red starts at 0 and blue at 256, so even a width of 1 meets both ends of the
                // weights.
                blueWeights[x] = static_cast<std::uint32_t>(256 - (x * 29) % 257);
            }
            for (const std::uint32_t w : {0u, 1u, 128u, 255u, 256u}) {
                std::vector<Pixel> red(n + 1), blue(n + 1), redBlueOfRed(n + 1), redBlueOfBlue(n + 1);
                PixelRows::lerpRows(row(0), row(1), w, red.data(), width + 1);
                PixelRows::lerpRows(row(2), row(3), 256 - w, blue.data(), width + 1);
                // The same rows and weights as the two blends above, through the kernel that makes
                // red and blue alone. These rows feed only the opaque fringe, which takes its
                // remaining channels from green.
                PixelRows::lerpRowsRedBlue(row(0), row(1), w, redBlueOfRed.data(), width + 1);
                PixelRows::lerpRowsRedBlue(row(2), row(3), 256 - w, redBlueOfBlue.data(), width + 1);
                std::vector<Pixel> whole(n), opaqueOnly(n);
                PixelRows::fringeRun(red.data(), redWeights.data(), blue.data(), blueWeights.data(), green, whole.data(),
                                     width);
                PixelRows::fringeOpaqueRun(redBlueOfRed.data(), redWeights.data(), redBlueOfBlue.data(),
                                           blueWeights.data(), green, opaqueOnly.data(), width);
                EXPECT_EQ(opaqueOnly, whole) << ProcessorFeatures::nameOf(path) << ", width " << width << ", w " << w;
            }
        }
    }
}

// Four rows reduced by four at once give the running sums' bytes, on every path: widths with
// and without a partial last block and lanes past the first four pixels, of random bytes.
TEST(PixelRows, FourRowsReducedAtOnceAreTheRunningSums)
{
    using ProcessorFeatures::Path;
    for (const Path path : {Path::plain, Path::avx2, Path::avx512}) {
        if (path != Path::plain && !ProcessorFeatures::offers(path)) {
            continue;
        }
        const ProcessorFeatures::ScopedCap cap(path);
        for (const int width : {1, 4, 15, 16, 67, 1920}) {
            const auto n = static_cast<std::size_t>(width);
            // Rounded up: 67 gives 70 / 4 = 17, the last block having 3 columns of its own.
            const int smallWidth = (width + 3) / 4;
            const QImage rows = KernelPaths::randomPixels(QSize(width, 4), 7u + static_cast<std::uint32_t>(width), false);
            const auto row = [&](int y) { return reinterpret_cast<const Pixel*>(rows.constScanLine(y)); };
            std::vector<std::uint32_t> rb(n);
            std::vector<std::uint32_t> ag(n);
            for (int r = 0; r < 4; ++r) {
                ScaleRows::accumulateRow(row(r), width, r == 0, rb.data(), ag.data());
            }
            std::vector<Pixel> summed(static_cast<std::size_t>(smallWidth));
            // The reference: the sums of 4 x 4 = 16 pixels are divided by a shift of 4.
            ScaleRows::collapse(rb.data(), ag.data(), width, 4, 4, summed.data(), smallWidth);
            std::vector<Pixel> atOnce(static_cast<std::size_t>(smallWidth));
            ScaleRows::reduceFour(row(0), row(1), row(2), row(3), width, atOnce.data(), smallWidth);
            EXPECT_EQ(atOnce, summed) << ProcessorFeatures::nameOf(path) << ", width " << width;
        }
    }
}

// Widening two, four and eight times, each phase at once, gives every column the bilinear
// mix of its two neighbours that its tap names, edges repeated.
TEST(PixelRows, WideningByAPowerOfTwoMixesEachColumnsTaps)
{
    for (const int width : {1, 2, 9, 40}) {
        const QImage rows = KernelPaths::randomPixels(QSize(width, 1), static_cast<std::uint32_t>(width) + 5, false);
        const auto* in = reinterpret_cast<const Pixel*>(rows.constScanLine(0));
        for (const int times : {2, 4, 8}) {
            const int wide = times * width;
            std::vector<Pixel> padded(static_cast<std::size_t>(width) + 2);
            std::vector<Pixel> widened(static_cast<std::size_t>(wide));
            // No taps are passed: for these factors widenRow has to work without them, and the
            // check below works out each column's tap on its own.
            ScaleRows::widenRow(in, width, wide, nullptr, padded.data(), widened.data());
            for (int x = 0; x < wide; ++x) {
                const ScaleRows::Tap t = ScaleRows::tapOf(x, times, width);
                ASSERT_EQ(widened[static_cast<std::size_t>(x)], PixelMath::lerpPixel(in[t.lower], in[t.upper], t.weight))
                    << "width " << width << " times " << times << " column " << x;
            }
        }
    }
}

// Byte sums of blocks as wide as or wider than they are tall average each block's bytes,
// rounded half up, the last column repeated past the edge.
TEST(PixelRows, CollapsingByteSumsAveragesEachBlock)
{
    for (const auto& [factor, down] : {std::pair{4, 4}, {8, 8}, {8, 4}, {4, 2}}) {
        // Width 3 is narrower than a block of 4 or 8, so one block holds the whole row; 37 by 8
        // leaves 5 columns for the fifth block; 8 and 64 divide evenly.
        for (const int width : {3, 8, 37, 64}) {
            const int shift = ScaleRows::shiftOf(factor) + ScaleRows::shiftOf(down);
            const QImage rows = KernelPaths::randomPixels(QSize(width, down), static_cast<std::uint32_t>(width + down), false);
            // Four sums a pixel, one for each byte, starting from 0 because the loop below only
            // adds.
            std::vector<std::uint16_t> sums(4 * static_cast<std::size_t>(width), 0);
            for (int r = 0; r < down; ++r) {
                for (int i = 0; i < 4 * width; ++i) {
                    sums[static_cast<std::size_t>(i)] += rows.constScanLine(r)[i];
                }
            }
            const int smallWidth = (width + factor - 1) / factor;
            std::vector<Pixel> reduced(static_cast<std::size_t>(smallWidth));
            ScaleRows::collapseBytes(sums.data(), width, factor, shift, reduced.data(), smallWidth);
            for (int x = 0; x < smallWidth; ++x) {
                for (int k = 0; k < 4; ++k) {
                    int total = 0;
                    for (int c = 0; c < factor; ++c) {
                        for (int r = 0; r < down; ++r) {
                            // Columns past the edge repeat the last one: at width 3 and factor 8,
                            // columns 0, 1 and 2 are followed by column 2 five more times.
                            total += rows.constScanLine(r)[4 * std::min(factor * x + c, width - 1) + k];
                        }
                    }
                    // Adding half the divisor before dividing rounds half up: for 4 x 4, a total
                    // of 24 gives 32 / 16 = 2, and 23 gives 31 / 16 = 1.
                    const int want = (total + factor * down / 2) / (factor * down);
                    // On a little-endian machine byte k in memory is the pixel's bits from 8k up,
                    // which lets both sides use the same k.
                    ASSERT_EQ(static_cast<int>((reduced[static_cast<std::size_t>(x)] >> (8 * k)) & 0xff), want)
                        << factor << " x " << down << ", width " << width << ", pixel " << x << ", byte " << k;
                }
            }
        }
    }
}
