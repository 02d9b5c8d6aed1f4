#pragma once

#include "Platform/Image/PixelMath.h"
#include "Platform/Image/PixelRowsPaths.h"
#include "Platform/Image/PixelRows.h"

#include <algorithm>
#include <cmath>
#include <cstdint>

// The whole-frame effects' row loops (see PixelRows.h), plain loops the compiler turns into
// vector code, built once for each path: PixelRows.cpp includes them for the plain one,
// PixelRowsAvx2.cpp and PixelRowsAvx512.cpp for wider lanes. They are local to each file
// that includes them (static), so no copy built for wider lanes can stand in for another.
namespace PixelRowsLoops {

using Pixel = std::uint32_t;
using PixelRows::kRampSteps;

// The sharp pixel's share per ramp step, in 32768ths: 32767 at step 0 (exact in single
// precision).
constexpr float kSharpShare = 32767.0f / kRampSteps;
using namespace PixelMath;

static inline void lerpRows(const Pixel* __restrict a, const Pixel* __restrict b, std::uint32_t w,
                            Pixel* __restrict out, int count)
{
    for (int x = 0; x < count; ++x) {
        out[x] = lerpPixel(a[x], b[x], w);
    }
}

static inline void softSteps(float cx, float dy2, float start, float scale, int x0, int count,
                             std::uint32_t* __restrict steps)
{
    for (int i = 0; i < count; ++i) {
        const float dx = static_cast<float>(x0 + i) + 0.5f - cx;
        const float t = (std::sqrt(dx * dx + dy2) - start) * scale;
        steps[i] = static_cast<std::uint32_t>(
            static_cast<std::int32_t>(std::min(std::max(t, 0.0f), static_cast<float>(kRampSteps)) + 0.5f));
    }
}

// The level of a white-to-black ramp at each step, as the ramp's table has it: the grey
// (1024 - step) * 255 / 1024 is exact in single precision, and rounding it half up is
// what the table's rounding does.
static inline void descendingLevels(std::uint32_t* steps, int count)
{
    for (int i = 0; i < count; ++i) {
        steps[i] = ((kRampSteps - steps[i]) * 255 + kRampSteps / 2) >> 10;
    }
}

// Spotlight: in at the mask's level, the dimmed pixel (black at fill's alpha over in) for
// the rest; level 255 gives in and 0 the dimmed pixel exactly.
static inline void spotlightRun(const Pixel* in, Pixel* out, const std::uint32_t* __restrict levels, int count,
                                Pixel fill)
{
    const std::uint32_t keep = 255 - alpha(fill);
#pragma GCC ivdep
    for (int x = 0; x < count; ++x) {
        const Pixel p = in[x];
        const Pixel dimmed = fill + scalePixel(p, keep);
        const std::uint32_t level = levels[x];
        out[x] = scalePixel(p, level) + scalePixel(dimmed, 255 - level);
    }
}

static inline void spotlightOuterRun(const Pixel* in, Pixel* out, int count, std::uint32_t level, Pixel fill)
{
    const std::uint32_t keep = 255 - alpha(fill);
#pragma GCC ivdep
    for (int x = 0; x < count; ++x) {
        const Pixel p = in[x];
        const Pixel dimmed = fill + scalePixel(p, keep);
        out[x] = scalePixel(p, level) + scalePixel(dimmed, 255 - level);
    }
}

// Source-over of ramp colours on in.
static inline void overRun(const Pixel* in, Pixel* out, const std::uint32_t* __restrict colors, int count)
{
#pragma GCC ivdep
    for (int x = 0; x < count; ++x) {
        const Pixel s = colors[x];
        out[x] = s + scalePixel(in[x], 255 - alpha(s));
    }
}

static inline void overOuterRun(const Pixel* in, Pixel* out, int count, Pixel s)
{
    const std::uint32_t keep = 255 - alpha(s);
#pragma GCC ivdep
    for (int x = 0; x < count; ++x) {
        out[x] = s + scalePixel(in[x], keep);
    }
}

// Each colour channel c of opaque noise becomes g c + (0.5 - g / 2) of full scale, limited
// to 0...255: noise centred on mid grey with a spread of g.
static inline void spreadRow(Pixel* row, int count, float g)
{
    const float bias = (0.5f - g / 2) * 255.0f;
    const auto channel = [&](std::uint32_t c) {
        const float v = static_cast<float>(c) * g + bias;
        return static_cast<std::uint32_t>(static_cast<std::int32_t>((v < 0.0f         ? 0.0f
                                                                         : v > 255.0f ? 255.0f
                                                                                      : v) +
                                                                    0.5f));
    };
    for (int x = 0; x < count; ++x) {
        const Pixel p = row[x];
        row[x] = pack(alpha(p), channel(red(p)), channel(green(p)), channel(blue(p)));
    }
}

// A red and a blue row each mixed with its next pixel by its weights (in 256ths), merged
// with green: red of red, green of green, blue of blue, alpha the three summed and limited
// to opaque.
static inline void fringeRun(const Pixel* __restrict red, const std::uint32_t* __restrict redWeights,
                             const Pixel* __restrict blue, const std::uint32_t* __restrict blueWeights,
                             const Pixel* __restrict green, Pixel* __restrict out, int count)
{
    for (int x = 0; x < count; ++x) {
        const Pixel r = lerpPixel(red[x], red[x + 1], redWeights[x]);
        const Pixel b = lerpPixel(blue[x], blue[x + 1], blueWeights[x]);
        const Pixel g = green[x];
        const std::uint32_t a = std::min(alpha(r) + alpha(g) + alpha(b), 255u);
        out[x] = (a << 24) | (r & 0x00ff0000u) | (g & 0x0000ff00u) | (b & 0x000000ffu);
    }
}

// Red and blue of a + (b - a) * w / 256, as lerpPixel makes them; green and alpha 0.
static inline void lerpRowsRedBlue(const Pixel* __restrict a, const Pixel* __restrict b, std::uint32_t w,
                                   Pixel* __restrict out, int count)
{
    const std::uint32_t v = 256 - w;
    for (int x = 0; x < count; ++x) {
        out[x] = (((a[x] & 0x00ff00ffu) * v + (b[x] & 0x00ff00ffu) * w + 0x00800080u) >> 8) & 0x00ff00ffu;
    }
}

// fringeRun where every green pixel is opaque, so the sum of alphas is too: only the red of
// the red row and the blue of the blue row are mixed (from rows of red and blue alone).
static inline void fringeOpaqueRun(const Pixel* __restrict red, const std::uint32_t* __restrict redWeights,
                                   const Pixel* __restrict blue, const std::uint32_t* __restrict blueWeights,
                                   const Pixel* __restrict green, Pixel* __restrict out, int count)
{
    for (int x = 0; x < count; ++x) {
        const std::uint32_t wr = redWeights[x];
        const std::uint32_t wb = blueWeights[x];
        const std::uint32_t r = ((red[x] & 0x00ff0000u) * (256 - wr) + (red[x + 1] & 0x00ff0000u) * wr) >> 8;
        const std::uint32_t b = ((blue[x] & 0x000000ffu) * (256 - wb) + (blue[x + 1] & 0x000000ffu) * wb + 0x80u) >> 8;
        out[x] = 0xff000000u | ((r + 0x00008000u) & 0x00ff0000u) | (green[x] & 0x0000ff00u) | b;
    }
}

// Sharp at the mask's level, blurred for the rest.
static inline void focusRun(const Pixel* in, const Pixel* __restrict blurred, const std::uint32_t* __restrict levels,
                            Pixel* out, int count)
{
#pragma GCC ivdep
    for (int x = 0; x < count; ++x) {
        const std::uint32_t level = levels[x];
        out[x] = scalePixel(in[x], level) + scalePixel(blurred[x], 255 - level);
    }
}

// Depth of field across a ramp's ring in one go: each pixel's place on the ramp (the step
// softSteps rounds, here unrounded) gives the sharp pixel's share in 32768ths, and the
// blurred pixel mixed from two rows (as lerpRows) moves towards in by that share, rounded
// half up: share 32767 gives in and 0 the blurred pixel exactly. Every term fits 16 bits.
static inline void focusRingRun(const Pixel* in, const Pixel* __restrict lower, const Pixel* __restrict upper,
                                std::uint32_t weight, float cx, float dy2, float start, float scale, int x0, int count,
                                Pixel* out)
{
    if (weight >= 256) {
        lower = upper;
        weight = 0;
    }
    const auto w = static_cast<std::int32_t>(weight * 128);
    const auto mix = [](std::int32_t a, std::int32_t b, std::int32_t share) {
        return a + (((b - a) * share + 16384) >> 15);
    };
#pragma GCC ivdep
    for (int i = 0; i < count; ++i) {
        const float dx = static_cast<float>(x0 + i) + 0.5f - cx;
        const float t = (std::sqrt(dx * dx + dy2) - start) * scale;
        const float u = std::min(std::max(t, 0.0f), static_cast<float>(kRampSteps));
        const auto share = static_cast<std::int32_t>((static_cast<float>(kRampSteps) - u) * kSharpShare + 0.5f);
        const Pixel p = in[i];
        const Pixel l = lower[i];
        const Pixel h = upper[i];
        Pixel result = 0;
        for (int shift = 0; shift < 32; shift += 8) {
            const auto channel = [shift](Pixel v) { return static_cast<std::int32_t>((v >> shift) & 0xffu); };
            const std::int32_t blurred = mix(channel(l), channel(h), w);
            result |= static_cast<Pixel>(mix(blurred, channel(p), share)) << shift;
        }
        out[i] = result;
    }
}

static inline void blueBytes(const Pixel* __restrict in, std::uint8_t* __restrict out, int count)
{
    for (int x = 0; x < count; ++x) {
        out[x] = static_cast<std::uint8_t>(in[x] & 0xffu);
    }
}

// The loops above as built in the file that includes them.
static constexpr PixelRowsKernels kernels()
{
    return {lerpRows,     softSteps, descendingLevels, spotlightRun, spotlightOuterRun, overRun,
            overOuterRun, spreadRow, lerpRowsRedBlue,  fringeRun,    fringeOpaqueRun,   focusRun,
            focusRingRun, blueBytes};
}

} // namespace PixelRowsLoops
