// The area shrink's kernels for AVX-512 F and BW: this file alone is built for them (see
// velnor_area).

// GCC 12's AVX-512 headers start some results from an undefined register, which it then
// warns about.
#pragma GCC diagnostic ignored "-Wmaybe-uninitialized"

#include "Compositor/AreaShrinkKernels.h"
#include "Compositor/AreaShrinkWide.h"

#include <immintrin.h>

namespace AreaShrinkAvx512 {
namespace {

inline __m512i tapOfThreeAvx512(const std::uint8_t* row, __m512i weight)
{
    const __m512i v =
        _mm512_slli_epi16(_mm512_cvtepu8_epi16(_mm256_loadu_si256(reinterpret_cast<const __m256i*>(row))), 7);
    return _mm512_mulhrs_epi16(v, weight);
}

} // namespace

void mixThreeRows(const std::uint8_t* const* rows, const std::int32_t* weights, int count, std::int16_t* out,
                  const std::uint8_t* const* ahead)
{
    const __m512i w0 = _mm512_set1_epi16(static_cast<std::int16_t>(weights[0]));
    const __m512i w1 = _mm512_set1_epi16(static_cast<std::int16_t>(weights[1]));
    const __m512i w2 = _mm512_set1_epi16(static_cast<std::int16_t>(weights[2]));
    // The row pointers read once: the compiler cannot tell them from the stores to out.
    const std::uint8_t* const row0 = rows[0];
    const std::uint8_t* const row1 = rows[1];
    const std::uint8_t* const row2 = rows[2];
    const std::uint8_t* const next0 = ahead[0] != nullptr ? ahead[0] : row2;
    const std::uint8_t* const next1 = ahead[1] != nullptr ? ahead[1] : next0;
    const auto mix = [&](int c) {
        const __m512i sum = _mm512_add_epi16(
            _mm512_add_epi16(tapOfThreeAvx512(row0 + c, w0), tapOfThreeAvx512(row1 + c, w1)),
            tapOfThreeAvx512(row2 + c, w2));
        _mm512_storeu_si512(out + c, sum);
    };
    int c = 0;
    for (; c + 64 <= count; c += 64) {
        _mm_prefetch(reinterpret_cast<const char*>(next0 + c), _MM_HINT_T0);
        _mm_prefetch(reinterpret_cast<const char*>(next1 + c), _MM_HINT_T0);
        mix(c);
        mix(c + 32);
    }
    for (; c + 32 <= count; c += 32) {
        mix(c);
    }
    AreaShrinkKernels::mixThreeRows(rows, weights, c, count, out);
}

void mixThreeColumns(const std::int16_t* const* mixed, int rowCount, const int* windows, const GroupTable* groups,
                     int width, std::uint8_t* const* outs)
{
    const __m512i half = AreaShrinkWide::columnHalf();
    const auto sum = [half](__m512i pairs, __m512i firstTwo, __m512i thirds, __m512i third) {
        return _mm512_add_epi32(
            _mm512_add_epi32(_mm512_madd_epi16(pairs, firstTwo), _mm512_madd_epi16(thirds, third)), half);
    };
    if (rowCount == 2) {
        AreaShrinkWide::mixThreeColumns<2>(mixed, windows, groups, width, outs, sum);
    } else {
        AreaShrinkWide::mixThreeColumns<1>(mixed, windows, groups, width, outs, sum);
    }
}

} // namespace AreaShrinkAvx512
