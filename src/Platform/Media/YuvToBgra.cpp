/*
 * Converts 4:2:0 planes to BGRA with fixed-point factors, either a whole picture or just the
 * columns at the right that the scaler leaves unwritten. factors() comes first, since convert()
 * and finishRows() both take its result. takesScalerCase() and scalerWrittenWidth() touch no
 * pixels: they predict what the scaler would do from the picture's size and row length. The one
 * thing kept between calls is the result of the version check.
 */
#include "Platform/Media/YuvToBgra.h"

#include "Platform/Media/YuvToBgraRows.h"
#include "Support/ProcessorFeatures.h"

#include <algorithm>
#include <cstddef>
#include <cstdlib>

extern "C" {
#include <libavutil/cpu.h>
#include <libswscale/swscale.h>
}

namespace YuvToBgra {
namespace {

// The scaler's rounding of a 16.16 fixed-point factor to 16 bits, saturating.
std::int16_t scalerRounded(std::int64_t value)
{
    // Adding half of 65536 before the shift rounds to nearest: limited-range luma is 76309 * 8192,
    // which gives 9538.625 and so 9539.
    return static_cast<std::int16_t>(std::clamp<std::int64_t>((value + (1 << 15)) >> 16, -32768, 32767));
}

// The scaler these bytes were taken from (libswscale 6.7, of FFmpeg 5.1); another version
// may convert this case another way.
bool scalerIsKnown()
{
    // Worked out on the first call only; the libraries can't change while the process runs.
    static const bool known = [] {
        const unsigned version = swscale_version();
        return AV_VERSION_MAJOR(version) == 6 && AV_VERSION_MINOR(version) == 7;
    }();
    return known;
}

} // namespace

Factors factors(const int coefficients[4], bool fullRange)
{
    std::int64_t redFromV = coefficients[0];
    std::int64_t blueFromU = coefficients[1];
    std::int64_t greenFromU = -coefficients[2];
    std::int64_t greenFromV = -coefficients[3];
    std::int64_t luma = 1 << 16;
    std::int64_t lumaOffset = 0;
    // Limited-range luma spans 219 steps and is stretched to 255. The table's chroma factors
    // already assume 224 steps, so full range shrinks them instead.
    if (!fullRange) {
        luma = luma * 255 / 219;
        lumaOffset = 16 << 16;
    } else {
        // Divisions truncate toward zero, as the scaler's do.
        redFromV = redFromV * 224 / 255;
        blueFromU = blueFromU * 224 / 255;
        greenFromU = greenFromU * 224 / 255;
        greenFromV = greenFromV * 224 / 255;
    }
    // The offset ends as 16 * 8 = 128, matching samples that are multiplied by 8 before it is
    // taken off.
    return {scalerRounded(luma * (1 << 13)), scalerRounded(lumaOffset * (1 << 3)),
            scalerRounded(blueFromU * (1 << 13)),  scalerRounded(greenFromU * (1 << 13)),
            scalerRounded(greenFromV * (1 << 13)), scalerRounded(redFromV * (1 << 13))};
}

bool takesScalerCase(int width, int height, int bytesPerLine)
{
    // The row length test also turns away negative strides. SSSE3 is asked of libavutil because
    // the scaler chooses its converter by those flags.
    return width >= 1 && height >= 2 && height % 2 == 0 && bytesPerLine >= 4 * width && scalerIsKnown()
           && (av_get_cpu_flags() & AV_CPU_FLAG_SSSE3);
}

int scalerWrittenWidth(int width, int bytesPerLine)
{
    // The scaler's converter takes the width up to a multiple of 8, less 8 when those
    // pixels would not fit in a row, then converts blocks of 16 pixels from there.
    int converted = (width + 7) / 8 * 8;
    // Width 1366 in rows of 5464 bytes: 1368 pixels need 5472, so 1360 remain, already a multiple
    // of 16, and the last 6 are left out. Width 1004 drops to 1000 but rounds up to 1008, so the
    // whole row is written.
    if (static_cast<long long>(converted) * 4 > std::abs(static_cast<long long>(bytesPerLine)))
        converted -= 8;
    // The minimum of 16 covers narrow rows, where the step back can reach 0.
    converted = std::max(16, (converted + 15) / 16 * 16);
    return std::min(converted, width);
}

void finishRows(const std::uint8_t* const planes[3], const int strides[3], int width, int height,
                const Factors& factors, std::uint8_t* bgra, int bytesPerLine)
{
    const int from = scalerWrittenWidth(width, bytesPerLine);   // a multiple of 16 where less than the width
    if (from >= width)
        return;
    for (int y = 0; y + 1 < height; y += 2) {
        const std::uint8_t* luma = planes[0] + static_cast<std::ptrdiff_t>(y) * strides[0];
        std::uint8_t* upper = bgra + static_cast<std::ptrdiff_t>(y) * bytesPerLine;
        YuvToBgraRows::convertRowPair(luma, luma + strides[0], planes[1] + static_cast<std::ptrdiff_t>(y / 2) * strides[1],
                                      planes[2] + static_cast<std::ptrdiff_t>(y / 2) * strides[2], from, width, factors,
                                      upper, upper + bytesPerLine);
    }
}

bool fasterThanScaler()
{
    return ProcessorFeatures::hasAvx2();
}

void convert(const std::uint8_t* const planes[3], const int strides[3], int width, int height,
             const Factors& factors, std::uint8_t* bgra, int bytesPerLine)
{
    if (ProcessorFeatures::hasAvx512()) {
        YuvToBgraAvx512::convert(planes, strides, width, height, factors, bgra, bytesPerLine);
        return;
    }
    if (ProcessorFeatures::hasAvx2()) {
        YuvToBgraAvx2::convert(planes, strides, width, height, factors, bgra, bytesPerLine);
        return;
    }
    for (int y = 0; y + 1 < height; y += 2) {
        const std::uint8_t* luma = planes[0] + static_cast<std::ptrdiff_t>(y) * strides[0];
        std::uint8_t* upper = bgra + static_cast<std::ptrdiff_t>(y) * bytesPerLine;
        // The same row routine as in finishRows(), started at column 0.
        YuvToBgraRows::convertRowPair(luma, luma + strides[0], planes[1] + static_cast<std::ptrdiff_t>(y / 2) * strides[1],
                                      planes[2] + static_cast<std::ptrdiff_t>(y / 2) * strides[2], 0, width, factors,
                                      upper, upper + bytesPerLine);
    }
}

} // namespace YuvToBgra
