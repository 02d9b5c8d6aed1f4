// The motion blurs of Blur.h: the zoom blur and the directional blur, in fixed point on
// whole rows.
#include "Platform/Image/Blur.h"

#include "Platform/Image/ParallelRows.h"
#include "Platform/Image/SmearRows.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <optional>
#include <vector>

namespace Blur {
namespace {

using Pixel = std::uint32_t;

// The rows a stage of the blur reads, by index: the picture's own, or a strip buffer that
// holds rows first ... of the stage before.
struct StageRows {
    const Pixel* base;
    std::ptrdiff_t stride;  // in pixels
    int first;
    const Pixel* operator[](int y) const { return base + (y - first) * stride; }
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

// No sample scale goes below this: a reach of the whole distance would fold the picture
// into its centre.
constexpr double kLowestScale = 1.0 / 64;
// Steps between the samples of the longest smear, in pixels, at most; each sample is
// interpolated, so the smear stays smooth.
constexpr double kLongestStep = 1.5;
constexpr int kMostPasses = 8;
// Rows of the picture a strip makes at a time, at least.
constexpr int kStripRows = 32;

// Where output index i samples a source of n pixels scaled by factor about centre: the
// lower index, the upper one and the upper one's weight in 256ths; edges repeat.
struct ScaleTap {
    int lower;
    int upper;
    std::uint32_t weight;
};

ScaleTap scaleTapOf(int i, double centre, double factor, int n)
{
    const double s = centre + (i - centre) * factor;
    const double lower = std::floor(s);
    if (!(lower >= 0)) {
        return {0, 0, 0};
    }
    if (lower >= n - 1) {
        return {n - 1, n - 1, 0};
    }
    auto weight = static_cast<std::uint32_t>(std::lround((s - lower) * 256));
    auto index = static_cast<int>(lower);
    if (weight == 256) {
        weight = 0;
        ++index;
    }
    return {index, std::min(index + 1, n - 1), weight};
}

// Column taps of one factor: per column the offset of its lower tap from the column and
// its weight, and the runs of columns of one offset, which read along the row.
struct Segment {
    int begin;
    int end;
    int shift;
};

struct ColumnTaps {
    std::vector<std::uint8_t> weight;  // per byte: 4 to a column
    std::vector<Segment> segments;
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
            taps.segments.push_back({x, x + 1, shift});
        } else {
            taps.segments.back().end = x + 1;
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
void zoomRow(const StageRows& in, int y, int width, int height, double centreY, const ZoomPass& pass, Pixel* mixed,
             Pixel* out)
{
    const ScaleTap row = scaleTapOf(y, centreY, pass.factor, height);
    const auto bytes = [](const Pixel* p) { return reinterpret_cast<const std::uint8_t*>(p); };
    auto* mixedBytes = reinterpret_cast<std::uint8_t*>(mixed);
    SmearRows::mixRows(bytes(in[row.lower]), bytes(in[row.upper]), static_cast<std::uint16_t>(row.weight), mixedBytes,
                       4 * width);
    // The last pixel repeated once, for the upper tap of the last column.
    mixed[width] = mixed[width - 1];
    const std::uint8_t* own = bytes(in[y]);
    auto* outBytes = reinterpret_cast<std::uint8_t*>(out);
    for (const Segment& s : pass.columns.segments) {
        const int begin = 4 * s.begin;
        SmearRows::meanShifted(own + begin, mixedBytes + begin + 4 * s.shift, pass.columns.weight.data() + begin,
                               outBytes + begin, 4 * (s.end - s.begin), pass.roundUp);
    }
}

// ---------------------------------------------------------------------------------------
// Directional blur: a line of taps, each spread bilinearly over its four nearest pixels,
// gathered into the few pixel offsets the line crosses, with weights in 256ths.

struct Tap {
    int dx;
    int dy;
    std::uint16_t weight;
};

struct Line {
    std::vector<Tap> taps;
    std::vector<std::uint16_t> weights;
    int reach = 0;  // columns either way
    int above = 0;  // rows above (a negative offset) and below
    int below = 0;
};

Line lineOf(double radius, double angle)
{
    struct Cell {
        int dx;
        int dy;
        double weight;
    };
    const int taps = 2 * static_cast<int>(std::ceil(radius)) + 1;
    const double dx = std::cos(angle);
    const double dy = std::sin(angle);
    std::vector<Cell> cells;
    for (int i = 0; i < taps; ++i) {
        const double t = -radius + 2 * radius * i / (taps - 1);
        const double x = t * dx;
        const double y = t * dy;
        const int x0 = static_cast<int>(std::floor(x));
        const int y0 = static_cast<int>(std::floor(y));
        const double fx = x - x0;
        const double fy = y - y0;
        cells.push_back({x0, y0, (1 - fx) * (1 - fy)});
        cells.push_back({x0 + 1, y0, fx * (1 - fy)});
        cells.push_back({x0, y0 + 1, (1 - fx) * fy});
        cells.push_back({x0 + 1, y0 + 1, fx * fy});
    }
    std::sort(cells.begin(), cells.end(),
              [](const Cell& a, const Cell& b) { return a.dy != b.dy ? a.dy < b.dy : a.dx < b.dx; });
    // Each pixel offset once, rounded to 256ths with the error carried along, so the
    // weights sum to exactly 256.
    Line line;
    double carried = 0;
    int total = 0;
    for (std::size_t i = 0; i < cells.size();) {
        double weight = 0;
        std::size_t j = i;
        for (; j < cells.size() && cells[j].dx == cells[i].dx && cells[j].dy == cells[i].dy; ++j) {
            weight += cells[j].weight;
        }
        const double v = weight * 256 / taps + carried;
        const auto rounded = static_cast<int>(std::lround(v));
        carried = v - rounded;
        if (rounded > 0) {
            line.taps.push_back({cells[i].dx, cells[i].dy, static_cast<std::uint16_t>(rounded)});
            total += rounded;
        }
        i = j;
    }
    if (total != 256) {
        auto largest = std::max_element(line.taps.begin(), line.taps.end(),
                                        [](const Tap& a, const Tap& b) { return a.weight < b.weight; });
        largest->weight = static_cast<std::uint16_t>(largest->weight + 256 - total);
    }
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

// Output row y of the line blur. Columns whose taps all lie inside the row are summed a
// whole run at a time, the few at either end a pixel at a time.
void lineRow(const StageRows& in, int y, int width, int height, const Line& line, Pixel* out)
{
    // Each tap's row, the picture's edge rows repeated.
    thread_local std::vector<const Pixel*> tapRows;
    tapRows.resize(line.taps.size());
    for (std::size_t t = 0; t < line.taps.size(); ++t) {
        tapRows[t] = in[std::clamp(y + line.taps[t].dy, 0, height - 1)];
    }
    const int reach = line.reach;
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
// Both blurs in one sweep: the zoom passes and then the line, made a strip of rows at a
// time that stays in the processor's cache. Each stage makes the rows the next one reads,
// which reach a few rows further (towards the centre, or along the line).

struct Smear {
    QPointF centre;
    std::vector<ZoomPass> passes;
    std::optional<Line> line;
    int reachRows = 0;  // how far the stages read beyond the rows they make, at most
};

// Output rows begin ... end - 1, written to target (stride in pixels).
void smearStrip(const Image& image, Pixel* target, std::ptrdiff_t targetStride, int begin, int end,
                const Smear& smear)
{
    const int width = image.width();
    const int height = image.height();
    const int zoomStages = static_cast<int>(smear.passes.size());
    const int stages = zoomStages + (smear.line ? 1 : 0);
    // The rows each stage makes, from the last back to the first.
    std::array<std::pair<int, int>, kMostPasses + 1> made{};
    int low = begin;
    int high = end;
    if (smear.line) {
        made[static_cast<std::size_t>(zoomStages)] = {low, high};
        low = std::max(0, low + smear.line->above);
        high = std::min(height, high + smear.line->below);
    }
    for (int k = zoomStages - 1; k >= 0; --k) {
        made[static_cast<std::size_t>(k)] = {low, high};
        const double factor = smear.passes[static_cast<std::size_t>(k)].factor;
        low = std::min(low, scaleTapOf(low, smear.centre.y(), factor, height).lower);
        high = std::max(high, scaleTapOf(high - 1, smear.centre.y(), factor, height).upper + 1);
    }
    const auto stripRows = static_cast<std::size_t>(made[0].second - made[0].first);
    thread_local std::array<std::vector<Pixel>, 2> strips;
    thread_local std::vector<Pixel> mixed;
    for (std::vector<Pixel>& strip : strips) {
        strip.resize(std::max(strip.size(), stripRows * static_cast<std::size_t>(width)));
    }
    mixed.resize(static_cast<std::size_t>(width + 1));
    // A line along the rows reads only the row the last zoom pass makes, so it follows
    // each such row at once, while the row is in the nearest cache.
    const bool lineAlongRows = zoomStages > 0 && smear.line && smear.line->above == 0 && smear.line->below == 0;
    thread_local std::vector<Pixel> zoomed;
    zoomed.resize(static_cast<std::size_t>(width));
    StageRows in{image.row(0), strideOf(image), 0};
    for (int k = 0; k < (lineAlongRows ? zoomStages : stages); ++k) {
        const auto [first, last] = made[static_cast<std::size_t>(k)];
        Pixel* strip = strips[static_cast<std::size_t>(k % 2)].data();
        for (int y = first; y < last; ++y) {
            if (lineAlongRows && k == zoomStages - 1) {
                zoomRow(in, y, width, height, smear.centre.y(), smear.passes[static_cast<std::size_t>(k)], mixed.data(),
                        zoomed.data());
                lineRow(StageRows{zoomed.data(), width, y}, y, width, height, *smear.line, target + y * targetStride);
                continue;
            }
            Pixel* out = k == stages - 1 ? target + y * targetStride : strip + static_cast<std::ptrdiff_t>(y - first) * width;
            if (k < zoomStages) {
                zoomRow(in, y, width, height, smear.centre.y(), smear.passes[static_cast<std::size_t>(k)], mixed.data(), out);
            } else {
                lineRow(in, y, width, height, *smear.line, out);
            }
        }
        in = StageRows{strip, width, first};
    }
}

Image smeared(const Image& image, const Smear& smear)
{
    if (smear.passes.empty() && !smear.line) {
        return image;
    }
    Image result = Image::uninitialized(image.size());
    if (result.isNull()) {
        return image;
    }
    // Strips at least as tall as the rows the stages reach beyond them, so that rows made
    // twice (by neighbouring strips) stay the smaller part.
    const int stripRows = std::max(kStripRows, smear.reachRows);
    Pixel* target = result.row(0);
    const std::ptrdiff_t stride = strideOf(result);
    ImageThreads::forEachRowBand(image.height(), [&](int begin, int end) {
        for (int y = begin; y < end; y += stripRows) {
            smearStrip(image, target, stride, y, std::min(y + stripRows, end), smear);
        }
    });
    return result;
}

void addZoom(Smear& smear, QSize size, QPointF centre, double amount)
{
    if (!(amount > 0) || !std::isfinite(centre.x()) || !std::isfinite(centre.y())) {
        return;
    }
    const double farthest = std::hypot(std::max(centre.x(), size.width() - centre.x()),
                                       std::max(centre.y(), size.height() - centre.y()));
    const double lowest = std::max(1 - amount / 100, kLowestScale);
    const double longest = farthest * (1 - lowest);
    const int passes = std::clamp(static_cast<int>(std::ceil(std::log2(longest / kLongestStep + 1))), 1, kMostPasses);
    const double step = std::pow(lowest, 1.0 / ((1 << passes) - 1));
    for (int pass = 0; pass < passes; ++pass) {
        const double factor = std::pow(step, 1 << (passes - 1 - pass));
        smear.passes.push_back({factor, columnTaps(size.width(), centre.x(), factor), pass % 2 == 0});
    }
    smear.centre = centre;
    const double farthestRow = std::max(centre.y(), size.height() - centre.y());
    smear.reachRows += static_cast<int>(std::ceil(farthestRow * (1 - lowest))) + 2 * passes;
}

void addLine(Smear& smear, QSize size, double radius, double angle)
{
    if (!(radius >= 0.5) || !std::isfinite(radius) || !std::isfinite(angle)) {
        return;
    }
    // Past the picture's diagonal a longer line reads only more of the repeated edges.
    smear.line = lineOf(std::min(radius, std::hypot(size.width(), size.height())), angle);
    smear.reachRows += smear.line->below - smear.line->above;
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
