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

// Sixteen pixels as two halves of 16-bit lanes, and back.
struct Lanes512 {
    __m512i low, high;
};

Lanes512 lanesOf512(__m512i pixels)
{
    const __m512i zero = _mm512_setzero_si512();
    return {_mm512_unpacklo_epi8(pixels, zero), _mm512_unpackhi_epi8(pixels, zero)};
}

// Sixteen pixels of a and b mixed by w.
__m512i lerpPixels512(const Lanes512& a, const Lanes512& b, __m512i w)
{
    return _mm512_packus_epi16(lerpLanes512(a.low, b.low, w), lerpLanes512(a.high, b.high, w));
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
        const Lanes512 a = lanesOf512(_mm512_loadu_si512(padded + i));
        const Lanes512 b = lanesOf512(_mm512_loadu_si512(padded + i + 1));
        const Lanes512 c = lanesOf512(_mm512_loadu_si512(padded + i + 2));
        const __m512i even = lerpPixels512(a, b, three);
        const __m512i odd = lerpPixels512(b, c, one);
        const __m512i low = _mm512_unpacklo_epi32(even, odd);
        const __m512i high = _mm512_unpackhi_epi32(even, odd);
        _mm512_storeu_si512(out + 2 * i, _mm512_permutex2var_epi64(low, firstHalf, high));
        _mm512_storeu_si512(out + 2 * i + 16, _mm512_permutex2var_epi64(low, secondHalf, high));
    }
    ScaleRowsLoops::widenTwice(padded + i, n - i, out + 2 * i);
}

// The same for four phases (padded[i] and [i + 1] at 160 and 224, [i + 1] and [i + 2] at
// 32 and 96): interleaved in pixels, then in pairs, which leaves each 128-bit quarter
// holding four whole columns of one output block; a 4 x 4 exchange of quarters puts them
// in order.
void widenFourTimes(const Pixel* __restrict padded, int n, Pixel* __restrict out)
{
    const __m512i w0 = _mm512_set1_epi16(160);
    const __m512i w1 = _mm512_set1_epi16(224);
    const __m512i w2 = _mm512_set1_epi16(32);
    const __m512i w3 = _mm512_set1_epi16(96);
    int i = 0;
    for (; i + 16 <= n; i += 16) {
        const Lanes512 a = lanesOf512(_mm512_loadu_si512(padded + i));
        const Lanes512 b = lanesOf512(_mm512_loadu_si512(padded + i + 1));
        const Lanes512 c = lanesOf512(_mm512_loadu_si512(padded + i + 2));
        const __m512i p0 = lerpPixels512(a, b, w0);
        const __m512i p1 = lerpPixels512(a, b, w1);
        const __m512i p2 = lerpPixels512(b, c, w2);
        const __m512i p3 = lerpPixels512(b, c, w3);
        const __m512i low01 = _mm512_unpacklo_epi32(p0, p1);
        const __m512i high01 = _mm512_unpackhi_epi32(p0, p1);
        const __m512i low23 = _mm512_unpacklo_epi32(p2, p3);
        const __m512i high23 = _mm512_unpackhi_epi32(p2, p3);
        // Quarter k of vm holds columns 4 (4 k + m) ... 4 (4 k + m) + 3.
        const __m512i v0 = _mm512_unpacklo_epi64(low01, low23);
        const __m512i v1 = _mm512_unpackhi_epi64(low01, low23);
        const __m512i v2 = _mm512_unpacklo_epi64(high01, high23);
        const __m512i v3 = _mm512_unpackhi_epi64(high01, high23);
        const __m512i t0 = _mm512_shuffle_i64x2(v0, v1, 0x44);
        const __m512i t1 = _mm512_shuffle_i64x2(v2, v3, 0x44);
        const __m512i t2 = _mm512_shuffle_i64x2(v0, v1, 0xee);
        const __m512i t3 = _mm512_shuffle_i64x2(v2, v3, 0xee);
        Pixel* o = out + 4 * i;
        _mm512_storeu_si512(o, _mm512_shuffle_i64x2(t0, t1, 0x88));
        _mm512_storeu_si512(o + 16, _mm512_shuffle_i64x2(t0, t1, 0xdd));
        _mm512_storeu_si512(o + 32, _mm512_shuffle_i64x2(t2, t3, 0x88));
        _mm512_storeu_si512(o + 48, _mm512_shuffle_i64x2(t2, t3, 0xdd));
    }
    ScaleRowsLoops::widenFourTimes(padded + i, n - i, out + 4 * i);
}

// ScaleRowsAvx2::collapseFourBytes four pixels at a time, as many as fit in n: each half
// of a vector holds one pixel's sixteen sums, four per 128-bit quarter; the 64-bit halves of
// each quarter are added, then the quarters in pairs, leaving each pixel's total in both
// quarters of its half. Returns the pixels done.
int collapseFourBytes(const std::uint16_t* sums, int n, Pixel* out)
{
    const __m512i eight = _mm512_set1_epi16(8);
    // Pixels 0 and 2 sit in quarter 0, 1 and 3 in quarter 2, of the packed pair.
    const __m512i order = _mm512_setr_epi32(0, 8, 2, 10, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0);
    const auto total = [&](const std::uint16_t* at) {
        const __m512i v = _mm512_loadu_si512(at);
        const __m512i halves = _mm512_add_epi16(v, _mm512_shuffle_epi32(v, _MM_PERM_BADC));
        const __m512i quarters = _mm512_add_epi16(halves, _mm512_shuffle_i64x2(halves, halves, 0xb1));
        return _mm512_srli_epi16(_mm512_add_epi16(quarters, eight), 4);
    };
    int i = 0;
    for (; i + 4 <= n; i += 4) {
        const __m512i packed = _mm512_packus_epi16(total(sums + 16 * i), total(sums + 16 * i + 32));
        _mm_storeu_si128(reinterpret_cast<__m128i*>(out + i),
                         _mm512_castsi512_si128(_mm512_permutexvar_epi32(order, packed)));
    }
    return i;
}

} // namespace ScaleRowsAvx512
