#include "Platform/Vision/NeuralOps.h"

#include "Platform/Vision/NeuralKernels.h"
#include "Platform/Vision/NeuralOpsLoops.h"
#include "Platform/Vision/RowChunks.h"
#include "Support/ProcessorFeatures.h"

#include <algorithm>
#include <cmath>
#include <functional>
#include <vector>

namespace NeuralOps {
namespace {

using Loops::Taps;
using Loops::TransposedTaps;

// Longer axes are no image a network of ours would make.
constexpr long kMaxLength = 1L << 20;

// The plain activation on the widest path at hand, chosen on each call.
void applyActivationPlain(float* __restrict values, int count, Activation activation)
{
    if (ProcessorFeatures::hasAvx2()) {
        Loops::applyActivationPlainAvx2(values, count, activation);
        return;
    }
    Loops::applyActivationPlainLoop(values, count, activation);
}

void applyActivation(float* values, int count, Activation activation)
{
    if (NeuralKernels::available())
        NeuralKernels::activate(values, count, activation);
    else
        applyActivationPlain(values, count, activation);
}

// row = residual activation(row + residual row), for a row already activated.
void addResidual(float* row, const Residual& residual, std::ptrdiff_t at, int count)
{
    if (!residual.values.data)
        return;
    const float* __restrict values = residual.values.data + at;
    if (NeuralKernels::available()) {
        NeuralKernels::add(row, values, row, count, residual.activation);
        return;
    }
    for (int i = 0; i < count; ++i)
        row[i] += values[i];
    applyActivation(row, count, residual.activation);
}

void startWithBias(float* __restrict out, const float* __restrict bias, int count)
{
    if (bias)
        std::copy(bias, bias + count, out);
    else
        std::fill(out, out + count, 0.0f);
}

Taps tapsInside(int start, int filter, int length)
{
    return {std::max(0, -start), std::min(filter, length - start)};
}

// Only the largest layers are shared out, to a thread per kWorkPerThread of work: waking
// a thread and waiting for it costs more than a smaller layer takes on the calling
// thread. workPerRow is in multiply-adds (or values written) per output row; a chunk is
// about kChunkWork of it.
constexpr long kParallelWork = 1L << 22;
constexpr long kWorkPerThread = 1L << 20;
constexpr long kChunkWork = 1L << 16;
void forRows(int rows, long workPerRow, const std::function<void(int, int)>& work)
{
    const long total = static_cast<long>(rows) * workPerRow;
    if (total < kParallelWork) {
        work(0, rows);
        return;
    }
    const long chunkRows = std::clamp(kChunkWork / std::max(workPerRow, 1L), 1L, static_cast<long>(rows));
    RowChunks::forEach(rows, static_cast<int>(chunkRows), work, static_cast<int>(total / kWorkPerThread));
}

// A convolution's pixel on the widest path at hand, chosen on each call.
template <int Block>
void convolvePixel(float* out, ConstTensorView input, const PackedFilter& filter, const float* bias, int top, int left,
                   Taps rows, Taps columns)
{
    if (ProcessorFeatures::hasAvx2()) {
        Loops::convolvePixelAvx2<Block>(out, input, filter, bias, top, left, rows, columns);
        return;
    }
    Loops::convolvePixelLoop<Block>(out, input, filter, bias, top, left, rows, columns);
}

// A depthwise convolution's pixel on the widest path at hand, chosen on each call.
template <int Block>
void depthwisePixel(float* out, ConstTensorView input, const float* filter, int filterWidth, const float* bias, int top,
                    int left, Taps rows, Taps columns)
{
    if (ProcessorFeatures::hasAvx2()) {
        Loops::depthwisePixelAvx2<Block>(out, input, filter, filterWidth, bias, top, left, rows, columns);
        return;
    }
    Loops::depthwisePixelLoop<Block>(out, input, filter, filterWidth, bias, top, left, rows, columns);
}

// Calls perPixel(out, top, left, rows, columns) for every output pixel of a sliding
// window: out is the pixel's values, (top, left) the input position of the filter's
// first tap and rows, columns the taps that fall inside the input. The activation is
// applied to each finished row.
template <class PerPixel>
void slideWindow(const TensorShape& in, TensorView output, int filterHeight, int filterWidth, const Window& window,
                 long workPerPixel, Activation activation, PerPixel perPixel, const Residual& residual = {})
{
    const TensorShape& out = output.shape;
    const int padTop = windowPaddingBefore(in.height, out.height, filterHeight, window.strideY);
    const int padLeft = windowPaddingBefore(in.width, out.width, filterWidth, window.strideX);
    forRows(out.height, workPerPixel * out.width, [&](int begin, int end) {
        for (int y = begin; y < end; ++y) {
            const int top = y * window.strideY - padTop;
            const Taps rows = tapsInside(top, filterHeight, in.height);
            for (int x = 0; x < out.width; ++x) {
                const int left = x * window.strideX - padLeft;
                perPixel(output.pixel(y, x), top, left, rows, tapsInside(left, filterWidth, in.width));
            }
            applyActivation(output.pixel(y, 0), out.width * out.channels, activation);
            addResidual(output.pixel(y, 0), residual, output.pixel(y, 0) - output.data, out.width * out.channels);
        }
    });
}

// The register kernels of an elementwise operator: on whole rows of equal shapes, and
// (where given) on a row of pixels times one value per channel.
struct WideElementwise {
    void (*rows)(const float*, const float*, float*, int, Activation) = nullptr;
    void (*byChannel)(const float*, const float*, float*, int, int, Activation) = nullptr;
};

template <class Op>
void elementwise(ConstTensorView a, ConstTensorView b, TensorView output, Activation activation, Op op,
                 WideElementwise wideKernels, const Residual& residual)
{
    const TensorShape& s = output.shape;
    const bool sameShapes = a.shape == s && b.shape == s;
    const bool wide = NeuralKernels::available();
    // Which operand, if any, is one value per channel for the other's pixels.
    const TensorShape perChannel{1, 1, s.channels};
    const bool byChannel = wide && wideKernels.byChannel && s.channels % 8 == 0 &&
                           ((a.shape == s && b.shape == perChannel) || (b.shape == s && a.shape == perChannel));
    forRows(s.height, static_cast<long>(s.width) * s.channels, [&](int begin, int end) {
        for (int y = begin; y < end; ++y) {
            float* __restrict row = output.pixel(y, 0);
            const std::ptrdiff_t at = row - output.data;
            if (sameShapes && wide) {
                wideKernels.rows(a.pixel(y, 0), b.pixel(y, 0), row, s.width * s.channels, activation);
                addResidual(row, residual, at, s.width * s.channels);
                continue;
            }
            if (byChannel) {
                const bool aIsImage = a.shape == s;
                wideKernels.byChannel(aIsImage ? a.pixel(y, 0) : b.pixel(y, 0), aIsImage ? b.data : a.data, row, s.width,
                                      s.channels, activation);
                addResidual(row, residual, at, s.width * s.channels);
                continue;
            }
            if (sameShapes) {
                // Whole rows side by side: one loop the compiler vectorises.
                const float* __restrict pa = a.pixel(y, 0);
                const float* __restrict pb = b.pixel(y, 0);
                const int count = s.width * s.channels;
                for (int i = 0; i < count; ++i)
                    row[i] = op(pa[i], pb[i]);
            } else {
                const int ya = a.shape.height == 1 ? 0 : y;
                const int yb = b.shape.height == 1 ? 0 : y;
                for (int x = 0; x < s.width; ++x) {
                    const float* __restrict pa = a.pixel(ya, a.shape.width == 1 ? 0 : x);
                    const float* __restrict pb = b.pixel(yb, b.shape.width == 1 ? 0 : x);
                    float* __restrict out = output.pixel(y, x);
                    if (a.shape.channels == s.channels && b.shape.channels == s.channels) {
                        for (int c = 0; c < s.channels; ++c)
                            out[c] = op(pa[c], pb[c]);
                    } else {
                        const int stepA = a.shape.channels == 1 ? 0 : 1;
                        const int stepB = b.shape.channels == 1 ? 0 : 1;
                        for (int c = 0; c < s.channels; ++c)
                            out[c] = op(pa[c * stepA], pb[c * stepB]);
                    }
                }
            }
            applyActivation(row, s.width * s.channels, activation);
            addResidual(row, residual, at, s.width * s.channels);
        }
    });
}

} // namespace

float activate(float value, Activation activation)
{
    applyActivation(&value, 1, activation);
    return value;
}

int windowOutputLength(int input, int filter, int stride, Padding padding)
{
    if (input <= 0 || filter <= 0 || stride <= 0)
        return 0;
    if (padding == Padding::same)
        return (input + stride - 1) / stride;
    return input < filter ? 0 : (input - filter) / stride + 1;
}

int windowPaddingBefore(int input, int output, int filter, int stride)
{
    const long total = static_cast<long>(output - 1) * stride + filter - input;
    return static_cast<int>(std::max(total, 0L) / 2);
}

int transposedOutputLength(int input, int filter, int stride, Padding padding)
{
    if (input <= 0 || filter <= 0 || stride <= 0)
        return 0;
    const long length = padding == Padding::same ? static_cast<long>(input) * stride
                                                 : static_cast<long>(input - 1) * stride + filter;
    return length > kMaxLength ? 0 : static_cast<int>(length);
}

PackedFilter PackedFilter::pack(const Filter& filter)
{
    PackedFilter packed;
    packed.outputs = filter.outputs;
    packed.height = filter.height;
    packed.width = filter.width;
    packed.inputs = filter.inputs;
    packed.values.resize(static_cast<std::size_t>(filter.outputs) * filter.height * filter.width * filter.inputs);
    std::size_t from = 0;
    for (int o = 0; o < filter.outputs; ++o)
        for (int ky = 0; ky < filter.height; ++ky)
            for (int kx = 0; kx < filter.width; ++kx)
                for (int i = 0; i < filter.inputs; ++i)
                    packed.values[((static_cast<std::size_t>(ky) * filter.width + kx) * filter.inputs + i) *
                                      filter.outputs + o] = filter.data[from++];
    return packed;
}

namespace {

// Calls perRun(x, end, columns) for each stretch of an output row whose pixels have the
// same filter columns inside the input: the whole row but its edges, mostly.
template <class PerRun>
void forEachColumnRun(int outputWidth, int inputWidth, int filterWidth, int stride, int padLeft, PerRun perRun)
{
    int x = 0;
    while (x < outputWidth) {
        const Taps columns = tapsInside(x * stride - padLeft, filterWidth, inputWidth);
        int end = x + 1;
        while (end < outputWidth) {
            const Taps next = tapsInside(end * stride - padLeft, filterWidth, inputWidth);
            if (next.first != columns.first || next.end != columns.end)
                break;
            ++end;
        }
        perRun(x, end, columns);
        x = end;
    }
}

// A sliding-window operator through the register kernels, a run of pixels at a time.
// weightsPerTap: floats between the weights of neighbouring filter columns.
template <class Kernel>
void slideRuns(ConstTensorView input, TensorView output, int filterHeight, int filterWidth, const Window& window,
               const float* weights, std::ptrdiff_t weightsPerTap, const float* bias, long workPerPixel,
               Activation activation, const Residual& residual, Kernel kernel)
{
    const TensorShape& in = input.shape;
    const TensorShape& out = output.shape;
    const int padTop = windowPaddingBefore(in.height, out.height, filterHeight, window.strideY);
    const int padLeft = windowPaddingBefore(in.width, out.width, filterWidth, window.strideX);
    NeuralKernels::Run base;
    base.channels = in.channels;
    base.pixelStep = static_cast<std::ptrdiff_t>(window.strideX) * in.channels;
    base.rowStep = static_cast<std::ptrdiff_t>(in.width) * in.channels;
    base.weightRowStep = filterWidth * weightsPerTap;
    base.bias = bias;
    base.activation = activation;
    base.residualActivation = residual.activation;
    // The residual's values at an output pixel's.
    const auto residualAt = [&](const float* out) {
        return residual.values.data ? residual.values.data + (out - output.data) : nullptr;
    };
    const bool pointwise = filterHeight == 1 && filterWidth == 1 && window.strideX == 1 && window.strideY == 1 &&
                           in.height == out.height && in.width == out.width;
    if (pointwise) {
        // Every output pixel reads the input pixel at its place: the rows run as one.
        forRows(out.height, workPerPixel * out.width, [&](int begin, int end) {
            NeuralKernels::Run run = base;
            run.input = input.pixel(begin, 0);
            run.pixelStep = in.channels;
            run.tapRows = 1;
            run.tapColumns = 1;
            run.weights = weights;
            run.output = output.pixel(begin, 0);
            run.residual = residualAt(run.output);
            run.count = (end - begin) * out.width;
            kernel(run);
        });
        return;
    }
    forRows(out.height, workPerPixel * out.width, [&](int begin, int end) {
        for (int y = begin; y < end; ++y) {
            const int top = y * window.strideY - padTop;
            const Taps rows = tapsInside(top, filterHeight, in.height);
            forEachColumnRun(out.width, in.width, filterWidth, window.strideX, padLeft, [&](int x, int xEnd, Taps columns) {
                NeuralKernels::Run run = base;
                run.tapRows = std::max(0, rows.end - rows.first);
                run.tapColumns = std::max(0, columns.end - columns.first);
                run.input = run.tapRows > 0 && run.tapColumns > 0
                                ? input.pixel(top + rows.first, x * window.strideX - padLeft + columns.first)
                                : input.data;
                run.weights = weights + (static_cast<std::ptrdiff_t>(std::max(0, rows.first)) * filterWidth +
                                         std::max(0, columns.first)) * weightsPerTap;
                run.output = output.pixel(y, x);
                run.residual = residualAt(run.output);
                run.count = xEnd - x;
                kernel(run);
            });
        }
    });
}

} // namespace

void conv2D(ConstTensorView input, const PackedFilter& filter, const float* bias, TensorView output,
            const Window& window, Activation activation, const Residual& residual)
{
    if (NeuralKernels::available() && filter.outputs % 8 == 0) {
        const int outputs = filter.outputs;
        slideRuns(input, output, filter.height, filter.width, window, filter.values.data(),
                  static_cast<std::ptrdiff_t>(filter.inputs) * outputs,
                  bias, static_cast<long>(outputs) * filter.inputs * filter.height * filter.width, activation, residual,
                  [outputs](const NeuralKernels::Run& run) { NeuralKernels::convolve(run, outputs); });
        return;
    }
    const auto pixel = filter.outputs % 16 == 0 ? &convolvePixel<16>
                       : filter.outputs % 8 == 0 ? &convolvePixel<8>
                       : filter.outputs % 4 == 0 ? &convolvePixel<4>
                                                 : &convolvePixel<1>;
    const long work = static_cast<long>(filter.outputs) * filter.inputs * filter.height * filter.width;
    slideWindow(input.shape, output, filter.height, filter.width, window, work, activation,
                [&](float* out, int top, int left, Taps rows, Taps columns) {
                    pixel(out, input, filter, bias, top, left, rows, columns);
                },
                residual);
}

void depthwiseConv2D(ConstTensorView input, const float* filter, int filterHeight, int filterWidth, const float* bias,
                     TensorView output, const Window& window, int multiplier, Activation activation,
                     const Residual& residual)
{
    const int channels = output.shape.channels;
    if (NeuralKernels::available() && multiplier == 1 && channels % 8 == 0) {
        slideRuns(input, output, filterHeight, filterWidth, window, filter, channels, bias,
                  static_cast<long>(channels) * filterHeight * filterWidth, activation, residual, &NeuralKernels::depthwise);
        return;
    }
    const auto blocked = multiplier != 1 ? nullptr
                         : channels % 16 == 0 ? &depthwisePixel<16>
                         : channels % 8 == 0  ? &depthwisePixel<8>
                         : channels % 4 == 0  ? &depthwisePixel<4>
                                              : nullptr;
    slideWindow(input.shape, output, filterHeight, filterWidth, window, static_cast<long>(channels) * filterHeight * filterWidth,
                activation, [&](float* __restrict acc, int top, int left, Taps rows, Taps columns) {
                    if (blocked) {
                        blocked(acc, input, filter, filterWidth, bias, top, left, rows, columns);
                        return;
                    }
                    startWithBias(acc, bias, channels);
                    for (int ky = rows.first; ky < rows.end; ++ky) {
                        for (int kx = columns.first; kx < columns.end; ++kx) {
                            const float* __restrict src = input.pixel(top + ky, left + kx);
                            const float* __restrict w =
                                filter + (static_cast<std::ptrdiff_t>(ky) * filterWidth + kx) * channels;
                            for (int c = 0; c < channels; ++c)
                                acc[c] += src[c / multiplier] * w[c];
                        }
                    }
                },
                residual);
}

namespace {

TransposedTaps transposedTaps(int outputs, int inputs, int filter, int stride, int padBefore)
{
    TransposedTaps taps;
    taps.first.reserve(static_cast<std::size_t>(outputs) + 1);
    for (int o = 0; o < outputs; ++o) {
        taps.first.push_back(static_cast<int>(taps.kernel.size()));
        for (int k = 0; k < filter; ++k) {
            const int t = o + padBefore - k;
            if (t < 0 || t % stride != 0 || t / stride >= inputs)
                continue;
            taps.kernel.push_back(k);
            taps.at.push_back(t / stride);
        }
    }
    taps.first.push_back(static_cast<int>(taps.kernel.size()));
    return taps;
}

// True where output column x takes one tap alone, filter column x % 2 of input column
// x / 2: a filter two wide stepping two, unpadded.
bool columnsArePairs(const TransposedTaps& columns, int width)
{
    for (int x = 0; x < width; ++x) {
        const int first = columns.first[static_cast<std::size_t>(x)];
        if (columns.first[static_cast<std::size_t>(x) + 1] - first != 1 ||
            columns.at[static_cast<std::size_t>(first)] != x / 2 || columns.kernel[static_cast<std::size_t>(first)] != x % 2)
            return false;
    }
    return true;
}

// A transposed convolution's row on the widest path at hand, chosen on each call.
void transposedRow(float* __restrict row, int start, int width, ConstTensorView input, const Filter& filter,
                   const float* bias, const TransposedTaps& rows, int oy, const TransposedTaps& columns)
{
    if (ProcessorFeatures::hasAvx2()) {
        Loops::transposedRowAvx2(row, start, width, input, filter, bias, rows, oy, columns);
        return;
    }
    Loops::transposedRowLoop(row, start, width, input, filter, bias, rows, oy, columns);
}

} // namespace

void transposeConv2D(ConstTensorView input, const Filter& filter, const float* bias, TensorView output,
                     const Window& window, Activation activation)
{
    const TensorShape& in = input.shape;
    const TensorShape& out = output.shape;
    // The window of the convolution this one transposes: its input is our output.
    const TransposedTaps rows = transposedTaps(out.height, in.height, filter.height, window.strideY,
                                               windowPaddingBefore(out.height, in.height, filter.height, window.strideY));
    const TransposedTaps columns = transposedTaps(out.width, in.width, filter.width, window.strideX,
                                                  windowPaddingBefore(out.width, in.width, filter.width, window.strideX));
    const long work = static_cast<long>(out.width) * filter.outputs * filter.inputs;
    const bool wide = NeuralKernels::available() && filter.inputs % 8 == 0;
    const bool pairs = wide && filter.outputs == 1 && filter.width == 2 && out.width == 2 * in.width &&
                       columnsArePairs(columns, out.width);
    NeuralKernels::TransposedRow wideRow;
    wideRow.input = input.data;
    wideRow.inputRowStep = static_cast<std::ptrdiff_t>(in.width) * in.channels;
    wideRow.inputs = filter.inputs;
    wideRow.filter = filter.data;
    wideRow.filterWidth = filter.width;
    wideRow.outputs = filter.outputs;
    wideRow.bias = bias;
    wideRow.columnFirst = columns.first.data();
    wideRow.columnKernel = columns.kernel.data();
    wideRow.columnAt = columns.at.data();
    wideRow.width = out.width;
    forRows(out.height, work, [&](int begin, int end) {
        for (int oy = begin; oy < end; ++oy) {
            const int rowTaps = rows.first[static_cast<std::size_t>(oy) + 1] - rows.first[static_cast<std::size_t>(oy)];
            if (pairs && rowTaps == 1) {
                const int first = rows.first[static_cast<std::size_t>(oy)];
                const std::ptrdiff_t filterRow = static_cast<std::ptrdiff_t>(rows.kernel[static_cast<std::size_t>(first)]) * 2 * filter.inputs;
                NeuralKernels::transposedPairs(input.pixel(rows.at[static_cast<std::size_t>(first)], 0), in.width,
                                               filter.inputs, filter.data + filterRow, bias ? bias[0] : 0.0f,
                                               output.pixel(oy, 0));
                applyActivation(output.pixel(oy, 0), out.width * out.channels, activation);
                continue;
            }
            int done = 0;
            if (wide) {
                NeuralKernels::TransposedRow row = wideRow;
                const int first = rows.first[static_cast<std::size_t>(oy)];
                row.rowKernel = rows.kernel.data() + first;
                row.rowAt = rows.at.data() + first;
                row.rowTaps = rows.first[static_cast<std::size_t>(oy) + 1] - first;
                row.output = output.pixel(oy, 0);
                done = NeuralKernels::transposedSingleTaps(row);
            }
            transposedRow(output.pixel(oy, 0), done, out.width, input, filter, bias, rows, oy, columns);
            applyActivation(output.pixel(oy, 0), out.width * out.channels, activation);
        }
    });
}

namespace {

// The whole input's mean on the widest path at hand, chosen on each call.
void wholeMean(const float* __restrict values, long pixels, int channels, float* __restrict mean)
{
    std::vector<float> partial(static_cast<std::size_t>(Loops::kWholeMeanApart) * static_cast<std::size_t>(channels),
                               0.0f);
    if (ProcessorFeatures::hasAvx512()) {
        Loops::wholeMeanAvx512(values, pixels, channels, partial.data(), mean);
        return;
    }
    if (ProcessorFeatures::hasAvx2()) {
        Loops::wholeMeanAvx2(values, pixels, channels, partial.data(), mean);
        return;
    }
    Loops::wholeMeanLoop(values, pixels, channels, partial.data(), mean);
}

} // namespace

void averagePool2D(ConstTensorView input, TensorView output, int filterHeight, int filterWidth, const Window& window,
                   Activation activation)
{
    const int channels = output.shape.channels;
    const TensorShape& in = input.shape;
    // One window over the whole input, as the squeeze layers use it: it starts at or
    // before the first pixel and must reach past the last.
    const bool whole = output.shape.height == 1 && output.shape.width == 1 &&
                       filterHeight - windowPaddingBefore(in.height, 1, filterHeight, window.strideY) >= in.height &&
                       filterWidth - windowPaddingBefore(in.width, 1, filterWidth, window.strideX) >= in.width;
    if (whole) {
        wholeMean(input.data, static_cast<long>(in.height) * in.width, channels, output.data);
        applyActivation(output.data, channels, activation);
        return;
    }
    slideWindow(input.shape, output, filterHeight, filterWidth, window, static_cast<long>(channels) * filterHeight * filterWidth,
                activation, [&](float* __restrict acc, int top, int left, Taps rows, Taps columns) {
                    std::fill(acc, acc + channels, 0.0f);
                    for (int ky = rows.first; ky < rows.end; ++ky) {
                        for (int kx = columns.first; kx < columns.end; ++kx) {
                            const float* __restrict src = input.pixel(top + ky, left + kx);
                            for (int c = 0; c < channels; ++c)
                                acc[c] += src[c];
                        }
                    }
                    const int count = std::max(0, rows.end - rows.first) * std::max(0, columns.end - columns.first);
                    const float scale = count > 0 ? 1.0f / static_cast<float>(count) : 0.0f;
                    for (int c = 0; c < channels; ++c)
                        acc[c] *= scale;
                });
}

void add(ConstTensorView a, ConstTensorView b, TensorView output, Activation activation)
{
    elementwise(a, b, output, activation, [](float x, float y) { return x + y; }, {&NeuralKernels::add, nullptr}, {});
}

void multiply(ConstTensorView a, ConstTensorView b, TensorView output, Activation activation, const Residual& residual)
{
    elementwise(a, b, output, activation, [](float x, float y) { return x * y; },
                {&NeuralKernels::multiply, &NeuralKernels::scaleChannels}, residual);
}

namespace {

using NeuralKernels::Sample;

std::vector<Sample> samplesAlong(int input, int output, bool alignCorners, bool halfPixelCenters)
{
    const float scale = alignCorners && output > 1 ? static_cast<float>(input - 1) / static_cast<float>(output - 1)
                                                   : static_cast<float>(input) / static_cast<float>(output);
    std::vector<Sample> samples(static_cast<std::size_t>(output));
    for (int at = 0; at < output; ++at) {
        const float source = halfPixelCenters ? (static_cast<float>(at) + 0.5f) * scale - 0.5f
                                              : static_cast<float>(at) * scale;
        const float below = std::floor(source);
        Sample& sample = samples[static_cast<std::size_t>(at)];
        sample.lower = std::clamp(static_cast<int>(below), 0, input - 1);
        sample.upper = std::clamp(static_cast<int>(std::ceil(source)), 0, input - 1);
        sample.fraction = source - static_cast<float>(sample.lower);
    }
    return samples;
}

} // namespace

void resizeBilinear(ConstTensorView input, TensorView output, bool alignCorners, bool halfPixelCenters)
{
    const TensorShape& in = input.shape;
    const TensorShape& out = output.shape;
    const std::vector<Sample> rows = samplesAlong(in.height, out.height, alignCorners, halfPixelCenters);
    const std::vector<Sample> columns = samplesAlong(in.width, out.width, alignCorners, halfPixelCenters);
    const int channels = out.channels;
    const bool wide = NeuralKernels::available() && channels % 8 == 0;
    forRows(out.height, static_cast<long>(out.width) * channels * 4, [&](int begin, int end) {
        for (int y = begin; y < end; ++y) {
            const Sample& r = rows[static_cast<std::size_t>(y)];
            if (wide) {
                NeuralKernels::resizeRow(input.pixel(r.lower, 0), input.pixel(r.upper, 0), r.fraction, columns.data(),
                                         out.width, channels, output.pixel(y, 0));
                continue;
            }
            for (int x = 0; x < out.width; ++x) {
                const Sample& c = columns[static_cast<std::size_t>(x)];
                const float* __restrict topLeft = input.pixel(r.lower, c.lower);
                const float* __restrict topRight = input.pixel(r.lower, c.upper);
                const float* __restrict bottomLeft = input.pixel(r.upper, c.lower);
                const float* __restrict bottomRight = input.pixel(r.upper, c.upper);
                const float wTopLeft = (1 - r.fraction) * (1 - c.fraction);
                const float wTopRight = (1 - r.fraction) * c.fraction;
                const float wBottomLeft = r.fraction * (1 - c.fraction);
                const float wBottomRight = r.fraction * c.fraction;
                float* __restrict dst = output.pixel(y, x);
                for (int k = 0; k < channels; ++k)
                    dst[k] = topLeft[k] * wTopLeft + bottomLeft[k] * wBottomLeft + topRight[k] * wTopRight +
                             bottomRight[k] * wBottomRight;
            }
        }
    });
}

void activate(ConstTensorView input, TensorView output, Activation activation)
{
    const TensorShape& s = output.shape;
    const int rowValues = s.width * s.channels;
    forRows(s.height, rowValues, [&](int begin, int end) {
        for (int y = begin; y < end; ++y) {
            const float* src = input.pixel(y, 0);
            float* dst = output.pixel(y, 0);
            std::copy(src, src + rowValues, dst);
            applyActivation(dst, rowValues, activation);
        }
    });
}

} // namespace NeuralOps
