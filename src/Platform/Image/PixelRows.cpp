#include "Platform/Image/PixelRows.h"

#include "Platform/Image/PixelRowsLoops.h"
#include "Platform/Image/PixelRowsPaths.h"
#include "Support/ProcessorFeatures.h"

// Each kernel on the widest path at hand, chosen on every call.
namespace PixelRows {

using Pixel = std::uint32_t;
using ProcessorFeatures::hasAvx2;
using ProcessorFeatures::hasAvx512;

void lerpRows(const Pixel* __restrict a, const Pixel* __restrict b, std::uint32_t w, Pixel* __restrict out, int count)
{
    if (hasAvx512()) {
        PixelRowsAvx512::lerpRows(a, b, w, out, count);
        return;
    }
    if (hasAvx2()) {
        PixelRowsAvx2::lerpRows(a, b, w, out, count);
        return;
    }
    PixelRowsLoops::lerpRows(a, b, w, out, count);
}

void softSteps(float cx, float dy2, float start, float scale, int x0, int count, std::uint32_t* __restrict steps)
{
    if (hasAvx2()) {
        PixelRowsAvx2::softSteps(cx, dy2, start, scale, x0, count, steps);
        return;
    }
    PixelRowsLoops::softSteps(cx, dy2, start, scale, x0, count, steps);
}

void descendingLevels(std::uint32_t* steps, int count)
{
    if (hasAvx2()) {
        PixelRowsAvx2::descendingLevels(steps, count);
        return;
    }
    PixelRowsLoops::descendingLevels(steps, count);
}

void spotlightRun(const Pixel* in, Pixel* out, const std::uint32_t* __restrict levels, int count, Pixel fill)
{
    if (hasAvx2()) {
        PixelRowsAvx2::spotlightRun(in, out, levels, count, fill);
        return;
    }
    PixelRowsLoops::spotlightRun(in, out, levels, count, fill);
}

void spotlightOuterRun(const Pixel* in, Pixel* out, int count, std::uint32_t level, Pixel fill)
{
    if (hasAvx2()) {
        PixelRowsAvx2::spotlightOuterRun(in, out, count, level, fill);
        return;
    }
    PixelRowsLoops::spotlightOuterRun(in, out, count, level, fill);
}

void overRun(const Pixel* in, Pixel* out, const std::uint32_t* __restrict colors, int count)
{
    if (hasAvx2()) {
        PixelRowsAvx2::overRun(in, out, colors, count);
        return;
    }
    PixelRowsLoops::overRun(in, out, colors, count);
}

void overOuterRun(const Pixel* in, Pixel* out, int count, Pixel s)
{
    if (hasAvx2()) {
        PixelRowsAvx2::overOuterRun(in, out, count, s);
        return;
    }
    PixelRowsLoops::overOuterRun(in, out, count, s);
}

void spreadRow(Pixel* row, int count, float g)
{
    if (hasAvx512()) {
        PixelRowsAvx512::spreadRow(row, count, g);
        return;
    }
    if (hasAvx2()) {
        PixelRowsAvx2::spreadRow(row, count, g);
        return;
    }
    PixelRowsLoops::spreadRow(row, count, g);
}

void shiftedLerp(const Pixel* __restrict row, const std::uint32_t* __restrict weights, Pixel* __restrict out, int count)
{
    if (hasAvx2()) {
        PixelRowsAvx2::shiftedLerp(row, weights, out, count);
        return;
    }
    PixelRowsLoops::shiftedLerp(row, weights, out, count);
}

void mergeRun(const Pixel* __restrict red, const Pixel* green, const Pixel* __restrict blue, Pixel* out, int count)
{
    if (hasAvx2()) {
        PixelRowsAvx2::mergeRun(red, green, blue, out, count);
        return;
    }
    PixelRowsLoops::mergeRun(red, green, blue, out, count);
}

void focusRun(const Pixel* in, const Pixel* __restrict blurred, const std::uint32_t* __restrict levels, Pixel* out,
              int count)
{
    if (hasAvx2()) {
        PixelRowsAvx2::focusRun(in, blurred, levels, out, count);
        return;
    }
    PixelRowsLoops::focusRun(in, blurred, levels, out, count);
}

void blueBytes(const Pixel* __restrict in, std::uint8_t* __restrict out, int count)
{
    if (hasAvx2()) {
        PixelRowsAvx2::blueBytes(in, out, count);
        return;
    }
    PixelRowsLoops::blueBytes(in, out, count);
}

} // namespace PixelRows
