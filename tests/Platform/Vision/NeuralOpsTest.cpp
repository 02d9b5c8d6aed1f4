/*
 * Checks the neural network operators by running them on seeded random tensors and comparing the
 * results with slow loops that spell out the arithmetic. A table row gives shapes, window and
 * activations; the test derives the output shape and padding with the reference helpers, fills an
 * expected tensor, calls the operator and bounds the largest difference. Tensors are stored row by
 * row with a pixel's channels side by side, and the weight layouts indexed in the loops are the
 * ones the operators must read. The last test instead compares the processor paths with each
 * other.
 */
#include "Platform/Vision/NeuralOps.h"

#include "TestSupport/KernelPaths.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <functional>
#include <random>
#include <string>

using namespace NeuralOps;

// Every operator against a direct loop written from its definition: the TensorFlow Lite
// rules for windows (same: out = ceil(in / stride), the padding's odd pixel after),
// pooling (padding not counted) and bilinear resizing.
namespace {

// An absolute bound on the worst single value. The window references sum in double, so the
// allowance is nearly all for the operator's own rounding.
constexpr float kTolerance = 1e-4f;

// Equal seeds give equal tensors on every platform: the output of mt19937 is fixed by the C++
// standard, while that of the library's distributions is not, so the scaling is done by hand here.
Tensor randomTensor(TensorShape shape, std::uint32_t seed, float low = -1.0f, float high = 1.0f)
{
    std::mt19937 generator(seed);
    Tensor t(shape);
    // Dropping 8 of the 32 random bits leaves 24, which a float holds exactly. Divided by 2^24
    // they lie from 0 up to but not including 1: a draw of 0x80000000 becomes 8388608 / 16777216 =
    // 0.5, which is 0 in the default range of -1 to 1.
    for (float& v : t.values)
        v = low + (high - low) * static_cast<float>(generator() >> 8) / static_cast<float>(1u << 24);
    return t;
}

// Weights and biases are drawn as a tensor of one pixel with `count` channels, so the count has to
// fit an int.
std::vector<float> randomValues(std::size_t count, std::uint32_t seed)
{
    return randomTensor({1, 1, static_cast<int>(count)}, seed).values;
}

// Finds a value by row, column and channel, without a bounds check. In a tensor 5 wide with 3
// channels, row 1, column 2, channel 1 is value (1 * 5 + 2) * 3 + 1 = 22. Callers test the edges
// of the input before they ask.
float at(const Tensor& t, int y, int x, int c)
{
    return t.values[(static_cast<std::size_t>(y) * t.shape.width + x) * t.shape.channels + c];
}
// The same index for writing, used to fill the expected tensors.
float& at(Tensor& t, int y, int x, int c)
{
    return t.values[(static_cast<std::size_t>(y) * t.shape.width + x) * t.shape.channels + c];
}

// The result is one number for the whole tensor, so a failure tells how far off the worst value is
// but not where it lies.
float largestDifference(const Tensor& a, const Tensor& b)
{
    EXPECT_EQ(a.shape, b.shape);
    float largest = 0;
    // Differing shapes are recorded as a failure above but do not stop the comparison; running to
    // the shorter length keeps both reads inside their vectors.
    for (std::size_t i = 0; i < std::min(a.values.size(), b.values.size()); ++i)
        largest = std::max(largest, std::abs(a.values[i] - b.values[i]));
    return largest;
}

// Applied to one finished value, after bias and sums. The other references go through it, so a new
// Activation needs its case here before a table can use it.
float referenceActivation(float v, Activation activation)
{
    switch (activation) {
    case Activation::none: return v;
    case Activation::relu: return v < 0 ? 0 : v;
    case Activation::relu6: return v < 0 ? 0 : v > 6 ? 6 : v;
    // Zero up to -3, the value itself from 3 on, and a curve between: 1 gives 1 * 4 / 6, about
    // 0.667.
    case Activation::hardSwish: return v * std::clamp(v + 3.0f, 0.0f, 6.0f) / 6.0f;
    case Activation::sigmoid: return 1.0f / (1.0f + std::exp(-v));
    }
    // Reached only for a value outside the enumerators above; without it the function could end
    // without a return.
    return v;
}

// The number of window positions along one axis. The division is in double so that ceil() sees the
// fraction: 37 at stride 2 with same padding gives ceil(18.5) = 19, and 21 under a filter of 2 at
// stride 2 without padding gives ceil(20 / 2) = 10. The tables use valid padding only with filters
// that fit the input.
int referenceOutputLength(int in, int filter, int stride, Padding padding)
{
    return padding == Padding::same ? static_cast<int>(std::ceil(static_cast<double>(in) / stride))
                                    : static_cast<int>(std::ceil(static_cast<double>(in - filter + 1) / stride));
}

// Padding before the first pixel: half of what the windows need beyond the input, rounded down.
// For 64 pixels, 32 outputs, filter 3 and stride 2, that is 31 * 2 + 3 - 64 = 1 in total and 0
// before. When windows stop short of the end, as 5 rows under one window of 4 do, the total is
// negative and the maximum makes it 0.
int referencePadding(int in, int out, int filter, int stride)
{
    return std::max((out - 1) * stride + filter - in, 0) / 2;
}

// One row of the tables for the window operators. The rows fill the fields by position, so a new
// field belongs at the end with a default; put in the middle, it would shift the values of every
// row.
struct WindowCase {
    const char* name;
    TensorShape input;
    // The pooling cases put 0 here, since pooling keeps the input's channel count.
    int outputs;      // output channels, or the depth multiplier for depthwise
    int filterHeight;
    int filterWidth;
    Window window;
    Activation activation;
    // When false the operator gets a null bias pointer and the reference starts its sums at 0.
    bool withBias;
    // A tensor added after the activation, then activated again.
    bool withResidual = false;
    // Applied to the sum of activated output and residual, whereas `activation` acts before the
    // residual is added.
    Activation residualActivation = Activation::none;
};

// The expected values with a case's residual added, or as they are without one.
void addResidual(Tensor& expected, const WindowCase& c, const Tensor& residual)
{
    if (!c.withResidual)
        return;
    // `expected` must already hold activated values. With relu6 afterwards, 5.8 and a residual of
    // 0.9 make 6.7, which becomes 6.
    for (std::size_t k = 0; k < expected.values.size(); ++k)
        expected.values[k] = referenceActivation(expected.values[k] + residual.values[k], c.residualActivation);
}

// The operator's side of addResidual(): both look at the same flag, so a case without a residual
// gets an empty one here and unchanged expected values there. The result refers to the given
// tensor, which has to outlive the operator call.
NeuralOps::Residual residualOf(const WindowCase& c, const Tensor& residual)
{
    return c.withResidual ? NeuralOps::Residual{residual.view(), c.residualActivation} : NeuralOps::Residual{};
}

// Run by the direct-loop test for conv2D. In the case with the filter larger than the input, 3
// rows under a filter of 5 need 2 + 5 - 3 = 4 rows of padding, 2 before and 2 after, so each
// window hangs over an edge.
const WindowCase kConvolutions[] = {
    {"3x3 stride 2 same, like the first layer", {64, 64, 3}, 16, 3, 3, {2, 2, Padding::same}, Activation::hardSwish, true},
    {"1x1 expansion", {33, 17, 16}, 72, 1, 1, {1, 1, Padding::same}, Activation::relu, true},
    {"1x1 on a single pixel", {1, 1, 96}, 24, 1, 1, {1, 1, Padding::valid}, Activation::none, true},
    {"5x5 odd size, uneven strides", {37, 29, 5}, 7, 5, 5, {2, 3, Padding::same}, Activation::relu6, false},
    {"3x2 valid", {20, 21, 4}, 9, 3, 2, {1, 2, Padding::valid}, Activation::sigmoid, true},
    {"filter larger than the input", {3, 2, 8}, 8, 5, 5, {1, 1, Padding::same}, Activation::none, true},
    // Rows of pixels in tiles of twelve, four and one; output channels in pairs of
    // sixteen-lane registers, one alone, and a last half register.
    {"1x1 16 to 16 over 29 pixels", {1, 29, 16}, 16, 1, 1, {1, 1, Padding::same}, Activation::hardSwish, true},
    {"1x1 24 to 88, as the model expands", {7, 11, 24}, 88, 1, 1, {1, 1, Padding::same}, Activation::relu, true},
    {"1x1 odd inputs to 40", {5, 6, 13}, 40, 1, 1, {1, 1, Padding::valid}, Activation::relu6, false},
    {"3x3 stride 1 same to 24, sigmoid after the sums", {13, 14, 5}, 24, 3, 3, {1, 1, Padding::same}, Activation::sigmoid, true},
    {"1x1 on a single pixel to 128, as a squeeze layer ends", {1, 1, 32}, 128, 1, 1, {1, 1, Padding::valid}, Activation::sigmoid, true},
    {"3x3 stride 2 valid to 8", {15, 16, 8}, 8, 3, 3, {2, 2, Padding::valid}, Activation::none, true},
    // A residual added by the convolution, as the model's adds after its projections.
    {"1x1 16 to 16 with a residual", {4, 29, 16}, 16, 1, 1, {1, 1, Padding::same}, Activation::none, true, true},
    {"1x1 to 24, relu, residual, relu6", {6, 7, 11}, 24, 1, 1, {1, 1, Padding::same}, Activation::relu, true, true,
     Activation::relu6},
    {"3x3 stride 2 to 40, sigmoid then a residual", {9, 8, 3}, 40, 3, 3, {2, 2, Padding::same}, Activation::sigmoid, true,
     true, Activation::hardSwish},
    {"odd outputs with a residual and a sigmoid after", {7, 5, 4}, 5, 3, 3, {1, 1, Padding::same}, Activation::relu, false,
     true, Activation::sigmoid},
};

} // namespace

