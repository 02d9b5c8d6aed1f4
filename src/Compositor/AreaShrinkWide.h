#pragma once

#include "Compositor/AreaShrinkKernels.h"

#include <immintrin.h>

// AreaShrinkAvx512's columns kernel, written once for the files built for AVX-512 and for
// AVX-512 with VNNI, which differ only in how the products are summed (Sum). Local to each
// file that includes it (static).
namespace AreaShrinkWide {

using AreaShrinkAvx512::GroupTable;

// Four output pixels of one mixed row, one a 128-bit lane, as 32-bit sums shifted down to
// levels. One permute of the window takes each channel's first two taps side by side, the
// same permute of the window two pixels on its third (beside a tap that weighs nothing).
// sum(pairs, firstTwo, thirds, third) gives the weighed sum with the rounding's half added.
template <class Sum>
static inline __m512i fourPixels(const std::int16_t* mixed, int window, __m512i pick, __m512i firstTwo, __m512i third,
                                 Sum sum)
{
    const std::int16_t* at = mixed + 4 * static_cast<std::ptrdiff_t>(window);
    const __m512i pairs = _mm512_permutexvar_epi16(pick, _mm512_loadu_si512(at));
    const __m512i thirds = _mm512_permutexvar_epi16(pick, _mm512_loadu_si512(at + 8));
    return _mm512_srai_epi32(sum(pairs, firstTwo, thirds, third), AreaShrinkKernels::kColumnShift);
}

// Rows mixed rows (one or two) into outs, sixteen pixels at a time: each group's table is
// read once for all of them. Groups run to a multiple of sixteen pixels; the last pixels
// past width are not stored.
template <int Rows, class Sum>
static inline void mixThreeColumns(const std::int16_t* const* mixed, const int* windows, const GroupTable* groups,
                                   int width, std::uint8_t* const* outs, Sum sum)
{
    // After the packs, lane k holds pixels k, 4 + k, 8 + k and 12 + k: back in order.
    const __m512i order = _mm512_set_epi32(15, 11, 7, 3, 14, 10, 6, 2, 13, 9, 5, 1, 12, 8, 4, 0);
    for (int x = 0; x < width; x += 16) {
        const int g = x / 4;
        __m512i sums[Rows][4];
#pragma GCC unroll 4
        for (int k = 0; k < 4; ++k) {
            const GroupTable& group = groups[g + k];
            const __m512i pick = _mm512_load_si512(group.picks);
            const __m512i firstTwo = _mm512_load_si512(group.firstTwo);
            const __m512i third = _mm512_load_si512(group.third);
#pragma GCC unroll 2
            for (int r = 0; r < Rows; ++r) {
                sums[r][k] = fourPixels(mixed[r], windows[g + k], pick, firstTwo, third, sum);
            }
        }
#pragma GCC unroll 2
        for (int r = 0; r < Rows; ++r) {
            // Saturated as the plain path's packs are (the sums never leave 0 ... 255).
            const __m512i bytes = _mm512_permutexvar_epi32(
                order, _mm512_packus_epi16(_mm512_packs_epi32(sums[r][0], sums[r][1]),
                                           _mm512_packs_epi32(sums[r][2], sums[r][3])));
            if (width - x >= 16) {
                _mm512_storeu_si512(outs[r] + 4 * x, bytes);
            } else {
                _mm512_mask_storeu_epi8(outs[r] + 4 * x, (__mmask64{1} << (4 * (width - x))) - 1, bytes);
            }
        }
    }
}

// Where half a unit of the column's rounding is added.
static inline __m512i columnHalf()
{
    return _mm512_set1_epi32(1 << (AreaShrinkKernels::kColumnShift - 1));
}

} // namespace AreaShrinkWide
