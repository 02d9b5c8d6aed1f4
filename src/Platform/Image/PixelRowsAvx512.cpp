// PixelRows' loops built for AVX-512 F and BW: this file alone is built for it (see velnor_area).
#include "Platform/Image/PixelRowsPaths.h"

#include "Platform/Image/PixelRowsLoops.h"

namespace PixelRowsAvx512 {

using Pixel = std::uint32_t;

void lerpRows(const Pixel* __restrict a, const Pixel* __restrict b, std::uint32_t w, Pixel* __restrict out, int count)
{
    PixelRowsLoops::lerpRows(a, b, w, out, count);
}

void spreadRow(Pixel* row, int count, float g)
{
    PixelRowsLoops::spreadRow(row, count, g);
}

void focusRingRun(const Pixel* in, const Pixel* lower, const Pixel* upper, std::uint32_t weight, float cx, float dy2,
                  float start, float scale, int x0, int count, Pixel* out)
{
    PixelRowsLoops::focusRingRun(in, lower, upper, weight, cx, dy2, start, scale, x0, count, out);
}

void fringeRun(const Pixel* red, const std::uint32_t* redWeights, const Pixel* blue, const std::uint32_t* blueWeights,
               const Pixel* green, Pixel* out, int count)
{
    PixelRowsLoops::fringeRun(red, redWeights, blue, blueWeights, green, out, count);
}

void lerpRowsRedBlue(const Pixel* a, const Pixel* b, std::uint32_t w, Pixel* out, int count)
{
    PixelRowsLoops::lerpRowsRedBlue(a, b, w, out, count);
}

void fringeOpaqueRun(const Pixel* red, const std::uint32_t* redWeights, const Pixel* blue,
                     const std::uint32_t* blueWeights, const Pixel* green, Pixel* out, int count)
{
    PixelRowsLoops::fringeOpaqueRun(red, redWeights, blue, blueWeights, green, out, count);
}

} // namespace PixelRowsAvx512
