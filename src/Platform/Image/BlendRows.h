#pragma once

#include <cstdint>

// Row kernels of the separable blends over premultiplied ARGB32 pixels (0xAARRGGBB words):
// opaque pairs in integers (the same bytes as Blend's tables), the general formula for
// the others, the widest lanes the processor has.
namespace BlendRows {

// A row mixed from two: lower + (upper - lower) * weight / 256 (upper is lower at weight 0).
struct RowMix {
    const std::uint32_t* lower;
    const std::uint32_t* upper;
    std::uint32_t weight;
};

// The mixed row top blended over in into out (in and out may be one row), as if it had
// been mixed into scratchRow first (count pixels of room) and blended from there.
void overlayMixedRow(const std::uint32_t* in, const RowMix& top, std::uint32_t* scratchRow, std::uint32_t* out,
                     int count);
void screenMixedRow(const std::uint32_t* in, const RowMix& top, std::uint32_t* scratchRow, std::uint32_t* out,
                    int count);

// overlayMixedRow while the three rows are opaque, from the start, 8 or 16 pixels at a
// time; for a processor with AVX2 only. It also adds each blended pixel's highlights (see
// addHighlights) to sums, or sets them when first. Returns the pixels done: the rest,
// from the first block with a pixel that is not opaque, is left untouched.
int overlayOpaqueMixed(const std::uint32_t* in, const RowMix& top, std::uint32_t* out, int count,
                       std::uint16_t* sums, bool first);

// Each pixel's highlights added to sums, byte by byte as stored (sums[4 x + k] is byte k of
// pixel x), or set when first: each premultiplied channel c of alpha a becomes
// (c - 0.7 a) / 0.3, limited to 0...a.
void addHighlights(const std::uint32_t* row, int width, bool first, std::uint16_t* sums);

} // namespace BlendRows
