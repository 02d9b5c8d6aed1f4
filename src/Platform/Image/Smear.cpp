// The motion blurs of Blur.h: the zoom blur and the directional blur, in fixed point on
// whole rows. Rows of opaque pixels are worked on without their alphas, 3 bytes to a pixel,
// which leaves a quarter less to do and gives the same bytes.
#include "Platform/Image/Blur.h"

#include "Platform/Image/ParallelRows.h"
#include "Platform/Image/SmearPlan.h"
#include "Platform/Image/SmearRows.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <mutex>
#include <optional>
#include <vector>

namespace Blur {
namespace {

using Pixel = std::uint32_t;
using Byte = std::uint8_t;

// The rows a stage of the blur reads, by index: the picture's own, or a ring that keeps the
// last `ring` rows the stage before made, row y in slot y % ring.
struct StageRows {
    const Byte* base;
    std::ptrdiff_t stride;  // in bytes
    int ring;               // 0: every row, in order
    const Byte* operator[](int y) const { return base + (ring > 0 ? y % ring : y) * stride; }
};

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
    std::vector<std::uint8_t> weight;  // per byte: a pixel's bytes to a column
    std::vector<SmearRows::ShiftedRun> runs;
    SmearRows::ShiftedBlocks blocks;
};

ColumnTaps columnTaps(int width, double centre, double factor, int pixel)
{
    ColumnTaps taps;
    taps.weight.resize(static_cast<std::size_t>(pixel * width));
    int previous = 0;
    for (int x = 0; x < width; ++x) {
        const ScaleTap t = scaleTapOf(x, centre, factor, width);
        std::fill_n(taps.weight.begin() + pixel * x, pixel, static_cast<std::uint8_t>(t.weight));
        const int shift = t.lower - x;
        if (x == 0 || shift != previous) {
            taps.runs.push_back({pixel * x, pixel * x + pixel, pixel * shift});
        } else {
            taps.runs.back().end = pixel * x + pixel;
        }
        previous = shift;
    }
    taps.blocks = SmearRows::shiftedBlocks(taps.weight.data(), taps.runs);
    return taps;
}

// A pass of the zoom blur: its factor, its column taps (for 3 and 4 bytes to a pixel) and
// its rounding.
struct ZoomPass {
    double factor;
    ColumnTaps columns3;
    ColumnTaps columns4;
    bool roundUp;
    const ColumnTaps& columns(int pixel) const { return pixel == 3 ? columns3 : columns4; }
};

// Output row y of a pass: the mean of the row and the row scaled about the centre, whose
// source rows are `row`. The fetch bytes are asked of memory meanwhile.
void zoomRow(const StageRows& in, int y, ScaleTap row, int width, const ZoomPass& pass, int pixel, Byte* out,
             const void* fetch = nullptr, int fetchBytes = 0)
{
    const ColumnTaps& columns = pass.columns(pixel);
    SmearRows::meanShiftedOfMix(in[y], in[row.lower], in[row.upper], static_cast<std::uint16_t>(row.weight),
                                pixel * width, columns.weight.data(), columns.runs, out, pass.roundUp, pixel,
                                &columns.blocks, fetch, fetchBytes);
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
void edgePixel(const Byte* const* tapRows, int width, int x, const Line& line, int pixel, Byte* out)
{
    std::array<std::uint32_t, 4> sums{128, 128, 128, 128};
    for (std::size_t t = 0; t < line.taps.size(); ++t) {
        const Tap& tap = line.taps[t];
        const Byte* p = tapRows[t] + pixel * std::clamp(x + tap.dx, 0, width - 1);
        for (int k = 0; k < pixel; ++k) {
            sums[static_cast<std::size_t>(k)] += tap.weight * p[k];
        }
    }
    for (int k = 0; k < pixel; ++k) {
        out[k] = static_cast<Byte>(sums[static_cast<std::size_t>(k)] >> 8);
    }
}

// Output row y of the line blur. Columns whose taps all lie inside the row, or inside
// `padded` copies of its edge pixels either side of it, are summed a whole run at a time,
// the few at either end a pixel at a time.
void lineRow(const StageRows& in, int y, int width, int height, const Line& line, int pixel, Byte* out,
             int padded = 0)
{
    // Each tap's row, the picture's edge rows repeated.
    thread_local std::vector<const Byte*> tapRows;
    tapRows.resize(line.taps.size());
    for (std::size_t t = 0; t < line.taps.size(); ++t) {
        tapRows[t] = in[std::clamp(y + line.taps[t].dy, 0, height - 1)];
    }
    const int reach = padded >= line.reach ? 0 : line.reach;
    const int inner = std::max(0, width - 2 * reach);
    if (inner > 0) {
        thread_local std::vector<const Byte*> bytes;
        bytes.resize(line.taps.size());
        for (std::size_t t = 0; t < line.taps.size(); ++t) {
            bytes[t] = tapRows[t] + pixel * (reach + line.taps[t].dx);
        }
        SmearRows::weightedBytes(bytes.data(), line.weights.data(), static_cast<int>(line.taps.size()), pixel * inner,
                                 out + pixel * reach);
    }
    for (int x = 0; x < (inner > 0 ? reach : width); ++x) {
        edgePixel(tapRows.data(), width, x, line, pixel, out + pixel * x);
    }
    for (int x = inner > 0 ? reach + inner : width; x < width; ++x) {
        edgePixel(tapRows.data(), width, x, line, pixel, out + pixel * x);
    }
}

// A row of the line along the rows, from a row with `line.reach` copies of its edge pixels
// either side, as opaque words: the colour bytes summed go straight into the frame.
void lineOpaqueRow(const Byte* padded, int width, const Line& line, Pixel* out)
{
    thread_local std::vector<const Byte*> bytes;
    bytes.resize(line.taps.size());
    for (std::size_t t = 0; t < line.taps.size(); ++t) {
        bytes[t] = padded + 3 * (line.reach + line.taps[t].dx);
    }
    SmearRows::weightedOpaque(bytes.data(), line.weights.data(), static_cast<int>(line.taps.size()), width, out);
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
    int width = 0;
    // The passes' column taps, made once for each pixel size that a band asks for.
    std::array<std::once_flag, 2> columnsMade;

    void makeColumns(int pixel)
    {
        std::call_once(columnsMade[pixel == 3 ? 0 : 1], [&] {
            for (ZoomPass& pass : passes) {
                (pixel == 3 ? pass.columns3 : pass.columns4) = columnTaps(width, centre.x(), pass.factor, pixel);
            }
        });
    }
};

// A stage asked for a row makes this many at once (or up to its last), so that the column
// weights of one pass stay in the nearest cache while it works.
constexpr int kStageRowsAtOnce = 16;

// The stages of one band of output rows and the rows each has made so far.
class SmearBand {
public:
    SmearBand(const Image& image, Pixel* target, std::ptrdiff_t targetStride, const Smear& smear, int pixel)
        : image_(image), target_(target), targetStride_(targetStride), smear_(smear), width_(image.width()),
          height_(image.height()), pixel_(pixel), rowBytes_(pixel * image.width()),
          zoomStages_(static_cast<int>(smear.passes.size())),
          // A line along the rows reads only the row the last zoom pass makes, so it
          // follows each such row at once, while the row is in the nearest cache.
          lineAlongRows_(zoomStages_ > 0 && smear.line && smear.line->above == 0 && smear.line->below == 0),
          stages_(zoomStages_ + (smear.line && !lineAlongRows_ ? 1 : 0))
    {
    }

    // Output rows begin ... end - 1. With 3 bytes to a pixel, false as soon as a row the band
    // reads has a pixel that is not opaque, the band then unfinished.
    bool make(int begin, int end)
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
        // The most rows one row of stage k reads: the line's length, or a zoom's reach, which
        // grows with the distance from the centre and so is longest at either end of the band.
        const auto span = [&](int k, int y) {
            const auto [low, high] = reads(k, y);
            return high - low + 1;
        };
        const auto widest = [&](int k) {
            const auto kk = static_cast<std::size_t>(k);
            return k >= zoomStages_ ? smear_.line->below - smear_.line->above + 1
                                    : std::max(span(k, first[kk]), span(k, last[kk]));
        };
        // A ring holds the rows one output row of the next stage reads and those made ahead
        // of them.
        thread_local std::array<std::vector<Byte>, kMostPasses> rings;
        last_ = last;
        for (int k = 0; k < stages_; ++k) {
            const auto kk = static_cast<std::size_t>(k);
            next_[kk] = first[kk];
            if (k == stages_ - 1) {
                continue;
            }
            const int reach = k + 1 >= zoomStages_ ? widest(k + 1) : widest(k + 1) + 2;
            ring_[kk] = std::min(last[kk] - first[kk] + 1, reach + kStageRowsAtOnce);
            const auto bytes = static_cast<std::size_t>(ring_[kk]) * static_cast<std::size_t>(rowBytes_);
            rings[kk].resize(std::max(rings[kk].size(), bytes));
            ringRows_[kk] = rings[kk].data();
        }
        thread_local std::vector<Byte> zoomed;
        zoomed.resize(static_cast<std::size_t>(pixel_ * (width_ + 2 * (smear_.line ? smear_.line->reach : 0))));
        zoomed_ = zoomed.data();
        fetched_ = reads(0, first[0]).second;
        if (pixel_ == 3) {
            // The picture's rows the first stage reads, packed as it asks for them into a
            // ring of their own; and the last stage's row before it is unpacked.
            thread_local std::vector<Byte> packed;
            thread_local std::vector<Byte> finished;
            packedRing_ = widest(0) + 1;
            packed.resize(std::max(packed.size(), static_cast<std::size_t>(packedRing_) * rowBytes_));
            finished.resize(static_cast<std::size_t>(rowBytes_));
            packedRows_ = packed.data();
            finishedRow_ = finished.data();
            packed_ = reads(0, first[0]).first - 1;
        }
        bool made = true;
        for (int y = begin; y < end && made; ++y) {
            made = makeRow(stages_ - 1);
        }
        SmearRows::streamed();
        return made;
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

    // The rows stage 0 reads.
    StageRows pictureRows() const
    {
        if (pixel_ == 3) {
            return {packedRows_, rowBytes_, packedRing_};
        }
        return {reinterpret_cast<const Byte*>(image_.row(0)), image_.qimage().bytesPerLine(), 0};
    }

    // The next row of stage k, once the stage before has made every row it reads; false
    // where the picture is found not to be opaque.
    bool makeRow(int k)
    {
        const auto kk = static_cast<std::size_t>(k);
        const int y = next_[kk]++;
        const bool zoom = k < zoomStages_;
        // A zoom row's source rows, worked out once for what it reads and for making it.
        const ScaleTap tap = zoom ? scaleTapOf(y, smear_.centre.y(), smear_.passes[kk].factor, height_) : ScaleTap{};
        const int needed = zoom ? std::max(y, tap.upper) : reads(k, y).second;
        if (k > 0) {
            if (next_[kk - 1] <= needed) {
                const int upTo = std::min(needed + kStageRowsAtOnce - 1, last_[kk - 1]);
                while (next_[kk - 1] <= upTo) {
                    if (!makeRow(k - 1)) {
                        return false;
                    }
                }
            }
        } else if (pixel_ == 3) {
            if (!packPictureRows(needed)) {
                return false;
            }
        } else {
            fetchPictureRows(needed);
        }
        const StageRows in = k > 0 ? StageRows{ringRows_[kk - 1], rowBytes_, ring_[kk - 1]} : pictureRows();
        const bool lastStage = k == stages_ - 1;
        Byte* out = !lastStage      ? ringRows_[kk] + (y % ring_[kk]) * rowBytes_
                    : pixel_ == 3   ? finishedRow_
                                    : reinterpret_cast<Byte*>(target_ + y * targetStride_);
        if (k >= zoomStages_) {
            lineRow(in, y, width_, height_, *smear_.line, pixel_, out);
        } else if (lineAlongRows_ && lastStage) {
            // The zoomed row between copies of its edge pixels, as far as the line reaches.
            const int reach = smear_.line->reach;
            Byte* zoomed = zoomed_ + pixel_ * reach;
            zoomRow(in, y, tap, width_, smear_.passes[kk], pixel_, zoomed);
            for (int x = 0; x < reach; ++x) {
                std::copy_n(zoomed, pixel_, zoomed_ + pixel_ * x);
                std::copy_n(zoomed + rowBytes_ - pixel_, pixel_, zoomed + rowBytes_ + pixel_ * x);
            }
            if (pixel_ == 3) {
                lineOpaqueRow(zoomed_, width_, *smear_.line, target_ + y * targetStride_);
            } else {
                lineRow(StageRows{zoomed, rowBytes_, 1}, y, width_, height_, *smear_.line, pixel_, out, reach);
            }
        } else if (k == 0 && pixel_ == 3 && packed_ + 1 < height_) {
            // The picture's row packed next is asked for while this one is made, so that
            // its reads from memory overlap the work instead of stalling the packing.
            zoomRow(in, y, tap, width_, smear_.passes[kk], pixel_, out, image_.row(packed_ + 1),
                    4 * width_);
        } else {
            zoomRow(in, y, tap, width_, smear_.passes[kk], pixel_, out);
        }
        if (lastStage && pixel_ == 3 && !lineAlongRows_) {
            SmearRows::unpackOpaque(finishedRow_, width_, target_ + y * targetStride_);
        }
        return true;
    }

    // The first stage reads the picture a row further on each time: asking for the row
    // after next ahead of time keeps the reads from waiting on memory. (Packed rows are
    // asked for a row ahead, spread over the first stage's work.)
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

    // Packs the picture's rows up to `needed`; false at a row that is not opaque.
    bool packPictureRows(int needed)
    {
        while (packed_ < needed) {
            ++packed_;
            Byte* to = packedRows_ + (packed_ % packedRing_) * rowBytes_;
            if (SmearRows::packColours(image_.row(packed_), width_, to) != 255) {
                return false;
            }
        }
        return true;
    }

    const Image& image_;
    Pixel* target_;
    std::ptrdiff_t targetStride_;
    const Smear& smear_;
    int width_;
    int height_;
    int pixel_;     // bytes to a pixel in the stages' rows: 3 leaves the alphas out
    int rowBytes_;  // a stage's row
    int zoomStages_;
    bool lineAlongRows_;
    int stages_;
    std::array<int, kMostPasses + 1> next_{};  // the next row each stage makes
    std::array<int, kMostPasses + 1> last_{};  // the last row each stage makes
    std::array<int, kMostPasses> ring_{};  // rows each ring keeps
    std::array<Byte*, kMostPasses> ringRows_{};
    Byte* zoomed_ = nullptr;
    int fetched_ = 0;  // the last row of the picture asked for
    Byte* packedRows_ = nullptr;
    int packedRing_ = 0;
    int packed_ = 0;  // the last row of the picture packed
    Byte* finishedRow_ = nullptr;
};

// Packing the picture's rows to 3 bytes a pixel and the result back costs about what a
// quarter less work saves in two stages, so it pays from three on.
constexpr std::size_t kStagesWorthPacking = 3;

// Opaque rows a quarter faster: each band first tries 3 bytes to a pixel and, at a pixel
// that is not opaque, makes its rows again with all 4.
Image smeared(const Image& image, Smear& smear)
{
    if (smear.passes.empty() && !smear.line) {
        return image;
    }
    Image result = Image::uninitialized(image.size());
    if (result.isNull()) {
        return image;
    }
    Pixel* target = result.row(0);
    const std::ptrdiff_t stride = result.qimage().bytesPerLine() / static_cast<std::ptrdiff_t>(sizeof(Pixel));
    smear.width = image.width();
    const bool packing = smear.passes.size() + (smear.line ? 1 : 0) >= kStagesWorthPacking;
    ImageThreads::forEachRowBand(image.height(), [&](int begin, int end) {
        if (packing) {
            smear.makeColumns(3);
            if (SmearBand(image, target, stride, smear, 3).make(begin, end)) {
                return;
            }
        }
        smear.makeColumns(4);
        SmearBand(image, target, stride, smear, 4).make(begin, end);
    });
    return result;
}

void addZoom(Smear& smear, QSize size, QPointF centre, double amount, double lineRadius = 0, double lineAngle = 0)
{
    const std::vector<double> factors = SmearPlan::zoomFactors(size, centre, amount, lineRadius, lineAngle);
    for (std::size_t pass = 0; pass < factors.size(); ++pass) {
        smear.passes.push_back({factors[pass], {}, {}, pass % 2 == 0});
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
    addZoom(smear, image.size(), centre, amount, radius, angle);
    addLine(smear, image.size(), radius, angle);
    return smeared(image, smear);
}

} // namespace Blur
