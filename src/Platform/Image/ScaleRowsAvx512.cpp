// ScaleRows' loops built for AVX-512 F and BW: this file alone is built for it (see
// velnor_area).
#include "Platform/Image/ScaleRowsPaths.h"

#include "Platform/Image/ScaleRowsLoops.h"

#include <immintrin.h>

// GCC 12's AVX-512 headers start some results from an undefined register, which it then
// warns about.
#pragma GCC diagnostic ignored "-Wmaybe-uninitialized"

namespace ScaleRowsAvx512 {

using Pixel = std::uint32_t;

namespace {

// lerpPixel of 16-bit lanes: (a (256 - w) + b w + 128) >> 8 is a + floor(((b - a) w + 128)
// / 256), and with d = (b - a) 2^7 (which fits a signed lane) the floor is the rounding
// multiply (d w + 2^14) >> 15.
__m512i lerpLanes512(__m512i a, __m512i b, __m512i w)
{
    return _mm512_add_epi16(a, _mm512_mulhrs_epi16(_mm512_slli_epi16(_mm512_sub_epi16(b, a), 7), w));
}

// Sixteen pixels of a and b mixed by w.
__m512i lerpPixels512(__m512i a, __m512i b, __m512i w)
{
    const __m512i zero = _mm512_setzero_si512();
    const __m512i low = lerpLanes512(_mm512_unpacklo_epi8(a, zero), _mm512_unpacklo_epi8(b, zero), w);
    const __m512i high = lerpLanes512(_mm512_unpackhi_epi8(a, zero), _mm512_unpackhi_epi8(b, zero), w);
    return _mm512_packus_epi16(low, high);
}

} // namespace

// Sixteen columns at a time: the even ones from padded[i] and [i + 1], the odd ones from
// [i + 1] and [i + 2], interleaved; the rest by the loop.
void widenTwice(const Pixel* __restrict padded, int n, Pixel* __restrict out)
{
    const __m512i three = _mm512_set1_epi16(192);
    const __m512i one = _mm512_set1_epi16(64);
    // The two interleaved halves' 128-bit quarters back in order.
    const __m512i firstHalf = _mm512_setr_epi64(0, 1, 8, 9, 2, 3, 10, 11);
    const __m512i secondHalf = _mm512_setr_epi64(4, 5, 12, 13, 6, 7, 14, 15);
    int i = 0;
    for (; i + 16 <= n; i += 16) {
        const __m512i a = _mm512_loadu_si512(padded + i);
        const __m512i b = _mm512_loadu_si512(padded + i + 1);
        const __m512i c = _mm512_loadu_si512(padded + i + 2);
        const __m512i even = lerpPixels512(a, b, three);
        const __m512i odd = lerpPixels512(b, c, one);
        const __m512i low = _mm512_unpacklo_epi32(even, odd);
        const __m512i high = _mm512_unpackhi_epi32(even, odd);
        _mm512_storeu_si512(out + 2 * i, _mm512_permutex2var_epi64(low, firstHalf, high));
        _mm512_storeu_si512(out + 2 * i + 16, _mm512_permutex2var_epi64(low, secondHalf, high));
    }
    ScaleRowsLoops::widenTwice(padded + i, n - i, out + 2 * i);
}

void widenFourTimes(const Pixel* __restrict padded, int n, Pixel* __restrict out)
{
    ScaleRowsLoops::widenFourTimes(padded, n, out);
}

} // namespace ScaleRowsAvx512
