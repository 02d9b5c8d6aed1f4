#pragma once

#include "Platform/Image/PixelMath.h"

#include <algorithm>
#include <cstdint>

// The blends' plain loops and byte formulas, built once for each path that includes them:
// BlendRows.cpp for the plain one, BlendRowsAvx2.cpp, PixelRows.cpp. They are local to each
// file (static), so no copy built for wider lanes can stand in for the plain one at link time.
namespace BlendRowsLoops {

using Pixel = std::uint32_t;
using namespace PixelMath;

static inline bool isOpaqueRow(const Pixel* row, int count)
{
    Pixel all = 0xffffffffu;
    for (int x = 0; x < count; ++x) {
        all &= row[x];
    }
    return all >= 0xff000000u;
}

// The grain's noise pixel mixed from its two rows. At a quarter or three quarters of the way
// (w 64 or 192: every row of grain twice a pixel's size) each byte is the rounded-up average
// of the nearer row's byte with the two rows' rounded-up average: no multiply, and its
// rounding, some three eighths of a level up, about evens out the half level grainByte's
// s - 128 takes off. Other weights mix as lerpPixel.
static inline std::uint32_t averagedBytes(std::uint32_t a, std::uint32_t b)
{
    return (a | b) - ((a ^ b) >> 1 & 0x7f7f7f7fu);
}

static inline std::uint32_t grainNoise(std::uint32_t lower, std::uint32_t upper, std::uint32_t w)
{
    if (w == 64 || w == 192) {
        return averagedBytes(w == 64 ? lower : upper, averagedBytes(lower, upper));
    }
    return lerpPixel(lower, upper, w);
}

// Grain byte s over an opaque canvas byte b: overlay is b + m (2 s - 255) / 255 with
// m = min(b, 255 - b), here b + round(m (s - 128) 257 / 2^15) (the half level of 2 s - 255
// over 2 (s - 128) left out), whose size never passes m.
static inline std::uint32_t grainByte(std::uint32_t b, std::uint32_t s)
{
    const auto m = static_cast<std::int32_t>(std::min(b, 255 - b));
    const auto e = static_cast<std::int32_t>(s) - 128;
    return static_cast<std::uint32_t>(static_cast<std::int32_t>(b) + ((m * 257 * e + 16384) >> 15));
}

// Glow s screened over an opaque canvas byte b: b + s (255 - b) / 255, the divisor taken as
// 2^15 / 128.5 and 128.5 (255 - b) rounded down, so the result never passes 255.
static inline std::uint32_t screenByte(std::uint32_t b, std::uint32_t s)
{
    return b + ((s * (((255 - b) * 257) >> 1) + 16384) >> 15);
}

} // namespace BlendRowsLoops
