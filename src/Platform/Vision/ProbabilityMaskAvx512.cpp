/*
 * Holds the sixteen-lane forms of the mask's two row steps: widening a model row to the mask's
 * columns, and mixing two widened rows into grey bytes.
 */
#include "Platform/Vision/ProbabilityMaskKernels.h"

#include <immintrin.h>

#include <algorithm>

namespace ProbabilityMaskKernels {

void mixRowAvx512(const float* __restrict upper, const float* __restrict lower, float fraction,
                  std::uint8_t* __restrict out, int count)
{
    mixRowLoop(upper, lower, fraction, out, count);
}

int widenRowAvx512(const float* row, int rowWidth, const ColumnSamples& columns, int count, float* out)
{
    int x = 0;
    for (; x + 16 <= count; x += 16) {
        const std::size_t i = static_cast<std::size_t>(x);
        const int base = columns.lower[i];
        // Taps rise from left to right, so the last column's upper tap is the furthest; at most 15
        // past base, it still lies in one register.
        if (columns.upper[i + 15] - base >= 16) {
            widenRow(row, columns, x, x + 16, out);  // a mask narrower than the model
            continue;
        }
        // Near the row's end fewer than sixteen values remain: with rowWidth 256 and base 250, six
        // are loaded and the other lanes are zero.
        const int inside = std::min(rowWidth - base, 16);
        const __m512 values = _mm512_maskz_loadu_ps(static_cast<__mmask16>((1u << inside) - 1u), row + base);
        const __m512i first = _mm512_set1_epi32(base);
        const __m512i lowerAt = _mm512_sub_epi32(_mm512_loadu_si512(columns.lower.data() + i), first);
        const __m512i upperAt = _mm512_sub_epi32(_mm512_loadu_si512(columns.upper.data() + i), first);
        const __m512 low = _mm512_maskz_permutexvar_ps(0xffff, lowerAt, values);
        const __m512 high = _mm512_maskz_permutexvar_ps(0xffff, upperAt, values);
        const __m512 mixed =
            _mm512_add_ps(low, _mm512_mul_ps(_mm512_sub_ps(high, low), _mm512_loadu_ps(columns.fraction.data() + i)));
        _mm512_storeu_ps(out + x, mixed);
    }
    // With count 40 this is 32; the caller's widenRow does the last eight.
    return x;
}

} // namespace ProbabilityMaskKernels
