#include "Platform/Vision/NeuralOps.h"

#include "Platform/Image/ParallelRows.h"

#include <algorithm>
#include <cmath>

namespace NeuralOps {
namespace {

// Longer axes are no image a network of ours would make.
constexpr long kMaxLength = 1L << 20;

// The inner loops run along channels, which lie side by side; __restrict lets the
// compiler vectorise them.
void applyActivation(float* __restrict values, int count, Activation activation)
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

void startWithBias(float* __restrict out, const float* __restrict bias, int count)
{
    if (bias)
        std::copy(bias, bias + count, out);
    else
        std::fill(out, out + count, 0.0f);
}

// acc[o] += sum over i of in[i] × w[i][o], w holding `inputs` rows of `outputs` values.
void accumulate(float* __restrict acc, const float* __restrict in, const float* __restrict w, int inputs, int outputs)
{
    for (int i = 0; i < inputs; ++i) {
        const float v = in[i];
        const float* __restrict row = w + static_cast<std::ptrdiff_t>(i) * outputs;
        for (int o = 0; o < outputs; ++o)
            acc[o] += v * row[o];
    }
}

// The first and one-past-last filter taps whose input position lies inside 0...length.
struct Taps {
    int first = 0;
    int end = 0;
};
Taps tapsInside(int start, int filter, int length)
{
    return {std::max(0, -start), std::min(filter, length - start)};
}

template <class Op>
void elementwise(ConstTensorView a, ConstTensorView b, TensorView output, Activation activation, Op op)
{
    const TensorShape& s = output.shape;
    ImageThreads::forEachRowBand(s.height, [&](int begin, int end) {
        for (int y = begin; y < end; ++y) {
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
                applyActivation(out, s.channels, activation);
            }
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

void conv2D(ConstTensorView input, const PackedFilter& filter, const float* bias, TensorView output,
            const Window& window, Activation activation)
{
    const TensorShape& in = input.shape;
    const TensorShape& out = output.shape;
    const int padTop = windowPaddingBefore(in.height, out.height, filter.height, window.strideY);
    const int padLeft = windowPaddingBefore(in.width, out.width, filter.width, window.strideX);
    const std::ptrdiff_t tapSize = static_cast<std::ptrdiff_t>(filter.inputs) * filter.outputs;
    ImageThreads::forEachRowBand(out.height, [&](int begin, int end) {
        for (int y = begin; y < end; ++y) {
            const int top = y * window.strideY - padTop;
            const Taps rows = tapsInside(top, filter.height, in.height);
            for (int x = 0; x < out.width; ++x) {
                const int left = x * window.strideX - padLeft;
                const Taps columns = tapsInside(left, filter.width, in.width);
                float* acc = output.pixel(y, x);
                startWithBias(acc, bias, filter.outputs);
                for (int ky = rows.first; ky < rows.end; ++ky)
                    for (int kx = columns.first; kx < columns.end; ++kx)
                        accumulate(acc, input.pixel(top + ky, left + kx),
                                   filter.values.data() + (static_cast<std::ptrdiff_t>(ky) * filter.width + kx) * tapSize,
                                   filter.inputs, filter.outputs);
                applyActivation(acc, filter.outputs, activation);
            }
        }
    });
}

void depthwiseConv2D(ConstTensorView input, const float* filter, int filterHeight, int filterWidth, const float* bias,
                     TensorView output, const Window& window, int multiplier, Activation activation)
{
    const TensorShape& in = input.shape;
    const TensorShape& out = output.shape;
    const int padTop = windowPaddingBefore(in.height, out.height, filterHeight, window.strideY);
    const int padLeft = windowPaddingBefore(in.width, out.width, filterWidth, window.strideX);
    const int channels = out.channels;
    ImageThreads::forEachRowBand(out.height, [&](int begin, int end) {
        for (int y = begin; y < end; ++y) {
            const int top = y * window.strideY - padTop;
            const Taps rows = tapsInside(top, filterHeight, in.height);
            for (int x = 0; x < out.width; ++x) {
                const int left = x * window.strideX - padLeft;
                const Taps columns = tapsInside(left, filterWidth, in.width);
                float* __restrict acc = output.pixel(y, x);
                startWithBias(acc, bias, channels);
                for (int ky = rows.first; ky < rows.end; ++ky) {
                    for (int kx = columns.first; kx < columns.end; ++kx) {
                        const float* __restrict src = input.pixel(top + ky, left + kx);
                        const float* __restrict w =
                            filter + (static_cast<std::ptrdiff_t>(ky) * filterWidth + kx) * channels;
                        if (multiplier == 1) {
                            for (int c = 0; c < channels; ++c)
                                acc[c] += src[c] * w[c];
                        } else {
                            for (int c = 0; c < channels; ++c)
                                acc[c] += src[c / multiplier] * w[c];
                        }
                    }
                }
                applyActivation(acc, channels, activation);
            }
        }
    });
}

void transposeConv2D(ConstTensorView input, const Filter& filter, const float* bias, TensorView output,
                     const Window& window, Activation activation)
{
    const TensorShape& in = input.shape;
    const TensorShape& out = output.shape;
    // The window of the convolution this one transposes: its input is our output.
    const int padTop = windowPaddingBefore(out.height, in.height, filter.height, window.strideY);
    const int padLeft = windowPaddingBefore(out.width, in.width, filter.width, window.strideX);
    ImageThreads::forEachRowBand(out.height, [&](int begin, int end) {
        for (int oy = begin; oy < end; ++oy) {
            for (int ox = 0; ox < out.width; ++ox) {
                float* acc = output.pixel(oy, ox);
                startWithBias(acc, bias, filter.outputs);
                for (int ky = 0; ky < filter.height; ++ky) {
                    const int ty = oy + padTop - ky;
                    if (ty < 0 || ty % window.strideY != 0 || ty / window.strideY >= in.height)
                        continue;
                    for (int kx = 0; kx < filter.width; ++kx) {
                        const int tx = ox + padLeft - kx;
                        if (tx < 0 || tx % window.strideX != 0 || tx / window.strideX >= in.width)
                            continue;
                        const float* src = input.pixel(ty / window.strideY, tx / window.strideX);
                        for (int o = 0; o < filter.outputs; ++o) {
                            const float* w =
                                filter.data + ((static_cast<std::ptrdiff_t>(o) * filter.height + ky) * filter.width + kx) *
                                                  filter.inputs;
                            float sum = 0.0f;
                            for (int i = 0; i < filter.inputs; ++i)
                                sum += src[i] * w[i];
                            acc[o] += sum;
                        }
                    }
                }
                applyActivation(acc, filter.outputs, activation);
            }
        }
    });
}

void averagePool2D(ConstTensorView input, TensorView output, int filterHeight, int filterWidth, const Window& window,
                   Activation activation)
{
    const TensorShape& in = input.shape;
    const TensorShape& out = output.shape;
    const int padTop = windowPaddingBefore(in.height, out.height, filterHeight, window.strideY);
    const int padLeft = windowPaddingBefore(in.width, out.width, filterWidth, window.strideX);
    const int channels = out.channels;
    ImageThreads::forEachRowBand(out.height, [&](int begin, int end) {
        for (int y = begin; y < end; ++y) {
            const int top = y * window.strideY - padTop;
            const Taps rows = tapsInside(top, filterHeight, in.height);
            for (int x = 0; x < out.width; ++x) {
                const int left = x * window.strideX - padLeft;
                const Taps columns = tapsInside(left, filterWidth, in.width);
                float* __restrict acc = output.pixel(y, x);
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
                applyActivation(acc, channels, activation);
            }
        }
    });
}

void add(ConstTensorView a, ConstTensorView b, TensorView output, Activation activation)
{
    elementwise(a, b, output, activation, [](float x, float y) { return x + y; });
}

void multiply(ConstTensorView a, ConstTensorView b, TensorView output, Activation activation)
{
    elementwise(a, b, output, activation, [](float x, float y) { return x * y; });
}

namespace {

// Where output position `at` samples the input along one axis.
struct Sample {
    int lower = 0;
    int upper = 0;
    float fraction = 0;  // weight of upper
};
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
    ImageThreads::forEachRowBand(out.height, [&](int begin, int end) {
        for (int y = begin; y < end; ++y) {
            const Sample& r = rows[static_cast<std::size_t>(y)];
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
    ImageThreads::forEachRowBand(s.height, [&](int begin, int end) {
        for (int y = begin; y < end; ++y) {
            const float* src = input.pixel(y, 0);
            float* dst = output.pixel(y, 0);
            std::copy(src, src + rowValues, dst);
            applyActivation(dst, rowValues, activation);
        }
    });
}

} // namespace NeuralOps
