#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

// The mask's row loops, written once for every path: ProbabilityMask.cpp's plain rows, and
// the files built for wider lanes (ProbabilityMaskAvx2.cpp, ProbabilityMaskAvx512.cpp).
// Functions are local to each file that includes them (static), so no copy built for wider
// lanes can stand in for the plain one; the types hold data only.
namespace ProbabilityMaskKernels {

// One mask row mixed from two widened model rows, as grey levels.
// Eight or sixteen lanes where the processor has them.
[[gnu::always_inline]] static inline void mixRowLoop(const float* __restrict upper, const float* __restrict lower,
                                                     float fraction, std::uint8_t* __restrict out, int count)
{
    for (int x = 0; x < count; ++x) {
        // Probabilities and their mixes lie in 0...1; the clamp guards rounding,
        // in integers, where it costs no branch.
        const float p = upper[x] + (lower[x] - upper[x]) * fraction;
        std::int32_t grey = static_cast<std::int32_t>(p * 255.0f + 0.5f);
        grey = grey < 0 ? 0 : grey > 255 ? 255 : grey;
        out[x] = static_cast<std::uint8_t>(grey);
    }
}

// Where each mask column samples a model row, in arrays the widening reads lane by lane.
struct ColumnSamples {
    std::vector<std::int32_t> lower;
    std::vector<std::int32_t> upper;
    std::vector<float> fraction;
};

// A model row widened to the mask's columns, from x on.
static inline void widenRow(const float* __restrict row, const ColumnSamples& columns, int x, int count,
                            float* __restrict out)
{
    for (; x < count; ++x) {
        const std::size_t i = static_cast<std::size_t>(x);
        out[x] = row[columns.lower[i]] + (row[columns.upper[i]] - row[columns.lower[i]]) * columns.fraction[i];
    }
}

// The wider paths, each in the file built for its instruction set.
void mixRowAvx2(const float* __restrict upper, const float* __restrict lower, float fraction,
                std::uint8_t* __restrict out, int count);
void mixRowAvx512(const float* __restrict upper, const float* __restrict lower, float fraction,
                  std::uint8_t* __restrict out, int count);
// The same values sixteen columns at a time: where their taps lie within sixteen model
// values of the first one's, those are loaded once and each column's two picked out of
// the register. The same operations in each lane, so the same bits. Returns the columns
// done.
int widenRowAvx512(const float* row, int rowWidth, const ColumnSamples& columns, int count, float* out);

} // namespace ProbabilityMaskKernels
