/*
 * Gives the shared inline loops external entry points that other files can link to. Each wrapper
 * passes its arguments straight through, so the loop's body is compiled here with this file's
 * instruction set. Call them only on a processor that has AVX2.
 */
#include "Platform/Vision/NeuralOpsLoops.h"

namespace NeuralOps::Loops {

void applyActivationPlainAvx2(float* __restrict values, int count, Activation activation)
{
    applyActivationPlainLoop(values, count, activation);
}

template <int Block>
void convolvePixelAvx2(float* out, ConstTensorView input, const PackedFilter& filter, const float* bias, int top,
                       int left, Taps rows, Taps columns)
{
    // Block must divide filter.outputs, as whole blocks are written: 24 outputs at Block 16 would
    // reach out[31].
    convolvePixelLoop<Block>(out, input, filter, bias, top, left, rows, columns);
}
// The header only declares the template, so a Block size without an instantiation here fails to
// link.
template void convolvePixelAvx2<16>(float*, ConstTensorView, const PackedFilter&, const float*, int, int, Taps, Taps);
template void convolvePixelAvx2<8>(float*, ConstTensorView, const PackedFilter&, const float*, int, int, Taps, Taps);
template void convolvePixelAvx2<4>(float*, ConstTensorView, const PackedFilter&, const float*, int, int, Taps, Taps);
template void convolvePixelAvx2<1>(float*, ConstTensorView, const PackedFilter&, const float*, int, int, Taps, Taps);

template <int Block>
void depthwisePixelAvx2(float* out, ConstTensorView input, const float* filter, int filterWidth, const float* bias,
                        int top, int left, Taps rows, Taps columns)
{
    depthwisePixelLoop<Block>(out, input, filter, filterWidth, bias, top, left, rows, columns);
}
// With no Block of 1, the channel count must be a multiple of 4.
template void depthwisePixelAvx2<16>(float*, ConstTensorView, const float*, int, const float*, int, int, Taps, Taps);
template void depthwisePixelAvx2<8>(float*, ConstTensorView, const float*, int, const float*, int, int, Taps, Taps);
template void depthwisePixelAvx2<4>(float*, ConstTensorView, const float*, int, const float*, int, int, Taps, Taps);

void transposedRowAvx2(float* __restrict row, int start, int width, ConstTensorView input, const Filter& filter,
                       const float* bias, const TransposedTaps& rows, int oy, const TransposedTaps& columns)
{
    // row points at pixel 0 whatever start is; columns.first needs width + 1 entries.
    transposedRowLoop(row, start, width, input, filter, bias, rows, oy, columns);
}

void wholeMeanAvx2(const float* __restrict values, long pixels, int channels, float* __restrict partial,
                   float* __restrict mean)
{
    // Of 6 pixels, the first four go to separate sums and the last two both join the first.
    wholeMeanLoop(values, pixels, channels, partial, mean);
}

} // namespace NeuralOps::Loops
