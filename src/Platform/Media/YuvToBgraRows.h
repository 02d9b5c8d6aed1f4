#pragma once

#include "Platform/Media/YuvToBgra.h"

#include <algorithm>
#include <cstdint>

// The plain conversion's rows, which YuvToBgra.cpp converts whole frames with where the
// processor has no wider path, and the wider paths' entry points. Local to each file that
// includes them (static).
namespace YuvToBgraRows {

// The scaler's converter in 16-bit lanes: products keep their high half (rounded down),
// sums saturate.
static inline int highHalf(int sample, int factor)
{
    return (sample * factor) >> 16;
}

static inline int saturated(int value)
{
    return std::clamp(value, -32768, 32767);
}

static inline std::uint8_t clampedByte(int value)
{
    return static_cast<std::uint8_t>(std::clamp(value, 0, 255));
}

static inline int lumaTerm(std::uint8_t y, const YuvToBgra::Factors& f)
{
    // The scaler subtracts the luma offset without saturating: the lane wraps.
    return highHalf(static_cast<std::int16_t>(y * 8 - f.lumaOffset), f.luma);
}

// Pixels from..width of two rows that share a row of chroma; `from` even.
static inline void convertRowPair(const std::uint8_t* lumaUpper, const std::uint8_t* lumaLower, const std::uint8_t* u,
                                  const std::uint8_t* v, int from, int width, const YuvToBgra::Factors& f,
                                  std::uint8_t* upper, std::uint8_t* lower)
{
    for (int x = from; x < width; ++x) {
        const int cb = saturated(u[x / 2] * 8 - 1024);
        const int cr = saturated(v[x / 2] * 8 - 1024);
        const int blue = highHalf(cb, f.blueFromU);
        const int green = saturated(highHalf(cb, f.greenFromU) + highHalf(cr, f.greenFromV));
        const int red = highHalf(cr, f.redFromV);
        for (int row = 0; row < 2; ++row) {
            const int luma = lumaTerm((row == 0 ? lumaUpper : lumaLower)[x], f);
            std::uint8_t* pixel = (row == 0 ? upper : lower) + 4 * x;
            pixel[0] = clampedByte(saturated(luma + blue));
            pixel[1] = clampedByte(saturated(luma + green));
            pixel[2] = clampedByte(saturated(luma + red));
            pixel[3] = 255;
        }
    }
}

} // namespace YuvToBgraRows

// The conversion for AVX2, 32 pixels of two rows at a time: this file alone is built for
// it (see velnor_area), used only where ProcessorFeatures has it.
namespace YuvToBgraAvx2 {

void convert(const std::uint8_t* const planes[3], const int strides[3], int width, int height,
             const YuvToBgra::Factors& factors, std::uint8_t* bgra, int bytesPerLine);

} // namespace YuvToBgraAvx2

// The conversion for AVX-512 F and BW, 64 pixels of two rows at a time: this file alone is
// built for them, used only where ProcessorFeatures has them.
namespace YuvToBgraAvx512 {

void convert(const std::uint8_t* const planes[3], const int strides[3], int width, int height,
             const YuvToBgra::Factors& factors, std::uint8_t* bgra, int bytesPerLine);

} // namespace YuvToBgraAvx512
