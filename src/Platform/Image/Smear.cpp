// The motion blurs of Blur.h: the zoom blur and the directional blur, in fixed point on
// whole rows.
#include "Platform/Image/Blur.h"

#include "Platform/Image/ParallelRows.h"
#include "Platform/Image/SmearPlan.h"
#include "Platform/Image/SmearRows.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <optional>
#include <vector>

namespace Blur {
namespace {

using Pixel = std::uint32_t;

// The rows a stage of the blur reads, by index: the picture's own, or a ring that keeps the
// last `ring` rows the stage before made, row y in slot y % ring.
struct StageRows {
    const Pixel* base;
    std::ptrdiff_t stride;  // in pixels
    int ring;               // 0: every row, in order
    const Pixel* operator[](int y) const { return base + (ring > 0 ? y % ring : y) * stride; }
};

std::ptrdiff_t strideOf(const Image& image)
{
    return image.qimage().bytesPerLine() / static_cast<std::ptrdiff_t>(sizeof(Pixel));
}

// ---------------------------------------------------------------------------------------
// Zoom blur. The exposure's average over the scales 1 ... lowest about the centre is made
// of passes that each average the picture with a copy of itself scaled about the centre:
// n passes at factors g^(2^(n-1)), ..., g^2, g give the 2^n scales g^0 ... g^(2^n - 1),
// evenly spread in steps of one factor g. A scale about a point is separable: each output
// row mixes two source rows, then each pixel two neighbours of the mixed row.

using SmearPlan::kMostPasses;
using SmearPlan::ScaleTap;
using SmearPlan::scaleTapOf;
using SmearPlan::Tap;


// Column taps of one factor: per column the offset of its lower tap from the column and
// its weight, and the runs of columns of one offset, which read along the row (in bytes).
struct ColumnTaps {
    std::vector<std::uint8_t> weight;  // per byte: 4 to a column
    std::vector<SmearRows::ShiftedRun> runs;
};

ColumnTaps columnTaps(int width, double centre, double factor)
{
    ColumnTaps taps;
    taps.weight.resize(static_cast<std::size_t>(4 * width));
    int previous = 0;
    for (int x = 0; x < width; ++x) {
        const ScaleTap t = scaleTapOf(x, centre, factor, width);
        std::fill_n(taps.weight.begin() + 4 * x, 4, static_cast<std::uint8_t>(t.weight));
        const int shift = t.lower - x;
        if (x == 0 || shift != previous) {
            taps.runs.push_back({4 * x, 4 * x + 4, 4 * shift});
        } else {
            taps.runs.back().end = 4 * x + 4;
        }
        previous = shift;
    }
    return taps;
}

// A pass of the zoom blur: its factor, its column taps and its rounding.
struct ZoomPass {
    double factor;
    ColumnTaps columns;
    bool roundUp;
};

// Output row y of a pass: the mean of the row and the row scaled about the centre.
void zoomRow(const StageRows& in, int y, int width, int height, double centreY, const ZoomPass& pass, Pixel* out)
{
    const ScaleTap row = scaleTapOf(y, centreY, pass.factor, height);
    const auto bytes = [](const Pixel* p) { return reinterpret_cast<const std::uint8_t*>(p); };
    SmearRows::meanShiftedOfMix(bytes(in[y]), bytes(in[row.lower]), bytes(in[row.upper]),
                                static_cast<std::uint16_t>(row.weight), 4 * width, pass.columns.weight.data(),
                                pass.columns.runs, reinterpret_cast<std::uint8_t*>(out), pass.roundUp);
}

// ---------------------------------------------------------------------------------------
// Directional blur: a weighted sum of the pixels about each along the line.

struct Line {
    std::vector<Tap> taps;
    std::vector<std::uint16_t> weights;
    int reach = 0;  // columns either way
    int above = 0;  // rows above (a negative offset) and below
    int below = 0;
};

Line lineOf(std::vector<Tap> taps)
{
    Line line;
    line.taps = std::move(taps);
    for (const Tap& t : line.taps) {
        line.weights.push_back(t.weight);
        line.reach = std::max(line.reach, std::abs(t.dx));
        line.above = std::min(line.above, t.dy);
        line.below = std::max(line.below, t.dy);
    }
    return line;
}

// Output pixel x of a row from the taps, each reading its row at a column clamped to the
// picture.
Pixel edgePixel(const Pixel* const* tapRows, int width, int x, const Line& line)
{
    std::array<std::uint32_t, 4> sums{128, 128, 128, 128};
    for (std::size_t t = 0; t < line.taps.size(); ++t) {
        const Tap& tap = line.taps[t];
        const Pixel p = tapRows[t][std::clamp(x + tap.dx, 0, width - 1)];
        for (int k = 0; k < 4; ++k) {
            sums[static_cast<std::size_t>(k)] += tap.weight * ((p >> (8 * k)) & 0xffu);
        }
    }
    Pixel out = 0;
    for (int k = 0; k < 4; ++k) {
        out |= (sums[static_cast<std::size_t>(k)] >> 8) << (8 * k);
    }
    return out;
}

// Output row y of the line blur. Columns whose taps all lie inside the row, or inside
// `padded` copies of its edge pixels either side of it, are summed a whole run at a time,
// the few at either end a pixel at a time.
void lineRow(const StageRows& in, int y, int width, int height, const Line& line, Pixel* out, int padded = 0)
{
    // Each tap's row, the picture's edge rows repeated.
    thread_local std::vector<const Pixel*> tapRows;
    tapRows.resize(line.taps.size());
    for (std::size_t t = 0; t < line.taps.size(); ++t) {
        tapRows[t] = in[std::clamp(y + line.taps[t].dy, 0, height - 1)];
    }
    const int reach = padded >= line.reach ? 0 : line.reach;
    const int inner = std::max(0, width - 2 * reach);
    if (inner > 0) {
        thread_local std::vector<const std::uint8_t*> bytes;
        bytes.resize(line.taps.size());
        for (std::size_t t = 0; t < line.taps.size(); ++t) {
            bytes[t] = reinterpret_cast<const std::uint8_t*>(tapRows[t] + reach + line.taps[t].dx);
        }
        SmearRows::weightedBytes(bytes.data(), line.weights.data(), static_cast<int>(line.taps.size()), 4 * inner,
                                 reinterpret_cast<std::uint8_t*>(out + reach));
    }
    for (int x = 0; x < (inner > 0 ? reach : width); ++x) {
        out[x] = edgePixel(tapRows.data(), width, x, line);
    }
    for (int x = inner > 0 ? reach + inner : width; x < width; ++x) {
        out[x] = edgePixel(tapRows.data(), width, x, line);
    }
}

// ---------------------------------------------------------------------------------------
// Both blurs in one sweep: the zoom passes and then the line, each stage making its rows in
// order as the next one asks for them, into a ring of rows that stays in the processor's
// cache. So the picture is read once and the result written once, a row at a time, and no
// row of a stage is made twice.

struct Smear {
    QPointF centre;
    std::vector<ZoomPass> passes;
    std::optional<Line> line;
};

// A stage asked for a row makes this many at once (or up to its last), so that the column
// weights of one pass stay in the nearest cache while it works.
constexpr int kStageRowsAtOnce = 16;

// The stages of one band of output rows and the rows each has made so far.
class SmearBand {
public:
    SmearBand(const Image& image, Pixel* target, std::ptrdiff_t targetStride, const Smear& smear)
        : image_(image), target_(target), targetStride_(targetStride), smear_(smear), width_(image.width()),
          height_(image.height()), zoomStages_(static_cast<int>(smear.passes.size())),
          // A line along the rows reads only the row the last zoom pass makes, so it
          // follows each such row at once, while the row is in the nearest cache.
          lineAlongRows_(zoomStages_ > 0 && smear.line && smear.line->above == 0 && smear.line->below == 0),
          stages_(zoomStages_ + (smear.line && !lineAlongRows_ ? 1 : 0))
    {
    }

