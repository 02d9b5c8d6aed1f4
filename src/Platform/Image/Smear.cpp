// The motion blurs of Blur.h: the zoom blur and the directional blur, in fixed point on
// whole rows.
#include "Platform/Image/Blur.h"

#include "Platform/Image/ParallelRows.h"
#include "Platform/Image/SmearRows.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <vector>

namespace Blur {
namespace {

using Pixel = std::uint32_t;

// Rows of an image by index, without Qt's checks on every row.
template <class P>
struct RowsOf {
    P* base;
    std::ptrdiff_t stride;  // in pixels

    template <class I>
    explicit RowsOf(I& image)
        : base(image.row(0)), stride(image.qimage().bytesPerLine() / static_cast<std::ptrdiff_t>(sizeof(Pixel)))
    {
    }
    P* operator[](int y) const { return base + y * stride; }
};
using Rows = RowsOf<const Pixel>;
using TargetRows = RowsOf<Pixel>;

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
    std::vector<std::uint16_t> weight;  // per byte: 4 to a column
    std::vector<Segment> segments;
};

ColumnTaps columnTaps(int width, double centre, double factor)
{
    ColumnTaps taps;
    taps.weight.resize(static_cast<std::size_t>(4 * width));
    int previous = 0;
    for (int x = 0; x < width; ++x) {
        const ScaleTap t = scaleTapOf(x, centre, factor, width);
        std::fill_n(taps.weight.begin() + 4 * x, 4, static_cast<std::uint16_t>(t.weight));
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

// The rows a stage of a strip reads: the picture's own, or a strip buffer that holds rows
// first ... of the stage before.
struct StageRows {
    const Pixel* base;
    std::ptrdiff_t stride;
    int first;
    const Pixel* operator[](int y) const { return base + (y - first) * stride; }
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
        SmearRows::meanShifted(own + 4 * s.begin, mixedBytes + 4 * (s.begin + s.shift),
                               pass.columns.weight.data() + 4 * s.begin, outBytes + 4 * s.begin,
                               4 * (s.end - s.begin), pass.roundUp);
    }
}

// Rows begin ... end - 1 of the result, every pass made on a strip of rows that stays in
// the processor's cache: each pass makes the rows the next one reads, which reach a few
// rows further towards the centre.
void zoomStrip(const Image& image, const TargetRows& target, int begin, int end, QPointF centre,
               const std::vector<ZoomPass>& passes)
{
    const int width = image.width();
    const int height = image.height();
    const int count = static_cast<int>(passes.size());
    std::array<std::pair<int, int>, kMostPasses> made{};
    int low = begin;
    int high = end;
    for (int k = count - 1; k >= 0; --k) {
        made[static_cast<std::size_t>(k)] = {low, high};
        const double factor = passes[static_cast<std::size_t>(k)].factor;
        low = std::min(low, scaleTapOf(low, centre.y(), factor, height).lower);
        high = std::max(high, scaleTapOf(high - 1, centre.y(), factor, height).upper + 1);
    }
    const auto stripRows = static_cast<std::size_t>(made[0].second - made[0].first);
    thread_local std::array<std::vector<Pixel>, 2> strips;
    thread_local std::vector<Pixel> mixed;
    for (std::vector<Pixel>& strip : strips) {
        strip.resize(std::max(strip.size(), stripRows * static_cast<std::size_t>(width)));
    }
    mixed.resize(static_cast<std::size_t>(width + 1));
    const Rows whole(image);
    StageRows in{whole.base, whole.stride, 0};
    for (int k = 0; k < count; ++k) {
        const auto [first, last] = made[static_cast<std::size_t>(k)];
        Pixel* strip = strips[static_cast<std::size_t>(k % 2)].data();
        for (int y = first; y < last; ++y) {
            Pixel* out = k == count - 1 ? target[y] : strip + static_cast<std::ptrdiff_t>(y - first) * width;
            zoomRow(in, y, width, height, centre.y(), passes[static_cast<std::size_t>(k)], mixed.data(), out);
        }
        in = StageRows{strip, width, first};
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

std::vector<Tap> lineTaps(double radius, double angle)
{
    const int half = static_cast<int>(std::ceil(radius)) + 1;
    const int side = 2 * half + 1;
    std::vector<double> cells(static_cast<std::size_t>(side * side), 0.0);
    const auto cell = [&](int x, int y) -> double& { return cells[static_cast<std::size_t>(y * side + x)]; };
    const int taps = 2 * static_cast<int>(std::ceil(radius)) + 1;
    const double dx = std::cos(angle);
    const double dy = std::sin(angle);
    for (int i = 0; i < taps; ++i) {
        const double t = -radius + 2 * radius * i / (taps - 1);
        const double x = half + t * dx;
        const double y = half + t * dy;
        const int x0 = static_cast<int>(std::floor(x));
        const int y0 = static_cast<int>(std::floor(y));
        const double fx = x - x0;
        const double fy = y - y0;
        cell(x0, y0) += (1 - fx) * (1 - fy);
        cell(x0 + 1, y0) += fx * (1 - fy);
        cell(x0, y0 + 1) += (1 - fx) * fy;
        cell(x0 + 1, y0 + 1) += fx * fy;
    }
    // Rounded with the error carried along, so the weights sum to exactly 256.
    std::vector<Tap> line;
    double carried = 0;
    int total = 0;
    for (int y = 0; y < side; ++y) {
        for (int x = 0; x < side; ++x) {
            const double v = cell(x, y) * 256 / taps + carried;
            const auto rounded = static_cast<int>(std::lround(v));
            carried = v - rounded;
            if (rounded > 0) {
                line.push_back({x - half, y - half, static_cast<std::uint16_t>(rounded)});
                total += rounded;
            }
        }
    }
    if (total != 256) {
        auto largest = std::max_element(line.begin(), line.end(),
                                        [](const Tap& a, const Tap& b) { return a.weight < b.weight; });
        largest->weight = static_cast<std::uint16_t>(largest->weight + 256 - total);
    }
    return line;
}

// Output pixel x of a row from the taps, the picture's edges repeated.
Pixel edgePixel(const Rows& source, int width, int height, int x, int y, const std::vector<Tap>& taps)
{
    std::array<std::uint32_t, 4> sums{};
    for (const Tap& t : taps) {
        const Pixel p = source[std::clamp(y + t.dy, 0, height - 1)][std::clamp(x + t.dx, 0, width - 1)];
        for (int k = 0; k < 4; ++k) {
            sums[static_cast<std::size_t>(k)] += t.weight * ((p >> (8 * k)) & 0xffu);
        }
    }
    Pixel out = 0;
    for (int k = 0; k < 4; ++k) {
        out |= ((sums[static_cast<std::size_t>(k)] + 128u) >> 8) << (8 * k);
    }
    return out;
}

} // namespace

Image directional(const Image& image, double radius, double angle)
{
    if (image.isNull() || !(radius >= 0.5) || !std::isfinite(radius) || !std::isfinite(angle)) {
        return image;
    }
    Image result = Image::uninitialized(image.size());
    if (result.isNull()) {
        return image;
    }
    const std::vector<Tap> taps = lineTaps(radius, angle);
    int reach = 0;
    for (const Tap& t : taps) {
        reach = std::max(reach, std::abs(t.dx));
    }
    const int width = image.width();
    const int height = image.height();
    // Columns whose taps all lie inside the row are summed a whole run at a time.
    const int inner = std::max(0, width - 2 * reach);
    const Rows source(image);
    const TargetRows target(result);
    std::vector<std::uint16_t> weights;
    for (const Tap& t : taps) {
        weights.push_back(t.weight);
    }
    const int tapCount = static_cast<int>(taps.size());
    ImageThreads::forEachRowBand(height, [&](int begin, int end) {
        thread_local std::vector<const std::uint8_t*> bytes;
        bytes.resize(taps.size());
        for (int y = begin; y < end; ++y) {
            Pixel* out = target[y];
            if (inner > 0) {
                for (std::size_t t = 0; t < taps.size(); ++t) {
                    bytes[t] = reinterpret_cast<const std::uint8_t*>(
                        source[std::clamp(y + taps[t].dy, 0, height - 1)] + reach + taps[t].dx);
                }
                SmearRows::weightedBytes(bytes.data(), weights.data(), tapCount, 4 * inner,
                                         reinterpret_cast<std::uint8_t*>(out + reach));
            }
            for (int x = 0; x < (inner > 0 ? reach : width); ++x) {
                out[x] = edgePixel(source, width, height, x, y, taps);
            }
            for (int x = inner > 0 ? reach + inner : width; x < width; ++x) {
                out[x] = edgePixel(source, width, height, x, y, taps);
            }
        }
    });
    return result;
}

Image zoom(const Image& image, QPointF centre, double amount)
{
    if (image.isNull() || !(amount > 0) || !std::isfinite(centre.x()) || !std::isfinite(centre.y())) {
        return image;
    }
    const double farthest = std::hypot(std::max(centre.x(), image.width() - centre.x()),
                                       std::max(centre.y(), image.height() - centre.y()));
    const double lowest = std::max(1 - amount / 100, kLowestScale);
    const double smear = farthest * (1 - lowest);
    const int passes = std::clamp(static_cast<int>(std::ceil(std::log2(smear / kLongestStep + 1))), 1, kMostPasses);
    const double step = std::pow(lowest, 1.0 / ((1 << passes) - 1));
    std::vector<ZoomPass> steps;
    for (int pass = 0; pass < passes; ++pass) {
        const double factor = std::pow(step, 1 << (passes - 1 - pass));
        steps.push_back({factor, columnTaps(image.width(), centre.x(), factor), pass % 2 == 0});
    }
    Image result = Image::uninitialized(image.size());
    if (result.isNull()) {
        return image;
    }
    // Strips at least as tall as the rows the passes reach beyond them, so that rows made
    // twice (by neighbouring strips) stay the smaller part.
    const double farthestRow = std::max(centre.y(), image.height() - centre.y());
    const int stripRows = std::max(kStripRows, static_cast<int>(std::ceil(farthestRow * (1 - lowest))) + 2 * passes);
    const TargetRows target(result);
    ImageThreads::forEachRowBand(image.height(), [&](int begin, int end) {
        for (int y = begin; y < end; y += stripRows) {
            zoomStrip(image, target, y, std::min(y + stripRows, end), centre, steps);
        }
    });
    return result;
}

} // namespace Blur
