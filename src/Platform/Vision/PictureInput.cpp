#include "Platform/Vision/PictureInput.h"

#include "Platform/Vision/PictureInputKernels.h"
#include "Platform/Vision/RowChunks.h"
#include "Support/ProcessorFeatures.h"

#include <immintrin.h>

#include <algorithm>
#include <array>
#include <bit>
#include <cmath>
#include <cstdint>
#include <vector>

namespace {

using PictureInputKernels::AreaSpan;
using PictureInputKernels::AreaSpans;
using PictureInputKernels::ColumnTaps;
using PictureInputKernels::FourPixels;

// Positions in units of one output pixel's share of an input pixel: output o covers
// o × input ... (o + 1) × input, input i covers i × output ... (i + 1) × output, so every
// covered length is a whole number.
AreaSpans areaSpans(int output, int input)
{
    AreaSpans result;
    result.spans.reserve(static_cast<std::size_t>(output));
    for (int o = 0; o < output; ++o) {
        const std::int64_t begin = std::int64_t{o} * input;
        const std::int64_t end = begin + input;
        AreaSpan span;
        span.first = static_cast<int>(begin / output);
        span.weights = result.weights.size();
        for (int i = span.first; i < input && std::int64_t{i} * output < end; ++i) {
            const std::int64_t covered =
                std::min(end, std::int64_t{i + 1} * output) - std::max(begin, std::int64_t{i} * output);
            result.weights.push_back(static_cast<std::int32_t>(covered));
            ++span.count;
        }
        result.spans.push_back(span);
    }
    return result;
}

ColumnTaps columnTaps(const AreaSpans& columns, int input)
{
    ColumnTaps taps;
    const int width = static_cast<int>(columns.spans.size());
    for (int x = 0; x < width; x += 4) {
        FourPixels group;
        group.first = taps.at.size();
        for (int p = x; p < std::min(x + 4, width); ++p)
            group.pairs = std::max(group.pairs, (columns.spans[static_cast<std::size_t>(p)].count + 1) / 2);
        for (int j = 0; j < group.pairs; ++j) {
            std::array<int, 4> at{};
            std::array<std::int16_t, 32> weights{};
            for (int k = 0; k < 4; ++k) {
                const int p = x + k;
                const AreaSpan* c = p < width ? &columns.spans[static_cast<std::size_t>(p)] : nullptr;
                const int tap = 2 * j;
                at[static_cast<std::size_t>(k)] = 4 * (c && tap < c->count ? c->first + tap : input - 1);
                for (int second = 0; second < 2; ++second) {
                    const int t = tap + second;
                    const std::int32_t weight =
                        c && t < c->count ? columns.weights[c->weights + static_cast<std::size_t>(t)] : 0;
                    for (int lane = 0; lane < 4; ++lane)
                        weights[static_cast<std::size_t>(8 * k + 2 * lane + second)] = static_cast<std::int16_t>(weight);
                }
            }
            taps.at.push_back(at);
            taps.weights.push_back(weights);
        }
        taps.groups.push_back(group);
    }
    return taps;
}

// A picture too large along an axis for the integer sums: the same average in doubles.
void areaAverageInDoubles(const Image& picture, TensorView input)
{
    const TensorShape& s = input.shape;
    const int width = picture.width();
    const AreaSpans rows = areaSpans(s.height, picture.height());
    const AreaSpans columns = areaSpans(s.width, width);
    const double toUnit = 1.0 / (static_cast<double>(picture.height()) * width * 255.0);
    std::vector<double> sums(4 * static_cast<std::size_t>(width));
    for (int y = 0; y < s.height; ++y) {
        const AreaSpan& r = rows.spans[static_cast<std::size_t>(y)];
        std::fill(sums.begin(), sums.end(), 0.0);
        for (int i = 0; i < r.count; ++i) {
            const auto* bytes = reinterpret_cast<const std::uint8_t*>(picture.row(r.first + i));
            const double weight = rows.weights[r.weights + static_cast<std::size_t>(i)];
            for (std::size_t k = 0; k < sums.size(); ++k)
                sums[k] += weight * bytes[k];
        }
        float* out = input.pixel(y, 0);
        for (int x = 0; x < s.width; ++x) {
            const AreaSpan& c = columns.spans[static_cast<std::size_t>(x)];
            double sum[4] = {0, 0, 0, 0};
            for (int j = 0; j < c.count; ++j)
                for (std::size_t lane = 0; lane < 4; ++lane)
                    sum[lane] += columns.weights[c.weights + static_cast<std::size_t>(j)] *
                                 sums[4 * static_cast<std::size_t>(c.first + j) + lane];
            out[3 * x] = static_cast<float>(sum[2] * toUnit);
            out[3 * x + 1] = static_cast<float>(sum[1] * toUnit);
            out[3 * x + 2] = static_cast<float>(sum[0] * toUnit);
        }
    }
}

void areaAverage(const Image& picture, TensorView input)
{
    const TensorShape& s = input.shape;
    const int width = picture.width();
    const int height = picture.height();
    // A weight is at most the output count and must fit sixteen signed bits, and a value's
    // sum (at most 32767 × width) 31 bits.
    constexpr int kMostInput = 65535;
    constexpr int kMostOutput = 32767;
    if (width > kMostInput || height > kMostInput || s.width > kMostOutput || s.height > kMostOutput) {
        areaAverageInDoubles(picture, input);
        return;
    }
    const AreaSpans rows = areaSpans(s.height, height);
    const AreaSpans columns = areaSpans(s.width, width);
    // A row's sums are at most 255 × height: halved until they fit sixteen signed bits for
    // the columns' multiply-adds, which leaves each within 1/128 of a level.
    int shift = 0;
    while (((255 * height + ((1 << shift) >> 1)) >> shift) > 32767)
        ++shift;
    const float toUnit = static_cast<float>(std::ldexp(1.0, shift) / (static_cast<double>(height) * width * 255.0));
    constexpr int kRowsPerChunk = 16;
    constexpr int kLanes = 4;  // the bytes of a pixel
    static_assert(std::endian::native == std::endian::little, "blue is a pixel's first byte");
    const bool wide = ProcessorFeatures::hasAvx512();
    const bool avx2 = ProcessorFeatures::hasAvx2();
    const ColumnTaps taps = wide ? columnTaps(columns, width) : ColumnTaps{};
    // The plain path's column weights two taps to a value (the first in the low half), a
    // span's pairs from its first weight's index halved, rounded up.
    std::vector<std::int32_t> pairs;
    if (!wide) {
        pairs.resize(columns.weights.size());
        for (const AreaSpan& c : columns.spans)
            for (int i = 0; i < c.count; i += 2) {
                const std::size_t at = c.weights + static_cast<std::size_t>(i);
                const std::int32_t second = i + 1 < c.count ? columns.weights[at + 1] : 0;
                pairs[c.weights + static_cast<std::size_t>(i / 2)] = static_cast<std::int32_t>(
                    (static_cast<std::uint32_t>(second) << 16) | static_cast<std::uint32_t>(columns.weights[at]));
            }
    }
    const int length = kLanes * width;
    RowChunks::forEach(s.height, kRowsPerChunk, [&](int begin, int end) {
        // Each output row: its input rows summed by weight, then each output value summed
        // from its input columns, the four bytes of a pixel side by side.
        std::vector<std::int16_t> steps(static_cast<std::size_t>((length + 63) / 64 * 64 +
                                                                 PictureInputKernels::kStepsPadding));
        std::vector<std::int32_t> sums(wide || avx2 ? 0 : static_cast<std::size_t>(length));
        std::vector<const std::uint8_t*> rowBytes;
        for (int y = begin; y < end; ++y) {
            const AreaSpan& r = rows.spans[static_cast<std::size_t>(y)];
            float* out = input.pixel(y, 0);
            rowBytes.clear();
            for (int i = 0; i < r.count; ++i)
                rowBytes.push_back(reinterpret_cast<const std::uint8_t*>(picture.row(r.first + i)));
            if (wide) {
                PictureInputKernels::sumRowsAvx512(rowBytes.data(), rows.weights.data() + r.weights, r.count, length,
                                                   shift, steps.data());
                PictureInputKernels::sumColumnsAvx512(steps.data(), taps, s.width, toUnit, out);
                continue;
            }
            if (avx2) {
                PictureInputKernels::sumRowsAvx2(rowBytes.data(), rows.weights.data() + r.weights, r.count, length,
                                                 shift, steps.data());
            } else {
                for (int i = 0; i < r.count; ++i)
                    PictureInputKernels::addRowLoop(rowBytes[static_cast<std::size_t>(i)], length,
                                                    rows.weights[r.weights + static_cast<std::size_t>(i)], i == 0,
                                                    sums.data());
                PictureInputKernels::levelRowLoop(sums.data(), length, shift, steps.data());
            }
            for (int x = 0; x < s.width; ++x) {
                const AreaSpan& c = columns.spans[static_cast<std::size_t>(x)];
                const std::int32_t* pair = pairs.data() + c.weights;
                const std::int16_t* pixel = steps.data() + static_cast<std::size_t>(kLanes) * static_cast<std::size_t>(c.first);
                // Two taps at a time, a channel's two values side by side for one
                // multiply-add (every x86-64 processor has it); a last odd tap reads its
                // neighbour, or the row's zero padding, at weight zero.
                __m128i lanes = _mm_setzero_si128();
                for (int i = 0; i < c.count; i += 2) {
                    const __m128i two = _mm_loadu_si128(reinterpret_cast<const __m128i*>(pixel + kLanes * i));
                    lanes = _mm_add_epi32(lanes, _mm_madd_epi16(_mm_unpacklo_epi16(two, _mm_srli_si128(two, 8)),
                                                                _mm_set1_epi32(pair[i / 2])));
                }
                alignas(16) std::int32_t sum[kLanes];
                _mm_store_si128(reinterpret_cast<__m128i*>(sum), lanes);
                out[3 * x] = static_cast<float>(sum[2]) * toUnit;
                out[3 * x + 1] = static_cast<float>(sum[1]) * toUnit;
                out[3 * x + 2] = static_cast<float>(sum[0]) * toUnit;
            }
        }
    });
}

} // namespace

void fillPictureInput(const Image& picture, TensorView input)
{
    const TensorShape& s = input.shape;
    if (picture.width() >= s.width && picture.height() >= s.height) {
        areaAverage(picture, input);
        return;
    }
    // A picture smaller than the input along an axis is stretched.
    const Image resampled = picture.resized(QSize(s.width, s.height));
    constexpr float toUnit = 1.0f / 255.0f;
    for (int y = 0; y < s.height; ++y) {
        const std::uint32_t* row = resampled.row(y);
        float* out = input.pixel(y, 0);
        for (int x = 0; x < s.width; ++x) {
            const std::uint32_t p = row[x];
            out[3 * x] = static_cast<float>((p >> 16) & 0xffu) * toUnit;
            out[3 * x + 1] = static_cast<float>((p >> 8) & 0xffu) * toUnit;
            out[3 * x + 2] = static_cast<float>(p & 0xffu) * toUnit;
        }
    }
}
