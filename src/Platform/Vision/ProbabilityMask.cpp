#include "Platform/Vision/ProbabilityMask.h"

#include "Platform/Vision/ProbabilityMaskKernels.h"
#include "Platform/Vision/RowChunks.h"
#include "Support/ProcessorFeatures.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <memory>
#include <vector>

namespace {

// Where a pixel centred at `centre` of an axis of `output` pixels samples an axis of `input`
// values, pixel centres aligned.
struct Sample {
    int lower = 0;
    int upper = 0;
    float fraction = 0;
};
Sample sampleAt(float centre, int output, int input)
{
    const float source = centre * static_cast<float>(input) / static_cast<float>(output) - 0.5f;
    const float clamped = std::clamp(source, 0.0f, static_cast<float>(input - 1));
    const int lower = static_cast<int>(clamped);
    return {lower, std::min(lower + 1, input - 1), clamped - static_cast<float>(lower)};
}

// The mask row loop on the widest path at hand, chosen on each call.
void mixRow(const float* __restrict upper, const float* __restrict lower, float fraction, std::uint8_t* __restrict out,
            int count)
{
    if (ProcessorFeatures::hasAvx512()) {
        ProbabilityMaskKernels::mixRowAvx512(upper, lower, fraction, out, count);
        return;
    }
    if (ProcessorFeatures::hasAvx2()) {
        ProbabilityMaskKernels::mixRowAvx2(upper, lower, fraction, out, count);
        return;
    }
    ProbabilityMaskKernels::mixRowLoop(upper, lower, fraction, out, count);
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
    if (!QRect(QPoint(0, 0), size).contains(area))
        return {};
    return probabilityMask(probability, size, QRectF(area), area.size());
}

QImage probabilityMask(const Tensor& probability, QSize size, QRectF area, QSize outSize)
{
    const TensorShape& s = probability.shape;
    if (size.isEmpty() || outSize.isEmpty() || !area.intersects(QRectF(QPointF(0, 0), QSizeF(size))))
        return {};
    QImage mask(outSize, QImage::Format_Grayscale8);
    if (mask.isNull() || s.size() == 0 || probability.values.size() != s.size() || s.channels != 1)
        return {};
    const int width = outSize.width();
    // The centre of the mask's pixel on the picture's axis: an area's own pixel's where the
    // area is whole pixels at its own size.
    const auto centreOf = [](int at, double first, double length, int outLength) {
        if (length == outLength && first == std::floor(first))
            return static_cast<float>(static_cast<int>(first) + at) + 0.5f;
        return static_cast<float>(first + (at + 0.5) * length / outLength);
    };
    const auto columnAt = [&](int x) { return centreOf(x, area.left(), area.width(), width); };
    const auto rowAt = [&](int y) { return centreOf(y, area.top(), area.height(), outSize.height()); };
    ProbabilityMaskKernels::ColumnSamples columns;
    columns.lower.resize(static_cast<std::size_t>(width));
    columns.upper.resize(static_cast<std::size_t>(width));
    columns.fraction.resize(static_cast<std::size_t>(width));
    for (int x = 0; x < width; ++x) {
        const Sample c = sampleAt(columnAt(x), size.width(), s.width);
        columns.lower[static_cast<std::size_t>(x)] = c.lower;
        columns.upper[static_cast<std::size_t>(x)] = c.upper;
        columns.fraction[static_cast<std::size_t>(x)] = c.fraction;
    }
    const bool wide = ProcessorFeatures::hasAvx512();
    // The model rows the area's rows mix, and only the area's columns of them.
    const int firstRow = sampleAt(rowAt(0), size.height(), s.height).lower;
    const int endRow = sampleAt(rowAt(outSize.height() - 1), size.height(), s.height).upper + 1;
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
            const int done = wide ? ProbabilityMaskKernels::widenRowAvx512(row, s.width, columns, width, out) : 0;
            ProbabilityMaskKernels::widenRow(row, columns, done, width, out);
        }
    });
    // The rows' bytes found once, before the threads write them.
    std::uint8_t* const bits = mask.bits();
    const std::size_t rowBytes = static_cast<std::size_t>(mask.bytesPerLine());
    RowChunks::forEach(outSize.height(), kMaskChunkRows, [&](int begin, int end) {
        for (int y = begin; y < end; ++y) {
            const Sample r = sampleAt(rowAt(y), size.height(), s.height);
            mixRow(widened(r.lower), widened(r.upper), r.fraction, bits + static_cast<std::size_t>(y) * rowBytes, width);
        }
    });
    return mask;
}
