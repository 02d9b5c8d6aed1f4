/*
 * Forwards each row operation to one of several builds of the same loop, picked by what the
 * processor reports. Calls go through a table of function pointers, AVX2 or plain, unless an
 * operation has an AVX-512 build, which is tried first. Spreading has one more path, a byte lookup
 * whose table is cached per thread, and the opacity test picks between the blend rows' loops
 * instead. Apart from that cache nothing is kept between calls, so bands on several threads can
 * call in here at once.
 */
#include "Platform/Image/PixelRows.h"

#include "Platform/Image/BlendRowsLoops.h"
#include "Platform/Image/BlendRowsPaths.h"
#include "Platform/Image/PixelRowsLoops.h"
#include "Platform/Image/PixelRowsPaths.h"
#include "Support/ProcessorFeatures.h"

#include <array>
#include <cstring>

namespace PixelRows {
namespace {

using ProcessorFeatures::hasAvx2;
using ProcessorFeatures::hasAvx512;

// The loops on the widest path at hand, chosen on every call.
const PixelRowsKernels& kernels()
{
    // A compile-time constant, so reaching the table from many threads needs no guarded
    // initialisation.
    static constexpr PixelRowsKernels plain = PixelRowsLoops::kernels();
    return hasAvx2() ? PixelRowsAvx2::kernels : plain;
}

} // namespace

using Pixel = std::uint32_t;

void lerpRows(const Pixel* __restrict a, const Pixel* __restrict b, std::uint32_t w, Pixel* __restrict out, int count)
{
    // Tested before kernels(), which knows only the AVX2 and plain tables and would settle for the
    // narrower path.
    if (hasAvx512()) {
        PixelRowsAvx512::lerpRows(a, b, w, out, count);
        return;
    }
    kernels().lerpRows(a, b, w, out, count);
}

// Has no AVX-512 branch, so the table's choice stands even where hasAvx512() is true.
void softSteps(float cx, float dy2, float start, float scale, int x0, int count, std::uint32_t* __restrict steps)
{
    kernels().softSteps(cx, dy2, start, scale, x0, count, steps);
}

void descendingLevels(std::uint32_t* steps, int count)
{
    kernels().descendingLevels(steps, count);
}

// Only levels is declared __restrict: it must not overlap what is written through out, while in
// and out carry no such promise.
void spotlightRun(const Pixel* in, Pixel* out, const std::uint32_t* __restrict levels, int count, Pixel fill)
{
    kernels().spotlightRun(in, out, levels, count, fill);
}

void spotlightOuterRun(const Pixel* in, Pixel* out, int count, std::uint32_t level, Pixel fill)
{
    kernels().spotlightOuterRun(in, out, count, level, fill);
}

void overRun(const Pixel* in, Pixel* out, const std::uint32_t* __restrict colors, int count)
{
    kernels().overRun(in, out, colors, count);
}

void overOuterRun(const Pixel* in, Pixel* out, int count, Pixel s)
{
    kernels().overOuterRun(in, out, count, s);
}

namespace {

// spreadRow's value of each colour byte at g, as the plain loop gives it: a byte table that
// VBMI looks up 64 bytes at a time. Grain spreads many rows by one g, so each thread keeps
// its last table.
const std::uint8_t* spreadTable(float g)
{
    struct Table {
        std::uint32_t gBits = 0;
        bool isMade = false;
        std::array<std::uint8_t, 256> bytes {};
    };
    // One table per thread needs no lock, but the returned pointer shows new contents once the
    // same thread asks for another g.
    thread_local Table table;
    std::uint32_t bits = 0;
    std::memcpy(&bits, &g, sizeof bits);
    // The flag is needed because zero bits are also the key of g = 0.0f, which would otherwise
    // match the unfilled table. Comparing bits rather than floats lets a NaN match itself too.
    if (!table.isMade || table.gBits != bits) {
        std::array<Pixel, 256> greys {};
        for (std::uint32_t c = 0; c < 256; ++c) {
            // The byte under test sits in the blue channel of an opaque pixel: c = 200 gives
            // 0xff0000c8, and the low byte read back below becomes entry 200.
            greys[c] = 0xff000000u | c;
        }
        PixelRowsLoops::spreadRow(greys.data(), 256, g);
        for (std::size_t c = 0; c < 256; ++c) {
            table.bytes[c] = static_cast<std::uint8_t>(greys[c] & 0xff);
        }
        table.gBits = bits;
        table.isMade = true;
    }
    return table.bytes.data();
}

} // namespace

void spreadRow(Pixel* row, int count, float g)
{
    // The narrowest requirement comes first, since the plain AVX-512 test below would otherwise
    // take these processors as well.
    if (ProcessorFeatures::hasAvx512Vbmi()) {
        PixelRowsAvx512Vbmi::mapColorBytes(row, count, spreadTable(g));
        return;
    }
    if (hasAvx512()) {
        PixelRowsAvx512::spreadRow(row, count, g);
        return;
    }
    kernels().spreadRow(row, count, g);
}

void fringeRun(const Pixel* red, const std::uint32_t* redWeights, const Pixel* blue, const std::uint32_t* blueWeights,
               const Pixel* green, Pixel* out, int count)
{
    if (hasAvx512()) {
        PixelRowsAvx512::fringeRun(red, redWeights, blue, blueWeights, green, out, count);
        return;
    }
    kernels().fringeRun(red, redWeights, blue, blueWeights, green, out, count);
}

void lerpRowsRedBlue(const Pixel* a, const Pixel* b, std::uint32_t w, Pixel* out, int count)
{
    if (hasAvx512()) {
        PixelRowsAvx512::lerpRowsRedBlue(a, b, w, out, count);
        return;
    }
    kernels().lerpRowsRedBlue(a, b, w, out, count);
}

void fringeOpaqueRun(const Pixel* red, const std::uint32_t* redWeights, const Pixel* blue,
                     const std::uint32_t* blueWeights, const Pixel* green, Pixel* out, int count)
{
    if (hasAvx512()) {
        PixelRowsAvx512::fringeOpaqueRun(red, redWeights, blue, blueWeights, green, out, count);
        return;
    }
    kernels().fringeOpaqueRun(red, redWeights, blue, blueWeights, green, out, count);
}

bool isOpaqueRow(const Pixel* row, int count)
{
    return hasAvx2() ? BlendRowsAvx2::isOpaqueRow(row, count) : BlendRowsLoops::isOpaqueRow(row, count);
}

void focusRun(const Pixel* in, const Pixel* __restrict blurred, const std::uint32_t* __restrict levels, Pixel* out,
              int count)
{
    kernels().focusRun(in, blurred, levels, out, count);
}

// Takes the same cx, dy2, start, scale and x0 as softSteps, where focusRun expects a finished
// array of levels.
void focusRingRun(const Pixel* in, const Pixel* lower, const Pixel* upper, std::uint32_t weight, float cx, float dy2,
                  float start, float scale, int x0, int count, Pixel* out)
{
    if (hasAvx512()) {
        PixelRowsAvx512::focusRingRun(in, lower, upper, weight, cx, dy2, start, scale, x0, count, out);
        return;
    }
    kernels().focusRingRun(in, lower, upper, weight, cx, dy2, start, scale, x0, count, out);
}

void blueBytes(const Pixel* __restrict in, std::uint8_t* __restrict out, int count)
{
    kernels().blueBytes(in, out, count);
}

} // namespace PixelRows
