#include "Platform/Image/ScaleRows.h"

#include "Platform/Image/PixelMath.h"
#include "Support/ProcessorFeatures.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <immintrin.h>

using namespace PixelMath;

namespace ScaleRows {
namespace {

using Pixel = std::uint32_t;
using ProcessorFeatures::hasAvx2;

// Sums of `factor` neighbouring columns (the last column repeated past the end), averaged
// into pixels: lanes of 16 bits hold up to 16 x 16 channel values.
inline Pixel averaged(std::uint32_t sumRB, std::uint32_t sumAG, int shift)
{
    const std::uint32_t half = ((1u << shift) >> 1) * 0x00010001u;
    return (((sumRB + half) >> shift) & 0x00ff00ffu) | ((((sumAG + half) >> shift) & 0x00ff00ffu) << 8);
}

__attribute__((target_clones("avx2", "default"))) void collapseFour(const std::uint32_t* __restrict rb,
                                                                    const std::uint32_t* __restrict ag, int n,
                                                                    Pixel* __restrict out)
{
    for (int i = 0; i < n; ++i) {
        const std::uint32_t sumRB = rb[4 * i] + rb[4 * i + 1] + rb[4 * i + 2] + rb[4 * i + 3];
        const std::uint32_t sumAG = ag[4 * i] + ag[4 * i + 1] + ag[4 * i + 2] + ag[4 * i + 3];
        out[i] = averaged(sumRB, sumAG, 4);
    }
}

// Channel sums of factor x factor blocks averaged into pixels, the last column repeated
// past the end: lanes of 16 bits hold up to 16 x 16 channel values.
__attribute__((target("avx2"))) void collapseFourBytesAvx2(const std::uint16_t* sums, int n, Pixel* out)
{
    // One block of four pixels is sixteen sums: the halves added, then the quarters.
    const __m128i eight = _mm_set1_epi16(8);
    for (int i = 0; i < n; ++i) {
        const __m256i block = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(sums + 16 * i));
        const __m128i pairs = _mm_add_epi16(_mm256_castsi256_si128(block), _mm256_extracti128_si256(block, 1));
        const __m128i total = _mm_add_epi16(pairs, _mm_unpackhi_epi64(pairs, pairs));
        const __m128i averaged = _mm_srli_epi16(_mm_add_epi16(total, eight), 4);
        out[i] = static_cast<Pixel>(_mm_cvtsi128_si32(_mm_packus_epi16(averaged, averaged)));
    }
}

// Column 2i + p of a row enlarged twice sits at i - 1/4 (p = 0) or i + 1/4 (p = 1) of the
// padded row (padded[i + 1] is column i).
__attribute__((target_clones("arch=x86-64-v4", "avx2", "default"))) void widenTwice(const Pixel* __restrict padded, int n,
                                                                  Pixel* __restrict out)
{
    for (int i = 0; i < n; ++i) {
        out[2 * i] = lerpPixel(padded[i], padded[i + 1], 192);
        out[2 * i + 1] = lerpPixel(padded[i + 1], padded[i + 2], 64);
    }
}

// Column 4i + p sits at i - 3/8, i - 1/8, i + 1/8, i + 3/8.
__attribute__((target_clones("arch=x86-64-v4", "avx2", "default"))) void widenFourTimes(const Pixel* __restrict padded, int n,
                                                                      Pixel* __restrict out)
{
    for (int i = 0; i < n; ++i) {
        out[4 * i] = lerpPixel(padded[i], padded[i + 1], 160);
        out[4 * i + 1] = lerpPixel(padded[i], padded[i + 1], 224);
        out[4 * i + 2] = lerpPixel(padded[i + 1], padded[i + 2], 32);
        out[4 * i + 3] = lerpPixel(padded[i + 1], padded[i + 2], 96);
    }
}

// The same for blocks of two: pairs of neighbouring sums, each of four rows, averaged.
__attribute__((target_clones("avx2", "default"))) void collapseTwoBytes(const std::uint16_t* __restrict sums, int n,
                                                                        int shift, Pixel* __restrict out)
{
    const std::uint32_t half = (1u << shift) >> 1;
    for (int i = 0; i < n; ++i) {
        Pixel p = 0;
        for (int k = 0; k < 4; ++k) {
            const std::uint32_t sum = sums[8 * i + k] + sums[8 * i + 4 + k];
            p |= ((sum + half) >> shift) << (8 * k);
        }
        out[i] = p;
    }
}

} // namespace

__attribute__((target_clones("avx2", "default"))) void accumulateRow(const Pixel* __restrict row, int count, bool first,
                                                                     std::uint32_t* __restrict rb,
                                                                     std::uint32_t* __restrict ag)
{
    const std::uint32_t keep = first ? 0u : 0xffffffffu;
    for (int x = 0; x < count; ++x) {
        const Pixel p = row[x];
        rb[x] = (rb[x] & keep) + (p & 0x00ff00ffu);
        ag[x] = (ag[x] & keep) + ((p >> 8) & 0x00ff00ffu);
    }
}

void collapse(const std::uint32_t* rb, const std::uint32_t* ag, int width, int factor, int shift, Pixel* out, int n)
{
    int i = 0;
    if (factor == 4) {
        i = width / 4;
        collapseFour(rb, ag, i, out);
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
    const std::uint32_t half = (1u << shift) >> 1;
    int i = 0;
    if (factor == 4 && hasAvx2()) {
        i = width / 4;
        collapseFourBytesAvx2(sums, i, out);
    } else if (factor == 2) {
        i = width / 2;
        collapseTwoBytes(sums, i, shift, out);
    }
    for (; i < n; ++i) {
        Pixel p = 0;
        for (int k = 0; k < 4; ++k) {
            std::uint32_t sum = 0;
            for (int c = 0; c < factor; ++c) {
                sum += sums[4 * std::min(i * factor + c, width - 1) + k];
            }
            p |= ((sum + half) >> shift) << (8 * k);
        }
        out[i] = p;
    }
}

int shiftOf(int factor)
{
    int shift = 0;
    while ((1 << shift) < factor) {
        ++shift;
    }
    return shift;
}

Tap tapOf(int i, double scale, int n)
{
    const double s = (i + 0.5) / scale - 0.5;
    if (s <= 0) {
        return {0, 0, 0};
    }
    const int lower = std::min(static_cast<int>(s), n - 1);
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
    if (width == 2 * n || width == 4 * n) {
        // Every column of a phase mixes the same pair of neighbours with the same weight.
        if (in != padded + 1) {
            std::memcpy(padded + 1, in, static_cast<std::size_t>(n) * sizeof(Pixel));
        }
        padded[0] = padded[1];
        padded[n + 1] = padded[n];
        if (width == 2 * n) {
            widenTwice(padded, n, out);
        } else {
            widenFourTimes(padded, n, out);
        }
        return;
    }
    for (int x = 0; x < width; ++x) {
        const Tap& t = taps[x];
        out[x] = lerpPixel(in[t.lower], in[t.upper], t.weight);
    }
}

} // namespace ScaleRows
