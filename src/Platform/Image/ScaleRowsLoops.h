#pragma once

#include "Platform/Image/PixelMath.h"
#include "Platform/Image/ScaleRowsPaths.h"

#include <cstdint>

// ScaleRows' plain loops that the compiler turns into vector code, built once for each path:
// ScaleRows.cpp includes them for the plain one, ScaleRowsAvx2.cpp and ScaleRowsAvx512.cpp
// for wider lanes. They are local to each file that includes them (static), so no copy
// built for wider lanes can stand in for another.
namespace ScaleRowsLoops {

using Pixel = std::uint32_t;
using namespace PixelMath;

// Sums of `factor` neighbouring columns (the last column repeated past the end), averaged
// into pixels: lanes of 16 bits hold up to 16 x 16 channel values.
static inline Pixel averaged(std::uint32_t sumRB, std::uint32_t sumAG, int shift)
{
    const std::uint32_t half = ((1u << shift) >> 1) * 0x00010001u;
    return (((sumRB + half) >> shift) & 0x00ff00ffu) | ((((sumAG + half) >> shift) & 0x00ff00ffu) << 8);
}

static inline void collapseFour(const std::uint32_t* __restrict rb, const std::uint32_t* __restrict ag, int n,
                                Pixel* __restrict out)
{
    for (int i = 0; i < n; ++i) {
        const std::uint32_t sumRB = rb[4 * i] + rb[4 * i + 1] + rb[4 * i + 2] + rb[4 * i + 3];
        const std::uint32_t sumAG = ag[4 * i] + ag[4 * i + 1] + ag[4 * i + 2] + ag[4 * i + 3];
        out[i] = averaged(sumRB, sumAG, 4);
    }
}

// Column 2i + p of a row enlarged twice sits at i - 1/4 (p = 0) or i + 1/4 (p = 1) of the
// padded row (padded[i + 1] is column i).
static inline void widenTwice(const Pixel* __restrict padded, int n, Pixel* __restrict out)
{
    for (int i = 0; i < n; ++i) {
        out[2 * i] = lerpPixel(padded[i], padded[i + 1], 192);
        out[2 * i + 1] = lerpPixel(padded[i + 1], padded[i + 2], 64);
    }
}

// Column 4i + p sits at i - 3/8, i - 1/8, i + 1/8, i + 3/8.
static inline void widenFourTimes(const Pixel* __restrict padded, int n, Pixel* __restrict out)
{
    for (int i = 0; i < n; ++i) {
        out[4 * i] = lerpPixel(padded[i], padded[i + 1], 160);
        out[4 * i + 1] = lerpPixel(padded[i], padded[i + 1], 224);
        out[4 * i + 2] = lerpPixel(padded[i + 1], padded[i + 2], 32);
        out[4 * i + 3] = lerpPixel(padded[i + 1], padded[i + 2], 96);
    }
}

// Column 8i + p sits at i + (2p - 7) / 16: p < 4 between padded[i] and [i + 1] (at 144, 176,
// 208, 240), the others between [i + 1] and [i + 2] (at 16, 48, 80, 112).
static inline void widenEightTimes(const Pixel* __restrict padded, int n, Pixel* __restrict out)
{
    for (int i = 0; i < n; ++i) {
        for (int p = 0; p < 4; ++p) {
            out[8 * i + p] = lerpPixel(padded[i], padded[i + 1], static_cast<std::uint32_t>(144 + 32 * p));
            out[8 * i + 4 + p] = lerpPixel(padded[i + 1], padded[i + 2], static_cast<std::uint32_t>(16 + 32 * p));
        }
    }
}

// Byte sums (sums[4 x + k] is byte k of pixel x, each of 2^shift / 8 rows) of blocks of
// eight columns averaged into n pixels, rounded.
static inline void collapseEightBytes(const std::uint16_t* __restrict sums, int n, int shift, Pixel* __restrict out)
{
    const std::uint32_t half = (1u << shift) >> 1;
    for (int i = 0; i < n; ++i) {
        Pixel p = 0;
        for (int k = 0; k < 4; ++k) {
            std::uint32_t sum = 0;
            for (int c = 0; c < 8; ++c) {
                sum += sums[32 * i + 4 * c + k];
            }
            p |= ((sum + half) >> shift) << (8 * k);
        }
        out[i] = p;
    }
}

// The same for blocks of two: pairs of neighbouring sums, each of four rows, averaged.
static inline void collapseTwoBytes(const std::uint16_t* __restrict sums, int n, int shift, Pixel* __restrict out)
{
    const std::uint32_t half = (1u << shift) >> 1;
    for (int i = 0; i < n; ++i) {
        Pixel p = 0;
        for (int k = 0; k < 4; ++k) {
            const std::uint32_t sum = sums[8 * i + k] + sums[8 * i + 4 + k];
            p |= ((sum + half) >> shift) << (8 * k);
        }
        out[i] = p;
    }
}

static inline void accumulateRow(const Pixel* __restrict row, int count, bool first, std::uint32_t* __restrict rb,
                                 std::uint32_t* __restrict ag)
{
    const std::uint32_t keep = first ? 0u : 0xffffffffu;
    for (int x = 0; x < count; ++x) {
        const Pixel p = row[x];
        rb[x] = (rb[x] & keep) + (p & 0x00ff00ffu);
        ag[x] = (ag[x] & keep) + ((p >> 8) & 0x00ff00ffu);
    }
}

// The loops above as built in the file that includes them.
static constexpr ScaleRowsKernels kernels()
{
    return {collapseFour, widenTwice, widenFourTimes, widenEightTimes, collapseTwoBytes, collapseEightBytes, accumulateRow};
}

} // namespace ScaleRowsLoops
