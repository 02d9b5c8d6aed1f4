#pragma once

#include <cstdint>

// The blur's plain row loops that the compiler turns into vector code, built once for each
// path: BlurPyramid.cpp includes them for the plain one, BlurAvx2.cpp for AVX2 lanes. They are
// local to each file that includes them (static) and call no library templates, so no copy
// built for wider lanes can stand in for the plain one at link time.
namespace BlurLoops {

// Sums of a row enlarged to twice its width: each output pixel weighs its two nearest
// pixels 3/4 and 1/4 in 2048ths, the outermost ones alone (2048), kept in sixteenths as
// OpenCV shortens them (exact: every sum is a multiple of 512). Step bytes a pixel; the
// pairs of pixels before first are made elsewhere.
template <int Step>
static inline void widenedRow(const std::uint8_t* in, int width, std::int16_t* __restrict out, int first = 0)
{
    for (int c = 0; c < Step; ++c) {
        out[c] = static_cast<std::int16_t>(128 * in[c]);
        out[(2 * width - 1) * Step + c] = static_cast<std::int16_t>(128 * in[(width - 1) * Step + c]);
    }
    // Pixels k and k + 1 make output pixels 2k + 1 and 2k + 2.
    std::int16_t* pairs = out + Step;
    for (int k = first; k < width - 1; ++k) {
        for (int c = 0; c < Step; ++c) {
            const int left = in[k * Step + c];
            const int right = in[(k + 1) * Step + c];
            pairs[2 * k * Step + c] = static_cast<std::int16_t>(96 * left + 32 * right);
            pairs[(2 * k + 1) * Step + c] = static_cast<std::int16_t>(32 * left + 96 * right);
        }
    }
}

// An output row from two widened rows weighing near and far (2048ths; at the top and
// bottom both are the edge row, its weights still apart), rounded as OpenCV's 8-bit
// bilinear rows are: each shortened sum weighed on its own. Channels begin ... count - 1.
static inline void mixedRows(const std::int16_t* near, const std::int16_t* far, int nearWeight, int farWeight,
                             int begin, int count, std::uint8_t* __restrict out)
{
    for (int i = begin; i < count; ++i) {
        const int mixed = ((near[i] * nearWeight) >> 16) + ((far[i] * farWeight) >> 16);
        const int rounded = (mixed + 2) >> 2;
        out[i] = static_cast<std::uint8_t>(rounded < 255 ? rounded : 255);
    }
}

// A row pair of one-byte pixels halved as halvedRow does: pixels out of 2 x pixels.
static inline void halvedGreyRow(const std::uint8_t* upper, const std::uint8_t* lower, int pixels,
                                 std::uint8_t* __restrict out)
{
    for (int x = 0; x < pixels; ++x) {
        out[x] =
            static_cast<std::uint8_t>((upper[2 * x] + upper[2 * x + 1] + lower[2 * x] + lower[2 * x + 1] + 2) >> 2);
    }
}
} // namespace BlurLoops
