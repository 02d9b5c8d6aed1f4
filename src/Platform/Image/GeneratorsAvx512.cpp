// The lane noise generator for AVX-512 F and BW: this file alone is built for it (see
// velnor_area).
#include "Platform/Image/NoiseRows.h"

namespace GeneratorsAvx512 {

void laneNoiseRows(std::uint32_t seed, int width, int firstRow, int count, std::uint32_t* rows, std::ptrdiff_t stride)
{
    NoiseRows::laneNoiseRows(seed, width, firstRow, count, rows, stride);
}

} // namespace GeneratorsAvx512
