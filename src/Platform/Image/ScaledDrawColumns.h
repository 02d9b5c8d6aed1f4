#pragma once

#include <cstdint>

// The scaled drawing's sampling of two rows, written once for each path: ScaledDraw.cpp's
// plain loops use it, and ScaledDrawAvx512.cpp for what is left past its blocks. Local to
// each file that includes it (static).
namespace ScaledDrawColumns {

// Top's two rows mixed by the vertical weight, columns first to first + count (held at
// the edges): one 64-bit column of four 16-bit channels, in the bytes' order, each
// (upper * (256 - weight) + lower * weight) / 256.
struct ColumnMix {
    const std::uint32_t* upper;
    const std::uint32_t* lower;
    int width;
    std::uint32_t lowerWeight;
};

static inline std::uint64_t mixedColumn(const ColumnMix& mix, int x)
{
    const std::uint32_t upperWeight = 256 - mix.lowerWeight;
    std::uint64_t column = 0;
    for (int channel = 0; channel < 4; ++channel) {
        const std::uint32_t t = (mix.upper[x] >> (8 * channel)) & 0xff;
        const std::uint32_t b = (mix.lower[x] >> (8 * channel)) & 0xff;
        column |= std::uint64_t {(t * upperWeight + b * mix.lowerWeight) >> 8} << (16 * channel);
    }
    return column;
}

// One output pixel from the mixed columns at 16.16 position `position` (relative to them).
static inline std::uint32_t mixedPixel(const std::uint64_t* columns, int position)
{
    const int x = position >> 16;
    const std::uint64_t right = (static_cast<std::uint32_t>(position) & 0xffff) >> 8;
    const std::uint64_t left = 256 - right;
    std::uint32_t pixel = 0;
    for (int channel = 0; channel < 4; ++channel) {
        const std::uint64_t a = (columns[x] >> (16 * channel)) & 0xffff;
        const std::uint64_t b = (columns[x + 1] >> (16 * channel)) & 0xffff;
        pixel |= static_cast<std::uint32_t>((a * left + b * right) >> 8) << (8 * channel);
    }
    return pixel;
}

} // namespace ScaledDrawColumns

// The same eight columns or pixels at a time with AVX-512's byte and word lanes: this file
// alone is built for them (see velnor_area), used only where ProcessorFeatures has them.
namespace ScaledDrawAvx512 {

void mixColumns(const ScaledDrawColumns::ColumnMix& mix, int first, int count, std::uint64_t* columns);
// Pixels from the mixed columns for a step of at most two columns.
void mixPixels(const std::uint64_t* columns, int fx, int fdx, int count, std::uint32_t* out);
// Pixels at a step of more than two columns whose two columns all lie inside the rows,
// weighed in sixteenths across and down as Qt's AVX2 sampler weighs its blocks of eight;
// count is a multiple of eight.
void mixSixteenths(const ScaledDrawColumns::ColumnMix& mix, int fx, int fdx, int count, std::uint32_t* out);

} // namespace ScaledDrawAvx512
