/*
 * Shrinks and enlarges rows of 32-bit pixels. Shrinking adds up blocks of pixels and divides by a
 * shift with rounding, either straight from four rows or from column sums gathered beforehand;
 * enlarging mixes two neighbours per output pixel. Vector paths, picked by processor on each call,
 * take the blocks that lie wholly inside the row. Scalar loops then finish from where those
 * stopped, repeating the last pixel when a block runs over the edge.
 */
#include "Platform/Image/ScaleRows.h"

#include "Platform/Image/PixelMath.h"
#include "Platform/Image/ScaleRowsLoops.h"
#include "Platform/Image/ScaleRowsPaths.h"
#include "Support/ProcessorFeatures.h"

#include <algorithm>
#include <cmath>
#include <cstring>

using namespace PixelMath;

namespace ScaleRows {
namespace {

using Pixel = std::uint32_t;
using ProcessorFeatures::hasAvx2;
using ProcessorFeatures::hasAvx512;
using ScaleRowsLoops::averaged;

// The loops on the widest path at hand, chosen on every call.
const ScaleRowsKernels& kernels()
{
    static constexpr ScaleRowsKernels plain = ScaleRowsLoops::kernels();
    return hasAvx2() ? ScaleRowsAvx2::kernels : plain;
}

void widenTwice(const Pixel* padded, int n, Pixel* out)
{
    // Asked first because the table from kernels() goes no further than AVX2.
    if (hasAvx512()) {
        ScaleRowsAvx512::widenTwice(padded, n, out);
        return;
    }
    kernels().widenTwice(padded, n, out);
}

void widenFourTimes(const Pixel* padded, int n, Pixel* out)
{
    if (hasAvx512()) {
        ScaleRowsAvx512::widenFourTimes(padded, n, out);
        return;
    }
    kernels().widenFourTimes(padded, n, out);
}

void widenEightTimes(const Pixel* padded, int n, Pixel* out)
{
    if (hasAvx512()) {
        ScaleRowsAvx512::widenEightTimes(padded, n, out);
        return;
    }
    kernels().widenEightTimes(padded, n, out);
}

} // namespace

void accumulateRow(const Pixel* row, int count, bool first, std::uint32_t* rb, std::uint32_t* ag)
{
    kernels().accumulateRow(row, count, first, rb, ag);
}

void reduceFour(const Pixel* r0, const Pixel* r1, const Pixel* r2, const Pixel* r3, int width, Pixel* out, int n)
{
    // The vector path is offered only the width / 4 complete blocks and returns how many it wrote;
    // the loop carries on from there.
    int i = hasAvx512() ? ScaleRowsAvx512::reduceFour(r0, r1, r2, r3, width / 4, out) : 0;
    const Pixel* rows[] = {r0, r1, r2, r3};
    for (; i < n; ++i) {
        // Two channels share each sum, 16 bits apiece. Sixteen pixels add up to at most 16 * 255 =
        // 4080, so neither half carries into the other.
        std::uint32_t sumRB = 0;
        std::uint32_t sumAG = 0;
        for (const Pixel* row : rows) {
            for (int c = 0; c < 4; ++c) {
                // With width 10, output pixel 2 reads columns 8, 9, 9, 9.
                const Pixel p = row[std::min(i * 4 + c, width - 1)];
                sumRB += p & 0x00ff00ffu;
                sumAG += (p >> 8) & 0x00ff00ffu;
            }
        }
        out[i] = averaged(sumRB, sumAG, 4);
    }
}

void collapse(const std::uint32_t* rb, const std::uint32_t* ag, int width, int factor, int shift, Pixel* out, int n)
{
    int i = 0;
    if (factor == 4) {
        // Complete blocks only, since the kernel is not told the width and cannot repeat the edge.
        // out must hold width / 4 pixels even if n is smaller.
        i = width / 4;
        kernels().collapseFour(rb, ag, i, out);
    }
    for (; i < n; ++i) {
        std::uint32_t sumRB = 0;
        std::uint32_t sumAG = 0;
        for (int c = 0; c < factor; ++c) {
            const int x = std::min(i * factor + c, width - 1);
            sumRB += rb[x];
            sumAG += ag[x];
        }
        out[i] = averaged(sumRB, sumAG, shift);
    }
}

void collapseBytes(const std::uint16_t* sums, int width, int factor, int shift, Pixel* out, int n)
{
    // Half the divisor, for rounding half up: 8 for shift 4, and 0 for shift 0, where nothing is
    // divided.
    const std::uint32_t half = (1u << shift) >> 1;
    int i = 0;
    if (factor == 4 && shift == 4 && hasAvx2()) {
        i = width / 4;
        const int done = hasAvx512() ? ScaleRowsAvx512::collapseFourBytes(sums, i, out) : 0;
        // Each output pixel uses four columns of four sums, hence 16 sums per pixel already done;
        // AVX2 takes what AVX-512 left.
        ScaleRowsAvx2::collapseFourBytes(sums + 16 * done, i - done, out + done);
    } else if (factor == 2) {
        i = width / 2;
        kernels().collapseTwoBytes(sums, i, shift, out);
    } else if (factor == 8 && shift >= 4 && shift <= 6) {
        i = width / 8;
        const int done = hasAvx512() ? ScaleRowsAvx512::collapseEightBytes(sums, i, shift, out) : 0;
        // Eight columns of four sums make 32 per output pixel.
        kernels().collapseEightBytes(sums + 32 * done, i - done, shift, out + done);
    }
    for (; i < n; ++i) {
        Pixel p = 0;
        for (int k = 0; k < 4; ++k) {
            std::uint32_t sum = 0;
            for (int c = 0; c < factor; ++c) {
                sum += sums[4 * std::min(i * factor + c, width - 1) + k];
            }
            // The shift must match the number of pixels summed, or a result above 255 would spill
            // into the next channel. Sixteen full bytes give (4080 + 8) >> 4 = 255.
            p |= ((sum + half) >> shift) << (8 * k);
        }
        out[i] = p;
    }
}

// The smallest shift whose power of two reaches factor: 4 gives 2, 5 gives 3, and 1 or less gives
// 0.
int shiftOf(int factor)
{
    int shift = 0;
    while ((1 << shift) < factor) {
        ++shift;
    }
    return shift;
}

// Maps the centre of output pixel i back to the source. At scale 2, i = 1 lands on 1.5 / 2 - 0.5 =
// 0.25, so pixels 0 and 1 mix with weight 64; i = 0 lands at -0.25 and takes pixel 0 alone.
Tap tapOf(int i, double scale, int n)
{
    const double s = (i + 0.5) / scale - 0.5;
    if (s <= 0) {
        return {0, 0, 0};
    }
    const int lower = std::min(static_cast<int>(s), n - 1);
    // At the right edge both indices are n - 1, so the weight no longer matters.
    const int upper = std::min(lower + 1, n - 1);
    const auto weight = static_cast<std::uint32_t>(std::lround((s - lower) * 256));
    return {lower, upper, std::min(weight, 256u)};
}

// A row of n pixels enlarged across to width (bilinear about pixel centres, edges
// repeated). padded has room for n + 2 pixels; taps are those of the general case.
void widenRow(const Pixel* in, int n, int width, const Tap* taps, Pixel* padded, Pixel* out)
{
    if (width == n) {
        std::memcpy(out, in, static_cast<std::size_t>(n) * sizeof(Pixel));
        return;
    }
    if (width == 2 * n || width == 4 * n || width == 8 * n) {
        // Every column of a phase mixes the same pair of neighbours with the same weight.
        if (in != padded + 1) {
            // Skipped when the row already sits in its place in padded, as memcpy must not be
            // given overlapping ranges.
            std::memcpy(padded + 1, in, static_cast<std::size_t>(n) * sizeof(Pixel));
        }
        // Must follow the copy, as both end pixels are taken from it; n has to be at least 1.
        padded[0] = padded[1];
        padded[n + 1] = padded[n];
        if (width == 2 * n) {
            widenTwice(padded, n, out);
        } else if (width == 4 * n) {
            widenFourTimes(padded, n, out);
        } else {
            widenEightTimes(padded, n, out);
        }
        return;
    }
    // Only this general case reads taps, which needs width entries with indices inside in.
    for (int x = 0; x < width; ++x) {
        const Tap& t = taps[x];
        out[x] = lerpPixel(in[t.lower], in[t.upper], t.weight);
    }
}

} // namespace ScaleRows
