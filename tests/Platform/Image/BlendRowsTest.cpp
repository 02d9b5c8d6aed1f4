#include "Platform/Image/BlendRows.h"

#include "Support/ProcessorFeatures.h"
#include "TestSupport/KernelPaths.h"

#include <gtest/gtest.h>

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
// overlay and screen of a row mixed from two, with the highlights summed as the film look
// sums them, on opaque rows and rows with other alphas, at widths that leave tails past
// every lane width, mixed at weight 0, 256 and between (odd and even).
TEST(BlendRows, EveryProcessorPathGivesThePlainBytes)
{
    using ProcessorFeatures::Path;
    const auto paths = {Path::avx2, Path::avx512};
    KernelPaths::reportPaths(paths);
    for (const bool opaque : {true, false}) {
        for (const int width : {1, 7, 13, 31, 77, 203}) {
            // Rows 0 and 1 mix the top row, row 2 is the canvas.
            const QImage rows = KernelPaths::randomPixels(QSize(width, 3), static_cast<std::uint32_t>(width), opaque);
            const std::vector<Pixel> lower = rowOf(rows, 0);
            const std::vector<Pixel> upper = rowOf(rows, 1);
            const std::vector<Pixel> canvas = rowOf(rows, 2);
            // The wide kernels mix even weights as pairs of bytes, in quarters or halves.
            for (const std::uint32_t weight : {0u, 2u, 64u, 77u, 130u, 192u, 254u, 255u, 256u}) {
                const BlendRows::RowMix mix {lower.data(), weight == 0 ? lower.data() : upper.data(), weight};
                const std::string what = std::string(opaque ? "opaque" : "any alpha") + ", width " +
                    std::to_string(width) + ", weight " + std::to_string(weight);
                KernelPaths::expectSameAsPlain(paths, what, [&] {
                    std::vector<Pixel> scratch(static_cast<std::size_t>(width));
                    std::vector<Pixel> overlaid = canvas;
                    BlendRows::overlayMixedRow(canvas.data(), mix, scratch.data(), overlaid.data(), width);
                    std::vector<Pixel> screened = canvas;
                    BlendRows::screenMixedRow(screened.data(), mix, scratch.data(), screened.data(), width);
                    // The film look's pass: opaque blocks fused with their highlights where
                    // AVX2 is at hand, the rest blended, then its highlights added.
                    std::vector<Pixel> grained(static_cast<std::size_t>(width));
                    std::vector<std::uint16_t> sums(4 * static_cast<std::size_t>(width), 7);
                    int done = 0;
                    if (ProcessorFeatures::hasAvx2()) {
                        done = BlendRows::overlayOpaqueMixed(canvas.data(), mix, grained.data(), width, sums.data(),
                                                             false);
                    }
                    const BlendRows::RowMix rest {mix.lower + done, mix.upper + done, mix.weight};
                    BlendRows::overlayMixedRow(canvas.data() + done, rest, scratch.data(), grained.data() + done,
                                               width - done);
                    BlendRows::addHighlights(grained.data() + done, width - done, false, sums.data() + 4 * done);
                    // Highlights of rows of any alpha, set and then added.
                    std::vector<std::uint16_t> highlights(sums.size());
                    BlendRows::addHighlights(canvas.data(), width, true, highlights.data());
                    BlendRows::addHighlights(grained.data(), width, false, highlights.data());
                    std::vector<std::uint8_t> bytes;
                    appendBytes(bytes, overlaid.data(), overlaid.size() * sizeof(Pixel));
                    appendBytes(bytes, screened.data(), screened.size() * sizeof(Pixel));
                    appendBytes(bytes, grained.data(), grained.size() * sizeof(Pixel));
                    appendBytes(bytes, sums.data(), sums.size() * sizeof(std::uint16_t));
                    appendBytes(bytes, highlights.data(), highlights.size() * sizeof(std::uint16_t));
                    return bytes;
                });
            }
        }
    }
}
