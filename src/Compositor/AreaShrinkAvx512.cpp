// The area shrink's kernels for AVX-512 F and BW: this file alone is built for them (see
// velnor_area).
#include "Compositor/AreaShrinkKernels.h"

#include <immintrin.h>

// GCC 12's AVX-512 headers start some results from an undefined register, which it then
// warns about.
#pragma GCC diagnostic ignored "-Wmaybe-uninitialized"

namespace AreaShrinkAvx512 {
namespace {

inline __m512i tapOfThreeAvx512(const std::uint8_t* row, __m512i weight)
{
    const __m512i v =
        _mm512_slli_epi16(_mm512_cvtepu8_epi16(_mm256_loadu_si256(reinterpret_cast<const __m256i*>(row))), 7);
    return _mm512_mulhrs_epi16(v, weight);
}

inline __m512i load(const std::int16_t* words)
{
    return _mm512_loadu_si512(words);
}

// Four output pixels, one a 128-bit lane, as 32-bit sums shifted down to levels. One
// permute of the window takes each channel's first two taps side by side, the same
// permute of the window two pixels on its third (beside a tap that weighs nothing).
inline __m512i fourPixels(const std::int16_t* mixed, int window, const GroupTable& group)
{
    const std::int16_t* at = mixed + 4 * static_cast<std::ptrdiff_t>(window);
    const __m512i pick = _mm512_load_si512(group.picks);
    const __m512i pairs = _mm512_permutexvar_epi16(pick, load(at));
    const __m512i thirds = _mm512_permutexvar_epi16(pick, load(at + 8));
    const __m512i sum = _mm512_add_epi32(_mm512_madd_epi16(pairs, _mm512_load_si512(group.firstTwo)),
                                         _mm512_madd_epi16(thirds, _mm512_load_si512(group.third)));
    return _mm512_srai_epi32(_mm512_add_epi32(sum, _mm512_set1_epi32(1 << (AreaShrinkKernels::kColumnShift - 1))),
                             AreaShrinkKernels::kColumnShift);
}

} // namespace

void mixThreeRows(const std::uint8_t* const* rows, const std::int32_t* weights, int count, std::int16_t* out)
{
    const __m512i w0 = _mm512_set1_epi16(static_cast<std::int16_t>(weights[0]));
    const __m512i w1 = _mm512_set1_epi16(static_cast<std::int16_t>(weights[1]));
    const __m512i w2 = _mm512_set1_epi16(static_cast<std::int16_t>(weights[2]));
    int c = 0;
    for (; c + 32 <= count; c += 32) {
        const __m512i sum =
            _mm512_add_epi16(_mm512_add_epi16(tapOfThreeAvx512(rows[0] + c, w0), tapOfThreeAvx512(rows[1] + c, w1)),
                             tapOfThreeAvx512(rows[2] + c, w2));
        _mm512_storeu_si512(out + c, sum);
    }
    AreaShrinkKernels::mixThreeRows(rows, weights, c, count, out);
}

void mixThreeColumns(const std::int16_t* mixed, const int* windows, const GroupTable* groups, int width,
                     std::uint8_t* out)
{
    // After the packs, lane k holds pixels k, 4 + k, 8 + k and 12 + k: back in order.
    const __m512i order = _mm512_set_epi32(15, 11, 7, 3, 14, 10, 6, 2, 13, 9, 5, 1, 12, 8, 4, 0);
    for (int x = 0; x < width; x += 16) {
        const int g = x / 4;
        const __m512i a = fourPixels(mixed, windows[g], groups[g]);
        const __m512i b = fourPixels(mixed, windows[g + 1], groups[g + 1]);
        const __m512i c = fourPixels(mixed, windows[g + 2], groups[g + 2]);
        const __m512i d = fourPixels(mixed, windows[g + 3], groups[g + 3]);
        // Saturated as the plain path's packs are (the sums never leave 0 ... 255).
        const __m512i bytes =
            _mm512_permutexvar_epi32(order, _mm512_packus_epi16(_mm512_packs_epi32(a, b), _mm512_packs_epi32(c, d)));
        if (width - x >= 16) {
            _mm512_storeu_si512(out + 4 * x, bytes);
        } else {
            _mm512_mask_storeu_epi8(out + 4 * x, (__mmask64{1} << (4 * (width - x))) - 1, bytes);
        }
    }
}

} // namespace AreaShrinkAvx512
