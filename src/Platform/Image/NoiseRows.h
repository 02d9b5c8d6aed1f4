#pragma once

#include <cstddef>
#include <cstdint>

// The noise generator's rows, written once for each path: Generators.cpp makes them a row
// at a time, GeneratorsAvx2.cpp eight rows side by side and the leftover columns with these.
// Local to each file that includes them (static).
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

} // namespace NoiseRows

// Generators::noiseRows for count rows (at most eight) from firstRow, for AVX2: this file
// alone is built for it (see velnor_area), used only where ProcessorFeatures has it.
namespace GeneratorsAvx2 {

void noiseRows(std::uint32_t seed, int width, int firstRow, int count, std::uint32_t* rows, std::ptrdiff_t stride);

} // namespace GeneratorsAvx2