TEST(NeuralOps, WindowLengthsAndPadding)
{
    // Lengths and paddings are written out as numbers and do not come from the reference helpers.
    // For 3 pixels under a filter of 5 at stride 1 with same padding, the length is 3 and the
    // total padding 2 + 5 - 3 = 4, of which 2 come before.
    const struct {
        const char* name;
        int input, filter, stride;
        Padding padding;
        int length, before;
    } cases[] = {
        {"256 by 3 stride 2 same", 256, 3, 2, Padding::same, 128, 0},
        {"odd input same", 127, 3, 2, Padding::same, 64, 1},
        {"valid 5 by 3", 5, 3, 1, Padding::valid, 3, 0},
        {"valid 64 global pool", 64, 64, 64, Padding::valid, 1, 0},
        {"filter larger than the input, same", 3, 5, 1, Padding::same, 3, 2},
        {"filter larger than the input, valid", 2, 3, 1, Padding::valid, 0, 0},
        {"stride 0", 8, 3, 0, Padding::same, 0, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const int length = windowOutputLength(c.input, c.filter, c.stride, c.padding);
        EXPECT_EQ(length, c.length);
        // Length 0 means that there is no output: the filter does not fit, or the stride is 0 and
        // must not be divided by. Padding has no meaning then, so it is not asked for.
        if (length > 0) {
            EXPECT_EQ(windowPaddingBefore(c.input, length, c.filter, c.stride), c.before);
        }
    }
    // Same padding multiplies the length by the stride: 128 * 2.
    EXPECT_EQ(transposedOutputLength(128, 2, 2, Padding::same), 256);
    // Valid padding keeps the whole last patch: (10 - 1) * 2 + 3 = 21.
    EXPECT_EQ(transposedOutputLength(10, 3, 2, Padding::valid), 21);
    // 65536 * 65536 is 2^32, more than a 32-bit int holds, so the answer has to be 0 and not a
    // wrapped product.
    EXPECT_EQ(transposedOutputLength(1 << 16, 2, 1 << 16, Padding::same), 0);  // beyond any image
}

TEST(NeuralOps, ConvolutionMatchesADirectLoop)
{
    // Each case takes four seeds, for input, weights, bias and residual. A case inserted in the
    // table therefore changes the random data of all cases after it.
    std::uint32_t seed = 1;
    for (const WindowCase& c : kConvolutions) {
        SCOPED_TRACE(c.name);
        const Tensor input = randomTensor(c.input, seed++);
        // Laid out by output, filter row, filter column and input channel, the last running
        // fastest. With 3x3 filters over 3 channels each output owns 27 weights, so those of
        // output 1 start at ((1 * 3 + 0) * 3 + 0) * 3 + 0 = 27.
        const std::vector<float> weights =
            randomValues(static_cast<std::size_t>(c.outputs) * c.filterHeight * c.filterWidth * c.input.channels, seed++);
        const std::vector<float> bias = randomValues(static_cast<std::size_t>(c.outputs), seed++);
        const TensorShape outShape{
            referenceOutputLength(c.input.height, c.filterHeight, c.window.strideY, c.window.padding),
            referenceOutputLength(c.input.width, c.filterWidth, c.window.strideX, c.window.padding), c.outputs};
        // Rows and columns are padded independently, since size, filter and stride can differ
        // between them.
        const int padTop = referencePadding(c.input.height, outShape.height, c.filterHeight, c.window.strideY);
        const int padLeft = referencePadding(c.input.width, outShape.width, c.filterWidth, c.window.strideX);

        Tensor expected(outShape);
        for (int y = 0; y < outShape.height; ++y)
            for (int x = 0; x < outShape.width; ++x)
                for (int o = 0; o < c.outputs; ++o) {
                    // The bias is part of the sum, so it goes in before the activation.
                    double sum = c.withBias ? bias[static_cast<std::size_t>(o)] : 0.0;
                    for (int ky = 0; ky < c.filterHeight; ++ky)
                        for (int kx = 0; kx < c.filterWidth; ++kx)
                            for (int i = 0; i < c.input.channels; ++i) {
                                // The input row under this filter row. With 64 rows, stride 2 and
                                // no padding before, output row 31 reads rows 62, 63 and 64; the
                                // last is outside.
                                const int iy = y * c.window.strideY - padTop + ky;
                                const int ix = x * c.window.strideX - padLeft + kx;
                                // Skipping a position outside the input is the same as reading a
                                // zero there, which is what padding means for a convolution.
                                if (iy < 0 || ix < 0 || iy >= c.input.height || ix >= c.input.width)
                                    continue;
                                sum += at(input, iy, ix, i) *
                                       weights[((static_cast<std::size_t>(o) * c.filterHeight + ky) * c.filterWidth + kx) *
                                                   c.input.channels + i];
                            }
                    at(expected, y, x, o) = referenceActivation(static_cast<float>(sum), c.activation);
                }

        // Drawn even for cases that do not use it, so the flag has no effect on the seeds of later
        // cases.
        const Tensor residual = randomTensor(outShape, seed++);
        addResidual(expected, c, residual);

        Tensor got(outShape, std::numeric_limits<float>::quiet_NaN());
        // conv2D takes its weights packed. The dimensions follow the layout of the raw weights:
        // outputs, height, width, input channels.
        const PackedFilter filter =
            PackedFilter::pack({weights.data(), c.outputs, c.filterHeight, c.filterWidth, c.input.channels});
        conv2D(input.view(), filter, c.withBias ? bias.data() : nullptr, got.view(), c.window, c.activation,
               residualOf(c, residual));
        EXPECT_LT(largestDifference(got, expected), kTolerance);
    }
}

TEST(NeuralOps, DepthwiseConvolutionMatchesADirectLoop)
{
    // `outputs` is the depth multiplier in this table. The last case has rows of ten, which a
    // filter of 3 turns into 10 - 3 + 1 = 8 output pixels: one whole tile of eight and no tail.
    const WindowCase cases[] = {
        {"3x3 stride 2 same", {64, 64, 16}, 1, 3, 3, {2, 2, Padding::same}, Activation::relu, true},
        {"5x5 stride 1 same", {16, 16, 96}, 1, 5, 5, {1, 1, Padding::same}, Activation::hardSwish, true},
        {"multiplier 2, valid, odd size", {19, 23, 3}, 2, 3, 3, {1, 2, Padding::valid}, Activation::none, false},
        {"multiplier 3, filter larger than the input", {2, 3, 4}, 3, 5, 5, {1, 1, Padding::same}, Activation::relu6, true},
        // Channels in blocks of sixteen and one of eight, as the model's 24, 72 and 88.
        {"3x3 stride 1 same, 24 channels", {9, 13, 24}, 1, 3, 3, {1, 1, Padding::same}, Activation::relu, true},
        {"3x3 stride 2 same, 72 channels", {11, 10, 72}, 1, 3, 3, {2, 2, Padding::same}, Activation::none, true},
        {"5x5 stride 2 same, 88 channels", {7, 9, 88}, 1, 5, 5, {2, 2, Padding::same}, Activation::hardSwish, false},
        // Rows of pixels in tiles of eight, four and one; a register and a half of channels.
        {"5x5 stride 1 same, 40 channels over rows of 21", {6, 21, 40}, 1, 5, 5, {1, 1, Padding::same}, Activation::relu6, true},
        {"3x3 stride 1 valid, 16 channels, sigmoid", {10, 19, 16}, 1, 3, 3, {1, 1, Padding::valid}, Activation::sigmoid, true},
        {"3x3 stride 2 same on a single pixel, 32 channels", {1, 1, 32}, 1, 3, 3, {2, 2, Padding::same}, Activation::relu, true},
        // A residual added after the activation, as the model's adds after its depthwise layers.
        {"3x3 stride 1, 16 channels, relu then a residual", {12, 21, 16}, 1, 3, 3, {1, 1, Padding::same}, Activation::relu,
         true, true},
        {"5x5 stride 2, 24 channels, sigmoid then a residual", {9, 10, 24}, 1, 5, 5, {2, 2, Padding::same},
         Activation::sigmoid, true, true, Activation::relu},
        {"multiplier 2 with a residual", {6, 5, 3}, 2, 3, 3, {1, 1, Padding::same}, Activation::none, true, true,
         Activation::relu6},
        // Long rows, whose middle runs take every tap of a filter row: each input pixel
        // loaded once for all of them, in whole, paired and half registers.
        {"3x3 stride 1 same, 48 channels over rows of 37", {5, 37, 48}, 1, 3, 3, {1, 1, Padding::same}, Activation::relu,
         true},
        {"3x3 stride 2 same, 40 channels over rows of 40", {5, 40, 40}, 1, 3, 3, {2, 2, Padding::same}, Activation::none,
         true, true, Activation::relu},
        {"5x5 stride 2 same, 24 channels over rows of 45", {6, 45, 24}, 1, 5, 5, {2, 2, Padding::same},
         Activation::hardSwish, false},
        {"5x5 stride 1 valid, 16 channels over rows of 30", {7, 30, 16}, 1, 5, 5, {1, 1, Padding::valid},
         Activation::relu6, true},
        {"3x3 stride 2 valid, 8 channels over rows of 35", {4, 35, 8}, 1, 3, 3, {2, 2, Padding::valid},
         Activation::sigmoid, true},
        {"3x3 stride 1 valid, 16 channels, a row of exactly ten", {3, 10, 16}, 1, 3, 3, {1, 1, Padding::valid},
         Activation::none, true, true, Activation::none},
    };
    std::uint32_t seed = 100;
    for (const WindowCase& c : cases) {
        SCOPED_TRACE(c.name);
        const int multiplier = c.outputs;
        const int channels = c.input.channels * multiplier;
        const Tensor input = randomTensor(c.input, seed++);
        // Unlike in the full convolution, the output channel is the last index, and there is no
        // input channel index because each output channel reads just one. With a 3x3 filter and 6
        // output channels, filter row 1, column 0, channel 4 is weight (1 * 3 + 0) * 6 + 4 = 22.
        const std::vector<float> weights =
            randomValues(static_cast<std::size_t>(c.filterHeight) * c.filterWidth * channels, seed++);
        const std::vector<float> bias = randomValues(static_cast<std::size_t>(channels), seed++);
        const TensorShape outShape{
            referenceOutputLength(c.input.height, c.filterHeight, c.window.strideY, c.window.padding),
            referenceOutputLength(c.input.width, c.filterWidth, c.window.strideX, c.window.padding), channels};
        const int padTop = referencePadding(c.input.height, outShape.height, c.filterHeight, c.window.strideY);
        const int padLeft = referencePadding(c.input.width, outShape.width, c.filterWidth, c.window.strideX);

        Tensor expected(outShape);
        for (int y = 0; y < outShape.height; ++y)
            for (int x = 0; x < outShape.width; ++x)
                for (int ic = 0; ic < c.input.channels; ++ic)
                    for (int m = 0; m < multiplier; ++m) {
                        // The outputs made from one input channel lie side by side: with
                        // multiplier 3, input channel 2 and m = 1 give output channel 7.
                        const int oc = ic * multiplier + m;
                        double sum = c.withBias ? bias[static_cast<std::size_t>(oc)] : 0.0;
                        for (int ky = 0; ky < c.filterHeight; ++ky)
                            for (int kx = 0; kx < c.filterWidth; ++kx) {
                                const int iy = y * c.window.strideY - padTop + ky;
                                const int ix = x * c.window.strideX - padLeft + kx;
                                // On the single-pixel case with a 3x3 filter the padding before is
                                // 1, so only the centre weight meets a pixel and the other eight
                                // are skipped.
                                if (iy >= 0 && ix >= 0 && iy < c.input.height && ix < c.input.width)
                                    sum += at(input, iy, ix, ic) *
                                           weights[(static_cast<std::size_t>(ky) * c.filterWidth + kx) * channels + oc];
                            }
                        at(expected, y, x, oc) = referenceActivation(static_cast<float>(sum), c.activation);
                    }

        const Tensor residual = randomTensor(outShape, seed++);
        // Must follow the loop above, which leaves activated values, because the residual is added
        // to those.
        addResidual(expected, c, residual);

        Tensor got(outShape, std::numeric_limits<float>::quiet_NaN());
        depthwiseConv2D(input.view(), weights.data(), c.filterHeight, c.filterWidth, c.withBias ? bias.data() : nullptr,
                        got.view(), c.window, multiplier, c.activation, residualOf(c, residual));
        EXPECT_LT(largestDifference(got, expected), kTolerance);
    }
}

TEST(NeuralOps, TransposedConvolutionMatchesADirectLoop)
{
    // The reference scatters every input value over its output patch; the operator
    // gathers each output value from the inputs that reach it.
    const WindowCase cases[] = {
        {"2x2 stride 2 same, like the last layer", {128, 128, 16}, 1, 2, 2, {2, 2, Padding::same}, Activation::sigmoid, true},
        {"2x2 stride 2, rows of 7 pixels, 24 inputs", {5, 7, 24}, 1, 2, 2, {2, 2, Padding::valid}, Activation::relu, false},
        {"2x2 stride 2 to two channels", {6, 9, 8}, 2, 2, 2, {2, 2, Padding::same}, Activation::none, true},
        {"3x3 stride 2 same: patches overlap", {9, 7, 5}, 4, 3, 3, {2, 2, Padding::same}, Activation::none, true},
        {"3x3 stride 1 valid", {6, 5, 3}, 2, 3, 3, {1, 1, Padding::valid}, Activation::relu, false},
        {"4x3 uneven strides valid", {5, 6, 2}, 3, 4, 3, {3, 2, Padding::valid}, Activation::none, true},
    };
    std::uint32_t seed = 200;
    for (const WindowCase& c : cases) {
        SCOPED_TRACE(c.name);
        const Tensor input = randomTensor(c.input, seed++);
        const std::vector<float> weights =
            randomValues(static_cast<std::size_t>(c.outputs) * c.filterHeight * c.filterWidth * c.input.channels, seed++);
        const std::vector<float> bias = randomValues(static_cast<std::size_t>(c.outputs), seed++);
        const bool same = c.window.padding == Padding::same;
        // Same padding makes 9x7 at stride 2 into 18x14. Valid padding keeps every patch whole:
        // 6x5 under a 3x3 filter at stride 1 becomes (6 - 1) * 1 + 3 = 8 by 7.
        const TensorShape outShape{
            same ? c.input.height * c.window.strideY : (c.input.height - 1) * c.window.strideY + c.filterHeight,
            same ? c.input.width * c.window.strideX : (c.input.width - 1) * c.window.strideX + c.filterWidth, c.outputs};
        // What the patches reach beyond the output, halved and rounded down. For 9 rows, filter 3
        // and stride 2 that is 8 * 2 + 3 - 18 = 1 row, so nothing is cut before and one row after.
        const int padTop = std::max((c.input.height - 1) * c.window.strideY + c.filterHeight - outShape.height, 0) / 2;
        const int padLeft = std::max((c.input.width - 1) * c.window.strideX + c.filterWidth - outShape.width, 0) / 2;

        // Patches overlap when the filter is longer than the stride: with 3 and 2, output row 2
        // gets filter row 2 of input row 0 and filter row 0 of input row 1. All contributions have
        // to be in before bias and activation are applied, hence a separate array of sums.
        std::vector<double> sums(outShape.size(), 0.0);
        for (int iy = 0; iy < c.input.height; ++iy)
            for (int ix = 0; ix < c.input.width; ++ix)
                for (int ky = 0; ky < c.filterHeight; ++ky)
                    for (int kx = 0; kx < c.filterWidth; ++kx) {
                        const int oy = iy * c.window.strideY + ky - padTop;
                        const int ox = ix * c.window.strideX + kx - padLeft;
                        // Drops the part of a patch that padding cuts off, such as row 8 * 2 + 2 =
                        // 18 of an output 18 rows high.
                        if (oy < 0 || ox < 0 || oy >= outShape.height || ox >= outShape.width)
                            continue;
                        for (int o = 0; o < c.outputs; ++o)
                            for (int i = 0; i < c.input.channels; ++i)
                                sums[(static_cast<std::size_t>(oy) * outShape.width + ox) * c.outputs + o] +=
                                    at(input, iy, ix, i) *
                                    weights[((static_cast<std::size_t>(o) * c.filterHeight + ky) * c.filterWidth + kx) *
                                                c.input.channels + i];
                    }
        Tensor expected(outShape);
        // Channels run fastest, so the remainder by the output count is the channel: with 4
        // outputs, value 9 takes bias 1. The bias is added once per output value, not once per
        // patch.
        for (std::size_t k = 0; k < sums.size(); ++k)
            expected.values[k] = referenceActivation(
                static_cast<float>(sums[k] + (c.withBias ? bias[k % static_cast<std::size_t>(c.outputs)] : 0.0)),
                c.activation);

        Tensor got(outShape, std::numeric_limits<float>::quiet_NaN());
        // This operator takes the raw weights with their dimensions, not a PackedFilter; the
        // layout is the one conv2D's weights have before packing.
        transposeConv2D(input.view(), {weights.data(), c.outputs, c.filterHeight, c.filterWidth, c.input.channels},
                        c.withBias ? bias.data() : nullptr, got.view(), c.window, c.activation);
        EXPECT_LT(largestDifference(got, expected), kTolerance);
    }
}

TEST(NeuralOps, AveragePoolMatchesADirectLoop)
{
    // The 0 for outputs and the false for bias are only there to fill the row; the filter sizes
    // serve as the pool's size. In the case short of the last row, one window of 4 covers rows 0
    // to 3 and row 4 goes unread.
    const WindowCase cases[] = {
        {"global, as the squeeze layers use it", {64, 64, 16}, 0, 64, 64, {64, 64, Padding::valid}, Activation::none, false},
        {"global over an odd number of pixels and channels", {3, 7, 5}, 0, 3, 7, {3, 7, Padding::valid}, Activation::relu, false},
        {"one window larger than the input, same", {4, 5, 24}, 0, 9, 9, {9, 9, Padding::same}, Activation::none, false},
        {"one window short of the last row", {5, 4, 8}, 0, 4, 4, {4, 4, Padding::valid}, Activation::none, false},
        {"3x3 stride 2 same: edge windows count only the inside", {17, 20, 5}, 0, 3, 3, {2, 2, Padding::same}, Activation::none, false},
        {"2x2 stride 2 valid with relu", {8, 9, 3}, 0, 2, 2, {2, 2, Padding::valid}, Activation::relu, false},
    };
    std::uint32_t seed = 300;
    for (const WindowCase& c : cases) {
        SCOPED_TRACE(c.name);
        const Tensor input = randomTensor(c.input, seed++);
        const TensorShape outShape{
            referenceOutputLength(c.input.height, c.filterHeight, c.window.strideY, c.window.padding),
            referenceOutputLength(c.input.width, c.filterWidth, c.window.strideX, c.window.padding), c.input.channels};
        const int padTop = referencePadding(c.input.height, outShape.height, c.filterHeight, c.window.strideY);
        const int padLeft = referencePadding(c.input.width, outShape.width, c.filterWidth, c.window.strideX);
        Tensor expected(outShape);
        for (int y = 0; y < outShape.height; ++y)
            for (int x = 0; x < outShape.width; ++x)
                for (int ch = 0; ch < c.input.channels; ++ch) {
                    double sum = 0;
                    int count = 0;
                    for (int ky = 0; ky < c.filterHeight; ++ky)
                        for (int kx = 0; kx < c.filterWidth; ++kx) {
                            const int iy = y * c.window.strideY - padTop + ky;
                            const int ix = x * c.window.strideX - padLeft + kx;
                            // Only pixels inside the input are summed and counted. In the 17x20
                            // case the top left window covers rows -1 to 1 and columns 0 to 2, so
                            // it divides by 6, and the bottom right one, with two rows and two
                            // columns inside, by 4.
                            if (iy >= 0 && ix >= 0 && iy < c.input.height && ix < c.input.width) {
                                sum += at(input, iy, ix, ch);
                                ++count;
                            }
                        }
                    // The count is never 0 here, as each window in the table touches the input:
                    // the 9x9 window over 4x5 pixels still counts all 20.
                    at(expected, y, x, ch) = referenceActivation(static_cast<float>(sum / count), c.activation);
                }
        Tensor got(outShape, std::numeric_limits<float>::quiet_NaN());
        averagePool2D(input.view(), got.view(), c.filterHeight, c.filterWidth, c.window, c.activation);
        EXPECT_LT(largestDifference(got, expected), kTolerance);
    }
}

TEST(NeuralOps, AddAndMultiplyMatchADirectLoopWithBroadcasting)
{
    const struct {
        const char* name;
        TensorShape a, b, out;
        Activation activation;
    } cases[] = {
        {"same shapes", {64, 64, 24}, {64, 64, 24}, {64, 64, 24}, Activation::none},
        {"per-channel scale, as the squeeze layers multiply", {64, 64, 16}, {1, 1, 16}, {64, 64, 16}, Activation::none},
        {"scale first", {1, 1, 16}, {33, 20, 16}, {33, 20, 16}, Activation::relu},
        {"one channel over many", {20, 17, 1}, {20, 17, 8}, {20, 17, 8}, Activation::none},
        {"a row and a column", {1, 19, 3}, {21, 1, 3}, {21, 19, 3}, Activation::relu6},
    };
    std::uint32_t seed = 400;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const Tensor a = randomTensor(c.a, seed++);
        const Tensor b = randomTensor(c.b, seed++);
        Tensor sum(c.out), product(c.out);
        for (int y = 0; y < c.out.height; ++y)
            for (int x = 0; x < c.out.width; ++x)
                for (int ch = 0; ch < c.out.channels; ++ch) {
                    // An axis of length 1 is read at index 0 for every output position. With the
                    // row {1, 19, 3} and the column {21, 1, 3}, output (5, 7, 2) combines (0, 7,
                    // 2) of the first with (5, 0, 2) of the second.
                    const float va = at(a, c.a.height == 1 ? 0 : y, c.a.width == 1 ? 0 : x, c.a.channels == 1 ? 0 : ch);
                    const float vb = at(b, c.b.height == 1 ? 0 : y, c.b.width == 1 ? 0 : x, c.b.channels == 1 ? 0 : ch);
                    at(sum, y, x, ch) = referenceActivation(va + vb, c.activation);
                    at(product, y, x, ch) = referenceActivation(va * vb, c.activation);
                }
        Tensor gotSum(c.out, std::numeric_limits<float>::quiet_NaN());
        Tensor gotProduct(c.out, std::numeric_limits<float>::quiet_NaN());
        add(a.view(), b.view(), gotSum.view(), c.activation);
        multiply(a.view(), b.view(), gotProduct.view(), c.activation);
        EXPECT_LT(largestDifference(gotSum, sum), kTolerance);
        EXPECT_LT(largestDifference(gotProduct, product), kTolerance);

        // The product with a residual added after its activation, then a relu: the
        // squeeze layers' scaling and the add after it in one.
        const Tensor residual = randomTensor(c.out, seed++);
        Tensor withResidual(c.out);
        // `product` has already been through the case's activation, and that order matters: under
        // relu6 a product of -0.4 becomes 0, and a residual of 0.3 makes 0.3, whereas adding first
        // would give -0.1 and then 0.
        for (std::size_t k = 0; k < product.values.size(); ++k)
            withResidual.values[k] = referenceActivation(product.values[k] + residual.values[k], Activation::relu);
        Tensor gotWithResidual(c.out, std::numeric_limits<float>::quiet_NaN());
        multiply(a.view(), b.view(), gotWithResidual.view(), c.activation, {residual.view(), Activation::relu});
        EXPECT_LT(largestDifference(gotWithResidual, withResidual), kTolerance);
    }
}

