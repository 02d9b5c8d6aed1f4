// The scaled drawing's sampling for AVX-512 F and BW: this file alone is built for them
// (see velnor_area).
#include "Platform/Image/ScaledDrawColumns.h"

#include <immintrin.h>

#include <algorithm>
#include <cstdint>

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

void mixSixteenths(const ColumnMix& mix, int fx, int fdx, int count, std::uint32_t* out)
{
    const std::uint32_t down = (mix.lowerWeight + 8) >> 4;
    const __m512i lowerWeight = _mm512_set1_epi16(static_cast<short>(down));
    const __m512i upperWeight = _mm512_set1_epi16(static_cast<short>(16 - down));
    // A pixel's two columns, read as one word, channel beside channel: b b g g r r a a.
    const __m512i sideBySide = _mm512_set4_epi32(0x0f0b0e0a, 0x0d090c08, 0x07030602, 0x05010400);
    const __m256i steps = _mm256_setr_epi32(0, fdx, 2 * fdx, 3 * fdx, 4 * fdx, 5 * fdx, 6 * fdx, 7 * fdx);
    const __m256i byte = _mm256_set1_epi32(0xff);
    const __m256i halfSixteenth = _mm256_set1_epi32(8);
    const __m512i sixteen = _mm512_set1_epi64(16);
    // A word's two halves index a column and the one to its right.
    const __m512i nextColumn = _mm512_set1_epi64(std::int64_t{1} << 32);
    for (int k = 0; k < count; k += 8, fx += 8 * fdx) {
        const __m256i position = _mm256_add_epi32(_mm256_set1_epi32(fx), steps);
        const __m256i column = _mm256_srai_epi32(position, 16);
        const __m256i right = _mm256_srli_epi32(
            _mm256_add_epi32(_mm256_and_si256(_mm256_srli_epi32(position, 8), byte), halfSixteenth), 4);
        // The weights of the left and right columns as byte pairs, once for each channel.
        const __m512i wide = _mm512_cvtepu32_epi64(right);
        __m512i weights = _mm512_or_si512(_mm512_sub_epi64(sixteen, wide), _mm512_slli_epi64(wide, 8));
        weights = _mm512_or_si512(weights, _mm512_slli_epi64(weights, 16));
        weights = _mm512_or_si512(weights, _mm512_slli_epi64(weights, 32));
        // Each pixel's two columns as one word: picked from the 32 columns from the first
        // pixel's where the last one's lie among them, gathered otherwise.
        const int base = fx >> 16;
        const int last = (fx + 7 * fdx) >> 16;
        __m512i upper;
        __m512i lower;
        if (last + 1 - base < 32) {
            const __m512i first = _mm512_cvtepu32_epi64(_mm256_sub_epi32(column, _mm256_set1_epi32(base)));
            const __m512i pairs = _mm512_add_epi64(_mm512_or_si512(first, _mm512_slli_epi64(first, 32)), nextColumn);
            const int within = mix.width - base;
            const __mmask16 low = within >= 16 ? 0xffff : static_cast<__mmask16>((1u << within) - 1);
            const __mmask16 high =
                within >= 32 ? 0xffff : within <= 16 ? 0 : static_cast<__mmask16>((1u << (within - 16)) - 1);
            upper = _mm512_permutex2var_epi32(_mm512_maskz_loadu_epi32(low, mix.upper + base), pairs,
                                              _mm512_maskz_loadu_epi32(high, mix.upper + base + 16));
            lower = _mm512_permutex2var_epi32(_mm512_maskz_loadu_epi32(low, mix.lower + base), pairs,
                                              _mm512_maskz_loadu_epi32(high, mix.lower + base + 16));
        } else {
            upper = _mm512_i32gather_epi64(column, mix.upper, 4);
            lower = _mm512_i32gather_epi64(column, mix.lower, 4);
        }
        upper = _mm512_shuffle_epi8(upper, sideBySide);
        lower = _mm512_shuffle_epi8(lower, sideBySide);
        // Across, then down: at most 16 × 16 × 255, which the words hold.
        const __m512i sum = _mm512_add_epi16(_mm512_mullo_epi16(_mm512_maddubs_epi16(upper, weights), upperWeight),
                                             _mm512_mullo_epi16(_mm512_maddubs_epi16(lower, weights), lowerWeight));
        _mm256_storeu_si256(reinterpret_cast<__m256i*>(out + k), _mm512_cvtepi16_epi8(_mm512_srli_epi16(sum, 8)));
    }
}

} // namespace ScaledDrawAvx512
