#include "Platform/Vision/PictureInputKernels.h"

#include <immintrin.h>

#include <algorithm>

namespace PictureInputKernels {
namespace {

// (GCC's sixteen-lane conversions and permutes start from an undefined register, which it
// then warns about.)
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wmaybe-uninitialized"

// The four pixels' pair of taps j of a group, each pixel's two values of a channel side by
// side, times their weights and added: each pixel's four channel sums.
inline __m512i pairSums(const std::int16_t* steps, const ColumnTaps& taps, std::size_t pair)
{
    const std::array<int, 4>& at = taps.at[pair];
    const auto load = [&](int k) { return _mm_loadu_si128(reinterpret_cast<const __m128i*>(steps + at[static_cast<std::size_t>(k)])); };
    __m512i values = _mm512_castsi128_si512(load(0));
    values = _mm512_inserti32x4(values, load(1), 1);
    values = _mm512_inserti32x4(values, load(2), 2);
    values = _mm512_inserti32x4(values, load(3), 3);
    // b g r a of two pixels to b b g g r r a a.
    const __m512i order = _mm512_broadcast_i32x4(_mm_setr_epi8(0, 1, 8, 9, 2, 3, 10, 11, 4, 5, 12, 13, 6, 7, 14, 15));
    return _mm512_madd_epi16(_mm512_shuffle_epi8(values, order),
                             _mm512_loadu_si512(taps.weights[pair].data()));
}

// A group's lanes to red, green and blue of 0...1 at out.
inline void storeGroup(__m512i sums, int pixels, float toUnit, float* out)
{
    // Blue, green, red, alpha per pixel to red, green, blue.
    const __m512i order = _mm512_setr_epi32(2, 1, 0, 6, 5, 4, 10, 9, 8, 14, 13, 12, 0, 0, 0, 0);
    const __m512 rgb = _mm512_permutexvar_ps(order, _mm512_mul_ps(_mm512_cvtepi32_ps(sums), _mm512_set1_ps(toUnit)));
    _mm512_mask_storeu_ps(out, static_cast<__mmask16>((1u << (3 * pixels)) - 1), rgb);
}

// The sums of a strip of 64 bytes of count rows, the bytes past some (when not whole)
// read as zero, to 128ths of a level at steps.
template <bool whole>
[[gnu::always_inline]] inline void sumStrip(const std::uint8_t* const* rows, const std::int32_t* weight, int count,
                                            int x, int length, int shift, std::int16_t* __restrict steps)
{
    // The rows are read side by side, faster than the processor fetches them ahead alone.
    constexpr int kAhead = 512;
    const bool ahead = whole && x + kAhead < length;
    const __mmask64 some = whole ? ~__mmask64{0} : (__mmask64{1} << (length - x)) - 1;
    const auto strip = [&](int i) {
        if (ahead)
            _mm_prefetch(reinterpret_cast<const char*>(rows[i] + x + kAhead), _MM_HINT_T0);
        return whole ? _mm512_loadu_si512(rows[i] + x) : _mm512_maskz_loadu_epi8(some, rows[i] + x);
    };
    const __m512i zero = _mm512_setzero_si512();
    // Two rows at a time: their bytes side by side as sixteen-bit pairs, which one
    // multiply-add weighs and adds. Each of the four sums holds every fourth pixel of the
    // strip (the pairs are made within each 16 bytes).
    __m512i acc[4] = {zero, zero, zero, zero};
    const auto add = [&](__m512i upper, __m512i lower, __m512i w) {
        const __m512i low = _mm512_unpacklo_epi8(upper, lower);
        const __m512i high = _mm512_unpackhi_epi8(upper, lower);
        acc[0] = _mm512_add_epi32(acc[0], _mm512_madd_epi16(_mm512_unpacklo_epi8(low, zero), w));
        acc[1] = _mm512_add_epi32(acc[1], _mm512_madd_epi16(_mm512_unpackhi_epi8(low, zero), w));
        acc[2] = _mm512_add_epi32(acc[2], _mm512_madd_epi16(_mm512_unpacklo_epi8(high, zero), w));
        acc[3] = _mm512_add_epi32(acc[3], _mm512_madd_epi16(_mm512_unpackhi_epi8(high, zero), w));
    };
    int i = 0;
    for (; i + 1 < count; i += 2) {
        add(strip(i), strip(i + 1),
            _mm512_set1_epi32(static_cast<int>((static_cast<std::uint32_t>(weight[i + 1]) << 16) |
                                               static_cast<std::uint32_t>(weight[i]))));
    }
    if (i < count) {
        // The last row alone: its bytes with zeros, weighed by weight and nothing.
        add(strip(i), zero, _mm512_set1_epi32(weight[i]));
    }
    __m512i level[4];
    const __m512i half = _mm512_set1_epi32((1 << shift) >> 1);
    const __m128i by = _mm_cvtsi32_si128(shift);
#pragma GCC unroll 4
    for (int k = 0; k < 4; ++k)
        level[k] = _mm512_sra_epi32(_mm512_add_epi32(acc[k], half), by);
    // Pixels 4n, 4n + 1 and 4n + 2, 4n + 3 of each 16 bytes as sixteen-bit lanes (each
    // pixel one 64-bit lane), then back in the strip's order.
    const __m512i even = _mm512_packs_epi32(level[0], level[1]);
    const __m512i odd = _mm512_packs_epi32(level[2], level[3]);
    _mm512_storeu_si512(steps + x, _mm512_permutex2var_epi64(even, _mm512_setr_epi64(0, 1, 8, 9, 2, 3, 10, 11), odd));
    _mm512_storeu_si512(steps + x + 32,
                        _mm512_permutex2var_epi64(even, _mm512_setr_epi64(4, 5, 12, 13, 6, 7, 14, 15), odd));
}

} // namespace

void sumRowsAvx512(const std::uint8_t* const* rows, const std::int32_t* weight, int count, int length, int shift,
                   std::int16_t* __restrict steps)
{
    constexpr int kStrip = 64;
    int x = 0;
    for (; x + kStrip <= length; x += kStrip)
        sumStrip<true>(rows, weight, count, x, length, shift, steps);
    if (x < length)
        sumStrip<false>(rows, weight, count, x, length, shift, steps);
}

void sumColumnsAvx512(const std::int16_t* steps, const ColumnTaps& taps, int width, float toUnit, float* out)
{
    const std::size_t groups = taps.groups.size();
    const auto pixelsOf = [width](std::size_t g) { return std::min(4, width - static_cast<int>(4 * g)); };
    std::size_t g = 0;
    for (; g + 1 < groups; g += 2) {
        const FourPixels& one = taps.groups[g];
        const FourPixels& two = taps.groups[g + 1];
        if (one.pairs != two.pairs)
            break;
        __m512i first = _mm512_setzero_si512();
        __m512i second = _mm512_setzero_si512();
        for (int j = 0; j < one.pairs; ++j) {
            first = _mm512_add_epi32(first, pairSums(steps, taps, one.first + static_cast<std::size_t>(j)));
            second = _mm512_add_epi32(second, pairSums(steps, taps, two.first + static_cast<std::size_t>(j)));
        }
        storeGroup(first, pixelsOf(g), toUnit, out + 12 * g);
        storeGroup(second, pixelsOf(g + 1), toUnit, out + 12 * (g + 1));
    }
    for (; g < groups; ++g) {
        const FourPixels& group = taps.groups[g];
        __m512i acc = _mm512_setzero_si512();
        for (int j = 0; j < group.pairs; ++j)
            acc = _mm512_add_epi32(acc, pairSums(steps, taps, group.first + static_cast<std::size_t>(j)));
        storeGroup(acc, pixelsOf(g), toUnit, out + 12 * g);
    }
}

} // namespace PictureInputKernels

#pragma GCC diagnostic pop
