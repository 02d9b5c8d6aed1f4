#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <vector>

// The picture input's loops, written once for every path: PictureInput.cpp's plain rows,
// and the files built for wider lanes (PictureInputAvx2.cpp, PictureInputAvx512.cpp).
// Functions are local to each file that includes them (static), so no copy built for wider
// lanes can stand in for the plain one; the types hold data only.
//
// The area average is made in integers, the same on every path: an output row's input
// rows summed by whole-number weights (each the covered length in units of one output
// pixel's share of an input pixel, so a row's weights add up to the input height), halved
// (rounded) until the largest sum fits sixteen signed bits, then each value summed from
// its columns by weights of the same kind and taken to 0...1 at the end.
namespace PictureInputKernels {

// The input positions one output position covers along an axis, each with its weight:
// the covered length times the output count (a whole number; a span's weights add up to
// the input count).
struct AreaSpan {
    int first = 0;
    int count = 0;
    std::size_t weights = 0;  // index of the first weight in AreaSpans::weights
};
struct AreaSpans {
    std::vector<AreaSpan> spans;
    std::vector<std::int32_t> weights;
};

// A row sum halved shift times, rounded: at most 32767 for the shift areaAverage picks.
[[gnu::always_inline]] static inline std::int16_t levelSteps(std::int32_t sum, int shift)
{
    return static_cast<std::int16_t>((sum + ((1 << shift) >> 1)) >> shift);
}

// Sets (first) or adds weight × each byte of a row of premultiplied pixels to sums that
// keep the bytes' order (blue, green, red, alpha per pixel), so that every lane does the
// same and the row is one loop the compiler widens.
[[gnu::always_inline]] static inline void addRowLoop(const std::uint8_t* __restrict bytes, int count,
                                                     std::int32_t weight, bool first, std::int32_t* __restrict sums)
{
    if (first) {
        for (int i = 0; i < count; ++i)
            sums[i] = weight * static_cast<std::int32_t>(bytes[i]);
        return;
    }
    for (int i = 0; i < count; ++i)
        sums[i] += weight * static_cast<std::int32_t>(bytes[i]);
}

[[gnu::always_inline]] static inline void levelRowLoop(const std::int32_t* __restrict sums, int count, int shift,
                                                       std::int16_t* __restrict steps)
{
    for (int i = 0; i < count; ++i)
        steps[i] = levelSteps(sums[i], shift);
}

// The column taps of four neighbouring output pixels, two taps at a time: where each
// pixel's pair starts in the row of steps (its first lane), and the pair's weights
// interleaved over the pixel's four lanes (first, second, first, second, ...). Past a
// pixel's last tap the weight is zero, its position held at the row's last pixel (whose
// neighbour is the row's zero padding).
struct FourPixels {
    int pairs = 0;
    std::size_t first = 0;  // index of the first pair in ColumnTaps
};
struct ColumnTaps {
    std::vector<FourPixels> groups;
    std::vector<std::array<int, 4>> at;
    std::vector<std::array<std::int16_t, 32>> weights;
};
// Lanes past a row of steps that the wider paths may read or write.
constexpr int kStepsPadding = 32;

// The wider paths, each in the file built for its instruction set.
// An output row's input rows (count of them, each length bytes) summed by weight and
// halved as addRowLoop and levelRowLoop do, in registers that take all of the rows before
// they are stored. The AVX-512 one writes the lanes past length up to a multiple of 64
// as zero.
void sumRowsAvx2(const std::uint8_t* const* rows, const std::int32_t* weight, int count, int length, int shift,
                 std::int16_t* __restrict steps);
void sumRowsAvx512(const std::uint8_t* const* rows, const std::int32_t* weight, int count, int length, int shift,
                   std::int16_t* __restrict steps);
// One output row from its row of steps, four pixels to a register, each pixel's lanes
// summing weight × steps over its taps, then scaled to 0...1 with the bytes' red, green
// and blue in that order.
void sumColumnsAvx512(const std::int16_t* steps, const ColumnTaps& taps, int width, float toUnit, float* out);

} // namespace PictureInputKernels
