// The blur's kernel for AVX-512 with VNNI: this file alone is built for it (see
// velnor_area).
#include "Platform/Image/BlurPaths.h"

#include <immintrin.h>

// GCC 12's AVX-512 headers start some results from an undefined register, which it then
// warns about.
#pragma GCC diagnostic ignored "-Wmaybe-uninitialized"

namespace BlurAvx512Vnni {

using BlurKernels::kRowsAtOnce;

// BlurAvx512::downRowsAtOnce with multiply-adds of word pairs: each row of sums above is paired
// with the one below that takes the same weight, and both are weighed and added in one step.
// Those multiply signed words and sums reach 65280, so each is read less 32768 and
// 256 x 32768 (the weights sum to 256) added back: the same integer sums. 32 channels at a
// time; returns where it stopped.
int downRowsAtOnce(const std::uint16_t* const* rows, int reach, const std::uint16_t* weights, int begin, int count,
                   std::uint8_t* const* outs)
{
    const __m512i bias = _mm512_set1_epi16(static_cast<short>(0x8000));
    // The bias back and half a unit for the rounding.
    const __m512i start = _mm512_set1_epi32((256 << 15) + (1 << 15));
    const __m512i centre = _mm512_set1_epi32(weights[reach]); // the pair's second word weighs 0
    int i = begin;
    for (; i + 32 <= count; i += 32) {
        __m512i above[kRowsAtOnce];
        __m512i below[kRowsAtOnce];
        __m512i low[kRowsAtOnce];
        __m512i high[kRowsAtOnce];
        for (int j = 0; j < kRowsAtOnce; ++j) {
            above[j] = below[j] = _mm512_xor_si512(_mm512_loadu_si512(rows[reach + j] + i), bias);
            low[j] = _mm512_dpwssd_epi32(start, _mm512_unpacklo_epi16(above[j], above[j]), centre);
            high[j] = _mm512_dpwssd_epi32(start, _mm512_unpackhi_epi16(above[j], above[j]), centre);
        }
        for (int t = 1; t <= reach; ++t) {
            const __m512i w = _mm512_set1_epi32(static_cast<int>(weights[reach + t]) * 0x10001);
            for (int j = kRowsAtOnce - 1; j > 0; --j) {
                above[j] = above[j - 1];
                below[kRowsAtOnce - 1 - j] = below[kRowsAtOnce - j];
            }
            above[0] = _mm512_xor_si512(_mm512_loadu_si512(rows[reach - t] + i), bias);
            below[kRowsAtOnce - 1] = _mm512_xor_si512(_mm512_loadu_si512(rows[reach + kRowsAtOnce - 1 + t] + i), bias);
            for (int j = 0; j < kRowsAtOnce; ++j) {
                low[j] = _mm512_dpwssd_epi32(low[j], _mm512_unpacklo_epi16(above[j], below[j]), w);
                high[j] = _mm512_dpwssd_epi32(high[j], _mm512_unpackhi_epi16(above[j], below[j]), w);
            }
        }
        for (int j = 0; j < kRowsAtOnce; ++j) {
            // The unpacks took four channels from each half of every 128-bit lane: low holds
            // channels 0-3, 8-11, 16-19, 24-27, high the others; interleave them back.
            const __m128i lowBytes = _mm512_cvtusepi32_epi8(_mm512_srli_epi32(low[j], 16));
            const __m128i highBytes = _mm512_cvtusepi32_epi8(_mm512_srli_epi32(high[j], 16));
            _mm_storeu_si128(reinterpret_cast<__m128i*>(outs[j] + i), _mm_unpacklo_epi32(lowBytes, highBytes));
            _mm_storeu_si128(reinterpret_cast<__m128i*>(outs[j] + i + 16), _mm_unpackhi_epi32(lowBytes, highBytes));
        }
    }
    return i;
}
} // namespace BlurAvx512Vnni