TEST(NeuralOps, ResizeBilinearMatchesADirectLoop)
{
    const struct {
        const char* name;
        TensorShape in, out;
        bool alignCorners, halfPixelCenters;
    } cases[] = {
        {"twice the size, half-pixel centres, as the decoder uses it", {16, 16, 128}, {32, 32, 128}, false, true},
        {"uneven growth, half-pixel centres", {5, 7, 3}, {13, 9, 3}, false, true},
        {"shrinking, half-pixel centres", {20, 30, 2}, {7, 11, 2}, false, true},
        {"aligned corners", {6, 5, 4}, {17, 12, 4}, true, false},
        {"plain scale", {6, 5, 4}, {11, 13, 4}, false, false},
        {"one pixel out", {6, 5, 2}, {1, 1, 2}, true, false},
    };
    std::uint32_t seed = 500;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const Tensor input = randomTensor(c.in, seed++);
        // Maps an output index to a fractional input position. Doubling 16 to 32 with half-pixel
        // centres has scale 0.5, so index 0 falls at 0.5 * 0.5 - 0.5 = -0.25 and index 1 at 0.25.
        const auto source = [&](int o, int in, int out) {
            // Aligned corners map the last output onto the last input: 6 to 17 has scale 5 / 16,
            // and index 16 lands on 5. A single output pixel would divide by zero, so it takes the
            // plain scale and reads position 0.
            const double scale = c.alignCorners && out > 1 ? double(in - 1) / (out - 1) : double(in) / out;
            return c.halfPixelCenters ? (o + 0.5) * scale - 0.5 : o * scale;
        };
        Tensor expected(c.out);
        for (int y = 0; y < c.out.height; ++y)
            for (int x = 0; x < c.out.width; ++x) {
                const double sy = source(y, c.in.height, c.out.height);
                const double sx = source(x, c.in.width, c.out.width);
                // Positions can lie past either edge, so both neighbours are clamped into the
                // input. At -0.25 both become row 0; at 15.25 of 16 rows both become row 15.
                const int y0 = std::clamp(int(std::floor(sy)), 0, c.in.height - 1);
                const int y1 = std::clamp(int(std::ceil(sy)), 0, c.in.height - 1);
                const int x0 = std::clamp(int(std::floor(sx)), 0, c.in.width - 1);
                const int x1 = std::clamp(int(std::ceil(sx)), 0, c.in.width - 1);
                // Measured from the clamped neighbour, so it can be negative: -0.25 at the top
                // edge gives weights 1.25 and -0.25. They still sum to 1 and both fall on the same
                // row, so the edge value comes out unchanged.
                const double fy = sy - y0, fx = sx - x0;
                for (int ch = 0; ch < c.in.channels; ++ch)
                    at(expected, y, x, ch) = static_cast<float>(
                        at(input, y0, x0, ch) * (1 - fy) * (1 - fx) + at(input, y0, x1, ch) * (1 - fy) * fx +
                        at(input, y1, x0, ch) * fy * (1 - fx) + at(input, y1, x1, ch) * fy * fx);
            }
        Tensor got(c.out, std::numeric_limits<float>::quiet_NaN());
        resizeBilinear(input.view(), got.view(), c.alignCorners, c.halfPixelCenters);
        EXPECT_LT(largestDifference(got, expected), kTolerance);
    }
}