    // Output rows begin ... end - 1.
    void make(int begin, int end)
    {
        // Each stage's first and last row: those the next stage reads for its own.
        std::array<int, kMostPasses + 1> first{};
        std::array<int, kMostPasses + 1> last{};
        first[static_cast<std::size_t>(stages_ - 1)] = begin;
        last[static_cast<std::size_t>(stages_ - 1)] = end - 1;
        for (int k = stages_ - 1; k > 0; --k) {
            first[static_cast<std::size_t>(k - 1)] = reads(k, first[static_cast<std::size_t>(k)]).first;
            last[static_cast<std::size_t>(k - 1)] = reads(k, last[static_cast<std::size_t>(k)]).second;
        }
        // A ring holds the rows one output row of the next stage reads (the line's length,
        // or a zoom's reach, which grows with the distance from the centre and so is
        // longest at either end of the band) and those made ahead of them.
        thread_local std::array<std::vector<Pixel>, kMostPasses> rings;
        last_ = last;
        for (int k = 0; k < stages_; ++k) {
            const auto kk = static_cast<std::size_t>(k);
            next_[kk] = first[kk];
            if (k == stages_ - 1) {
                continue;
            }
            const auto span = [&](int y) {
                const auto [low, high] = reads(k + 1, y);
                return high - low + 1;
            };
            const int reach = k + 1 >= zoomStages_ ? smear_.line->below - smear_.line->above + 1
                                                   : std::max(span(first[kk + 1]), span(last[kk + 1])) + 2;
            ring_[kk] = std::min(last[kk] - first[kk] + 1, reach + kStageRowsAtOnce);
            rings[kk].resize(std::max(rings[kk].size(), static_cast<std::size_t>(ring_[kk]) * width_));
            ringRows_[kk] = rings[kk].data();
        }
        thread_local std::vector<Pixel> zoomed;
        zoomed.resize(static_cast<std::size_t>(width_ + 2 * (smear_.line ? smear_.line->reach : 0)));
        zoomed_ = zoomed.data();
        fetched_ = reads(0, first[0]).second;
        for (int y = begin; y < end; ++y) {
            makeRow(stages_ - 1);
        }
    }

private:
    // The rows of the stage before (or of the picture) that row y of stage k reads.
    std::pair<int, int> reads(int k, int y) const
    {
        if (k >= zoomStages_) {
            return {std::max(0, y + smear_.line->above), std::min(height_ - 1, y + smear_.line->below)};
        }
        const ScaleTap tap = scaleTapOf(y, smear_.centre.y(), smear_.passes[static_cast<std::size_t>(k)].factor, height_);
        return {std::min(y, tap.lower), std::max(y, tap.upper)};
    }

