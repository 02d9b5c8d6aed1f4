// The scaled drawing's sampling for AVX-512 F and BW: this file alone is built for them
// (see velnor_area).
#include "Platform/Image/ScaledDrawColumns.h"

#include <immintrin.h>

#include <algorithm>

// GCC 12's AVX-512 headers start some results from an undefined register, which it then
// warns about.
#pragma GCC diagnostic ignored "-Wmaybe-uninitialized"

namespace ScaledDrawAvx512 {

using ScaledDrawColumns::ColumnMix;
using ScaledDrawColumns::mixedColumn;
using ScaledDrawColumns::mixedPixel;

void mixColumns(const ColumnMix& mix, int first, int count, std::uint64_t* columns)
{
    const int begin = std::clamp(-first, 0, count);
    const int end = std::clamp(mix.width - first, begin, count);
    const __m512i lowerWeight = _mm512_set1_epi16(static_cast<short>(mix.lowerWeight));
    const __m512i upperWeight = _mm512_set1_epi16(static_cast<short>(256 - mix.lowerWeight));
    int f = begin;
    for (; f + 8 <= end; f += 8) {
        const __m512i t =
            _mm512_cvtepu8_epi16(_mm256_loadu_si256(reinterpret_cast<const __m256i*>(mix.upper + first + f)));
        const __m512i b =
            _mm512_cvtepu8_epi16(_mm256_loadu_si256(reinterpret_cast<const __m256i*>(mix.lower + first + f)));
        const __m512i sum = _mm512_add_epi16(_mm512_mullo_epi16(t, upperWeight), _mm512_mullo_epi16(b, lowerWeight));
        _mm512_storeu_si512(columns + f, _mm512_srli_epi16(sum, 8));
    }
    for (; f < end; ++f) {
        columns[f] = mixedColumn(mix, first + f);
    }
    if (begin > 0) {
        std::fill(columns, columns + begin, mixedColumn(mix, 0));
    }
    if (end < count) {
        std::fill(columns + end, columns + count, mixedColumn(mix, mix.width - 1));
    }
}

// Their columns lie within 16 of the first one's, for a step of at most two columns.
void mixPixels(const std::uint64_t* columns, int fx, int fdx, int count, std::uint32_t* out)
{
    const __m512i steps = _mm512_set_epi64(7LL * fdx, 6LL * fdx, 5LL * fdx, 4LL * fdx, 3LL * fdx, 2LL * fdx, fdx, 0);
    const __m512i one = _mm512_set1_epi64(1);
    const __m512i byte = _mm512_set1_epi64(0xff);
    const __m512i whole = _mm512_set1_epi16(256);
    int k = 0;
    for (; k + 8 <= count; k += 8) {
        const int start = fx + k * fdx;
        const int base = start >> 16;
        const __m512i position = _mm512_add_epi64(_mm512_set1_epi64(start - base * 65536), steps);
        const __m512i index = _mm512_srli_epi64(position, 16);
        __m512i right = _mm512_and_si512(_mm512_srli_epi64(position, 8), byte);
        right = _mm512_or_si512(right, _mm512_slli_epi64(right, 16));
        right = _mm512_or_si512(right, _mm512_slli_epi64(right, 32));
        const __m512i left = _mm512_sub_epi16(whole, right);
        const __m512i low = _mm512_loadu_si512(columns + base);
        const __m512i high = _mm512_loadu_si512(columns + base + 8);
        const __m512i a = _mm512_permutex2var_epi64(low, index, high);
        const __m512i b = _mm512_permutex2var_epi64(low, _mm512_add_epi64(index, one), high);
        const __m512i sum = _mm512_add_epi16(_mm512_mullo_epi16(a, left), _mm512_mullo_epi16(b, right));
        _mm256_storeu_si256(reinterpret_cast<__m256i*>(out + k), _mm512_cvtepi16_epi8(_mm512_srli_epi16(sum, 8)));
    }
    for (; k < count; ++k) {
        out[k] = mixedPixel(columns, fx + k * fdx);
    }
}

} // namespace ScaledDrawAvx512
