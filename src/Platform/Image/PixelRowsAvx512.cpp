// PixelRows' loops built for AVX-512 F and BW: this file alone is built for it (see velnor_area).
#include "Platform/Image/PixelRowsPaths.h"

#include "Platform/Image/PixelRowsLoops.h"

#include <immintrin.h>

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

void fringeOpaqueRun(const Pixel* red, const std::uint32_t* redWeights, const Pixel* blue,
                     const std::uint32_t* blueWeights, const Pixel* green, Pixel* out, int count)
{
    PixelRowsLoops::fringeOpaqueRun(red, redWeights, blue, blueWeights, green, out, count);
}

} // namespace PixelRowsAvx512
