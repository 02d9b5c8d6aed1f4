#pragma once

#include <cstddef>
#include <cstdint>

// The noise generators' rows, written once for each path: Generators.cpp makes them a row
// at a time, GeneratorsAvx2.cpp eight rows side by side and the leftover columns with these;
// the lane noise's loops are built as they are for the plain path and for wider lanes
// (GeneratorsAvx2.cpp, GeneratorsAvx512.cpp). Local to each file that includes them
// (static), so no copy built for wider lanes can stand in for the plain one.
namespace NoiseRows {

// xorshift32 seeded per row, so bands give the same noise on any thread count.
static inline std::uint32_t noiseSeed(std::uint32_t seed, int row)
{
    const std::uint32_t state = (seed ^ 0x9e3779b9u) + static_cast<std::uint32_t>(row) * 0x85ebca6bu;
    return state == 0 ? 1u : state;
}

static inline void noiseRow(std::uint32_t state, int from, int width, std::uint32_t* row)
{
    for (int x = from; x < width; ++x) {
        state ^= state << 13;
        state ^= state >> 17;
        state ^= state << 5;
        row[x] = 0xff000000u | (state & 0x00ffffffu);
    }
}

// Generators::laneNoiseRows: column x of a row is the next step of the row's chain x mod 16,
// sixteen xorshift32 chains side by side filling sixteen neighbouring columns at once,
// stored as they come out, several rows run together so that no step waits on the one
// before it.
constexpr int kLanes = 16;

// The first state of a row's chain: row and lane mixed into the seed, so bands give the same
// noise on any thread count and neighbouring chains start far apart.
static inline std::uint32_t laneSeed(std::uint32_t seed, int row, int lane)
{
    const std::uint32_t chain = static_cast<std::uint32_t>(row) * kLanes + static_cast<std::uint32_t>(lane);
    std::uint32_t h = (seed * 0x9e3779b9u) ^ (chain * 0x85ebca6bu);
    h ^= h >> 16;
    h *= 0x85ebca6bu;
    h ^= h >> 13;
    h *= 0xc2b2ae35u;
    h ^= h >> 16;
    return h == 0 ? 1u : h;
}

static inline std::uint32_t nextState(std::uint32_t state)
{
    state ^= state << 13;
    state ^= state >> 17;
    state ^= state << 5;
    return state;
}

// Rows firstRow ... firstRow + Count - 1, row r at rows + r * stride.
template <int Count>
static inline void laneNoiseRowGroup(std::uint32_t seed, int width, int firstRow, std::uint32_t* rows,
                                     std::ptrdiff_t stride)
{
    std::uint32_t state[Count][kLanes];
    for (int r = 0; r < Count; ++r) {
        for (int j = 0; j < kLanes; ++j) {
            state[r][j] = laneSeed(seed, firstRow + r, j);
        }
    }
    int x = 0;
    for (; x + kLanes <= width; x += kLanes) {
        for (int r = 0; r < Count; ++r) {
            std::uint32_t* out = rows + r * stride + x;
            for (int j = 0; j < kLanes; ++j) {
                state[r][j] = nextState(state[r][j]);
                out[j] = 0xff000000u | (state[r][j] & 0x00ffffffu);
            }
        }
    }
    for (int r = 0; r < Count; ++r) {
        std::uint32_t* out = rows + r * stride;
        for (int j = 0; x + j < width; ++j) {
            out[x + j] = 0xff000000u | (nextState(state[r][j]) & 0x00ffffffu);
        }
    }
}

static inline void laneNoiseRows(std::uint32_t seed, int width, int firstRow, int count, std::uint32_t* rows,
                                 std::ptrdiff_t stride)
{
    int r = 0;
    for (; r + 4 <= count; r += 4) {
        laneNoiseRowGroup<4>(seed, width, firstRow + r, rows + r * stride, stride);
    }
    for (; r < count; ++r) {
        laneNoiseRowGroup<1>(seed, width, firstRow + r, rows + r * stride, stride);
    }
}

} // namespace NoiseRows

// Generators::noiseRows for count rows (at most eight) from firstRow, and laneNoiseRows, for
// AVX2: this file alone is built for it (see velnor_area), used only where ProcessorFeatures
// has it.
namespace GeneratorsAvx2 {

void noiseRows(std::uint32_t seed, int width, int firstRow, int count, std::uint32_t* rows, std::ptrdiff_t stride);
void laneNoiseRows(std::uint32_t seed, int width, int firstRow, int count, std::uint32_t* rows, std::ptrdiff_t stride);

} // namespace GeneratorsAvx2

// Generators::laneNoiseRows for AVX-512 F and BW.
namespace GeneratorsAvx512 {

void laneNoiseRows(std::uint32_t seed, int width, int firstRow, int count, std::uint32_t* rows, std::ptrdiff_t stride);

} // namespace GeneratorsAvx512
