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

AreaSpans areaSpans(int output, int input)
{
    AreaSpans result;
    result.spans.reserve(static_cast<std::size_t>(output));
    const double scale = static_cast<double>(input) / output;
    for (int o = 0; o < output; ++o) {
        const double begin = o * scale;
        const double end = std::min(static_cast<double>(input), (o + 1) * scale);
        AreaSpan span;
        span.first = static_cast<int>(std::floor(begin));
        span.weights = result.shares.size();
        for (int i = span.first; i < input && i < end; ++i) {
            const double covered = std::min(end, i + 1.0) - std::max(begin, static_cast<double>(i));
            if (covered <= 1e-9) {
                if (span.count == 0)
                    ++span.first;  // an input that only touches the interval's start
                continue;
            }
            result.shares.push_back(static_cast<float>(covered / scale));
            ++span.count;
        }
        result.spans.push_back(span);
    }
    return result;
}

// The row loop on the widest path at hand, chosen on each call.
void addRow(const std::uint8_t* __restrict bytes, int count, float share, bool first, float* __restrict sums)
{
    if (ProcessorFeatures::hasAvx512()) {
        PictureInputKernels::addRowAvx512(bytes, count, share, first, sums);
        return;
    }
    if (ProcessorFeatures::hasAvx2()) {
        PictureInputKernels::addRowAvx2(bytes, count, share, first, sums);
        return;
    }
    PictureInputKernels::addRowLoop(bytes, count, share, first, sums);
}

ColumnTaps columnTaps(const AreaSpans& columns)
{
    ColumnTaps taps;
    const int width = static_cast<int>(columns.spans.size());
    for (int x = 0; x < width; x += 4) {
        FourPixels group;
        group.first = taps.at.size();
        for (int p = x; p < std::min(x + 4, width); ++p)
            group.taps = std::max(group.taps, columns.spans[static_cast<std::size_t>(p)].count);
        for (int j = 0; j < group.taps; ++j) {
            std::array<int, 4> at{};
            std::array<float, 16> shares{};
            for (int p = x; p < std::min(x + 4, width); ++p) {
                const AreaSpan& c = columns.spans[static_cast<std::size_t>(p)];
                const int k = p - x;
                at[static_cast<std::size_t>(k)] = 4 * (c.first + std::min(j, std::max(c.count - 1, 0)));
                const float share = j < c.count ? columns.shares[c.weights + static_cast<std::size_t>(j)] : 0.0f;
                std::fill_n(shares.begin() + 4 * k, 4, share);
            }
            taps.at.push_back(at);
            taps.shares.push_back(shares);
        }
        taps.groups.push_back(group);
    }
    return taps;
}

void areaAverage(const Image& picture, TensorView input)
{
    const TensorShape& s = input.shape;
    const int width = picture.width();
    const AreaSpans rows = areaSpans(s.height, picture.height());
    const AreaSpans columns = areaSpans(s.width, width);
    constexpr float toUnit = 1.0f / 255.0f;
    constexpr int kRowsPerChunk = 16;
    constexpr int kLanes = 4;  // the bytes of a pixel
    static_assert(std::endian::native == std::endian::little, "blue is a pixel's first byte");
    const bool wide = ProcessorFeatures::hasAvx512();
    const ColumnTaps taps = wide ? columnTaps(columns) : ColumnTaps{};
    RowChunks::forEach(s.height, kRowsPerChunk, [&](int begin, int end) {
        // Each output row: its input rows summed by share, then each output value summed
        // from its input columns, the four bytes of a pixel side by side.
        std::vector<float> sums(static_cast<std::size_t>(kLanes) * static_cast<std::size_t>(width));
        std::vector<const std::uint8_t*> rowBytes;
        for (int y = begin; y < end; ++y) {
            const AreaSpan& r = rows.spans[static_cast<std::size_t>(y)];
            float* out = input.pixel(y, 0);
            if (wide) {
                rowBytes.clear();
                for (int i = 0; i < r.count; ++i)
                    rowBytes.push_back(reinterpret_cast<const std::uint8_t*>(picture.row(r.first + i)));
                PictureInputKernels::sumRowsAvx512(rowBytes.data(), rows.shares.data() + r.weights, r.count,
                                                   kLanes * width, sums.data());
                PictureInputKernels::sumColumnsAvx512(sums.data(), taps, s.width, out);
                continue;
            }
            for (int i = 0; i < r.count; ++i)
                addRow(reinterpret_cast<const std::uint8_t*>(picture.row(r.first + i)), kLanes * width,
                       rows.shares[r.weights + static_cast<std::size_t>(i)], i == 0, sums.data());
            for (int x = 0; x < s.width; ++x) {
                const AreaSpan& c = columns.spans[static_cast<std::size_t>(x)];
                const float* share = columns.shares.data() + c.weights;
                const float* pixel = sums.data() + static_cast<std::size_t>(kLanes) * static_cast<std::size_t>(c.first);
                // The four bytes of a pixel in one register (every x86-64 processor has them).
                __m128 lanes = _mm_setzero_ps();
                for (int i = 0; i < c.count; ++i)
                    lanes = _mm_add_ps(lanes, _mm_mul_ps(_mm_set1_ps(share[i]), _mm_loadu_ps(pixel + kLanes * i)));
                float sum[kLanes];
                _mm_storeu_ps(sum, lanes);
                out[3 * x] = sum[2] * toUnit;
                out[3 * x + 1] = sum[1] * toUnit;
                out[3 * x + 2] = sum[0] * toUnit;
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
