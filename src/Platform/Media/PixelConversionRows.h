#pragma once

#include <cstdint>

// The conversion's rows, written once for each path: PixelConversion.cpp converts whole
// rows with them, PixelConversionAvx2.cpp the pixels past its 32-pixel steps. Local to
// each file that includes them (static).
namespace PixelConversionRows {

// Fixed-point BT.601 studio-swing coefficients (scaled by 256).
static inline std::uint8_t luma(const std::uint8_t* pixel)
{
    return static_cast<std::uint8_t>((66 * pixel[2] + 129 * pixel[1] + 25 * pixel[0] + 128 + (16 << 8)) >> 8);
}

// The pixels from..width of two rows; `from` even. Separate loops over plain arrays so the
// compiler vectorises them.
static inline void convertRowPair(const std::uint8_t* upper, const std::uint8_t* lower, int from, int width,
                                  std::uint8_t* lumaUpper, std::uint8_t* lumaLower, std::uint8_t* cb, std::uint8_t* cr)
{
    for (int x = from; x < width; ++x) {
        lumaUpper[x] = luma(upper + 4 * x);
        lumaLower[x] = luma(lower + 4 * x);
    }
    for (int x = from / 2; x < width / 2; ++x) {
        const int b = upper[8 * x] + upper[8 * x + 4] + lower[8 * x] + lower[8 * x + 4];
        const int g = upper[8 * x + 1] + upper[8 * x + 5] + lower[8 * x + 1] + lower[8 * x + 5];
        const int r = upper[8 * x + 2] + upper[8 * x + 6] + lower[8 * x + 2] + lower[8 * x + 6];
        // Sums of four pixels: scaled by 1024 instead of 256.
        cb[x] = static_cast<std::uint8_t>((-38 * r - 74 * g + 112 * b + 512 + (128 << 10)) >> 10);
        cr[x] = static_cast<std::uint8_t>((112 * r - 94 * g - 18 * b + 512 + (128 << 10)) >> 10);
    }
}

} // namespace PixelConversionRows

// convertBgraToI420 for AVX2, 32 pixels at a time: this file alone is built for it (see
// velnor_area), used only where ProcessorFeatures has it.
namespace PixelConversionAvx2 {

void convert(const std::uint8_t* bgra, int bytesPerLine, int width, int height, std::uint8_t* const planes[3],
             const int planeStrides[3]);

} // namespace PixelConversionAvx2

// convertBgraToI420 for AVX-512 F and BW, 64 pixels of two rows at a time: this file alone
// is built for it, used only where ProcessorFeatures has it.
namespace PixelConversionAvx512 {

void convert(const std::uint8_t* bgra, int bytesPerLine, int width, int height, std::uint8_t* const planes[3],
             const int planeStrides[3]);

} // namespace PixelConversionAvx512
