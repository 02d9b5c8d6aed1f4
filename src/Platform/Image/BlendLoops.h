#pragma once

#include "Platform/Image/BlendPaths.h"
#include "Platform/Image/PixelMath.h"

#include <algorithm>
#include <cstdint>

// Blend's row loops that the compiler turns into vector code, built once for each path:
// Blend.cpp includes them for the plain one, BlendAvx2.cpp and BlendAvx512.cpp for wider
// lanes. They are local to each file that includes them (static), so no copy built for
// wider lanes can stand in for another.
namespace BlendLoops {

using namespace PixelMath;

// Branch-free, so the compiler vectorises it: an opaque pixel gives s + 0, a clear one 0 + d.
// A recording's opaque pixels are most of what a frame blends, so these loops take the
// widest lanes the processor has.
static inline void overRow(std::uint32_t* lower, const std::uint32_t* upper, int count)
{
    for (int x = 0; x < count; ++x) {
        const std::uint32_t s = upper[x];
        lower[x] = s + scalePixel(lower[x], 255 - alpha(s));
    }
}

static inline void overRowScaled(std::uint32_t* lower, const std::uint32_t* upper, int count, std::uint32_t factor)
{
    for (int x = 0; x < count; ++x) {
        const std::uint32_t s = scalePixel(upper[x], factor);
        lower[x] = s + scalePixel(lower[x], 255 - alpha(s));
    }
}

static inline void dissolveRow(std::uint32_t* lower, const std::uint32_t* upper, int count, std::uint32_t weight)
{
    for (int x = 0; x < count; ++x) {
        lower[x] = scalePixel(lower[x], 255 - weight) + scalePixel(upper[x], weight);
    }
}

// Levels 255 and 0 give in and bg exactly.
static inline void maskedRow(const std::uint32_t* in, const std::uint32_t* bg, const std::uint32_t* m,
                             std::uint32_t* out, int count)
{
    for (int x = 0; x < count; ++x) {
        const std::uint32_t level = luminance(m[x]);
        out[x] = scalePixel(in[x], level) + scalePixel(bg[x], 255 - level);
    }
}

static inline void greyMaskedRow(const std::uint32_t* in, const std::uint32_t* bg, const std::uint8_t* m,
                                 std::uint32_t* out, int count)
{
    for (int x = 0; x < count; ++x) {
        out[x] = scalePixel(in[x], m[x]) + scalePixel(bg[x], 255u - m[x]);
    }
}

// Pixels of `from` dissolved toward one colour: keep and towardPart are dissolveRow's two
// terms, the colour's already worked out.
static inline void dissolvedRow(const std::uint32_t* from, std::uint32_t keep, std::uint32_t towardPart,
                                std::uint32_t* out, int count)
{
    for (int x = 0; x < count; ++x) {
        out[x] = scalePixel(from[x], keep) + towardPart;
    }
}

// dissolvedRow, then top over it as overRow does. Under a block of opaque top pixels the
// result is top's and `from` is not read: a frame scaled over another covers much of it.
static inline void overDissolvedRow(const std::uint32_t* from, std::uint32_t keep, std::uint32_t towardPart,
                                    const std::uint32_t* top, std::uint32_t* out, int count)
{
    constexpr int kBlock = 16;
    const auto mixed = [&](int begin, int end) {
        for (int x = begin; x < end; ++x) {
            const std::uint32_t s = top[x];
            out[x] = s + scalePixel(scalePixel(from[x], keep) + towardPart, 255 - alpha(s));
        }
    };
    int x = 0;
    for (; x + kBlock <= count; x += kBlock) {
        std::uint32_t all = ~0u;
        for (int i = 0; i < kBlock; ++i) {
            all &= top[x + i];
        }
        if (alpha(all) == 255) {
            std::copy_n(top + x, kBlock, out + x);
        } else {
            mixed(x, x + kBlock);
        }
    }
    mixed(x, count);
}

// All of a row's pixels and-ed together.
static inline std::uint32_t allOfRow(const std::uint32_t* row, int count)
{
    std::uint32_t all = 0xffffffffu;
    for (int x = 0; x < count; ++x) {
        all &= row[x];
    }
    return all;
}

// The loops above as built in the file that includes them.
static constexpr BlendKernels kernels()
{
    return {overRow, overRowScaled, dissolveRow, maskedRow, greyMaskedRow, dissolvedRow, overDissolvedRow, allOfRow};
}

} // namespace BlendLoops
