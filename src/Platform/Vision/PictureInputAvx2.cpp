#include "Platform/Vision/PictureInputKernels.h"

#include <immintrin.h>

namespace PictureInputKernels {

void sumRowsAvx2(const std::uint8_t* const* rows, const std::int32_t* weight, int count, int length, int shift,
                 std::int16_t* __restrict steps)
{
    constexpr int kStrip = 32;
    const __m256i zero = _mm256_setzero_si256();
    const __m256i half = _mm256_set1_epi32((1 << shift) >> 1);
    const __m128i by = _mm_cvtsi32_si128(shift);
    int x = 0;
    for (; x + kStrip <= length; x += kStrip) {
        // Two rows at a time, their bytes side by side as sixteen-bit pairs for one
        // multiply-add; each sum holds every fourth pixel of the strip.
        __m256i acc[4] = {zero, zero, zero, zero};
        for (int i = 0; i < count; i += 2) {
            const bool pair = i + 1 < count;
            const __m256i upper = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(rows[i] + x));
            const __m256i lower = pair ? _mm256_loadu_si256(reinterpret_cast<const __m256i*>(rows[i + 1] + x)) : zero;
            const auto second = static_cast<std::uint32_t>(pair ? weight[i + 1] : 0);
            const __m256i w = _mm256_set1_epi32(static_cast<int>((second << 16) | static_cast<std::uint32_t>(weight[i])));
            const __m256i low = _mm256_unpacklo_epi8(upper, lower);
            const __m256i high = _mm256_unpackhi_epi8(upper, lower);
            acc[0] = _mm256_add_epi32(acc[0], _mm256_madd_epi16(_mm256_unpacklo_epi8(low, zero), w));
            acc[1] = _mm256_add_epi32(acc[1], _mm256_madd_epi16(_mm256_unpackhi_epi8(low, zero), w));
            acc[2] = _mm256_add_epi32(acc[2], _mm256_madd_epi16(_mm256_unpacklo_epi8(high, zero), w));
            acc[3] = _mm256_add_epi32(acc[3], _mm256_madd_epi16(_mm256_unpackhi_epi8(high, zero), w));
        }
        __m256i level[4];
        for (int k = 0; k < 4; ++k)
            level[k] = _mm256_sra_epi32(_mm256_add_epi32(acc[k], half), by);
        // Pixels 4n, 4n + 1 and 4n + 2, 4n + 3 of each 16 bytes as sixteen-bit lanes, then
        // back in the strip's order.
        const __m256i even = _mm256_packs_epi32(level[0], level[1]);
        const __m256i odd = _mm256_packs_epi32(level[2], level[3]);
        _mm256_storeu_si256(reinterpret_cast<__m256i*>(steps + x), _mm256_permute2x128_si256(even, odd, 0x20));
        _mm256_storeu_si256(reinterpret_cast<__m256i*>(steps + x + 16), _mm256_permute2x128_si256(even, odd, 0x31));
    }
    // The last bytes one at a time, the same integers.
    for (; x < length; ++x) {
        std::int32_t sum = 0;
        for (int i = 0; i < count; ++i)
            sum += weight[i] * static_cast<std::int32_t>(rows[i][x]);
        steps[x] = levelSteps(sum, shift);
    }
}

} // namespace PictureInputKernels
