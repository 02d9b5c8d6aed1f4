#include "Platform/Media/PixelConversion.h"

#include <cstddef>

namespace {

// Fixed-point BT.601 studio-swing coefficients (scaled by 256).
inline std::uint8_t luma(const std::uint8_t* pixel)
{
    return static_cast<std::uint8_t>((66 * pixel[2] + 129 * pixel[1] + 25 * pixel[0] + 128 + (16 << 8)) >> 8);
}

}   // namespace

// Eight or more lanes where the processor has them; integer arithmetic, so the same bytes.
__attribute__((target_clones("avx2", "default"))) void convertBgraToI420(const std::uint8_t* bgra, int bytesPerLine, int width, int height, std::uint8_t* const planes[3],
                       const int planeStrides[3])
{
    for (int y = 0; y + 1 < height; y += 2) {
        const std::uint8_t* upper = bgra + static_cast<std::ptrdiff_t>(y) * bytesPerLine;
        const std::uint8_t* lower = upper + bytesPerLine;
        std::uint8_t* lumaUpper = planes[0] + static_cast<std::ptrdiff_t>(y) * planeStrides[0];
        std::uint8_t* lumaLower = lumaUpper + planeStrides[0];
        std::uint8_t* cb = planes[1] + static_cast<std::ptrdiff_t>(y / 2) * planeStrides[1];
        std::uint8_t* cr = planes[2] + static_cast<std::ptrdiff_t>(y / 2) * planeStrides[2];
        // Separate loops over plain arrays so the compiler vectorises them.
        for (int x = 0; x < width; ++x) {
            lumaUpper[x] = luma(upper + 4 * x);
            lumaLower[x] = luma(lower + 4 * x);
        }
        for (int x = 0; x < width / 2; ++x) {
            const int b = upper[8 * x] + upper[8 * x + 4] + lower[8 * x] + lower[8 * x + 4];
            const int g = upper[8 * x + 1] + upper[8 * x + 5] + lower[8 * x + 1] + lower[8 * x + 5];
            const int r = upper[8 * x + 2] + upper[8 * x + 6] + lower[8 * x + 2] + lower[8 * x + 6];
            // Sums of four pixels: scaled by 1024 instead of 256.
            cb[x] = static_cast<std::uint8_t>((-38 * r - 74 * g + 112 * b + 512 + (128 << 10)) >> 10);
            cr[x] = static_cast<std::uint8_t>((112 * r - 94 * g - 18 * b + 512 + (128 << 10)) >> 10);
        }
    }
}
