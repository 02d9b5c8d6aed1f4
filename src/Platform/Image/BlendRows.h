#pragma once

#include <cstdint>

// Row kernels of the film look's blends over premultiplied ARGB32 pixels (0xAARRGGBB words):
// opaque canvas pixels in 16-bit integer lanes, one rounding multiply per channel, the
// general formula for the others, the widest lanes the processor has.
namespace BlendRows {

// A row mixed from two: lower + (upper - lower) * weight / 256 (upper is lower at weight 0).
struct RowMix {
    const std::uint32_t* lower;
    const std::uint32_t* upper;
    std::uint32_t weight;
};

// Film grain overlaid on in into out (in and out may be one row): the grain pixel s mixed
// from its two rows (at weights 64 and 192 by two rounded-up byte averages with the nearer
// row, which need no multiply, otherwise as lerpPixel), an opaque canvas byte b becoming
// b + round(m (s - 128) 257 / 2^15) with m = min(b, 255 - b), overlay's
// b + m (2 s - 255) / 255 within a level, which never leaves 0...255; other pixels take
// overlay's general formula. Unless sums is null, the blended pixels' highlights (see
// addHighlights) are added to it, or set there when first.
void grainRow(const std::uint32_t* in, const RowMix& noise, std::uint32_t* out, int count, std::uint16_t* sums,
              bool first);

// The glow mixed from its two rows screened over in into out (in and out may be one row):
// an opaque canvas byte b with glow s becomes b + round(s floor(257 (255 - b) / 2) / 2^15),
// screen within a level; other pixels take screen's general formula.
void screenMixedRow(const std::uint32_t* in, const RowMix& top, std::uint32_t* out, int count);

// Each pixel's highlights added to sums, byte by byte as stored (sums[4 x + k] is byte k of
// pixel x), or set when first: each premultiplied channel c of alpha a becomes
// (c - 0.7 a) / 0.3, limited to 0...a.
void addHighlights(const std::uint32_t* row, int width, bool first, std::uint16_t* sums);

} // namespace BlendRows
