#include "Platform/Vision/ProbabilityMask.h"

#include "Platform/Vision/RowChunks.h"
#include "Support/ProcessorFeatures.h"

#include <immintrin.h>

#include <algorithm>
#include <cstdint>
#include <memory>
#include <vector>

namespace {

// Where output position `at` samples an axis of `input` values, pixel centres aligned.
struct Sample {
    int lower = 0;
    int upper = 0;
    float fraction = 0;
};
Sample sampleAt(int at, int output, int input)
{
    const float source = (static_cast<float>(at) + 0.5f) * static_cast<float>(input) / static_cast<float>(output) - 0.5f;
    const float clamped = std::clamp(source, 0.0f, static_cast<float>(input - 1));
    const int lower = static_cast<int>(clamped);
    return {lower, std::min(lower + 1, input - 1), clamped - static_cast<float>(lower)};
}

// One mask row mixed from two widened model rows, as grey levels.
// Eight or sixteen lanes where the processor has them.
[[gnu::always_inline]] inline void mixRowLoop(const float* __restrict upper, const float* __restrict lower,
                                              float fraction, std::uint8_t* __restrict out, int count)
{
    for (int x = 0; x < count; ++x) {
        // Probabilities and their mixes lie in 0...1; the clamp guards rounding,
        // in integers, where it costs no branch.
        const float p = upper[x] + (lower[x] - upper[x]) * fraction;
        std::int32_t grey = static_cast<std::int32_t>(p * 255.0f + 0.5f);
        grey = grey < 0 ? 0 : grey > 255 ? 255 : grey;
        out[x] = static_cast<std::uint8_t>(grey);
    }
}

__attribute__((target("avx2"))) void mixRowAvx2(const float* __restrict upper, const float* __restrict lower,
                                                float fraction, std::uint8_t* __restrict out, int count)
{
    mixRowLoop(upper, lower, fraction, out, count);
}

__attribute__((target("avx512f,avx512bw"))) void mixRowAvx512(const float* __restrict upper,
                                                              const float* __restrict lower, float fraction,
                                                              std::uint8_t* __restrict out, int count)
{
    mixRowLoop(upper, lower, fraction, out, count);
}

// mixRowLoop on the widest path at hand, chosen on each call.
void mixRow(const float* __restrict upper, const float* __restrict lower, float fraction, std::uint8_t* __restrict out,
            int count)
{
    if (ProcessorFeatures::hasAvx512()) {
        mixRowAvx512(upper, lower, fraction, out, count);
        return;
    }
    if (ProcessorFeatures::hasAvx2()) {
        mixRowAvx2(upper, lower, fraction, out, count);
        return;
    }
    mixRowLoop(upper, lower, fraction, out, count);
}

// Where each mask column samples a model row, in arrays the widening reads lane by lane.
struct ColumnSamples {
    std::vector<std::int32_t> lower;
    std::vector<std::int32_t> upper;
    std::vector<float> fraction;
};

// A model row widened to the mask's columns, from x on.
void widenRow(const float* __restrict row, const ColumnSamples& columns, int x, int count, float* __restrict out)
{
    for (; x < count; ++x) {
        const std::size_t i = static_cast<std::size_t>(x);
        out[x] = row[columns.lower[i]] + (row[columns.upper[i]] - row[columns.lower[i]]) * columns.fraction[i];
    }
}

// The same values sixteen columns at a time: where their taps lie within sixteen model
// values of the first one's, those are loaded once and each column's two picked out of
// the register. The same operations in each lane, so the same bits. Returns the columns
// done.
__attribute__((target("avx512f"))) int widenRowAvx512(const float* row, int rowWidth, const ColumnSamples& columns,
                                                      int count, float* out)
{
    int x = 0;
    for (; x + 16 <= count; x += 16) {
        const std::size_t i = static_cast<std::size_t>(x);
        const int base = columns.lower[i];
        if (columns.upper[i + 15] - base >= 16) {
            widenRow(row, columns, x, x + 16, out);  // a mask narrower than the model
            continue;
        }
        const int inside = std::min(rowWidth - base, 16);
        const __m512 values = _mm512_maskz_loadu_ps(static_cast<__mmask16>((1u << inside) - 1u), row + base);
        const __m512i first = _mm512_set1_epi32(base);
        const __m512i lowerAt = _mm512_sub_epi32(_mm512_loadu_si512(columns.lower.data() + i), first);
        const __m512i upperAt = _mm512_sub_epi32(_mm512_loadu_si512(columns.upper.data() + i), first);
        const __m512 low = _mm512_maskz_permutexvar_ps(0xffff, lowerAt, values);
        const __m512 high = _mm512_maskz_permutexvar_ps(0xffff, upperAt, values);
        const __m512 mixed =
            _mm512_add_ps(low, _mm512_mul_ps(_mm512_sub_ps(high, low), _mm512_loadu_ps(columns.fraction.data() + i)));
        _mm512_storeu_ps(out + x, mixed);
    }
    return x;
}

// Rows per chunk handed to a thread: enough that a hand-over costs little beside them.
constexpr int kMaskChunkRows = 32;

} // namespace

