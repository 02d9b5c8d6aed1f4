#pragma once

#include <cstdint>

// PixelRows' loops built for wider lanes, one file per instruction set, each built for its
// own (see velnor_area) and called only where ProcessorFeatures has it.
namespace PixelRowsAvx2 {

using Pixel = std::uint32_t;

void lerpRows(const Pixel* __restrict a, const Pixel* __restrict b, std::uint32_t w, Pixel* __restrict out, int count);
void softSteps(float cx, float dy2, float start, float scale, int x0, int count, std::uint32_t* __restrict steps);
void descendingLevels(std::uint32_t* steps, int count);
void spotlightRun(const Pixel* in, Pixel* out, const std::uint32_t* __restrict levels, int count, Pixel fill);
void spotlightOuterRun(const Pixel* in, Pixel* out, int count, std::uint32_t level, Pixel fill);
void overRun(const Pixel* in, Pixel* out, const std::uint32_t* __restrict colors, int count);
void overOuterRun(const Pixel* in, Pixel* out, int count, Pixel s);
void spreadRow(Pixel* row, int count, float g);
void shiftedLerp(const Pixel* __restrict row, const std::uint32_t* __restrict weights, Pixel* __restrict out,
                 int count);
void mergeRun(const Pixel* __restrict red, const Pixel* green, const Pixel* __restrict blue, Pixel* out, int count);
void focusRun(const Pixel* in, const Pixel* __restrict blurred, const std::uint32_t* __restrict levels, Pixel* out,
              int count);
void blueBytes(const Pixel* __restrict in, std::uint8_t* __restrict out, int count);

} // namespace PixelRowsAvx2

namespace PixelRowsAvx512 {

using Pixel = std::uint32_t;

void lerpRows(const Pixel* __restrict a, const Pixel* __restrict b, std::uint32_t w, Pixel* __restrict out, int count);
void spreadRow(Pixel* row, int count, float g);

} // namespace PixelRowsAvx512
