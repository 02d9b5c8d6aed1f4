#pragma once

#include "Platform/Vision/Tensor.h"

#include <vector>

// The operators of a small image network, in float. Each writes every value of its
// output view and reads only inside its input views: the caller has checked the shapes
// (NeuralNetwork does, against the rules written beside each operator). Large outputs
// are computed in bands of rows on the image layer's threads.
namespace NeuralOps {

enum class Padding { same, valid };

// Applied to every value an operator writes.
enum class Activation { none, relu, relu6, hardSwish, sigmoid };

float activate(float value, Activation activation);

// A tensor laid out as an operator's output, added to its activated values, whose sum
// then takes the residual's own activation: the add of a residual connection done by the
// operator that feeds it, while its values are at hand.
struct Residual {
    ConstTensorView values;  // null data: none
    Activation activation = Activation::none;
};

// A sliding window's step and edge rule.
struct Window {
    int strideX = 1;
    int strideY = 1;
    Padding padding = Padding::same;
};

// Length of a window's output along one axis: same = ceil(input / stride),
// valid = ceil((input - filter + 1) / stride); 0 when the filter does not fit.
int windowOutputLength(int input, int filter, int stride, Padding padding);
// Zeros before the first input value so that the window is centred; extra padding goes after.
int windowPaddingBefore(int input, int output, int filter, int stride);
// Length of a transposed convolution's output: same = input × stride,
// valid = (input - 1) × stride + filter; 0 when that is beyond any image.
int transposedOutputLength(int input, int filter, int stride, Padding padding);

// A convolution filter as a model stores it: [outputs][height][width][inputs].
struct Filter {
    const float* data = nullptr;
    int outputs = 0;
    int height = 0;
    int width = 0;
    int inputs = 0;
};

// The same filter rearranged to [height][width][inputs][outputs], so that the output
// channels, which each input value feeds, lie side by side.
struct PackedFilter {
    std::vector<float> values;
    int outputs = 0;
    int height = 0;
    int width = 0;
    int inputs = 0;

    static PackedFilter pack(const Filter& filter);
};

// output[y][x][o] = bias[o] + sum over ky, kx, i of
//   input[y·strideY - padTop + ky][x·strideX - padLeft + kx][i] × filter[o][ky][kx][i],
// positions outside the input counting as zero.
// Shapes: output height and width from windowOutputLength, channels = filter outputs;
// input channels = filter inputs; bias holds filter outputs values.
void conv2D(ConstTensorView input, const PackedFilter& filter, const float* bias, TensorView output,
            const Window& window, Activation activation, const Residual& residual = {});

// output[y][x][c·m + k] = bias[c·m + k] + sum over ky, kx of
//   input[…][…][c] × filter[ky][kx][c·m + k], with m = multiplier.
// filter holds filterHeight × filterWidth × (input channels × m) values; output channels
// = input channels × m.
void depthwiseConv2D(ConstTensorView input, const float* filter, int filterHeight, int filterWidth, const float* bias,
                     TensorView output, const Window& window, int multiplier, Activation activation,
                     const Residual& residual = {});

// The transpose of conv2D: every input value spreads over a filter-sized patch of the
// output, stride apart; output[oy][ox][o] = bias[o] + sum of input[iy][ix][i] ×
// filter[o][ky][kx][i] over oy = iy·strideY + ky - padTop, ox = ix·strideX + kx - padLeft.
// Output height and width from transposedOutputLength.
void transposeConv2D(ConstTensorView input, const Filter& filter, const float* bias, TensorView output,
                     const Window& window, Activation activation);

// The mean of each window over the input positions it covers (padding not counted).
// Output channels = input channels.
void averagePool2D(ConstTensorView input, TensorView output, int filterHeight, int filterWidth, const Window& window,
                   Activation activation);

// Elementwise, with broadcasting: an operand whose height, width or channels is 1
// repeats along that axis; otherwise each axis equals the output's.
void add(ConstTensorView a, ConstTensorView b, TensorView output, Activation activation);
void multiply(ConstTensorView a, ConstTensorView b, TensorView output, Activation activation,
              const Residual& residual = {});

// Bilinear resampling to the output's height and width, channels kept. Source
// coordinates are out·scale (alignCorners: scale = (in - 1) / (out - 1), else in / out),
// or (out + 0.5)·scale - 0.5 with halfPixelCenters; neighbours are clamped to the input.
void resizeBilinear(ConstTensorView input, TensorView output, bool alignCorners, bool halfPixelCenters);

// output = activation(input), same shapes.
void activate(ConstTensorView input, TensorView output, Activation activation);

} // namespace NeuralOps