TEST(NeuralOps, ActivationsMatchTheirDefinitions)
{
    // Points at and beyond the places where the pieces meet: hardSwish at -3 and 3, relu6 above 6
    // and below 0, and the sigmoid far enough out to reach 0 and 1 within the bound.
    const struct {
        Activation activation;
        float in, out;
    } points[] = {
        {Activation::relu, -2.0f, 0.0f},          {Activation::relu, 1.5f, 1.5f},
        {Activation::relu6, 7.0f, 6.0f},          {Activation::relu6, -1.0f, 0.0f},
        {Activation::hardSwish, -3.0f, 0.0f},     {Activation::hardSwish, -4.0f, 0.0f},
        {Activation::hardSwish, 3.0f, 3.0f},      {Activation::hardSwish, 1.0f, 4.0f / 6.0f},
        {Activation::sigmoid, 0.0f, 0.5f},        {Activation::sigmoid, 100.0f, 1.0f},
        {Activation::sigmoid, -100.0f, 0.0f},     {Activation::none, -3.25f, -3.25f},
    };
    for (const auto& p : points)
        EXPECT_NEAR(activate(p.in, p.activation), p.out, 1e-6) << p.in;

    // The range of -8 to 8 passes the bends at -3, 0, 3 and 6, most of which the default range of
    // -1 to 1 would never reach. The 9240 values leave 8 over after whole groups of sixteen.
    const Tensor input = randomTensor({40, 33, 7}, 600, -8.0f, 8.0f);
    for (Activation activation :
         {Activation::relu, Activation::relu6, Activation::hardSwish, Activation::sigmoid, Activation::none}) {
        Tensor expected(input.shape);
        for (std::size_t k = 0; k < input.values.size(); ++k)
            expected.values[k] = referenceActivation(input.values[k], activation);
        Tensor got(input.shape, std::numeric_limits<float>::quiet_NaN());
        NeuralOps::activate(input.view(), got.view(), activation);
        EXPECT_LT(largestDifference(got, expected), kTolerance);
    }
}