    // The next row of stage k, once the stage before has made every row it reads.
    void makeRow(int k)
    {
        const auto kk = static_cast<std::size_t>(k);
        const int y = next_[kk]++;
        const int needed = reads(k, y).second;
        if (k > 0) {
            if (next_[kk - 1] <= needed) {
                const int upTo = std::min(needed + kStageRowsAtOnce - 1, last_[kk - 1]);
                while (next_[kk - 1] <= upTo) {
                    makeRow(k - 1);
                }
            }
        } else {
            fetchPictureRows(needed);
        }
        const StageRows in = k > 0 ? StageRows{ringRows_[kk - 1], width_, ring_[kk - 1]}
                                   : StageRows{image_.row(0), strideOf(image_), 0};
        Pixel* out = k == stages_ - 1 ? target_ + y * targetStride_ : ringRows_[kk] + (y % ring_[kk]) * width_;
        if (k >= zoomStages_) {
            lineRow(in, y, width_, height_, *smear_.line, out);
            return;
        }
        const ZoomPass& pass = smear_.passes[kk];
        if (lineAlongRows_ && k == stages_ - 1) {
            // The zoomed row between copies of its edge pixels, as far as the line reaches.
            const int reach = smear_.line->reach;
            Pixel* zoomed = zoomed_ + reach;
            zoomRow(in, y, width_, height_, smear_.centre.y(), pass, zoomed);
            std::fill(zoomed_, zoomed, zoomed[0]);
            std::fill(zoomed + width_, zoomed + width_ + reach, zoomed[width_ - 1]);
            lineRow(StageRows{zoomed, width_, 1}, y, width_, height_, *smear_.line, out, reach);
        } else {
            zoomRow(in, y, width_, height_, smear_.centre.y(), pass, out);
        }
    }