QImage probabilityMask(const Tensor& probability, QSize size)
{
    return probabilityMask(probability, size, QRect(QPoint(0, 0), size));
}

QImage probabilityMask(const Tensor& probability, QSize size, QRect area)
{
    const TensorShape& s = probability.shape;
    if (size.isEmpty() || area.isEmpty() || !QRect(QPoint(0, 0), size).contains(area))
        return {};
    QImage mask(area.size(), QImage::Format_Grayscale8);
    if (mask.isNull() || s.size() == 0 || probability.values.size() != s.size() || s.channels != 1)
        return {};
    const int width = area.width();
    ColumnSamples columns;
    columns.lower.resize(static_cast<std::size_t>(width));
    columns.upper.resize(static_cast<std::size_t>(width));
    columns.fraction.resize(static_cast<std::size_t>(width));
    for (int x = 0; x < width; ++x) {
        const Sample c = sampleAt(area.left() + x, size.width(), s.width);
        columns.lower[static_cast<std::size_t>(x)] = c.lower;
        columns.upper[static_cast<std::size_t>(x)] = c.upper;
        columns.fraction[static_cast<std::size_t>(x)] = c.fraction;
    }
    const bool wide = ProcessorFeatures::hasAvx512();
    // The model rows the area's rows mix, and only the area's columns of them.
    const int firstRow = sampleAt(area.top(), size.height(), s.height).lower;
    const int endRow = sampleAt(area.bottom(), size.height(), s.height).upper + 1;
    // Every value is written before it is read: no need to clear them first.
    const auto scratch = std::make_unique_for_overwrite<float[]>(static_cast<std::size_t>(endRow - firstRow) *
                                                                 static_cast<std::size_t>(width));
    const auto widened = [&](int modelRow) {
        return scratch.get() + static_cast<std::size_t>(modelRow - firstRow) * static_cast<std::size_t>(width);
    };
    // Each model row widened first, then each mask row mixed from two widened rows.
    RowChunks::forEach(endRow - firstRow, kMaskChunkRows, [&](int begin, int end) {
        for (int y = firstRow + begin; y < firstRow + end; ++y) {
            const float* row = probability.values.data() + static_cast<std::size_t>(y) * static_cast<std::size_t>(s.width);
            float* out = widened(y);
            const int done = wide ? widenRowAvx512(row, s.width, columns, width, out) : 0;
            widenRow(row, columns, done, width, out);
        }
    });
    // The rows' bytes found once, before the threads write them.
    std::uint8_t* const bits = mask.bits();
    const std::size_t rowBytes = static_cast<std::size_t>(mask.bytesPerLine());
    RowChunks::forEach(area.height(), kMaskChunkRows, [&](int begin, int end) {
        for (int y = begin; y < end; ++y) {
            const Sample r = sampleAt(area.top() + y, size.height(), s.height);
            mixRow(widened(r.lower), widened(r.upper), r.fraction, bits + static_cast<std::size_t>(y) * rowBytes, width);
        }
    });
    return mask;
}
