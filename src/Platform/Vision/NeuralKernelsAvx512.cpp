#include "Platform/Vision/NeuralKernels512.h"

#include <immintrin.h>

namespace NeuralKernels512 {
namespace {

using NeuralKernels::Run;
using NeuralOps::Activation;

// (GCC's max and min of sixteen lanes start from an undefined register, which it then
// warns about.)
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wmaybe-uninitialized"

constexpr __mmask16 kWhole = 0xffff;
constexpr __mmask16 kHalf = 0x00ff;

// The activations done in registers; the sigmoid is left to NeuralKernels::activate on
// the finished values (it only ends the smallest layers).
inline __m512 activateLanes(__m512 v, Activation activation)
{
    switch (activation) {
    case Activation::relu:
        return _mm512_max_ps(v, _mm512_setzero_ps());
    case Activation::relu6:
        return _mm512_min_ps(_mm512_max_ps(v, _mm512_setzero_ps()), _mm512_set1_ps(6.0f));
    case Activation::hardSwish: {
        const __m512 gate = _mm512_min_ps(_mm512_max_ps(_mm512_add_ps(v, _mm512_set1_ps(3.0f)), _mm512_setzero_ps()),
                                          _mm512_set1_ps(6.0f));
        return _mm512_mul_ps(_mm512_mul_ps(v, gate), _mm512_set1_ps(1.0f / 6.0f));
    }
    case Activation::sigmoid:
    case Activation::none:
        break;
    }
    return v;
}

// How a tile ends its sums: activated, then the residual (null: none) added and
// activated again; sigmoids are left to finish().
struct Ending {
    Activation activation = Activation::none;
    const float* residual = nullptr;
    Activation residualActivation = Activation::none;
};

inline void storeEnded(float* out, std::ptrdiff_t at, __m512 v, __mmask16 lanes, const Ending& ending)
{
    v = activateLanes(v, ending.activation);
    if (ending.residual)
        v = activateLanes(_mm512_add_ps(v, _mm512_maskz_loadu_ps(lanes, ending.residual + at)), ending.residualActivation);
    _mm512_mask_storeu_ps(out + at, lanes, v);
}

// The lanes of block b of a tile of Blocks: all sixteen but for the last, which has last.
template <int Blocks>
inline __mmask16 lanesOf(int b, __mmask16 last)
{
    return b == Blocks - 1 ? last : kWhole;
}

// A tile's sums start from the bias of its channels, or zero.
template <int Pixels, int Blocks>
inline void startTile(__m512 (&acc)[Pixels][Blocks], const float* bias, int block, __mmask16 last)
{
#pragma GCC unroll 4
    for (int b = 0; b < Blocks; ++b) {
        const __m512 start = bias ? _mm512_maskz_loadu_ps(lanesOf<Blocks>(b, last), bias + block + 16 * b)
                                  : _mm512_setzero_ps();
#pragma GCC unroll 16
        for (int p = 0; p < Pixels; ++p)
            acc[p][b] = start;
    }
}

// A tile's sums ended and stored: pixel's and the next ones', channels apart.
template <int Pixels, int Blocks>
inline void endTile(const __m512 (&acc)[Pixels][Blocks], float* output, int pixel, int channels, int block,
                                 __mmask16 last, const Ending& ending)
{
#pragma GCC unroll 16
    for (int p = 0; p < Pixels; ++p) {
#pragma GCC unroll 4
        for (int b = 0; b < Blocks; ++b)
            storeEnded(output, static_cast<std::ptrdiff_t>(pixel + p) * channels + block + 16 * b, acc[p][b],
                       lanesOf<Blocks>(b, last), ending);
    }
}

// Pixels output pixels × Blocks·16 output channels of a convolution, as the eight-lane
// tile: each input value is broadcast once and meets Blocks weight registers.
template <int Pixels, int Blocks>
void convolveTile(const Run& run, int outputs, int pixel, int block, __mmask16 last, const Ending& ending)
{
    __m512 acc[Pixels][Blocks];
    startTile<Pixels, Blocks>(acc, run.bias, block, last);
    const int span = run.tapColumns * run.channels;
    const float* first = run.input + pixel * run.pixelStep;
    for (int ky = 0; ky < run.tapRows; ++ky) {
        const float* in = first + ky * run.rowStep;
        const float* w = run.weights + ky * run.weightRowStep + block;
        for (int i = 0; i < span; ++i) {
            __m512 weight[Blocks];
#pragma GCC unroll 4
            for (int b = 0; b < Blocks; ++b)
                weight[b] = _mm512_maskz_loadu_ps(lanesOf<Blocks>(b, last), w + static_cast<std::ptrdiff_t>(i) * outputs + 16 * b);
#pragma GCC unroll 16
            for (int p = 0; p < Pixels; ++p) {
                const __m512 value = _mm512_set1_ps(in[p * run.pixelStep + i]);
#pragma GCC unroll 4
                for (int b = 0; b < Blocks; ++b)
                    acc[p][b] = _mm512_fmadd_ps(value, weight[b], acc[p][b]);
            }
        }
    }
    endTile<Pixels, Blocks>(acc, run.output, pixel, outputs, block, last, ending);
}

template <int Blocks>
void convolveBlock(const Run& run, int outputs, int block, __mmask16 last, const Ending& ending)
{
    int pixel = 0;
    for (; pixel + 12 <= run.count; pixel += 12)
        convolveTile<12, Blocks>(run, outputs, pixel, block, last, ending);
    for (; pixel + 4 <= run.count; pixel += 4)
        convolveTile<4, Blocks>(run, outputs, pixel, block, last, ending);
    for (; pixel < run.count; ++pixel)
        convolveTile<1, Blocks>(run, outputs, pixel, block, last, ending);
}

template <int Pixels, int Blocks>
void depthwiseTile(const Run& run, int pixel, int block, __mmask16 last, const Ending& ending)
{
    __m512 acc[Pixels][Blocks];
    startTile<Pixels, Blocks>(acc, run.bias, block, last);
    const int channels = run.channels;
    // The taps of a filter row lie a pixel apart in the input as in the weights: one
    // offset walks both, from a pointer per pixel made once per row.
    const std::ptrdiff_t span = static_cast<std::ptrdiff_t>(run.tapColumns) * channels;
    for (int ky = 0; ky < run.tapRows; ++ky) {
        const float* at[Pixels];
#pragma GCC unroll 16
        for (int p = 0; p < Pixels; ++p)
            at[p] = run.input + (pixel + p) * run.pixelStep + ky * run.rowStep + block;
        const float* w = run.weights + ky * run.weightRowStep + block;
        for (std::ptrdiff_t offset = 0; offset < span; offset += channels) {
            __m512 weight[Blocks];
#pragma GCC unroll 4
            for (int b = 0; b < Blocks; ++b)
                weight[b] = _mm512_maskz_loadu_ps(lanesOf<Blocks>(b, last), w + offset + 16 * b);
#pragma GCC unroll 16
            for (int p = 0; p < Pixels; ++p) {
#pragma GCC unroll 4
                for (int b = 0; b < Blocks; ++b)
                    acc[p][b] = _mm512_fmadd_ps(_mm512_maskz_loadu_ps(lanesOf<Blocks>(b, last), at[p] + offset + 16 * b),
                                                weight[b], acc[p][b]);
            }
        }
    }
    endTile<Pixels, Blocks>(acc, run.output, pixel, channels, block, last, ending);
}

// depthwiseTile for a whole filter row of Columns taps Stride pixels apart: each input
// pixel of a row is loaded once and meets every tap that reads it. A pixel's sums take
// its taps left to right all the same, so they are depthwiseTile's to the bit.
template <int Pixels, int Blocks, int Columns, int Stride>
void slidingDepthwiseTile(const Run& run, int pixel, int block, __mmask16 last, const Ending& ending)
{
    __m512 acc[Pixels][Blocks];
    startTile<Pixels, Blocks>(acc, run.bias, block, last);
    const int channels = run.channels;
    const float* first = run.input + pixel * run.pixelStep + block;
    constexpr int kInputs = (Pixels - 1) * Stride + Columns;
    for (int ky = 0; ky < run.tapRows; ++ky) {
        const float* row = first + ky * run.rowStep;
        const float* w = run.weights + ky * run.weightRowStep + block;
        __m512 weight[Columns][Blocks];
#pragma GCC unroll 8
        for (int kx = 0; kx < Columns; ++kx) {
#pragma GCC unroll 4
            for (int b = 0; b < Blocks; ++b)
                weight[kx][b] = _mm512_maskz_loadu_ps(lanesOf<Blocks>(b, last), w + kx * channels + 16 * b);
        }
#pragma GCC unroll 64
        for (int j = 0; j < kInputs; ++j) {
#pragma GCC unroll 4
            for (int b = 0; b < Blocks; ++b) {
                const __m512 value = _mm512_maskz_loadu_ps(lanesOf<Blocks>(b, last), row + j * channels + 16 * b);
#pragma GCC unroll 8
                for (int kx = 0; kx < Columns; ++kx) {
                    const int shifted = j - kx;
                    if (shifted >= 0 && shifted % Stride == 0 && shifted / Stride < Pixels)
                        acc[shifted / Stride][b] = _mm512_fmadd_ps(value, weight[kx][b], acc[shifted / Stride][b]);
                }
            }
        }
    }
    endTile<Pixels, Blocks>(acc, run.output, pixel, channels, block, last, ending);
}

using DepthwiseTile = void (*)(const Run&, int, int, __mmask16, const Ending&);

// The eight-pixel tile of a run: sliding where its filter rows are whole and of a width
// and stride the model has.
template <int Blocks>
DepthwiseTile eightPixelTile(const Run& run)
{
    const std::ptrdiff_t stride = run.pixelStep / run.channels;
    if (run.pixelStep % run.channels != 0)
        return &depthwiseTile<8, Blocks>;
    if (run.tapColumns == 3 && stride == 1)
        return &slidingDepthwiseTile<8, Blocks, 3, 1>;
    if (run.tapColumns == 3 && stride == 2)
        return &slidingDepthwiseTile<8, Blocks, 3, 2>;
    if (run.tapColumns == 5 && stride == 1)
        return &slidingDepthwiseTile<8, Blocks, 5, 1>;
    if (run.tapColumns == 5 && stride == 2)
        return &slidingDepthwiseTile<8, Blocks, 5, 2>;
    return &depthwiseTile<8, Blocks>;
}

template <int Blocks>
void depthwiseBlock(const Run& run, int block, __mmask16 last, const Ending& ending)
{
    const DepthwiseTile eight = eightPixelTile<Blocks>(run);
    int pixel = 0;
    for (; pixel + 8 <= run.count; pixel += 8)
        eight(run, pixel, block, last, ending);
    for (; pixel + 4 <= run.count; pixel += 4)
        depthwiseTile<4, Blocks>(run, pixel, block, last, ending);
    for (; pixel < run.count; ++pixel)
        depthwiseTile<1, Blocks>(run, pixel, block, last, ending);
}

// Calls perBlock(block, Blocks, last) over channels: two registers at a time, the end
// in one or two of which the last may be half.
template <class PerBlock>
void forEachBlock(int channels, PerBlock perBlock)
{
    int block = 0;
    for (; block + 32 <= channels; block += 32)
        perBlock(block, 2, kWhole);
    const int rest = channels - block;
    if (rest > 16)
        perBlock(block, 2, rest == 32 ? kWhole : kHalf);
    else if (rest > 0)
        perBlock(block, 1, rest == 16 ? kWhole : kHalf);
}

// What the tiles do of a run's ending: all of it, but where a sigmoid is asked for,
// which finish() then applies over the stored sums with the residual after it.
Ending endingOf(const Run& run)
{
    if (run.activation == Activation::sigmoid || run.residualActivation == Activation::sigmoid)
        return {};
    return {run.activation, run.residual, run.residualActivation};
}

void finish(const Run& run, int channels)
{
    if (run.activation != Activation::sigmoid && run.residualActivation != Activation::sigmoid)
        return;
    const int count = run.count * channels;
    NeuralKernels::activate(run.output, count, run.activation);
    if (run.residual)
        NeuralKernels::add(run.output, run.residual, run.output, count, run.residualActivation);
}

} // namespace

void convolve(const Run& run, int outputs)
{
    const Ending ending = endingOf(run);
    forEachBlock(outputs, [&](int block, int blocks, __mmask16 last) {
        if (blocks == 2)
            convolveBlock<2>(run, outputs, block, last, ending);
        else
            convolveBlock<1>(run, outputs, block, last, ending);
    });
    finish(run, outputs);
}

void depthwise(const Run& run)
{
    const Ending ending = endingOf(run);
    forEachBlock(run.channels, [&](int block, int blocks, __mmask16 last) {
        if (blocks == 2)
            depthwiseBlock<2>(run, block, last, ending);
        else
            depthwiseBlock<1>(run, block, last, ending);
    });
    finish(run, run.channels);
}

} // namespace NeuralKernels512

#pragma GCC diagnostic pop