// Each path of the operators (plain, AVX2 with FMA, AVX-512) gives the plain path's values
// to within float rounding (the wide kernels fuse multiplies with adds and sum in another
// order, so the last bits differ): convolutions whose output channels take the wide kernels and one that does
// not, depthwise and transposed ones, pooling, elementwise operators, resizing and
// activations, on sizes that leave tails past the lanes.
TEST(NeuralOps, EveryProcessorPathGivesThePlainValues)
{
    using ProcessorFeatures::Path;
    // The plain path is not listed, since its values are the ones the others are compared with.
    const auto paths = {Path::avx2, Path::avx512};
    KernelPaths::reportPaths(paths);
    const Tensor input = randomTensor({13, 11, 16}, 1);
    const Tensor narrow = randomTensor({9, 7, 3}, 2);
    // Shared by the cases, each of which reads as many values from the front as its filter needs:
    // 2304 for the first, 8 * 1 * 1 * 16 = 128 for the second. A case with a larger filter, or
    // with more than 16 output channels for the bias below, would need more.
    const std::vector<float> weights = randomValues(16 * 3 * 3 * 16, 3);
    const std::vector<float> bias = randomValues(16, 4);
    const Tensor residual = randomTensor({13, 11, 16}, 5);
    // Each case is a function so that it can be run again under another path. The functions refer
    // to the tensors above by reference and make a new output on every call, so no run sees the
    // results of an earlier one.
    const struct {
        std::string name;
        std::function<Tensor()> run;
    } cases[] = {
        {"3x3 convolution, 16 outputs",
         [&] {
             Tensor out({13, 11, 16});
             conv2D(input.view(), PackedFilter::pack({weights.data(), 16, 3, 3, 16}), bias.data(), out.view(), {},
                    Activation::hardSwish, {residual.view(), Activation::relu});
             return out;
         }},
        {"1x1 convolution, stride 2",
         [&] {
             // Stride 2 turns 13x11 into ceil(13 / 2) = 7 by ceil(11 / 2) = 6. Only half of the
             // bias values are used.
             Tensor out({7, 6, 8});
             conv2D(input.view(), PackedFilter::pack({weights.data(), 8, 1, 1, 16}), bias.data(), out.view(), {2, 2},
                    Activation::relu6);
             return out;
         }},
        {"3x3 convolution, 3 inputs and 5 outputs",
         [&] {
             Tensor out({9, 7, 5});
             conv2D(narrow.view(), PackedFilter::pack({weights.data(), 5, 3, 3, 3}), bias.data(), out.view(), {},
                    Activation::none);
             return out;
         }},
        {"depthwise",
         [&] {
             Tensor out({13, 11, 16});
             depthwiseConv2D(input.view(), weights.data(), 3, 3, bias.data(), out.view(), {}, 1, Activation::relu,
                             {residual.view(), Activation::none});
             return out;
         }},
        {"depthwise, stride 2, multiplier 2",
         [&] {
             // 5x4 is the size that same padding gives for 9x7 at stride 2; valid padding would
             // give 4x3. The 6 channels are 3 inputs times multiplier 2.
             Tensor out({5, 4, 6});
             depthwiseConv2D(narrow.view(), weights.data(), 3, 3, bias.data(), out.view(), {2, 2}, 2,
                             Activation::none);
             return out;
         }},
        {"transposed",
         [&] {
             // Same padding at stride 2 doubles 13x11 to 26x22.
             Tensor out({26, 22, 8});
             transposeConv2D(input.view(), {weights.data(), 8, 2, 2, 16}, bias.data(), out.view(), {2, 2},
                             Activation::none);
             return out;
         }},
        {"average pool",
         [&] {
             Tensor out({7, 6, 16});
             averagePool2D(input.view(), out.view(), 3, 3, {2, 2}, Activation::none);
             return out;
         }},
        {"add and multiply",
         [&] {
             Tensor sum({13, 11, 16});
             add(input.view(), residual.view(), sum.view(), Activation::relu);
             Tensor product({13, 11, 16});
             // The sum feeds the product, so one result covers both operators. The scale tensor is
             // a temporary that lives until the end of this statement, long enough for the call
             // that reads its view.
             multiply(sum.view(), randomTensor({1, 1, 16}, 6).view(), product.view(), Activation::sigmoid);
             return product;
         }},
        {"resize",
         [&] {
             Tensor out({29, 23, 16});
             resizeBilinear(input.view(), out.view(), false, true);
             return out;
         }},
        {"activations",
         [&] {
             Tensor out({13, 11, 16});
             activate(input.view(), out.view(), Activation::hardSwish);
             // Runs in place, with the same tensor as input and output, so a path may not
             // overwrite values it has yet to read.
             activate(out.view(), out.view(), Activation::sigmoid);
             return out;
         }},
    };
    for (const auto& c : cases) {
        // Ten times tighter than kTolerance, as both sides come from the same operators. The case
        // goes in as a function because a path has to be selected before the operator runs.
        KernelPaths::expectNearPlain(paths, c.name, 1e-5f, [&] { return c.run().values; });
    }
}
