/*
 * Computes rows of network output eight floats at a time. convolve and depthwise pass the run to
 * the AVX-512 kernels where those are available; otherwise they split the channels into blocks of
 * sixteen or eight, each block splits the run's pixels into tiles, and a tile keeps its sums in
 * registers until storeFinished activates and writes them. The transposed kernels reduce eight dot
 * products together and apply no activation. The kernels share no state, and they do not test for
 * AVX2 and FMA themselves, so available() must have said yes before one is called.
 */
#include "Platform/Vision/NeuralKernels.h"

#include "Platform/Vision/NeuralKernels512.h"

#include <immintrin.h>

#include <algorithm>
#include <cmath>

namespace NeuralKernels {
namespace {

using NeuralOps::Activation;

// Activations applied to eight values in registers. Hard-swish multiplies by a sixth
// rather than dividing (the same value to a rounding).
inline __m256 activateLanes(__m256 v, Activation activation)
{
    switch (activation) {
    case Activation::relu:
        return _mm256_max_ps(v, _mm256_setzero_ps());
    case Activation::relu6:
        return _mm256_min_ps(_mm256_max_ps(v, _mm256_setzero_ps()), _mm256_set1_ps(6.0f));
    case Activation::hardSwish: {
        // gate is v + 3 held to 0...6, and the result v · gate / 6: v = 1 gives 4 / 6, v = 5 gives
        // 5 · 6 / 6 = 5, and v = -4 gives zero.
        const __m256 gate = _mm256_min_ps(_mm256_max_ps(_mm256_add_ps(v, _mm256_set1_ps(3.0f)), _mm256_setzero_ps()),
                                          _mm256_set1_ps(6.0f));
        return _mm256_mul_ps(_mm256_mul_ps(v, gate), _mm256_set1_ps(1.0f / 6.0f));
    }
    // A sigmoid comes back unchanged from here. activated() sends it to sigmoidLanes instead, so
    // kernels go through that function and not this one.
    case Activation::sigmoid:
    case Activation::none:
        break;
    }
    return v;
}

// e^v to about one part in ten million: v = n·ln 2 + r with |r| ≤ ln 2 / 2, e^r by its
// series to the sixth power, 2^n put in the exponent bits.
inline __m256 expLanes(__m256 v)
{
    // The limits keep 2^n a normal float: -87 gives n = -126 and exponent field 1, 88 gives n =
    // 127 and field 254. Beyond them the shifted field below would spill or mean infinity.
    v = _mm256_min_ps(_mm256_max_ps(v, _mm256_set1_ps(-87.0f)), _mm256_set1_ps(88.0f));
    const __m256 n = _mm256_round_ps(_mm256_mul_ps(v, _mm256_set1_ps(1.44269504088896341f)),
                                     _MM_FROUND_TO_NEAREST_INT | _MM_FROUND_NO_EXC);
    // ln 2 is taken off in two parts, 0.693359375 - 0.000212194440. The first is 355/512, so n
    // times it is exact and the large terms cancel without loss; the second then restores the
    // small difference.
    __m256 r = _mm256_fnmadd_ps(n, _mm256_set1_ps(0.693359375f), v);
    r = _mm256_fnmadd_ps(n, _mm256_set1_ps(-2.12194440e-4f), r);
    __m256 p = _mm256_set1_ps(1.9875691500e-4f);
    p = _mm256_fmadd_ps(p, r, _mm256_set1_ps(1.3981999507e-3f));
    p = _mm256_fmadd_ps(p, r, _mm256_set1_ps(8.3334519073e-3f));
    p = _mm256_fmadd_ps(p, r, _mm256_set1_ps(4.1665795894e-2f));
    p = _mm256_fmadd_ps(p, r, _mm256_set1_ps(1.6666665459e-1f));
    p = _mm256_fmadd_ps(p, r, _mm256_set1_ps(5.0000001201e-1f));
    // p holds the series from the r² term on, with r² divided out; this multiplies it back in and
    // adds the leading 1 + r.
    p = _mm256_fmadd_ps(p, _mm256_mul_ps(r, r), _mm256_add_ps(r, _mm256_set1_ps(1.0f)));
    // A float's exponent field sits at bit 23 with a bias of 127: n = 3 gives 130 << 23, which
    // read as a float is 8.
    const __m256i exponent = _mm256_slli_epi32(_mm256_add_epi32(_mm256_cvtps_epi32(n), _mm256_set1_epi32(127)), 23);
    return _mm256_mul_ps(p, _mm256_castsi256_ps(exponent));
}

// 1 / (1 + e^-v): the reciprocal's estimate refined by one Newton step (to a few parts
// in ten million), as a division would wait on the divider for every eight values.
inline __m256 sigmoidLanes(__m256 v)
{
    const __m256 one = _mm256_set1_ps(1.0f);
    // expLanes limits its argument, so d stays finite. An infinite d would have an estimate of 0,
    // and the Newton step's 0 · ∞ would make the result NaN.
    const __m256 d = _mm256_add_ps(one, expLanes(_mm256_sub_ps(_mm256_setzero_ps(), v)));
    const __m256 estimate = _mm256_rcp_ps(d);
    // An estimate off by a relative error e comes out off by e²: the instruction's bound of about
    // 3.7e-4 becomes about 1.4e-7.
    return _mm256_mul_ps(estimate, _mm256_fnmadd_ps(d, estimate, _mm256_set1_ps(2.0f)));
}

inline __m256 activated(__m256 v, Activation activation)
{
    return activation == Activation::sigmoid ? sigmoidLanes(v) : activateLanes(v, activation);
}

inline void storeActivated(float* out, __m256 v, Activation activation)
{
    _mm256_storeu_ps(out, activated(v, activation));
}

// A kernel's eight finished sums: activated, then the run's residual added and activated.
inline void storeFinished(const Run& run, std::ptrdiff_t at, __m256 v)
{
    // The order matters: the run's activation applies to the sums alone, the residual's to the
    // total. Without a residual, residualActivation is ignored. One offset serves both arrays, so
    // the residual must be laid out exactly like the output.
    v = activated(v, run.activation);
    if (run.residual)
        v = activated(_mm256_add_ps(v, _mm256_loadu_ps(run.residual + at)), run.residualActivation);
    _mm256_storeu_ps(run.output + at, v);
}

// The activation of values begin...end, fewer than eight, through a padded copy so
// that they are computed as the others.
void activateTail(float* values, int begin, int end, Activation activation)
{
    if (begin >= end || activation == Activation::none)
        return;
    // The lanes past the tail hold zeros; their results are dropped, so nothing at or beyond
    // values + end is read or written.
    float tail[8] = {};
    std::copy(values + begin, values + end, tail);
    storeActivated(tail, _mm256_loadu_ps(tail), activation);
    std::copy(tail, tail + (end - begin), values + begin);
}

// Pixels output pixels × Blocks·8 output channels of a convolution: the sums stay in
// registers while every tap and input channel is added in; each input value is
// broadcast once and meets Blocks weight vectors.
template <int Pixels, int Blocks>
void convolveTile(const Run& run, int outputs, int pixel, int block)
{
    // At the largest size, 6 × 2, the sums take twelve registers, the weights two and the
    // broadcast value one: fifteen of AVX2's sixteen. A larger tile would spill sums to memory
    // inside the loop.
    __m256 acc[Pixels][Blocks];
#pragma GCC unroll 8
    for (int b = 0; b < Blocks; ++b) {
        const __m256 start = run.bias ? _mm256_loadu_ps(run.bias + block + 8 * b) : _mm256_setzero_ps();
#pragma GCC unroll 8
        for (int p = 0; p < Pixels; ++p)
            acc[p][b] = start;
    }
    // The taps of one filter row lie side by side in the input (neighbouring pixels,
    // channels innermost) as in the packed weights: one loop runs over them all.
    const int span = run.tapColumns * run.channels;
    // Only the first tap of the tile's first pixel is located here; its other pixels are reached
    // by adding p · pixelStep to the same offsets.
    const float* first = run.input + pixel * run.pixelStep;
    for (int ky = 0; ky < run.tapRows; ++ky) {
        const float* in = first + ky * run.rowStep;
        const float* w = run.weights + ky * run.weightRowStep + block;
        for (int i = 0; i < span; ++i) {
            // Weights for one input value are outputs floats apart, one for each output channel.
            // With outputs = 24 and block = 16, value i = 2 meets the weights from 2 · 24 + 16 =
            // 64 on in its filter row.
            __m256 weight[Blocks];
#pragma GCC unroll 8
            for (int b = 0; b < Blocks; ++b)
                weight[b] = _mm256_loadu_ps(w + static_cast<std::ptrdiff_t>(i) * outputs + 8 * b);
#pragma GCC unroll 8
            for (int p = 0; p < Pixels; ++p) {
                const __m256 value = _mm256_broadcast_ss(in + p * run.pixelStep + i);
#pragma GCC unroll 8
                for (int b = 0; b < Blocks; ++b)
                    acc[p][b] = _mm256_fmadd_ps(value, weight[b], acc[p][b]);
            }
        }
    }
#pragma GCC unroll 8
    for (int p = 0; p < Pixels; ++p) {
#pragma GCC unroll 8
        for (int b = 0; b < Blocks; ++b)
            storeFinished(run, static_cast<std::ptrdiff_t>(pixel + p) * outputs + block + 8 * b, acc[p][b]);
    }
}

// Every pixel of the run for the output channels block...block + Blocks·8: six pixels at
// a time, the rest three and one at a time.
template <int Blocks>
void convolveBlock(const Run& run, int outputs, int block)
{
    // A run of 11 pixels is done as 6 + 3 + 1 + 1. The tile sizes change only the speed: each
    // pixel adds its taps in the same order in all of them.
    int pixel = 0;
    for (; pixel + 6 <= run.count; pixel += 6)
        convolveTile<6, Blocks>(run, outputs, pixel, block);
    for (; pixel + 3 <= run.count; pixel += 3)
        convolveTile<3, Blocks>(run, outputs, pixel, block);
    for (; pixel < run.count; ++pixel)
        convolveTile<1, Blocks>(run, outputs, pixel, block);
}

// Pixels output pixels × Blocks·8 channels of a depthwise convolution.
template <int Pixels, int Blocks>
void depthwiseTile(const Run& run, int pixel, int block)
{
    // Unlike in convolveTile, channels do not mix: lane c of a sum gathers only input channel c
    // times its own weight, so inputs are loaded eight at a time rather than broadcast.
    __m256 acc[Pixels][Blocks];
#pragma GCC unroll 8
    for (int b = 0; b < Blocks; ++b) {
        const __m256 start = run.bias ? _mm256_loadu_ps(run.bias + block + 8 * b) : _mm256_setzero_ps();
#pragma GCC unroll 8
        for (int p = 0; p < Pixels; ++p)
            acc[p][b] = start;
    }
    const int channels = run.channels;
    const float* first = run.input + pixel * run.pixelStep + block;
    for (int ky = 0; ky < run.tapRows; ++ky) {
        for (int kx = 0; kx < run.tapColumns; ++kx) {
            // A tap to the right is one whole pixel, or channels floats, further on in input and
            // weights alike. Neighbouring output pixels read pixelStep apart instead, which
            // carries the stride.
            const float* in = first + ky * run.rowStep + static_cast<std::ptrdiff_t>(kx) * channels;
            const float* w = run.weights + ky * run.weightRowStep + static_cast<std::ptrdiff_t>(kx) * channels + block;
            __m256 weight[Blocks];
#pragma GCC unroll 8
            for (int b = 0; b < Blocks; ++b)
                weight[b] = _mm256_loadu_ps(w + 8 * b);
#pragma GCC unroll 8
            for (int p = 0; p < Pixels; ++p) {
#pragma GCC unroll 8
                for (int b = 0; b < Blocks; ++b)
                    acc[p][b] = _mm256_fmadd_ps(_mm256_loadu_ps(in + p * run.pixelStep + 8 * b), weight[b], acc[p][b]);
            }
        }
    }
#pragma GCC unroll 8
    for (int p = 0; p < Pixels; ++p) {
#pragma GCC unroll 8
        for (int b = 0; b < Blocks; ++b)
            storeFinished(run, static_cast<std::ptrdiff_t>(pixel + p) * channels + block + 8 * b, acc[p][b]);
    }
}

// Runs every pixel for channels block...block + Blocks·8, four at a time and then singly: 4 × 2
// sums and two weight registers leave room for the loaded inputs.
template <int Blocks>
void depthwiseBlock(const Run& run, int block)
{
    int pixel = 0;
    for (; pixel + 4 <= run.count; pixel += 4)
        depthwiseTile<4, Blocks>(run, pixel, block);
    for (; pixel < run.count; ++pixel)
        depthwiseTile<1, Blocks>(run, pixel, block);
}

// Lane j of the result: the sum of the eight lanes of v[j].
inline __m256 sumsOfEight(const __m256 v[8])
{
    // hadd works within each 128-bit half, so after two rounds a holds the lower-half sums of
    // v[0]...v[3] in its low half and their upper-half sums in its high half; b does the same for
    // v[4]...v[7].
    const __m256 a = _mm256_hadd_ps(_mm256_hadd_ps(v[0], v[1]), _mm256_hadd_ps(v[2], v[3]));
    const __m256 b = _mm256_hadd_ps(_mm256_hadd_ps(v[4], v[5]), _mm256_hadd_ps(v[6], v[7]));
    // The permutes gather all eight lower-half sums in one register and all eight upper-half sums
    // in the other, in order, so one addition completes every lane.
    return _mm256_add_ps(_mm256_permute2f128_ps(a, b, 0x20), _mm256_permute2f128_ps(a, b, 0x31));
}

// Eight neighbouring output pixels of a transposed convolution of one output channel
// that each take one row tap and one column tap: their dot products side by side,
// reduced together.
void transposedEight(const TransposedRow& row, int x)
{
    const int inputs = row.inputs;
    const std::ptrdiff_t filterRowStep = static_cast<std::ptrdiff_t>(row.filterWidth) * inputs;
    const float* source = row.input + row.rowAt[0] * row.inputRowStep;
    const float* weights = row.filter + row.rowKernel[0] * filterRowStep;
    __m256 products[8];
#pragma GCC unroll 8
    for (int j = 0; j < 8; ++j) {
        // columnFirst gives the pixel's first entry in the tap lists. The caller has checked that
        // it is also the only one, so no loop over taps is needed.
        const int c = row.columnFirst[x + j];
        const float* a = source + static_cast<std::ptrdiff_t>(row.columnAt[c]) * inputs;
        const float* b = weights + static_cast<std::ptrdiff_t>(row.columnKernel[c]) * inputs;
        // The first eight products are taken unconditionally, so inputs must be at least 8; the
        // loop then adds the rest in whole eights.
        __m256 sum = _mm256_mul_ps(_mm256_loadu_ps(a), _mm256_loadu_ps(b));
        for (int i = 8; i < inputs; i += 8)
            sum = _mm256_fmadd_ps(_mm256_loadu_ps(a + i), _mm256_loadu_ps(b + i), sum);
        products[j] = sum;
    }
    const __m256 sums = sumsOfEight(products);
    _mm256_storeu_ps(row.output + x, row.bias ? _mm256_add_ps(_mm256_set1_ps(row.bias[0]), sums) : sums);
}

} // namespace

void convolve(const Run& run, int outputs)
{
    // The wider kernels take the whole run, its activation and residual included, so nothing is
    // left to do here afterwards.
    if (NeuralKernels512::available()) {
        NeuralKernels512::convolve(run, outputs);
        return;
    }
    int block = 0;
    for (; block + 16 <= outputs; block += 16)
        convolveBlock<2>(run, outputs, block);
    // As outputs is a multiple of 8, exactly eight channels can remain: 40 outputs make blocks at
    // 0 and 16, then a single one at 32. Any other remainder would make the eight-lane loads and
    // stores run past the channels.
    if (block < outputs)
        convolveBlock<1>(run, outputs, block);
}

void depthwise(const Run& run)
{
    if (NeuralKernels512::available()) {
        NeuralKernels512::depthwise(run);
        return;
    }
    // Blocks are split as in convolve, but over the input channels, since with multiplier 1 each
    // makes one output channel.
    int block = 0;
    for (; block + 16 <= run.channels; block += 16)
        depthwiseBlock<2>(run, block);
    if (block < run.channels)
        depthwiseBlock<1>(run, block);
}

// Works from the left and stops before the first group of eight in which some pixel does not have
// exactly one column tap. The return value is where the caller must carry on: a width of 20 with
// single taps throughout gives 16, and two taps at pixel 10 give 8.
int transposedSingleTaps(const TransposedRow& row)
{
    if (row.rowTaps != 1 || row.outputs != 1)
        return 0;
    int x = 0;
    for (; x + 8 <= row.width; x += 8) {
        // The difference of neighbouring entries is a pixel's tap count. For the last pixel this
        // reads columnFirst[width], which is why the table has one entry past the end.
        for (int j = 0; j < 8; ++j)
            if (row.columnFirst[x + j + 1] - row.columnFirst[x + j] != 1)
                return x;
        transposedEight(row, x);
    }
    return x;
}

// The stride equals the filter's width, so no two input pixels add to the same output and each
// pair can be stored outright, without accumulating into what output held.
void transposedPairs(const float* input, int pixels, int inputs, const float* filterRow, float bias,
                                 float* output)
{
    const float* left = filterRow;
    const float* right = filterRow + inputs;
    const __m256 start = _mm256_set1_ps(bias);
    // Four input pixels give eight neighbouring outputs: each pixel's values are loaded
    // once for both its outputs.
    int x = 0;
    for (; x + 4 <= pixels; x += 4) {
        __m256 products[8];
#pragma GCC unroll 4
        for (int j = 0; j < 4; ++j) {
            const float* a = input + static_cast<std::ptrdiff_t>(x + j) * inputs;
            const __m256 first = _mm256_loadu_ps(a);
            // Even products belong to the left filter column and odd ones to the right, so the
            // reduced lanes already lie in output order: x = 4 and j = 1 make outputs 10 and 11.
            products[2 * j] = _mm256_mul_ps(first, _mm256_loadu_ps(left));
            products[2 * j + 1] = _mm256_mul_ps(first, _mm256_loadu_ps(right));
            for (int i = 8; i < inputs; i += 8) {
                const __m256 value = _mm256_loadu_ps(a + i);
                products[2 * j] = _mm256_fmadd_ps(value, _mm256_loadu_ps(left + i), products[2 * j]);
                products[2 * j + 1] = _mm256_fmadd_ps(value, _mm256_loadu_ps(right + i), products[2 * j + 1]);
            }
        }
        _mm256_storeu_ps(output + 2 * x, _mm256_add_ps(start, sumsOfEight(products)));
    }
    // Up to three input pixels remain. Their terms are added one by one, in another order than
    // above, so the last bits may differ from what the registers would give.
    for (; x < pixels; ++x) {
        const float* a = input + static_cast<std::ptrdiff_t>(x) * inputs;
        float sums[2] = {bias, bias};
        for (int i = 0; i < inputs; ++i) {
            sums[0] += a[i] * left[i];
            sums[1] += a[i] * right[i];
        }
        output[2 * x] = sums[0];
        output[2 * x + 1] = sums[1];
    }
}

void resizeRow(const float* above, const float* below, float rowFraction, const Sample* columns, int width,
                           int channels, float* output)
{
    for (int x = 0; x < width; ++x) {
        const Sample& c = columns[x];
        // The four weights are products of the row and column fractions and sum to 1: rowFraction
        // 0.25 and fraction 0.5 give 0.375 to each pixel above and 0.125 to each below.
        const __m256 wAboveLeft = _mm256_set1_ps((1 - rowFraction) * (1 - c.fraction));
        const __m256 wAboveRight = _mm256_set1_ps((1 - rowFraction) * c.fraction);
        const __m256 wBelowLeft = _mm256_set1_ps(rowFraction * (1 - c.fraction));
        const __m256 wBelowRight = _mm256_set1_ps(rowFraction * c.fraction);
        // lower and upper count pixels, so they are scaled by channels. Where both are the same
        // pixel, as can happen at an edge, the two weights simply add up on it.
        const float* aboveLeft = above + static_cast<std::ptrdiff_t>(c.lower) * channels;
        const float* aboveRight = above + static_cast<std::ptrdiff_t>(c.upper) * channels;
        const float* belowLeft = below + static_cast<std::ptrdiff_t>(c.lower) * channels;
        const float* belowRight = below + static_cast<std::ptrdiff_t>(c.upper) * channels;
        float* out = output + static_cast<std::ptrdiff_t>(x) * channels;
        // Steps by whole registers with no tail, which is why channels must be a multiple of 8.
        for (int k = 0; k < channels; k += 8) {
            __m256 sum = _mm256_mul_ps(_mm256_loadu_ps(aboveLeft + k), wAboveLeft);
            sum = _mm256_fmadd_ps(_mm256_loadu_ps(belowLeft + k), wBelowLeft, sum);
            sum = _mm256_fmadd_ps(_mm256_loadu_ps(aboveRight + k), wAboveRight, sum);
            sum = _mm256_fmadd_ps(_mm256_loadu_ps(belowRight + k), wBelowRight, sum);
            _mm256_storeu_ps(out + k, sum);
        }
    }
}

void add(const float* a, const float* b, float* output, int count, Activation activation)
{
    // 19 values make whole = 16, leaving three for the plain loop. That loop stores bare sums, so
    // activateTail must follow it.
    const int whole = count - count % 8;
    // Each group is loaded before its result is stored, so output may be the same array as a or b.
    for (int i = 0; i < whole; i += 8)
        storeActivated(output + i, _mm256_add_ps(_mm256_loadu_ps(a + i), _mm256_loadu_ps(b + i)), activation);
    for (int i = whole; i < count; ++i)
        output[i] = a[i] + b[i];
    activateTail(output, whole, count, activation);
}

void multiply(const float* a, const float* b, float* output, int count, Activation activation)
{
    // Split as in add: whole registers are activated as they are stored, the tail in a second
    // step.
    const int whole = count - count % 8;
    for (int i = 0; i < whole; i += 8)
        storeActivated(output + i, _mm256_mul_ps(_mm256_loadu_ps(a + i), _mm256_loadu_ps(b + i)), activation);
    for (int i = whole; i < count; ++i)
        output[i] = a[i] * b[i];
    activateTail(output, whole, count, activation);
}

void scaleChannels(const float* a, const float* scale, float* output, int pixels, int channels,
                               Activation activation)
{
    for (int p = 0; p < pixels; ++p) {
        const std::ptrdiff_t at = static_cast<std::ptrdiff_t>(p) * channels;
        // The same scale values are read again for every pixel; only a and output move on by at.
        for (int c = 0; c < channels; c += 8)
            storeActivated(output + at + c, _mm256_mul_ps(_mm256_loadu_ps(a + at + c), _mm256_loadu_ps(scale + c)),
                           activation);
    }
}

void activate(float* values, int count, Activation activation)
{
    // Without an activation the values are already final, so the pass over memory is skipped.
    if (activation == Activation::none)
        return;
    int i = 0;
    for (; i + 8 <= count; i += 8)
        storeActivated(values + i, _mm256_loadu_ps(values + i), activation);
    // i now stands at the last whole multiple of 8, so zero to seven values remain; activateTail
    // returns at once for none.
    activateTail(values, i, count, activation);
}

} // namespace NeuralKernels

