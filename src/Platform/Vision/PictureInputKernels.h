#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <vector>

// The picture input's loops, written once for every path: PictureInput.cpp's plain rows,
// and the files built for wider lanes (PictureInputAvx2.cpp, PictureInputAvx512.cpp).
// Functions are local to each file that includes them (static), so no copy built for wider
// lanes can stand in for the plain one; the types hold data only.
namespace PictureInputKernels {

// The input positions one output position covers along an axis, each with the share of
// its width inside the output's interval (shares add up to one).
struct AreaSpan {
    int first = 0;
    int count = 0;
    std::size_t weights = 0;  // index of the first share in AreaSpans::shares
};
struct AreaSpans {
    std::vector<AreaSpan> spans;
    std::vector<float> shares;
};

// Sets (first) or adds share × each byte of a row of premultiplied pixels to sums that
// keep the bytes' order (blue, green, red, alpha per pixel), so that every lane does the
// same and the row is one loop the compiler widens.
[[gnu::always_inline]] static inline void addRowLoop(const std::uint8_t* __restrict bytes, int count, float share,
                                                     bool first, float* __restrict sums)
{
    if (first) {
        for (int i = 0; i < count; ++i)
            sums[i] = share * static_cast<float>(bytes[i]);
        return;
    }
    for (int i = 0; i < count; ++i)
        sums[i] += share * static_cast<float>(bytes[i]);
}

// The column taps of four neighbouring output pixels, tap by tap: where each pixel's
// tap lies in the row sums (its first lane), and its share repeated over the pixel's four
// lanes. Past a pixel's last tap the share is zero, which adds nothing to its sum of
// non-negative values.
struct FourPixels {
    int taps = 0;
    std::size_t first = 0;  // index of the first tap in ColumnTaps
};
struct ColumnTaps {
    std::vector<FourPixels> groups;
    std::vector<std::array<int, 4>> at;
    std::vector<std::array<float, 16>> shares;
};

// The wider paths, each in the file built for its instruction set.
void addRowAvx2(const std::uint8_t* __restrict bytes, int count, float share, bool first, float* __restrict sums);
void addRowAvx512(const std::uint8_t* __restrict bytes, int count, float share, bool first, float* __restrict sums);
// An output row's input rows (count of them, each length bytes) summed by share as
// addRowLoop does, in sixteen-lane registers that take all of the rows before they are
// stored: the same products added in the same order, so the same sums.
void sumRowsAvx512(const std::uint8_t* const* rows, const float* share, int count, int length, float* __restrict sums);
// One output row from its row sums, four pixels to a register: each pixel's lanes sum
// share × sum over its taps in order from zero, as the four-lane loop does, then take
// the bytes' red, green and blue to 0...1.
void sumColumnsAvx512(const float* sums, const ColumnTaps& taps, int width, float* out);

} // namespace PictureInputKernels
