#include "Platform/Vision/PictureInputKernels.h"

#include <immintrin.h>

#include <algorithm>
#include <cstring>

namespace PictureInputKernels {
namespace {

// (GCC's sixteen-lane conversions and permutes start from an undefined register, which it
// then warns about.)
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wmaybe-uninitialized"

// count (at most 16) bytes as floats.
inline __m512 bytesAsFloats(const std::uint8_t* at, int count)
{
    alignas(16) std::uint8_t some[16] = {};
    std::memcpy(some, at, static_cast<std::size_t>(count));
    return _mm512_cvtepi32_ps(_mm512_cvtepu8_epi32(_mm_load_si128(reinterpret_cast<const __m128i*>(some))));
}

inline __m512 sixteenBytesAsFloats(const std::uint8_t* at)
{
    return _mm512_cvtepi32_ps(_mm512_cvtepu8_epi32(_mm_loadu_si128(reinterpret_cast<const __m128i*>(at))));
}

// The four pixels' sums of tap j of a group, in one register.
inline __m512 tapValues(const float* sums, const ColumnTaps& taps, std::size_t tap)
{
    const std::array<int, 4>& at = taps.at[tap];
    __m512 values = _mm512_castps128_ps512(_mm_loadu_ps(sums + at[0]));
    values = _mm512_insertf32x4(values, _mm_loadu_ps(sums + at[1]), 1);
    values = _mm512_insertf32x4(values, _mm_loadu_ps(sums + at[2]), 2);
    values = _mm512_insertf32x4(values, _mm_loadu_ps(sums + at[3]), 3);
    return _mm512_mul_ps(_mm512_loadu_ps(taps.shares[tap].data()), values);
}

// A group's lanes to red, green and blue of 0...1 at out.
inline void storeGroup(__m512 acc, int pixels, float* out)
{
    constexpr float toUnit = 1.0f / 255.0f;
    // Blue, green, red, alpha per pixel to red, green, blue.
    const __m512i order = _mm512_setr_epi32(2, 1, 0, 6, 5, 4, 10, 9, 8, 14, 13, 12, 0, 0, 0, 0);
    const __m512 rgb = _mm512_permutexvar_ps(order, _mm512_mul_ps(acc, _mm512_set1_ps(toUnit)));
    _mm512_mask_storeu_ps(out, static_cast<__mmask16>((1u << (3 * pixels)) - 1), rgb);
}

} // namespace

void addRowAvx512(const std::uint8_t* __restrict bytes, int count, float share, bool first, float* __restrict sums)
{
    addRowLoop(bytes, count, share, first, sums);
}

void sumRowsAvx512(const std::uint8_t* const* rows, const float* share, int count, int length, float* __restrict sums)
{
    constexpr int kStrip = 64;
    // The rows are read side by side, faster than the processor fetches them ahead alone.
    constexpr int kAhead = 512;
    int x = 0;
    for (; x + kStrip <= length; x += kStrip) {
        const bool ahead = x + kAhead < length;
        __m512 acc[4];
        const __m512 first = _mm512_set1_ps(share[0]);
#pragma GCC unroll 4
        for (int k = 0; k < 4; ++k)
            acc[k] = _mm512_mul_ps(first, sixteenBytesAsFloats(rows[0] + x + 16 * k));
        if (ahead)
            _mm_prefetch(reinterpret_cast<const char*>(rows[0] + x + kAhead), _MM_HINT_T0);
        for (int i = 1; i < count; ++i) {
            const __m512 weight = _mm512_set1_ps(share[i]);
            const std::uint8_t* bytes = rows[i] + x;
            if (ahead)
                _mm_prefetch(reinterpret_cast<const char*>(bytes + kAhead), _MM_HINT_T0);
#pragma GCC unroll 4
            for (int k = 0; k < 4; ++k)
                acc[k] = _mm512_add_ps(acc[k], _mm512_mul_ps(weight, sixteenBytesAsFloats(bytes + 16 * k)));
        }
#pragma GCC unroll 4
        for (int k = 0; k < 4; ++k)
            _mm512_storeu_ps(sums + x + 16 * k, acc[k]);
    }
    for (; x < length; x += 16) {
        const int some = std::min(16, length - x);
        __m512 acc = _mm512_mul_ps(_mm512_set1_ps(share[0]), bytesAsFloats(rows[0] + x, some));
        for (int i = 1; i < count; ++i)
            acc = _mm512_add_ps(acc, _mm512_mul_ps(_mm512_set1_ps(share[i]), bytesAsFloats(rows[i] + x, some)));
        _mm512_mask_storeu_ps(sums + x, static_cast<__mmask16>((1u << some) - 1), acc);
    }
}

void sumColumnsAvx512(const float* sums, const ColumnTaps& taps, int width, float* out)
{
    const std::size_t groups = taps.groups.size();
    const auto pixelsOf = [width](std::size_t g) { return std::min(4, width - static_cast<int>(4 * g)); };
    std::size_t g = 0;
    for (; g + 1 < groups; g += 2) {
        const FourPixels& one = taps.groups[g];
        const FourPixels& two = taps.groups[g + 1];
        if (one.taps != two.taps)
            break;
        __m512 first = _mm512_setzero_ps();
        __m512 second = _mm512_setzero_ps();
        for (int j = 0; j < one.taps; ++j) {
            first = _mm512_add_ps(first, tapValues(sums, taps, one.first + static_cast<std::size_t>(j)));
            second = _mm512_add_ps(second, tapValues(sums, taps, two.first + static_cast<std::size_t>(j)));
        }
        storeGroup(first, pixelsOf(g), out + 12 * g);
        storeGroup(second, pixelsOf(g + 1), out + 12 * (g + 1));
    }
    for (; g < groups; ++g) {
        const FourPixels& group = taps.groups[g];
        __m512 acc = _mm512_setzero_ps();
        for (int j = 0; j < group.taps; ++j)
            acc = _mm512_add_ps(acc, tapValues(sums, taps, group.first + static_cast<std::size_t>(j)));
        storeGroup(acc, pixelsOf(g), out + 12 * g);
    }
}

} // namespace PictureInputKernels

#pragma GCC diagnostic pop
