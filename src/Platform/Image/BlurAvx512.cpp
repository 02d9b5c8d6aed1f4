// The blur's kernels for AVX-512 F and BW, twice the channels of AVX2 at a time: this file
// alone is built for them (see velnor_area).
#include "Platform/Image/BlurPaths.h"

#include <immintrin.h>

// GCC 12's AVX-512 headers start some results from an undefined register, which it then
// warns about.
#pragma GCC diagnostic ignored "-Wmaybe-uninitialized"

namespace BlurAvx512 {

using BlurKernels::kRowsAtOnce;
namespace {

inline __m512i widened(const std::uint8_t* bytes)
{
    return _mm512_cvtepu8_epi16(_mm256_loadu_si256(reinterpret_cast<const __m256i*>(bytes)));
}

inline __m512i widened(const std::uint16_t* words)
{
    return _mm512_cvtepu16_epi32(_mm256_loadu_si256(reinterpret_cast<const __m256i*>(words)));
}

// 16 sums of 2^16ths rounded to bytes. Each is at most 255 x 2^16 + 2^15, so the narrowing
// never saturates.
inline void storeRounded(std::uint8_t* out, __m512i sums)
{
    _mm_storeu_si128(reinterpret_cast<__m128i*>(out),
                     _mm512_cvtusepi32_epi8(_mm512_srli_epi32(_mm512_add_epi32(sums, _mm512_set1_epi32(32768)), 16)));
}

} // namespace

int across(const std::uint8_t* bytes, int count, int step, const std::uint16_t* weights, int reach, std::uint16_t* out)
{
    const __m512i centre = _mm512_set1_epi16(static_cast<short>(weights[reach]));
    int i = 0;
    for (; i + 32 <= count; i += 32) {
        __m512i sum = _mm512_mullo_epi16(widened(bytes + i), centre);
        for (int t = 1; t <= reach; ++t) {
            const __m512i w = _mm512_set1_epi16(static_cast<short>(weights[reach + t]));
            sum = _mm512_add_epi16(
                sum,
                _mm512_mullo_epi16(_mm512_add_epi16(widened(bytes + i - step * t), widened(bytes + i + step * t)), w));
        }
        _mm512_storeu_si512(out + i, sum);
    }
    return i;
}

int downRows(const std::uint16_t* const* rows, int reach, const std::uint16_t* weights, int begin, int count,
             std::uint8_t* out)
{
    const __m512i centre = _mm512_set1_epi32(weights[reach]);
    const __m512i half = _mm512_set1_epi32(32768);
    const std::uint16_t* own = rows[reach];
    int i = begin;
    for (; i + 32 <= count; i += 32) {
        __m512i low = _mm512_mullo_epi32(widened(own + i), centre);
        __m512i high = _mm512_mullo_epi32(widened(own + i + 16), centre);
        for (int t = 1; t <= reach; ++t) {
            const __m512i w = _mm512_set1_epi32(weights[reach + t]);
            const std::uint16_t* above = rows[reach - t];
            const std::uint16_t* below = rows[reach + t];
            low =
                _mm512_add_epi32(low, _mm512_mullo_epi32(_mm512_add_epi32(widened(above + i), widened(below + i)), w));
            high = _mm512_add_epi32(
                high, _mm512_mullo_epi32(_mm512_add_epi32(widened(above + i + 16), widened(below + i + 16)), w));
        }
        // Each sum is at most 255 x 2^16 + 2^15, so the narrowing never saturates.
        _mm_storeu_si128(reinterpret_cast<__m128i*>(out + i),
                         _mm512_cvtusepi32_epi8(_mm512_srli_epi32(_mm512_add_epi32(low, half), 16)));
        _mm_storeu_si128(reinterpret_cast<__m128i*>(out + i + 16),
                         _mm512_cvtusepi32_epi8(_mm512_srli_epi32(_mm512_add_epi32(high, half), 16)));
    }
    return i;
}

// downRows for kRowsAtOnce output rows at once, from the 2 reach + kRowsAtOnce rows of
// sums about them (rows[reach] the first's own): each row of sums is read once for all of
// them, with the same integer sums. Output row j pairs row j - t with row j + t; from one t
// to the next the rows below slide one down and those above one up, so each t reads two.
int downRowsAtOnce(const std::uint16_t* const* rows, int reach, const std::uint16_t* weights, int begin, int count,
                   std::uint8_t* const* outs)
{
    const __m512i centre = _mm512_set1_epi32(weights[reach]);
    int i = begin;
    for (; i + 16 <= count; i += 16) {
        __m512i above[kRowsAtOnce];
        __m512i below[kRowsAtOnce];
        __m512i sums[kRowsAtOnce];
        for (int j = 0; j < kRowsAtOnce; ++j) {
            above[j] = below[j] = widened(rows[reach + j] + i);
            sums[j] = _mm512_mullo_epi32(above[j], centre);
        }
        for (int t = 1; t <= reach; ++t) {
            const __m512i w = _mm512_set1_epi32(weights[reach + t]);
            for (int j = kRowsAtOnce - 1; j > 0; --j) {
                above[j] = above[j - 1];
                below[kRowsAtOnce - 1 - j] = below[kRowsAtOnce - j];
            }
            above[0] = widened(rows[reach - t] + i);
            below[kRowsAtOnce - 1] = widened(rows[reach + kRowsAtOnce - 1 + t] + i);
            for (int j = 0; j < kRowsAtOnce; ++j) {
                sums[j] = _mm512_add_epi32(sums[j], _mm512_mullo_epi32(_mm512_add_epi32(above[j], below[j]), w));
            }
        }
        for (int j = 0; j < kRowsAtOnce; ++j) {
            storeRounded(outs[j] + i, sums[j]);
        }
    }
    return i;
}

// widenedRow's pairs of 4-byte pixels (into out + 4), eight pixels k at a time; returns how
// many were done.
int widenedPairs(const std::uint8_t* in, int width, std::int16_t* pairs)
{
    const __m512i near = _mm512_set1_epi16(96);
    const __m512i far = _mm512_set1_epi16(32);
    // Output pixels 2k + 1 of the eight in left, 2k + 2 in right: the unpacks pair them
    // within 128-bit lanes, these put the lanes in order.
    const __m512i firstHalf = _mm512_setr_epi64(0, 1, 8, 9, 2, 3, 10, 11);
    const __m512i secondHalf = _mm512_setr_epi64(4, 5, 12, 13, 6, 7, 14, 15);
    int k = 0;
    for (; k + 8 < width; k += 8) {
        const __m512i here = widened(in + 4 * k);
        const __m512i next = widened(in + 4 * k + 4);
        const __m512i left = _mm512_add_epi16(_mm512_mullo_epi16(here, near), _mm512_mullo_epi16(next, far));
        const __m512i right = _mm512_add_epi16(_mm512_mullo_epi16(here, far), _mm512_mullo_epi16(next, near));
        const __m512i low = _mm512_unpacklo_epi64(left, right);
        const __m512i high = _mm512_unpackhi_epi64(left, right);
        _mm512_storeu_si512(pairs + 8 * k, _mm512_permutex2var_epi64(low, firstHalf, high));
        _mm512_storeu_si512(pairs + 8 * k + 32, _mm512_permutex2var_epi64(low, secondHalf, high));
    }
    return k;
}

// The same 32 channels at a time; returns how many were done. The shortened sums fit 16
// bits (at most 255 x 128), so their high products are OpenCV's.
int mixedRows(const std::int16_t* near, const std::int16_t* far, int nearWeight, int farWeight, int count,
              std::uint8_t* out)
{
    const __m512i nearW = _mm512_set1_epi16(static_cast<short>(nearWeight));
    const __m512i farW = _mm512_set1_epi16(static_cast<short>(farWeight));
    const __m512i two = _mm512_set1_epi16(2);
    int i = 0;
    for (; i + 32 <= count; i += 32) {
        const __m512i mixed = _mm512_add_epi16(_mm512_mulhi_epi16(_mm512_loadu_si512(near + i), nearW),
                                               _mm512_mulhi_epi16(_mm512_loadu_si512(far + i), farW));
        // At most 255 after the shift, never below 0: the narrowing keeps every value.
        const __m512i rounded = _mm512_srai_epi16(_mm512_add_epi16(mixed, two), 2);
        _mm256_storeu_si256(reinterpret_cast<__m256i*>(out + i), _mm512_cvtusepi16_epi8(rounded));
    }
    return i;
}

int halvedRow(const std::uint8_t* upper, const std::uint8_t* lower, int pixels, std::uint8_t* out)
{
    // One channel of two neighbouring pixels side by side, then summed in 16 bits.
    const __m512i neighbours = _mm512_set4_epi32(0x0f0b0e0a, 0x0d090c08, 0x07030602, 0x05010400);
    const __m512i ones = _mm512_set1_epi8(1);
    const __m512i two = _mm512_set1_epi16(2);
    // The pack works within 128-bit quarters: put the eight pairs of pixels back in order.
    const __m512i order = _mm512_setr_epi64(0, 2, 4, 6, 1, 3, 5, 7);
    const auto sums = [&](const std::uint8_t* bytes) {
        return _mm512_maddubs_epi16(_mm512_shuffle_epi8(_mm512_loadu_si512(bytes), neighbours), ones);
    };
    int x = 0;
    for (; x + 16 <= pixels; x += 16) {
        const std::uint8_t* u = upper + 8 * x;
        const std::uint8_t* l = lower + 8 * x;
        const __m512i first = _mm512_srli_epi16(_mm512_add_epi16(_mm512_add_epi16(sums(u), sums(l)), two), 2);
        const __m512i second =
            _mm512_srli_epi16(_mm512_add_epi16(_mm512_add_epi16(sums(u + 64), sums(l + 64)), two), 2);
        _mm512_storeu_si512(out + 4 * x, _mm512_permutexvar_epi64(order, _mm512_packus_epi16(first, second)));
    }
    return x;
}

} // namespace BlurAvx512
