// The noise generator for AVX2: this file alone is built for it (see velnor_area).
#include "Platform/Image/NoiseRows.h"

#include <immintrin.h>

#include <cstddef>

namespace GeneratorsAvx2 {

// A row's chain is serial, so eight rows run side by side in the lanes of one register;
// each eight steps are turned into eight row pieces by an 8 x 8 transpose.
void noiseRows(std::uint32_t seed, int width, int firstRow, int count, std::uint32_t* rows, std::ptrdiff_t stride)
{
    alignas(32) std::uint32_t lanes[8];
    for (int lane = 0; lane < 8; ++lane) {
        lanes[lane] = NoiseRows::noiseSeed(seed, firstRow + lane);
    }
    __m256i state = _mm256_load_si256(reinterpret_cast<const __m256i*>(lanes));
    const __m256i color = _mm256_set1_epi32(0x00ffffff);
    const __m256i opaque = _mm256_set1_epi32(static_cast<int>(0xff000000u));
    int x = 0;
    for (; x + 8 <= width; x += 8) {
        __m256i v[8];
        for (__m256i& step : v) {
            state = _mm256_xor_si256(state, _mm256_slli_epi32(state, 13));
            state = _mm256_xor_si256(state, _mm256_srli_epi32(state, 17));
            state = _mm256_xor_si256(state, _mm256_slli_epi32(state, 5));
            step = _mm256_or_si256(_mm256_and_si256(state, color), opaque);
        }
        __m256i t[8];
        for (int k = 0; k < 8; k += 2) {
            t[k] = _mm256_unpacklo_epi32(v[k], v[k + 1]);
            t[k + 1] = _mm256_unpackhi_epi32(v[k], v[k + 1]);
        }
        __m256i u[8];
        for (int k = 0; k < 8; k += 4) {
            u[k] = _mm256_unpacklo_epi64(t[k], t[k + 2]);
            u[k + 1] = _mm256_unpackhi_epi64(t[k], t[k + 2]);
            u[k + 2] = _mm256_unpacklo_epi64(t[k + 1], t[k + 3]);
            u[k + 3] = _mm256_unpackhi_epi64(t[k + 1], t[k + 3]);
        }
        for (int r = 0; r < count; ++r) {
            const __m256i row = r < 4 ? _mm256_permute2x128_si256(u[r], u[r + 4], 0x20)
                                      : _mm256_permute2x128_si256(u[r - 4], u[r], 0x31);
            _mm256_storeu_si256(reinterpret_cast<__m256i*>(rows + r * stride + x), row);
        }
    }
    _mm256_store_si256(reinterpret_cast<__m256i*>(lanes), state);
    for (int r = 0; r < count; ++r) {
        NoiseRows::noiseRow(lanes[r], x, width, rows + r * stride);
    }
}

} // namespace GeneratorsAvx2
