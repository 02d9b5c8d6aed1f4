#pragma once

#include "Platform/Vision/NeuralOps.h"

#include <cstddef>

// The network's inner loops in eight-lane registers with fused multiply-adds, for
// processors that have them (looked up once); NeuralOps keeps its plain loops for the
// others. Each kernel writes a run of neighbouring output pixels of one row.
namespace NeuralKernels {

// True where the processor runs the kernels below (AVX2 and FMA).
bool available();

// A run of output pixels of a sliding-window operator whose taps fall inside the input
// alike for every pixel of the run.
struct Run {
    const float* input = nullptr;     // the first pixel's first tap inside the input
    std::ptrdiff_t pixelStep = 0;     // floats between the first taps of neighbouring pixels
    std::ptrdiff_t rowStep = 0;       // floats between input rows
    int channels = 0;                 // input channels
    int tapRows = 0;                  // taps inside the input along each axis
    int tapColumns = 0;
    const float* weights = nullptr;   // the weights of that first tap
    std::ptrdiff_t weightRowStep = 0; // floats between the weights of neighbouring filter rows
    const float* bias = nullptr;      // null: none
    float* output = nullptr;          // the first pixel's values; pixels lie side by side
    int count = 0;                    // pixels
    NeuralOps::Activation activation = NeuralOps::Activation::none;
    // Null: none. Else values laid out as the output's, added to the activated values,
    // whose sum then takes residualActivation.
    const float* residual = nullptr;
    NeuralOps::Activation residualActivation = NeuralOps::Activation::none;
};

// Weights packed [height][width][inputs][outputs]; outputs a multiple of 8.
void convolve(const Run& run, int outputs);
// Multiplier 1; weights [height][width][channels]; channels a multiple of 8.
void depthwise(const Run& run);
// The first output pixels of a row of a transposed convolution to one channel, filter
// [1][height][width][inputs] with inputs a multiple of 8, eight at a time while each
// pixel takes one tap (as where stride and filter size match): each is the bias plus
// the input pixel's dot product with its filter tap. Returns how many pixels were
// written (a multiple of 8; none for more output channels); no activation is applied.
struct TransposedRow {
    const float* input = nullptr;      // the input's first value
    std::ptrdiff_t inputRowStep = 0;   // floats between input rows
    int inputs = 0;
    const float* filter = nullptr;
    int filterWidth = 0;
    int outputs = 0;
    const float* bias = nullptr;       // null: none
    const int* rowKernel = nullptr;    // per row tap: its filter row and input row
    const int* rowAt = nullptr;
    int rowTaps = 0;
    const int* columnFirst = nullptr;  // per output pixel, and one past the last
    const int* columnKernel = nullptr; // per column tap: its filter column and input column
    const int* columnAt = nullptr;
    float* output = nullptr;
    int width = 0;
};
int transposedSingleTaps(const TransposedRow& row);
// A row of a transposed convolution to one channel whose filter is two columns wide and
// steps two columns, unpadded: input pixel x alone makes output pixels 2x and 2x + 1,
// bias plus its dot products with the filter row's columns 0 and 1 (filterRow holds
// them one after the other). inputs a multiple of 8; no activation is applied.
void transposedPairs(const float* input, int pixels, int inputs, const float* filterRow, float bias, float* output);
// Where an output position samples an axis of a resized input: between positions lower
// and upper, fraction of the way (the weight of upper).
struct Sample {
    int lower = 0;
    int upper = 0;
    float fraction = 0;
};
// One output row of a bilinear resize from the input rows above and below it (below
// weighing rowFraction): pixel x mixes their pixels at columns[x]. channels a multiple of 8.
void resizeRow(const float* above, const float* below, float rowFraction, const Sample* columns, int width,
               int channels, float* output);
// output = a + b, and output = a × b, for count values side by side; then the activation.
void add(const float* a, const float* b, float* output, int count, NeuralOps::Activation activation);
void multiply(const float* a, const float* b, float* output, int count, NeuralOps::Activation activation);
// output[p][c] = activation(a[p][c] × scale[c]) for pixels of channels values, a multiple of 8.
void scaleChannels(const float* a, const float* scale, float* output, int pixels, int channels,
                   NeuralOps::Activation activation);
// values = activation(values).
void activate(float* values, int count, NeuralOps::Activation activation);

} // namespace NeuralKernels
