// The noise generator for AVX2: this file alone is built for it (see velnor_area).
#include "Platform/Image/NoiseRows.h"

#include <immintrin.h>

#include <array>
#include <cstddef>

namespace GeneratorsAvx2 {
namespace {

// xorshift32 is linear in the bits of its state: its state n steps on is the exclusive or of
// what n steps make of each of the state's set bits alone. Kept per thread for the last n.
struct NoiseJump {
    int steps = -1;
    std::array<std::uint32_t, 32> images{};
};

const NoiseJump& noiseJumpOf(int steps)
{
    thread_local NoiseJump jump;
    if (jump.steps != steps) {
        for (int bit = 0; bit < 32; ++bit) {
            std::uint32_t state = 1u << bit;
            for (int i = 0; i < steps; ++i) {
                state ^= state << 13;
                state ^= state >> 17;
                state ^= state << 5;
            }
            jump.images[static_cast<std::size_t>(bit)] = state;
        }
        jump.steps = steps;
    }
    return jump;
}

std::uint32_t jumpedNoiseState(const NoiseJump& jump, std::uint32_t state)
{
    std::uint32_t result = 0;
    for (int bit = 0; bit < 32; ++bit) {
        result ^= (state >> bit & 1u) != 0 ? jump.images[static_cast<std::size_t>(bit)] : 0u;
    }
    return result;
}

// Eight steps of the rows' chains in state's lanes, stored as columns x ... x + 7 of the
// first count rows by an 8 x 8 transpose.
inline void noiseBlock(__m256i& state, int x, int count, std::uint32_t* rows, std::ptrdiff_t stride)
{
    const __m256i color = _mm256_set1_epi32(0x00ffffff);
    const __m256i opaque = _mm256_set1_epi32(static_cast<int>(0xff000000u));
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

} // namespace

// A row's chain is serial, so eight rows run side by side in the lanes of one register; the
// rows' second halves start from their states jumped ahead and run beside the first halves,
// two chains at once where one alone waits on each step.
void noiseRows(std::uint32_t seed, int width, int firstRow, int count, std::uint32_t* rows, std::ptrdiff_t stride)
{
    const int blocks = width / 8;
    const int firstHalf = blocks / 2;
    const NoiseJump& jump = noiseJumpOf(8 * firstHalf);
    alignas(32) std::uint32_t lanes[8];
    alignas(32) std::uint32_t jumped[8];
    for (int lane = 0; lane < 8; ++lane) {
        lanes[lane] = NoiseRows::noiseSeed(seed, firstRow + lane);
        jumped[lane] = jumpedNoiseState(jump, lanes[lane]);
    }
    __m256i first = _mm256_load_si256(reinterpret_cast<const __m256i*>(lanes));
    __m256i second = _mm256_load_si256(reinterpret_cast<const __m256i*>(jumped));
    for (int b = 0; b < firstHalf; ++b) {
        noiseBlock(first, 8 * b, count, rows, stride);
        noiseBlock(second, 8 * (firstHalf + b), count, rows, stride);
    }
    if (blocks % 2 != 0) {
        noiseBlock(second, 8 * (blocks - 1), count, rows, stride);
    }
    _mm256_store_si256(reinterpret_cast<__m256i*>(lanes), second);
    for (int r = 0; r < count; ++r) {
        NoiseRows::noiseRow(lanes[r], 8 * blocks, width, rows + r * stride);
    }
}

void laneNoiseRows(std::uint32_t seed, int width, int firstRow, int count, std::uint32_t* rows, std::ptrdiff_t stride)
{
    NoiseRows::laneNoiseRows(seed, width, firstRow, count, rows, stride);
}

} // namespace GeneratorsAvx2
