#pragma once

#include "Platform/Image/BlendRows.h"

#include <cstdint>

// The film look's blends for wider lanes, one file per instruction set, each built for its
// own (see velnor_area) and called only where ProcessorFeatures has it; every one gives the
// bytes of BlendRows.cpp's plain loops. Rows are premultiplied ARGB32 pixels.
//
// grainBlocks and screenBlocks blend from the start of the rows 8 (AVX2) or 16 (AVX-512)
// pixels at a time while the canvas pixels are opaque, and return how many they did: the
// first block with a pixel that is not (and a tail under a block) is left to the plain loop,
// before anything of it is written. grainBlocks keeps the highlights as BlendRows::grainRow
// does.
namespace BlendRowsAvx2 {

bool isOpaqueRow(const std::uint32_t* row, int count);
int grainBlocks(const std::uint32_t* in, const std::uint32_t* lower, const std::uint32_t* upper, std::uint32_t w,
                std::uint32_t* out, int count, std::uint16_t* sums, bool first);
int screenBlocks(const std::uint32_t* in, const std::uint32_t* lower, const std::uint32_t* upper, std::uint32_t w,
                 std::uint32_t* out, int count);
// BlendRows::addHighlights of each pixel of an opaque row of count bytes.
void addOpaqueHighlights(const std::uint8_t* bytes, int count, bool first, std::uint16_t* sums);

} // namespace BlendRowsAvx2

namespace BlendRowsAvx512 {

int grainBlocks(const std::uint32_t* in, const std::uint32_t* lower, const std::uint32_t* upper, std::uint32_t w,
                std::uint32_t* out, int count, std::uint16_t* sums, bool first);
int screenBlocks(const std::uint32_t* in, const std::uint32_t* lower, const std::uint32_t* upper, std::uint32_t w,
                 std::uint32_t* out, int count);

} // namespace BlendRowsAvx512