    // The first stage reads the picture a row further on each time: asking for the row
    // after next ahead of time keeps the reads from waiting on memory.
    void fetchPictureRows(int needed)
    {
        const int ahead = std::min(needed + 2, height_ - 1);
        for (; fetched_ < ahead; ++fetched_) {
            const auto* row = reinterpret_cast<const char*>(image_.row(fetched_ + 1));
            for (std::ptrdiff_t b = 0; b < 4 * static_cast<std::ptrdiff_t>(width_); b += 64) {
                __builtin_prefetch(row + b);
            }
        }
    }

    const Image& image_;
    Pixel* target_;
    std::ptrdiff_t targetStride_;
    const Smear& smear_;
    int width_;
    int height_;
    int zoomStages_;
    bool lineAlongRows_;
    int stages_;
    std::array<int, kMostPasses + 1> next_{};  // the next row each stage makes
    std::array<int, kMostPasses + 1> last_{};  // the last row each stage makes
    std::array<int, kMostPasses> ring_{};  // rows each ring keeps
    std::array<Pixel*, kMostPasses> ringRows_{};
    Pixel* zoomed_ = nullptr;
    int fetched_ = 0;  // the last row of the picture asked for
};

Image smeared(const Image& image, const Smear& smear)
{
    if (smear.passes.empty() && !smear.line) {
        return image;
    }
    Image result = Image::uninitialized(image.size());
    if (result.isNull()) {
        return image;
    }
    Pixel* target = result.row(0);
    const std::ptrdiff_t stride = strideOf(result);
    ImageThreads::forEachRowBand(image.height(), [&](int begin, int end) {
        SmearBand(image, target, stride, smear).make(begin, end);
    });
    return result;
}

void addZoom(Smear& smear, QSize size, QPointF centre, double amount)
{
    const std::vector<double> factors = SmearPlan::zoomFactors(size, centre, amount);
    for (std::size_t pass = 0; pass < factors.size(); ++pass) {
        smear.passes.push_back({factors[pass], columnTaps(size.width(), centre.x(), factors[pass]), pass % 2 == 0});
    }
    smear.centre = centre;
}

void addLine(Smear& smear, QSize size, double radius, double angle)
{
    std::vector<Tap> taps = SmearPlan::lineTaps(size, radius, angle);
    if (!taps.empty()) {
        smear.line = lineOf(std::move(taps));
    }
}

} // namespace

Image directional(const Image& image, double radius, double angle)
{
    if (image.isNull()) {
        return image;
    }
    Smear smear;
    addLine(smear, image.size(), radius, angle);
    return smeared(image, smear);
}

Image zoom(const Image& image, QPointF centre, double amount)
{
    if (image.isNull()) {
        return image;
    }
    Smear smear;
    addZoom(smear, image.size(), centre, amount);
    return smeared(image, smear);
}

Image zoomThenDirectional(const Image& image, QPointF centre, double amount, double radius, double angle)
{
    if (image.isNull()) {
        return image;
    }
    Smear smear;
    addZoom(smear, image.size(), centre, amount);
    addLine(smear, image.size(), radius, angle);
    return smeared(image, smear);
}

} // namespace Blur
