#pragma once

#include <cstdint>

// ScaleRows' kernels for wider lanes, one file per instruction set, each built for its own
// (see velnor_area) and called only where ProcessorFeatures has it.
namespace ScaleRowsAvx2 {

using Pixel = std::uint32_t;

void collapseFour(const std::uint32_t* __restrict rb, const std::uint32_t* __restrict ag, int n, Pixel* __restrict out);
void widenTwice(const Pixel* __restrict padded, int n, Pixel* __restrict out);
void widenFourTimes(const Pixel* __restrict padded, int n, Pixel* __restrict out);
void collapseTwoBytes(const std::uint16_t* __restrict sums, int n, int shift, Pixel* __restrict out);
void accumulateRow(const Pixel* __restrict row, int count, bool first, std::uint32_t* __restrict rb,
                   std::uint32_t* __restrict ag);
// Byte sums of blocks of four (sixteen a pixel) averaged into n pixels.
void collapseFourBytes(const std::uint16_t* sums, int n, Pixel* out);

} // namespace ScaleRowsAvx2

namespace ScaleRowsAvx512 {

using Pixel = std::uint32_t;

void widenTwice(const Pixel* __restrict padded, int n, Pixel* __restrict out);
void widenFourTimes(const Pixel* __restrict padded, int n, Pixel* __restrict out);

} // namespace ScaleRowsAvx512
