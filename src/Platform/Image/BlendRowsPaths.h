#pragma once

#include <cstdint>

// The separable blends' kernels for wider lanes, one file per instruction set, each built
// for its own (see velnor_area) and called only where ProcessorFeatures has it; every one
// gives the bytes of BlendRows.cpp's plain loops. Rows are premultiplied ARGB32 pixels,
// or their bytes as stored.
namespace BlendRowsAvx2 {

// BlendRowsLoops' loops, built for AVX2 lanes.
bool isOpaqueRow(const std::uint32_t* row, int count);
bool opaquePairs(const std::uint32_t* a, const std::uint32_t* b, int count);
std::uint32_t overlayRun(const std::uint32_t* in, const std::uint32_t* top, std::uint32_t* out, int count);
std::uint32_t screenRun(const std::uint32_t* in, const std::uint32_t* top, std::uint32_t* out, int count);
// The blends of opaque rows, count bytes.
void overlayBytes(const std::uint8_t* in, const std::uint8_t* top, std::uint8_t* out, int count);
void screenBytes(const std::uint8_t* in, const std::uint8_t* top, std::uint8_t* out, int count);
// The blends with the top row mixed from lower and upper by w (256ths) on the way, 32 bytes
// at a time while the three rows are opaque: the bytes done. overlayMixed also adds the
// highlights of what it blends to sums (or sets them, when first) unless sums is null.
int overlayMixed(const std::uint8_t* in, const std::uint8_t* lower, const std::uint8_t* upper, std::uint32_t w,
                 std::uint8_t* out, int count, std::uint16_t* sums, bool first);
int screenMixed(const std::uint8_t* in, const std::uint8_t* lower, const std::uint8_t* upper, std::uint32_t w,
                std::uint8_t* out, int count);
// BlendRows::addHighlights of a row of count bytes of opaque pixels.
void addOpaqueHighlights(const std::uint8_t* bytes, int count, bool first, std::uint16_t* sums);

} // namespace BlendRowsAvx2

namespace BlendRowsAvx512 {

// BlendRowsAvx2's mixed blends 64 bytes at a time.
int overlayMixed(const std::uint8_t* in, const std::uint8_t* lower, const std::uint8_t* upper, std::uint32_t w,
                 std::uint8_t* out, int count, std::uint16_t* sums, bool first);
int screenMixed(const std::uint8_t* in, const std::uint8_t* lower, const std::uint8_t* upper, std::uint32_t w,
                std::uint8_t* out, int count);

} // namespace BlendRowsAvx512
