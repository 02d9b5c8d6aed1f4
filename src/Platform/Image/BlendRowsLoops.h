#pragma once

#include "Platform/Image/PixelMath.h"

#include <cstdint>

// The blends' plain row loops that the compiler turns into vector code, built once for each
// path: BlendRows.cpp includes them for the plain one, BlendRowsAvx2.cpp for AVX2 lanes.
// They are local to each file that includes them (static), so no copy built for wider
// lanes can stand in for the plain one at link time.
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

static inline bool opaquePairs(const Pixel* a, const Pixel* b, int count)
{
    Pixel all = 0xffffffffu;
    for (int x = 0; x < count; ++x) {
        all &= a[x] & b[x];
    }
    return all >= 0xff000000u;
}

static inline std::uint32_t overlayChannel(std::uint32_t b, std::uint32_t s)
{
    return b <= 127 ? mul255(2 * b, s) : 255 - mul255(2 * (255 - b), 255 - s);
}

static inline std::uint32_t screenChannel(std::uint32_t b, std::uint32_t s)
{
    return b + s - mul255(b, s);
}

// Opaque pairs blended channel by channel; the others keep the lower pixel. Returns the
// AND of every pair's alphas, 255 when all were opaque.
template <class Channel>
static inline std::uint32_t opaqueBlendRun(const Pixel* in, const Pixel* __restrict top, Pixel* out, int count,
                                           Channel channel)
{
    std::uint32_t all = 0xffffffffu;
#pragma GCC ivdep
    for (int x = 0; x < count; ++x) {
        const Pixel b = in[x];
        const Pixel s = top[x];
        const Pixel blended =
            pack(255, channel(red(b), red(s)), channel(green(b), green(s)), channel(blue(b), blue(s)));
        const std::uint32_t pair = b & s;
        all &= pair;
        out[x] = pair >= 0xff000000u ? blended : b;
    }
    return alpha(all);
}

static inline std::uint32_t overlayRun(const Pixel* in, const Pixel* top, Pixel* out, int count)
{
    return opaqueBlendRun(in, top, out, count, overlayChannel);
}

static inline std::uint32_t screenRun(const Pixel* in, const Pixel* top, Pixel* out, int count)
{
    return opaqueBlendRun(in, top, out, count, screenChannel);
}

// The same blends on rows whose pixels are all opaque, taken as bytes: 16-bit lanes hold
// every intermediate, and the alpha bytes of two opaque pixels come out 255 from either
// formula, so a row is one plain loop over its bytes.
static inline void overlayBytes(const std::uint8_t* in, const std::uint8_t* __restrict top, std::uint8_t* out,
                                int count)
{
#pragma GCC ivdep
    for (int i = 0; i < count; ++i) {
        const std::uint16_t b = in[i];
        const std::uint16_t s = top[i];
        const bool low = b <= 127;
        const auto f = static_cast<std::uint16_t>(low ? 2 * b : 2 * (255 - b));
        const auto g = static_cast<std::uint16_t>(low ? s : 255 - s);
        const auto t = static_cast<std::uint16_t>(f * g + 128);
        const auto m = static_cast<std::uint16_t>((t + (t >> 8)) >> 8);
        out[i] = static_cast<std::uint8_t>(low ? m : 255 - m);
    }
}

static inline void screenBytes(const std::uint8_t* in, const std::uint8_t* __restrict top, std::uint8_t* out, int count)
{
#pragma GCC ivdep
    for (int i = 0; i < count; ++i) {
        const std::uint16_t b = in[i];
        const std::uint16_t s = top[i];
        const auto t = static_cast<std::uint16_t>(b * s + 128);
        const auto m = static_cast<std::uint16_t>((t + (t >> 8)) >> 8);
        out[i] = static_cast<std::uint8_t>(b + s - m);
    }
}

} // namespace BlendRowsLoops
