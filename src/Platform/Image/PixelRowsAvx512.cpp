// PixelRows' loops built for AVX-512 F and BW: this file alone is built for it (see velnor_area).
#include "Platform/Image/PixelRowsPaths.h"

#include "Platform/Image/PixelRowsLoops.h"

#include <immintrin.h>

#include <algorithm>
#include <cstdint>

// GCC 12's AVX-512 headers start some results from an undefined register, which it then
// warns about.
#pragma GCC diagnostic ignored "-Wmaybe-uninitialized"

namespace PixelRowsAvx512 {

using Pixel = std::uint32_t;

void lerpRows(const Pixel* __restrict a, const Pixel* __restrict b, std::uint32_t w, Pixel* __restrict out, int count)
{
    PixelRowsLoops::lerpRows(a, b, w, out, count);
}

void spreadRow(Pixel* row, int count, float g)
{
    PixelRowsLoops::spreadRow(row, count, g);
}

// Sixteen pixels at a time with the colour bytes split into even (blue, red) and odd (green,
// alpha) 16-bit lanes, each mix one rounding multiply; the tail under a mask.
void focusRingRun(const Pixel* in, const Pixel* lower, const Pixel* upper, std::uint32_t weight, float cx, float dy2,
                  float start, float scale, int x0, int count, Pixel* out)
{
    if (weight >= 256) {
        lower = upper;
        weight = 0;
    }
    const __m512i w = _mm512_set1_epi16(static_cast<short>(weight * 128));
    const __m512i evenBytes = _mm512_set1_epi32(0x00ff00ff);
    const __m512i lanes = _mm512_setr_epi32(0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15);
    const __m512 half = _mm512_set1_ps(0.5f);
    const __m512 centre = _mm512_set1_ps(cx);
    const __m512 rowTerm = _mm512_set1_ps(dy2);
    const __m512 first = _mm512_set1_ps(start);
    const __m512 perStep = _mm512_set1_ps(scale);
    const __m512 zero = _mm512_setzero_ps();
    const __m512 last = _mm512_set1_ps(static_cast<float>(PixelRows::kRampSteps));
    const __m512 sharpShare = _mm512_set1_ps(PixelRowsLoops::kSharpShare);
    // a + (b - a) * share / 32768, rounded half up, in each 16-bit lane.
    const auto mix = [](__m512i a, __m512i b, __m512i share) {
        return _mm512_add_epi16(a, _mm512_mulhrs_epi16(_mm512_sub_epi16(b, a), share));
    };
    for (int i = 0; i < count; i += 16) {
        const __mmask16 m = count - i >= 16 ? static_cast<__mmask16>(0xffff)
                                            : static_cast<__mmask16>((1u << (count - i)) - 1);
        const __m512 x = _mm512_cvtepi32_ps(_mm512_add_epi32(_mm512_set1_epi32(x0 + i), lanes));
        const __m512 dx = _mm512_sub_ps(_mm512_add_ps(x, half), centre);
        const __m512 distance = _mm512_sqrt_ps(_mm512_add_ps(_mm512_mul_ps(dx, dx), rowTerm));
        const __m512 t = _mm512_mul_ps(_mm512_sub_ps(distance, first), perStep);
        // As std::min(std::max(t, 0), last), operands in that order.
        const __m512 u = _mm512_min_ps(last, _mm512_max_ps(zero, t));
        const __m512i share =
            _mm512_cvttps_epi32(_mm512_add_ps(_mm512_mul_ps(_mm512_sub_ps(last, u), sharpShare), half));
        const __m512i shares = _mm512_or_si512(share, _mm512_slli_epi32(share, 16));
        const __m512i p = _mm512_maskz_loadu_epi32(m, in + i);
        const __m512i l = _mm512_maskz_loadu_epi32(m, lower + i);
        const __m512i h = _mm512_maskz_loadu_epi32(m, upper + i);
        const __m512i blurredEven = mix(_mm512_and_si512(l, evenBytes), _mm512_and_si512(h, evenBytes), w);
        const __m512i blurredOdd = mix(_mm512_srli_epi16(l, 8), _mm512_srli_epi16(h, 8), w);
        const __m512i even = mix(blurredEven, _mm512_and_si512(p, evenBytes), shares);
        const __m512i odd = mix(blurredOdd, _mm512_srli_epi16(p, 8), shares);
        _mm512_mask_storeu_epi32(out + i, m, _mm512_or_si512(even, _mm512_slli_epi16(odd, 8)));
    }
}

void fringeRun(const Pixel* red, const std::uint32_t* redWeights, const Pixel* blue, const std::uint32_t* blueWeights,
               const Pixel* green, Pixel* out, int count)
{
    PixelRowsLoops::fringeRun(red, redWeights, blue, blueWeights, green, out, count);
}

void lerpRowsRedBlue(const Pixel* a, const Pixel* b, std::uint32_t w, Pixel* out, int count)
{
    PixelRowsLoops::lerpRowsRedBlue(a, b, w, out, count);
}

// Red (high half) and blue (low half) of each pixel side by side in 16-bit lanes, both mixed
// with the next pixel by one rounding multiply. The result, read by a later pass rather than
// this one, streams past the cache once the run reaches a 64-byte boundary (callers fence),
// so its lines are not first read from memory.
void fringeOpaqueRun(const Pixel* red, const std::uint32_t* redWeights, const Pixel* blue,
                     const std::uint32_t* blueWeights, const Pixel* green, Pixel* out, int count)
{
    const __m512i redBytes = _mm512_set1_epi32(0x00ff0000);
    const __m512i redAndBlue = _mm512_set1_epi32(0x00ff00ff);
    const __m512i opaque = _mm512_set1_epi32(static_cast<int>(0xff000000u));
    const __m512i greenBytes = _mm512_set1_epi32(0x0000ff00);
    const auto block = [&](int x, __mmask16 m) {
        // Red of red and blue of blue, (redBytes & r) | (~redBytes & b), the two bytes kept and
        // alpha opaque: the mix below leaves the alpha byte as it is.
        const auto pair = [&](int at) {
            const __m512i both = _mm512_ternarylogic_epi32(redBytes, _mm512_maskz_loadu_epi32(m, red + at),
                                                           _mm512_maskz_loadu_epi32(m, blue + at), 0xca);
            return _mm512_ternarylogic_epi32(both, redAndBlue, opaque, 0xea);
        };
        const __m512i here = pair(x);
        const __m512i next = pair(x + 1);
        // Weights in 32768ths; 256 (all of the next pixel) as 32767, which gives the same.
        const __m512i weights = _mm512_min_epu16(
            _mm512_or_si512(_mm512_slli_epi32(_mm512_maskz_loadu_epi32(m, redWeights + x), 23),
                            _mm512_slli_epi32(_mm512_maskz_loadu_epi32(m, blueWeights + x), 7)),
            _mm512_set1_epi16(32767));
        const __m512i mixed = _mm512_add_epi16(here, _mm512_mulhrs_epi16(_mm512_sub_epi16(next, here), weights));
        // mixed | (green & greenBytes)
        return _mm512_ternarylogic_epi32(mixed, _mm512_maskz_loadu_epi32(m, green + x), greenBytes, 0xf8);
    };
    const auto misaligned = static_cast<int>((reinterpret_cast<std::uintptr_t>(out) / sizeof(Pixel)) % 16);
    int x = std::min(count, misaligned == 0 ? 0 : 16 - misaligned);
    if (x > 0) {
        const auto m = static_cast<__mmask16>((1u << x) - 1);
        _mm512_mask_storeu_epi32(out, m, block(0, m));
    }
    for (; x + 16 <= count; x += 16) {
        _mm512_stream_si512(reinterpret_cast<__m512i*>(out + x), block(x, static_cast<__mmask16>(0xffff)));
    }
    if (x < count) {
        const auto m = static_cast<__mmask16>((1u << (count - x)) - 1);
        _mm512_mask_storeu_epi32(out + x, m, block(x, m));
    }
}

} // namespace PixelRowsAvx512
