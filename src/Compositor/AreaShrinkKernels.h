#pragma once

#include <emmintrin.h>

#include <cstdint>
#include <cstring>

// The area shrink's row and column mixing, written once and built for each path: the plain
// loops here, which AreaShrink.cpp includes for the plain path and AreaShrinkAvx2.cpp for
// AVX2 lanes beside its own kernels. They are local to each file that includes them
// (static), so no copy built for wider lanes can stand in for the plain one.
namespace AreaShrinkKernels {

// Rows are mixed with 15-bit weights into 1/128 levels (at most 32640, so that columns
// mix with signed 16-bit multiplies), columns with 14-bit weights into bytes.
constexpr int kRowBits = 15;
constexpr int kColumnBits = 14;
constexpr int kMixedShift = kRowBits - 7;

// One tap of three: round(value × 128 × weight), the weight in 1/32768 and below 1, as
// the rounding 16-bit multiply computes it.
static inline std::int32_t tapOfThree(std::uint8_t value, std::int32_t weight)
{
    return (value * 128 * weight + (1 << 14)) >> 15;
}

static inline void mixThreeRows(const std::uint8_t* const* rows, const std::int32_t* weights, int begin, int count,
                                std::int16_t* out)
{
    for (int c = begin; c < count; ++c) {
        out[c] = static_cast<std::int16_t>(tapOfThree(rows[0][c], weights[0]) + tapOfThree(rows[1][c], weights[1]) +
                                           tapOfThree(rows[2][c], weights[2]));
    }
}

// Σ weight × row over the rows of one output row, in 1/128 levels; sums is scratch.
static inline void mixRows(const std::uint8_t* const* rows, const std::int32_t* weights, int taps, int count,
                           std::uint32_t* sums, std::int16_t* out)
{
    constexpr std::uint32_t half = 1u << (kMixedShift - 1);
    for (int c = 0; c < count; ++c) {
        sums[c] = static_cast<std::uint32_t>(weights[0]) * rows[0][c];
    }
    for (int t = 1; t < taps; ++t) {
        const std::uint8_t* row = rows[t];
        const auto w = static_cast<std::uint32_t>(weights[t]);
        for (int c = 0; c < count; ++c) {
            sums[c] += w * row[c];
        }
    }
    for (int c = 0; c < count; ++c) {
        out[c] = static_cast<std::int16_t>((sums[c] + half) >> kMixedShift);
    }
}

static inline __m128i mixedPixel(const std::int16_t* p, const std::int16_t* w)
{
    const __m128i two = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
    const __m128i third = _mm_loadl_epi64(reinterpret_cast<const __m128i*>(p + 8));
    const __m128i first = _mm_madd_epi16(_mm_unpacklo_epi16(two, _mm_srli_si128(two, 8)),
                                         _mm_loadu_si128(reinterpret_cast<const __m128i*>(w)));
    const __m128i last = _mm_madd_epi16(_mm_unpacklo_epi16(third, _mm_setzero_si128()),
                                        _mm_loadu_si128(reinterpret_cast<const __m128i*>(w + 16)));
    return _mm_add_epi32(first, last);
}

constexpr int kColumnShift = kColumnBits + 7;

static inline void storePixel(__m128i sum, std::uint8_t* out)
{
    const __m128i shifted = _mm_srai_epi32(_mm_add_epi32(sum, _mm_set1_epi32(1 << (kColumnShift - 1))), kColumnShift);
    const __m128i words = _mm_packs_epi32(shifted, shifted);
    const int bytes = _mm_cvtsi128_si32(_mm_packus_epi16(words, words));
    std::memcpy(out, &bytes, 4);
}

static inline void mixThreeColumns(const std::int16_t* mixed, const int* first, const std::int16_t* pairs, int begin,
                                   int end, std::uint8_t* out)
{
    for (int x = begin; x < end; ++x) {
        const std::int16_t* w = pairs + 32 * static_cast<std::size_t>(x / 2) + 8 * (x % 2);
        storePixel(mixedPixel(mixed + 4 * first[x], w), out + 4 * x);
    }
}

} // namespace AreaShrinkKernels

// The same for AVX2, sixteen channels or two output pixels at a time: this file alone is
// built for it (see velnor_area), and AreaShrink calls it only where ProcessorFeatures has it.
namespace AreaShrinkAvx2 {

void mixThreeRows(const std::uint8_t* const* rows, const std::int32_t* weights, int count, std::int16_t* out);
void mixRows(const std::uint8_t* const* rows, const std::int32_t* weights, int taps, int count, std::uint32_t* sums,
             std::int16_t* out);
void mixThreeColumns(const std::int16_t* mixed, const int* first, const std::int16_t* pairs, int width,
                     std::uint8_t* out);

} // namespace AreaShrinkAvx2

// The same for AVX-512 F and BW (this file alone built for them), 32 channels or sixteen
// output pixels at a time. The columns' kernel reads each four output pixels' taps from a
// window of eight source pixels starting at windows[group] (the third taps from the window
// two pixels on), through a table per group of four: the word of the window each channel
// takes for its first two taps, side by side; the weights of those (w0, w1 four times for
// each pixel); then the third's (w2, 0 four times for each). Groups run to a multiple of
// sixteen pixels, windows past the row's end: mixed has kWindowSlack words of room after
// the row.
namespace AreaShrinkAvx512 {

constexpr int kWindowPixels = 8;
constexpr int kWindowSlack = 4 * (kWindowPixels + 2);

struct alignas(64) GroupTable {
    std::int16_t picks[32];
    std::int16_t firstTwo[32];
    std::int16_t third[32];
};

// ahead holds the two source rows the next output row needs first (null where none), read
// into the cache while these are mixed: a row spans pages, where the hardware prefetcher stops.
void mixThreeRows(const std::uint8_t* const* rows, const std::int32_t* weights, int count, std::int16_t* out,
                  const std::uint8_t* const* ahead);
// Output rows of rowCount (one or two) mixed rows into outs: the tables, read once for all
// of them, outweigh a row's data.
void mixThreeColumns(const std::int16_t* const* mixed, int rowCount, const int* windows, const GroupTable* groups,
                     int width, std::uint8_t* const* outs);

} // namespace AreaShrinkAvx512

// The columns' kernel again for AVX-512 with VNNI (this file alone built for it), whose
// multiply-adds sum as they go.
namespace AreaShrinkAvx512Vnni {

void mixThreeColumns(const std::int16_t* const* mixed, int rowCount, const int* windows,
                     const AreaShrinkAvx512::GroupTable* groups, int width, std::uint8_t* const* outs);

} // namespace AreaShrinkAvx512Vnni
