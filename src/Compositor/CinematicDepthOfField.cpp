#include "Compositor/CinematicEffects.h"

#include "Compositor/CinematicBlurs.h"
#include "Compositor/CinematicRamps.h"
#include "Platform/Image/BlockReduction.h"
#include "Platform/Image/ParallelRows.h"

#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdint>
#include <utility>

namespace CinematicEffects {
namespace {

// How many rows ahead of the one it sums the depth of field's reduction asks for.
constexpr int kReductionAhead = 8;

} // namespace

Image depthOfField(Image canvas, QPointF centre, double focusRadius, double falloff, double blurRadius)
{
    if (canvas.isNull() || !(blurRadius > 0)) {
        return canvas;
    }
    Target target = targetFor(canvas);
    if (target.result.isNull()) {
        return canvas;
    }
    const std::array<std::uint32_t, kSteps + 1> levels = maskLevels();
    const Radial radial(centre, focusRadius, 2 * falloff * focusRadius);
    const bool descending = isDescendingLevels(levels);
    const int width = target.result.width();
    const int height = target.result.height();
    // Row y sharp within the ramp's inner radius, blurred beyond it and mixed between.
    const auto focusRow = [&](int y, const auto& blurredRows) {
        const Spans spans = radial.spans(y, width);
        const Pixel* in = target.in[y];
        Pixel* out = target.out[y];
        Pixel* blurred = scratch<Pixel, 3>(static_cast<std::size_t>(width));
        const auto factorsAt = [&](int x0, int count) {
            std::uint32_t* factors = scratch<std::uint32_t, 0>(static_cast<std::size_t>(width));
            ringFactors(radial, levels, descending, y, x0, count, factors);
            return factors;
        };
        eachSpan(
            spans, width,
            [&](int x0, int count) {
                if (levels[kSteps] == 0) {
                    // Beyond the ramp: the blurred picture alone.
                    blurredRows.row(y, x0, count, out + x0);
                    return;
                }
                std::uint32_t* constant = scratch<std::uint32_t, 4>(static_cast<std::size_t>(width));
                std::fill(constant, constant + count, levels[kSteps]);
                blurredRows.row(y, x0, count, blurred + x0);
                focusRun(in + x0, blurred + x0, constant, out + x0, count);
            },
            [&](int x0, int count) {
                if (descending && radial.focusRing(y, in, blurredRows.mix(y), x0, count, out)) {
                    return;
                }
                const std::uint32_t* level = factorsAt(x0, count);
                blurredRows.row(y, x0, count, blurred + x0);
                focusRun(in + x0, blurred + x0, level, out + x0, count);
            },
            [&](int x0, int count) { copyRun(in + x0, out + x0, count); });
    };
    // The blur made band by band as the rows are written, reading the canvas while it is in
    // cache: a row is read before it is written, as its blurred rows need it first. The
    // reduction asks for the rows it reads next (the blur and the blending between its row
    // blocks break the stream the processor would prefetch on its own).
    const Rows source = target.in;
    const auto rowAt = [source, width, height](int y) -> const Pixel* {
        if (y + kReductionAhead < height) {
            prefetchRow(source[y + kReductionAhead], width);
        }
        return source[y];
    };
    const Reduction reduction = reductionFor(target.result.size(), blurRadius);
    if (streamedBlur(
            target.result.size(), reduction,
            [&] { return BlockReduction::PixelSums(rowAt, width, reduction.factor); }, focusRow)) {
        return std::move(target.result);
    }
    const ReducedBlur blur = reducedBlur(reduction, [&](const Reduction& r) {
        return BlockReduction::reduced(target.result.size(), r.across, r.factor,
                                       [&] { return BlockReduction::PixelSums(rowAt, width, r.factor); });
    });
    if (blur.small.isNull()) {
        // Unchanged: the canvas, or where it was taken to be written in place, the same pixels.
        return canvas.isNull() ? std::move(target.result) : canvas;
    }
    const Enlarged blurredRows(blur.small, target.result.size());
    ImageThreads::forEachRowBand(height, [&](int begin, int end) {
        for (int y = begin; y < end; ++y) {
            focusRow(y, blurredRows);
        }
    });
    return std::move(target.result);
}

} // namespace CinematicEffects
