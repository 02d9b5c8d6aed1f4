/*
 * Turns a BGRA frame into three planes, luma, Cb and Cr, by handing the whole frame to one of
 * three routines, the widest the processor supports. All three work on the same integers, so the
 * choice changes the speed and not the bytes. Nothing is kept between calls.
 */
#include "Platform/Media/PixelConversion.h"

#include "Platform/Media/PixelConversionRows.h"
#include "Support/ProcessorFeatures.h"

#include <cstddef>

namespace {

// The conversion without wide vector instructions.
void convertPortable(const std::uint8_t* bgra, int bytesPerLine, int width, int height,
                               std::uint8_t* const planes[3], const int planeStrides[3])
{
    // One chroma row serves two luma rows: y = 6 fills luma rows 6 and 7 and chroma row 3.
    for (int y = 0; y + 1 < height; y += 2) {
        const std::uint8_t* upper = bgra + static_cast<std::ptrdiff_t>(y) * bytesPerLine;
        PixelConversionRows::convertRowPair(upper, upper + bytesPerLine, 0, width,
                                            planes[0] + static_cast<std::ptrdiff_t>(y) * planeStrides[0],
                                            planes[0] + static_cast<std::ptrdiff_t>(y + 1) * planeStrides[0],
                                            planes[1] + static_cast<std::ptrdiff_t>(y / 2) * planeStrides[1],
                                            planes[2] + static_cast<std::ptrdiff_t>(y / 2) * planeStrides[2]);
    }
}

}   // namespace

void convertBgraToI420(const std::uint8_t* bgra, int bytesPerLine, int width, int height, std::uint8_t* const planes[3],
                       const int planeStrides[3])
{
    // Widest first: a processor with AVX-512 also has AVX2, so the other order would never reach
    // the 64-pixel routine.
    if (ProcessorFeatures::hasAvx512())
        PixelConversionAvx512::convert(bgra, bytesPerLine, width, height, planes, planeStrides);
    else if (ProcessorFeatures::hasAvx2())
        PixelConversionAvx2::convert(bgra, bytesPerLine, width, height, planes, planeStrides);
    else
        convertPortable(bgra, bytesPerLine, width, height, planes, planeStrides);
}
