// The lane noise generator for AVX-512 F and BW: this file alone is built for it (see
// velnor_area).
#include "Platform/Image/NoiseRows.h"

#include <immintrin.h>

// GCC 12's AVX-512 headers start some results from an undefined register, which it then
// warns about.
#pragma GCC diagnostic ignored "-Wmaybe-uninitialized"

namespace GeneratorsAvx512 {
namespace {

// Rows firstRow ... firstRow + Count - 1: each row's sixteen chains in one register, kept
// there (the plain loops' arrays would go through memory on every step).
template <int Count>
void laneNoiseRowGroup(std::uint32_t seed, int width, int firstRow, std::uint32_t* rows, std::ptrdiff_t stride)
{
    const __m512i color = _mm512_set1_epi32(0x00ffffff);
    const __m512i opaque = _mm512_set1_epi32(static_cast<int>(0xff000000u));
    __m512i state[Count];
    for (int r = 0; r < Count; ++r) {
        alignas(64) std::uint32_t lanes[NoiseRows::kLanes];
        for (int j = 0; j < NoiseRows::kLanes; ++j) {
            lanes[j] = NoiseRows::laneSeed(seed, firstRow + r, j);
        }
        state[r] = _mm512_load_si512(lanes);
    }
    const auto step = [](__m512i s) {
        s = _mm512_xor_si512(s, _mm512_slli_epi32(s, 13));
        s = _mm512_xor_si512(s, _mm512_srli_epi32(s, 17));
        return _mm512_xor_si512(s, _mm512_slli_epi32(s, 5));
    };
    // (state & color) | opaque
    const auto pixels = [&](__m512i s) { return _mm512_ternarylogic_epi32(s, color, opaque, 0xea); };
    int x = 0;
    for (; x + NoiseRows::kLanes <= width; x += NoiseRows::kLanes) {
        for (int r = 0; r < Count; ++r) {
            state[r] = step(state[r]);
            _mm512_storeu_si512(rows + r * stride + x, pixels(state[r]));
        }
    }
    if (x < width) {
        const auto tail = static_cast<__mmask16>((1u << (width - x)) - 1);
        for (int r = 0; r < Count; ++r) {
            _mm512_mask_storeu_epi32(rows + r * stride + x, tail, pixels(step(state[r])));
        }
    }
}

} // namespace

void laneNoiseRows(std::uint32_t seed, int width, int firstRow, int count, std::uint32_t* rows, std::ptrdiff_t stride)
{
    int r = 0;
    for (; r + 4 <= count; r += 4) {
        laneNoiseRowGroup<4>(seed, width, firstRow + r, rows + r * stride, stride);
    }
    for (; r < count; ++r) {
        laneNoiseRowGroup<1>(seed, width, firstRow + r, rows + r * stride, stride);
    }
}

} // namespace GeneratorsAvx512
