#include "Compositor/CinematicEffects.h"

#include "Platform/Image/FrameRows.h"
#include "Platform/Image/ParallelRows.h"
#include "Platform/Image/PixelRows.h"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <vector>

namespace CinematicEffects {
namespace {

using namespace PixelRows;

using FrameRows::Pixel;
using FrameRows::Rows;
using FrameRows::rowsOf;
using FrameRows::scratch;

// Chromatic aberration: a scale about the centre is separable, so each output row mixes
// two source rows, then each pixel two neighbours of the mixed row.

// Where output column or row i samples a source scaled by factor about centre: lower
// index (may be -1 or n - 1, whose upper neighbour lies outside) and weight of the upper
// one in 256ths; samples outside the source are transparent.
struct ScaleTap {
    int lower;
    std::uint32_t weight;
};

ScaleTap scaleTapOf(int i, double centre, double factor)
{
    const double s = centre + (i - centre) / factor;
    const double lower = std::floor(s);
    auto weight = static_cast<std::uint32_t>(std::lround((s - lower) * 256));
    int index = static_cast<int>(std::clamp(lower, -2.0, 1.0e6));
    if (weight == 256) {
        weight = 0;
        ++index;
    }
    return {index, weight};
}

// The source row mixed for output row y into a row padded with transparent pixels: one
// before column 0 and two after the last column (padded[1] is column 0).
template <bool RedBlue = false>
void scaledSourceRow(Rows in, QSize size, double factor, int y, const Pixel* zeros, Pixel* padded)
{
    const int width = size.width();
    const ScaleTap t = scaleTapOf(y, size.height() / 2.0, factor);
    const auto rowAt = [&](int j) { return j >= 0 && j < size.height() ? in[j] : zeros; };
    padded[0] = 0;
    padded[width + 1] = 0;
    padded[width + 2] = 0;
    if constexpr (RedBlue) {
        lerpRowsRedBlue(rowAt(t.lower), rowAt(t.lower + 1), t.weight, padded + 1, width);
    } else {
        lerpRows(rowAt(t.lower), rowAt(t.lower + 1), t.weight, padded + 1, width);
    }
}

// Column taps of one scale: per column the offset of its lower tap in the padded row
// from the column and its weight, and the runs of columns of one offset (which read
// along the row). Taps wholly outside the source point at a transparent pad with weight 0.
struct Segment {
    int begin;
    int end;
    int shift;
};

struct ColumnTaps {
    std::vector<int> shift;
    std::vector<std::uint32_t> weight;
    std::vector<Segment> segments;
};

ColumnTaps columnTaps(int width, double factor)
{
    ColumnTaps taps;
    taps.shift.resize(static_cast<std::size_t>(width));
    taps.weight.resize(static_cast<std::size_t>(width));
    for (int x = 0; x < width; ++x) {
        const ScaleTap t = scaleTapOf(x, width / 2.0, factor);
        const int lower = t.lower + 1;  // in the padded row
        const auto i = static_cast<std::size_t>(x);
        if (lower < 0) {
            taps.shift[i] = -x;
            taps.weight[i] = 0;
        } else if (lower > width) {
            taps.shift[i] = width + 1 - x;
            taps.weight[i] = 0;
        } else {
            taps.shift[i] = lower - x;
            taps.weight[i] = t.weight;
        }
    }
    for (int x = 0; x < width;) {
        const int shift = taps.shift[static_cast<std::size_t>(x)];
        int end = x + 1;
        while (end < width && taps.shift[static_cast<std::size_t>(end)] == shift) {
            ++end;
        }
        taps.segments.push_back({x, end, shift});
        x = end;
    }
    return taps;
}

// The padded mixed red and blue rows sampled at their columns' taps and merged with green,
// a run of columns whose two shifts do not change at a time.
template <bool Opaque>
void fringeRow(const Pixel* paddedRed, const ColumnTaps& redTaps, const Pixel* paddedBlue, const ColumnTaps& blueTaps,
               const Pixel* green, Pixel* out)
{
    const auto run = Opaque ? fringeOpaqueRun : fringeRun;
    auto red = redTaps.segments.begin();
    auto blue = blueTaps.segments.begin();
    int x = 0;
    while (red != redTaps.segments.end() && blue != blueTaps.segments.end()) {
        const int until = std::min(red->end, blue->end);
        const auto i = static_cast<std::size_t>(x);
        run(paddedRed + x + red->shift, redTaps.weight.data() + i, paddedBlue + x + blue->shift,
                  blueTaps.weight.data() + i, green + x, out + x, until - x);
        x = until;
        red += red->end == until ? 1 : 0;
        blue += blue->end == until ? 1 : 0;
    }
}

} // namespace

Image chromaticAberration(Image canvas, double amount)
{
    const double k = 0.001 * amount;
    if (canvas.isNull() || !(1 - k > 0) || !std::isfinite(k)) {
        return canvas;
    }
    // Never in place: a row reads rows above and below it.
    Image result = Image::uninitialized(canvas.size());
    if (result.isNull()) {
        return canvas;
    }
    const Rows in = rowsOf(canvas);
    const Rows out = rowsOf(result);
    // Each layer keeps one channel and its alpha; their sum takes each channel from its
    // layer, with the alphas added and limited to opaque.
    const int width = result.width();
    const QSize size = result.size();
    const ColumnTaps redTaps = columnTaps(width, 1 + k);
    const ColumnTaps blueTaps = columnTaps(width, 1 - k);
    ImageThreads::forEachRowBand(size.height(), [&](int begin, int end) {
        Pixel* paddedRed = scratch<Pixel, 5>(static_cast<std::size_t>(width) + 3);
        Pixel* paddedBlue = scratch<Pixel, 6>(static_cast<std::size_t>(width) + 3);
        Pixel* zeros = scratch<Pixel, 9>(static_cast<std::size_t>(width));
        std::fill(zeros, zeros + width, 0u);
        for (int y = begin; y < end; ++y) {
            // Where the canvas row is opaque, so is the sum: only red of the red layer and
            // blue of the blue one are needed.
            if (isOpaqueRow(in[y], width)) {
                scaledSourceRow<true>(in, size, 1 + k, y, zeros, paddedRed);
                scaledSourceRow<true>(in, size, 1 - k, y, zeros, paddedBlue);
                fringeRow<true>(paddedRed, redTaps, paddedBlue, blueTaps, in[y], out[y]);
            } else {
                scaledSourceRow(in, size, 1 + k, y, zeros, paddedRed);
                scaledSourceRow(in, size, 1 - k, y, zeros, paddedBlue);
                fringeRow<false>(paddedRed, redTaps, paddedBlue, blueTaps, in[y], out[y]);
            }
        }
        // The opaque rows' pixels may have been streamed past the cache: in memory before
        // another thread reads them.
        std::atomic_thread_fence(std::memory_order_seq_cst);
    });
    return result;
}

} // namespace CinematicEffects
