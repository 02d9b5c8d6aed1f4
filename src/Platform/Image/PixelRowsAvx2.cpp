// PixelRows' loops built for AVX2: this file alone is built for it (see velnor_area).
#include "Platform/Image/PixelRowsPaths.h"

#include "Platform/Image/PixelRowsLoops.h"

namespace PixelRowsAvx2 {

void lerpRows(const Pixel* __restrict a, const Pixel* __restrict b, std::uint32_t w, Pixel* __restrict out, int count)
{
    PixelRowsLoops::lerpRows(a, b, w, out, count);
}

void softSteps(float cx, float dy2, float start, float scale, int x0, int count, std::uint32_t* __restrict steps)
{
    PixelRowsLoops::softSteps(cx, dy2, start, scale, x0, count, steps);
}

void descendingLevels(std::uint32_t* steps, int count)
{
    PixelRowsLoops::descendingLevels(steps, count);
}

void spotlightRun(const Pixel* in, Pixel* out, const std::uint32_t* __restrict levels, int count, Pixel fill)
{
    PixelRowsLoops::spotlightRun(in, out, levels, count, fill);
}

void spotlightOuterRun(const Pixel* in, Pixel* out, int count, std::uint32_t level, Pixel fill)
{
    PixelRowsLoops::spotlightOuterRun(in, out, count, level, fill);
}

void overRun(const Pixel* in, Pixel* out, const std::uint32_t* __restrict colors, int count)
{
    PixelRowsLoops::overRun(in, out, colors, count);
}

void overOuterRun(const Pixel* in, Pixel* out, int count, Pixel s)
{
    PixelRowsLoops::overOuterRun(in, out, count, s);
}

void spreadRow(Pixel* row, int count, float g)
{
    PixelRowsLoops::spreadRow(row, count, g);
}

void shiftedLerp(const Pixel* __restrict row, const std::uint32_t* __restrict weights, Pixel* __restrict out, int count)
{
    PixelRowsLoops::shiftedLerp(row, weights, out, count);
}

void mergeRun(const Pixel* __restrict red, const Pixel* green, const Pixel* __restrict blue, Pixel* out, int count)
{
    PixelRowsLoops::mergeRun(red, green, blue, out, count);
}

void focusRun(const Pixel* in, const Pixel* __restrict blurred, const std::uint32_t* __restrict levels, Pixel* out,
              int count)
{
    PixelRowsLoops::focusRun(in, blurred, levels, out, count);
}

void blueBytes(const Pixel* __restrict in, std::uint8_t* __restrict out, int count)
{
    PixelRowsLoops::blueBytes(in, out, count);
}

} // namespace PixelRowsAvx2
