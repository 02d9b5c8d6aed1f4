#pragma once

#include "Platform/Vision/NeuralOps.h"

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <vector>

// The operators' inner loops, written once for every path: NeuralOps.cpp's plain loops, and
// the files built for wider lanes (NeuralOpsAvx2.cpp, NeuralOpsAvx512.cpp), where the
// compiler widens the same loops. Functions are local to each file that includes them
// (static), so no copy built for wider lanes can stand in for the plain one; the types hold
// data only.
namespace NeuralOps::Loops {

// The activation, along channels side by side (__restrict lets the compiler vectorise it).
[[gnu::always_inline]] static inline void applyActivationPlainLoop(float* __restrict values, int count, Activation activation)
{
    switch (activation) {
    case Activation::none:
        return;
    case Activation::relu:
        for (int i = 0; i < count; ++i)
            values[i] = std::max(values[i], 0.0f);
        return;
    case Activation::relu6:
        for (int i = 0; i < count; ++i)
            values[i] = std::min(std::max(values[i], 0.0f), 6.0f);
        return;
    case Activation::hardSwish:
        for (int i = 0; i < count; ++i)
            values[i] = values[i] * std::min(std::max(values[i] + 3.0f, 0.0f), 6.0f) / 6.0f;
        return;
    case Activation::sigmoid:
        for (int i = 0; i < count; ++i)
            values[i] = 1.0f / (1.0f + std::exp(-values[i]));
        return;
    }
}

// The first and one-past-last filter taps whose input position lies inside 0...length.
struct Taps {
    int first = 0;
    int end = 0;
};
// One output pixel of a convolution, Block output channels at a time: the block's sums
// stay in registers while every tap and input channel is added in.
// Eight lanes where the processor has them: the same sums in the same order, so the
// same results, with half the instructions.
template <int Block>
[[gnu::always_inline]] static inline void convolvePixelLoop(float* out, ConstTensorView input, const PackedFilter& filter,
                                                     const float* bias, int top, int left, Taps rows, Taps columns)
{
    const int inputs = filter.inputs;
    const int outputs = filter.outputs;
    const std::ptrdiff_t tapSize = static_cast<std::ptrdiff_t>(inputs) * outputs;
    for (int block = 0; block < outputs; block += Block) {
        float acc[Block];
        for (int j = 0; j < Block; ++j)
            acc[j] = bias ? bias[block + j] : 0.0f;
        for (int ky = rows.first; ky < rows.end; ++ky) {
            for (int kx = columns.first; kx < columns.end; ++kx) {
                const float* __restrict in = input.pixel(top + ky, left + kx);
                const float* __restrict w =
                    filter.values.data() + (static_cast<std::ptrdiff_t>(ky) * filter.width + kx) * tapSize + block;
                for (int i = 0; i < inputs; ++i) {
                    const float v = in[i];
                    const float* __restrict row = w + static_cast<std::ptrdiff_t>(i) * outputs;
#pragma GCC unroll 16
                    for (int j = 0; j < Block; ++j)
                        acc[j] += v * row[j];
                }
            }
        }
        for (int j = 0; j < Block; ++j)
            out[block + j] = acc[j];
    }
}

// One output pixel of a depthwise convolution (multiplier 1), Block channels at a time.
template <int Block>
[[gnu::always_inline]] static inline void depthwisePixelLoop(float* out, ConstTensorView input, const float* filter,
                                                      int filterWidth, const float* bias, int top, int left, Taps rows,
                                                      Taps columns)
{
    const int channels = input.shape.channels;
    for (int block = 0; block < channels; block += Block) {
        float acc[Block];
        for (int j = 0; j < Block; ++j)
            acc[j] = bias ? bias[block + j] : 0.0f;
        for (int ky = rows.first; ky < rows.end; ++ky) {
            for (int kx = columns.first; kx < columns.end; ++kx) {
                const float* __restrict src = input.pixel(top + ky, left + kx) + block;
                const float* __restrict w =
                    filter + (static_cast<std::ptrdiff_t>(ky) * filterWidth + kx) * channels + block;
#pragma GCC unroll 16
                for (int j = 0; j < Block; ++j)
                    acc[j] += src[j] * w[j];
            }
        }
        for (int j = 0; j < Block; ++j)
            out[block + j] = acc[j];
    }
}

// sum over i of a[i] × b[i], in eight interleaved partial sums so that it vectorises.
static inline float dot(const float* __restrict a, const float* __restrict b, int count)
{
    float partial[8] = {};
    int i = 0;
    for (; i + 8 <= count; i += 8)
        for (int j = 0; j < 8; ++j)
            partial[j] += a[i + j] * b[i + j];
    float sum = ((partial[0] + partial[1]) + (partial[2] + partial[3])) + ((partial[4] + partial[5]) + (partial[6] + partial[7]));
    for (; i < count; ++i)
        sum += a[i] * b[i];
    return sum;
}

// The filter taps of a transposed convolution that reach each output position along an
// axis, and the input positions they read: the same for every row or column, so found once.
struct TransposedTaps {
    std::vector<int> first;  // per output position, index of its first tap in kernel/at
    std::vector<int> kernel;
    std::vector<int> at;
};
// One output row of a transposed convolution from pixel start on. Eight lanes where the
// processor has them: the same sums in the same order.
[[gnu::always_inline]] static inline void transposedRowLoop(float* __restrict row, int start, int width, ConstTensorView input,
                                                     const Filter& filter, const float* bias,
                                                     const TransposedTaps& rows, int oy, const TransposedTaps& columns)
{
    const int outputs = filter.outputs;
    const int inputs = filter.inputs;
    const std::ptrdiff_t outputStride = static_cast<std::ptrdiff_t>(filter.height) * filter.width * inputs;
    const int rowBegin = rows.first[static_cast<std::size_t>(oy)];
    const int rowEnd = rows.first[static_cast<std::size_t>(oy) + 1];
    const int* columnFirst = columns.first.data();
    const int* columnKernel = columns.kernel.data();
    const int* columnAt = columns.at.data();
    for (int ox = start; ox < width; ++ox) {
        float* __restrict acc = row + static_cast<std::ptrdiff_t>(ox) * outputs;
        for (int o = 0; o < outputs; ++o)
            acc[o] = bias ? bias[o] : 0.0f;
        for (int r = rowBegin; r < rowEnd; ++r) {
            const int ky = rows.kernel[static_cast<std::size_t>(r)];
            const int ty = rows.at[static_cast<std::size_t>(r)];
            for (int c = columnFirst[ox]; c < columnFirst[ox + 1]; ++c) {
                const float* src = input.pixel(ty, columnAt[c]);
                const float* w = filter.data + (static_cast<std::ptrdiff_t>(ky) * filter.width + columnKernel[c]) * inputs;
                for (int o = 0; o < outputs; ++o)
                    acc[o] += dot(src, w + o * outputStride, inputs);
            }
        }
    }
}

constexpr int kWholeMeanApart = 4;

// The mean of every pixel of the input, per channel: four pixels' values summed apart so
// that the additions do not wait on each other. Eight or sixteen lanes where the
// processor has them. partial holds kWholeMeanApart × channels zeros.
[[gnu::always_inline]] static inline void wholeMeanLoop(const float* __restrict values, long pixels, int channels,
                                                        float* __restrict partial, float* __restrict mean)
{
    long p = 0;
    for (; p + kWholeMeanApart <= pixels; p += kWholeMeanApart)
        for (int k = 0; k < kWholeMeanApart; ++k) {
            const float* __restrict pixel = values + (p + k) * channels;
            float* __restrict sum = partial + k * channels;
            for (int c = 0; c < channels; ++c)
                sum[c] += pixel[c];
        }
    for (; p < pixels; ++p)
        for (int c = 0; c < channels; ++c)
            partial[c] += values[p * channels + c];
    const float scale = 1.0f / static_cast<float>(pixels);
    for (int c = 0; c < channels; ++c)
        mean[c] = ((partial[c] + partial[channels + c]) + (partial[2 * channels + c] + partial[3 * channels + c])) * scale;
}

// The wider paths, each in the file built for its instruction set.
void applyActivationPlainAvx2(float* __restrict values, int count, Activation activation);
template <int Block>
void convolvePixelAvx2(float* out, ConstTensorView input, const PackedFilter& filter, const float* bias, int top,
                       int left, Taps rows, Taps columns);
template <int Block>
void depthwisePixelAvx2(float* out, ConstTensorView input, const float* filter, int filterWidth, const float* bias,
                        int top, int left, Taps rows, Taps columns);
void transposedRowAvx2(float* __restrict row, int start, int width, ConstTensorView input, const Filter& filter,
                       const float* bias, const TransposedTaps& rows, int oy, const TransposedTaps& columns);
void wholeMeanAvx2(const float* __restrict values, long pixels, int channels, float* __restrict partial,
                   float* __restrict mean);
void wholeMeanAvx512(const float* __restrict values, long pixels, int channels, float* __restrict partial,
                     float* __restrict mean);

} // namespace NeuralOps::Loops
