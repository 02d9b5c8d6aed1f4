// The area shrink's kernels for AVX2: this file alone is built for it (see velnor_area).
#include "Compositor/AreaShrinkKernels.h"

#include <immintrin.h>

#include <cstring>

namespace AreaShrinkAvx2 {
namespace {

// Widens 16 channels and shifts them left by 7, so 255 becomes 32640 and still fits a signed
// 16-bit lane. The multiply rounds (v * weight) / 32768: channel 200 with weight 16384 goes from
// 25600 to 12800, which is 100 with 7 fraction bits.
inline __m256i tapOfThreeAvx2(const std::uint8_t* row, __m256i weight)
{
    const __m256i v =
        _mm256_slli_epi16(_mm256_cvtepu8_epi16(_mm_loadu_si128(reinterpret_cast<const __m128i*>(row))), 7);
    return _mm256_mulhrs_epi16(v, weight);
}

} // namespace

void mixThreeRows(const std::uint8_t* const* rows, const std::int32_t* weights, int count, std::int16_t* out)
{
    // Weights must stay below 32768, which would wrap to -32768 here; the plan's threeRows flag
    // guards this path.
    const __m256i w0 = _mm256_set1_epi16(static_cast<std::int16_t>(weights[0]));
    const __m256i w1 = _mm256_set1_epi16(static_cast<std::int16_t>(weights[1]));
    const __m256i w2 = _mm256_set1_epi16(static_cast<std::int16_t>(weights[2]));
    int c = 0;
    // Whole blocks of 16 keep the loads inside the row: a count of 40 stops at c = 32 and leaves 8
    // channels to the shared kernel.
    for (; c + 16 <= count; c += 16) {
        const __m256i sum =
            _mm256_add_epi16(_mm256_add_epi16(tapOfThreeAvx2(rows[0] + c, w0), tapOfThreeAvx2(rows[1] + c, w1)),
                             tapOfThreeAvx2(rows[2] + c, w2));
        _mm256_storeu_si256(reinterpret_cast<__m256i*>(out + c), sum);
    }
    AreaShrinkKernels::mixThreeRows(rows, weights, c, count, out);
}

void mixRows(const std::uint8_t* const* rows, const std::int32_t* weights, int taps, int count, std::uint32_t* sums,
             std::int16_t* out)
{
    // The shared kernel does the work for any number of taps, with sums as its scratch space.
    AreaShrinkKernels::mixRows(rows, weights, taps, count, sums, out);
}

void mixThreeColumns(const std::int16_t* mixed, const int* first, const std::int16_t* pairs, int width,
                     std::uint8_t* out)
{
    // Half of the final divisor, so the right shift rounds to nearest instead of down.
    const __m256i half = _mm256_set1_epi32(1 << (AreaShrinkKernels::kColumnShift - 1));
    int x = 0;
    for (; x + 2 <= width; x += 2) {
        const std::int16_t* a = mixed + 4 * first[x];
        const std::int16_t* b = mixed + 4 * first[x + 1];
        // Output pixel x fills the low 128-bit lane and x + 1 the high one, each with its first
        // two source pixels.
        const __m256i two =
            _mm256_loadu2_m128i(reinterpret_cast<const __m128i*>(b), reinterpret_cast<const __m128i*>(a));
        // Loads four channels only, so nothing past the third source pixel is read.
        const __m256i third = _mm256_set_m128i(_mm_loadl_epi64(reinterpret_cast<const __m128i*>(b + 8)),
                                               _mm_loadl_epi64(reinterpret_cast<const __m128i*>(a + 8)));
        const std::int16_t* w = pairs + 16 * static_cast<std::size_t>(x);
        // Interleaving puts the same channel of both pixels side by side, so each 32-bit sum is p0
        // * w0 + p1 * w1.
        const __m256i first = _mm256_madd_epi16(_mm256_unpacklo_epi16(two, _mm256_srli_si256(two, 8)),
                                                _mm256_loadu_si256(reinterpret_cast<const __m256i*>(w)));
        const __m256i last = _mm256_madd_epi16(_mm256_unpacklo_epi16(third, _mm256_setzero_si256()),
                                               _mm256_loadu_si256(reinterpret_cast<const __m256i*>(w + 16)));
        const __m256i sum =
            _mm256_srai_epi32(_mm256_add_epi32(_mm256_add_epi32(first, last), half), AreaShrinkKernels::kColumnShift);
        // Both packs saturate and work within lanes, so each pixel's four bytes end at the bottom
        // of its own lane: elements 0 and 4.
        const __m256i words = _mm256_packs_epi32(sum, sum);
        const __m256i bytes = _mm256_packus_epi16(words, words);
        const int lower = _mm256_extract_epi32(bytes, 0);
        const int upper = _mm256_extract_epi32(bytes, 4);
        std::memcpy(out + 4 * x, &lower, 4);
        std::memcpy(out + 4 * x + 4, &upper, 4);
    }
    // An odd width leaves one last pixel for here.
    AreaShrinkKernels::mixThreeColumns(mixed, first, pairs, x, width, out);
}

} // namespace AreaShrinkAvx2
