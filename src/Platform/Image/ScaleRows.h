#pragma once

#include <cstdint>

// Row kernels of reduced copies and their way back: an average of factor x factor blocks
// (edges repeat the last row and column), and enlarging bilinear about pixel centres.
// Pixels are premultiplied ARGB32 words.
namespace ScaleRows {

// log2 of factor, rounded up.
int shiftOf(int factor);

// A row added to the running channel sums of a block row (set, when first): rb holds red
// and blue, ag alpha and green, in 16-bit lanes.
void accumulateRow(const std::uint32_t* row, int count, bool first, std::uint32_t* rb, std::uint32_t* ag);

// The sums of accumulateRow over factor rows of width pixels averaged in blocks of factor
// columns into n pixels (the last column repeated past the end); shift = 2 log2 factor.
void collapse(const std::uint32_t* rb, const std::uint32_t* ag, int width, int factor, int shift, std::uint32_t* out,
              int n);

// Four rows of width pixels averaged in blocks of four columns into n pixels (the last
// column repeated past the end), as accumulateRow over them and collapse by four make them.
void reduceFour(const std::uint32_t* r0, const std::uint32_t* r1, const std::uint32_t* r2, const std::uint32_t* r3,
                int width, std::uint32_t* out, int n);

// The same for byte sums (sums[4 x + k] is byte k of pixel x, as stored).
void collapseBytes(const std::uint16_t* sums, int width, int factor, int shift, std::uint32_t* out, int n);

// Where row/column i of the full size falls between two of the reduced size n (of
// `scale` full pixels each): the lower index, the upper one and the weight of the upper
// one in 256ths.
struct Tap {
    int lower;
    int upper;
    std::uint32_t weight;
};

Tap tapOf(int i, double scale, int n);

// A row of n pixels enlarged across to width (bilinear about pixel centres, edges
// repeated). padded has room for n + 2 pixels (in may be padded + 1); taps are tapOf's
// for each column, needed only where width is not 1, 2, 4 or 8 times n.
void widenRow(const std::uint32_t* in, int n, int width, const Tap* taps, std::uint32_t* padded, std::uint32_t* out);

} // namespace ScaleRows
