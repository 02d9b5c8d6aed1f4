#include "Platform/Image/ScaledDraw.h"

#include "Platform/Image/ParallelRows.h"
#include "Platform/Image/ScaledDrawColumns.h"
#include "Support/ProcessorFeatures.h"

#include <QRectF>


#include <algorithm>
#include <climits>
#include <cmath>
#include <cstdint>
#include <limits>
#include <optional>
#include <vector>

namespace ScaledDraw {
namespace {

// Qt's raster engine, in the steps it takes for this drawing: its spans are handed over 256
// at a time; a handful large enough is split into parts of about 64 spans; within a part,
// touching spans of a row make one run, sampled 2048 pixels at a time, each time from a
// position worked out afresh.
constexpr int kSpansHandedOver = 256;
constexpr int kSamplesAtOnce = 2048;
constexpr std::int64_t kOne = 65536;  // 16.16 fixed point
constexpr int kHalf = 1 << 15;

using Span = Drawing::Span;
using Run = Drawing::Run;
using Sampling = Drawing::Sampling;

std::int64_t toFixed(double x)
{
    const double scaled = x * kOne;
    if (scaled > double(INT_MAX) * kOne) {
        return std::int64_t{INT_MAX} * kOne;
    }
    if (scaled < double(INT_MIN) * kOne) {
        return std::int64_t{INT_MIN} * kOne;
    }
    return static_cast<std::int64_t>(scaled);
}

bool sameIn26Dot6(double a, double b)
{
    return static_cast<int>((b - a) * 64.) == 0;
}

std::int64_t fixedMultiply(std::int64_t a, std::int64_t b)
{
    return (a * b) >> 16;
}

// The spans of top's rectangle drawn through m with antialiased edges, in the order they
// are made: the rectangle is drawn as a thick horizontal line through its middle, turned
// into a vertical one. Nothing when that line does not lie wholly inside the canvas (Qt
// clips it then).
std::optional<std::vector<Span>> rectangleSpans(QSize canvas, QSize image, const QTransform& m)
{
    const QRectF rect(0, 0, image.width(), image.height());
    const QPointF a = m.map((rect.topLeft() + rect.bottomLeft()) * 0.5f);
    const QPointF b = m.map((rect.topRight() + rect.bottomRight()) * 0.5f);
    double width = rect.height() / rect.width();
    if (a == b || !(width > 0) || !std::isfinite(a.x()) || !std::isfinite(b.x()) || !std::isfinite(a.y()) ||
        a.y() != b.y() || a.x() < 0 || b.x() > canvas.width() || a.x() > b.x() || a.y() < 0 ||
        a.y() > canvas.height()) {
        return std::nullopt;
    }
    const double middleX = (a.x() + b.x()) * 0.5f;
    const double halfLength = std::abs(b.x() - a.x()) * 0.5f;
    const double halfThickness = width * halfLength;
    double top = a.y() - halfThickness;
    double bottom = a.y() + halfThickness;
    width = 1 / width;
    const double halfWidth = 0.5f * width * (bottom - top);
    const double left = std::clamp(middleX - halfWidth, 0.0, double(canvas.width()));
    const double right = std::clamp(middleX + halfWidth, 0.0, double(canvas.width()));
    top = std::clamp(top, 0.0, double(canvas.height()));
    bottom = std::clamp(bottom, 0.0, double(canvas.height()));
    std::vector<Span> spans;
    if (sameIn26Dot6(left, right) || sameIn26Dot6(top, bottom)) {
        return spans;
    }
    const int iLeft = static_cast<int>(left);
    const int iRight = static_cast<int>(right);
    const std::int64_t leftWidth = (iLeft + 1) * kOne - toFixed(left);
    const std::int64_t rightWidth = toFixed(right) - iRight * kOne;
    std::int64_t coverage[3];
    int x[3];
    int length[3];
    int n = 1;
    if (iLeft == iRight) {
        coverage[0] = (leftWidth == kOne ? rightWidth : rightWidth + leftWidth - kOne) * 255;
        x[0] = iLeft;
        length[0] = 1;
    } else {
        coverage[0] = leftWidth * 255;
        x[0] = iLeft;
        length[0] = 1;
        if (leftWidth == kOne) {
            length[0] = iRight - iLeft;
        } else if (iRight - iLeft > 1) {
            coverage[1] = 255 * kOne;
            x[1] = iLeft + 1;
            length[1] = iRight - iLeft - 1;
            ++n;
        }
        if (rightWidth) {
            coverage[n] = rightWidth * 255;
            x[n] = iRight;
            length[n] = 1;
            ++n;
        }
    }
    const std::int64_t topFixed = toFixed(top);
    const std::int64_t bottomFixed = toFixed(bottom);
    for (std::int64_t rowFixed = static_cast<int>(top) * kOne; rowFixed <= static_cast<int>(bottom) * kOne;
         rowFixed += kOne) {
        const std::int64_t rowHeight = std::min(rowFixed + kOne, bottomFixed) - std::max(rowFixed, topFixed);
        const int y = static_cast<int>(rowFixed >> 16);
        if (y > canvas.height() - 1) {
            break;
        }
        for (int i = 0; i < n; ++i) {
            const int spanCoverage = static_cast<int>(fixedMultiply(rowHeight, coverage[i]) >> 16);
            if (spanCoverage && length[i]) {
                spans.push_back({x[i], length[i], y, spanCoverage});
            }
        }
    }
    return spans;
}

// The runs sampled for spans [begin, end) of one part.
void addRuns(const std::vector<Span>& spans, int begin, int end, std::vector<Run>& runs)
{
    for (int c = begin; c < end;) {
        const int y = spans[c].y;
        const int x = spans[c].x;
        int right = x + spans[c].length;
        ++c;
        while (c < end && spans[c].y == y && spans[c].x == right) {
            right += spans[c].length;
            ++c;
        }
        for (int start = x; start < right; start += kSamplesAtOnce) {
            runs.push_back({start, y, std::min(kSamplesAtOnce, right - start)});
        }
    }
}

std::vector<Run> runsOf(const std::vector<Span>& spans)
{
    std::vector<Run> runs;
    const int total = static_cast<int>(spans.size());
    for (int first = 0; first < total; first += kSpansHandedOver) {
        const int count = std::min(kSpansHandedOver, total - first);
        const int parts = (count + 32) / 64;
        if (parts > 1) {
            int c = 0;
            for (int i = 0; i < parts; ++i) {
                const int partCount = (count - c) / (parts - i);
                addRuns(spans, first + c, first + c + partCount, runs);
                c += partCount;
            }
        } else {
            addRuns(spans, first, first + count, runs);
        }
    }
    return runs;
}

// Canvas pixel centres to top's pixels, nudged by 1/65536 so that it rounds the way Qt's
// does.
Sampling samplingOf(const QTransform& m)
{
    QTransform nudge;
    nudge.translate(1.0 / 65536, 1.0 / 65536);
    const QTransform inverse = (nudge * m).inverted();
    return {inverse.m11(), inverse.m12(), inverse.m21(), inverse.m22(), inverse.dx(), inverse.dy()};
}

bool fixedPointHolds(const Sampling& s, const Run& run)
{
    const double cx = run.x + 0.5;
    const double cy = run.y + 0.5;
    double fx = (s.m21 * cy + s.m11 * cx + s.dx) * kOne;
    double fy = (s.m22 * cy + s.m12 * cx + s.dy) * kOne;
    double least = std::min(fx, fy);
    double most = std::max(fx, fy);
    fx += std::trunc(s.m11 * kOne) * run.length;
    fy += std::trunc(s.m12 * kOne) * run.length;
    least = std::min(least, std::min(fx, fy));
    most = std::max(most, std::max(fx, fy));
    return least >= std::numeric_limits<int>::min() && most <= std::numeric_limits<int>::max();
}

// A pixel's four bytes as 16-bit lanes of a word (blue, red, green, alpha), so that one
// multiply weighs them all; and back.
std::uint64_t spread(std::uint32_t p)
{
    return (std::uint64_t{p} | (std::uint64_t{p} << 24)) & 0x00ff00ff00ff00ffu;
}

std::uint32_t gathered(std::uint64_t lanes)
{
    lanes = (lanes >> 8) & 0x00ff00ff00ff00ffu;
    return static_cast<std::uint32_t>(lanes) | static_cast<std::uint32_t>(lanes >> 24);
}

// Every channel times a / 255, Qt's way of rounding.
std::uint32_t byteMultiply(std::uint32_t p, std::uint32_t a)
{
    const std::uint64_t t = spread(p) * a;
    return gathered(t + ((t >> 8) & 0x00ff00ff00ff00ffu) + 0x0080008000800080u);
}

using ScaledDrawColumns::ColumnMix;
using ScaledDrawColumns::mixedColumn;
using ScaledDrawColumns::mixedPixel;

void mixColumnsPlain(const ColumnMix& mix, int first, int count, std::uint64_t* columns)
{
    for (int f = 0; f < count; ++f) {
        columns[f] = mixedColumn(mix, std::clamp(first + f, 0, mix.width - 1));
    }
}

void mixPixelsPlain(const std::uint64_t* columns, int fx, int fdx, int count, std::uint32_t* out)
{
    for (int k = 0; k < count; ++k) {
        out[k] = mixedPixel(columns, fx + k * fdx);
    }
}

std::uint32_t mixedInSixteenths(const ColumnMix& mix, int x, std::uint32_t right, std::uint32_t down)
{
    const std::uint64_t sum = spread(mix.upper[x]) * ((16 - right) * (16 - down)) +
                              spread(mix.upper[x + 1]) * (right * (16 - down)) +
                              spread(mix.lower[x]) * ((16 - right) * down) + spread(mix.lower[x + 1]) * (right * down);
    return gathered(sum);
}

std::uint32_t mixedIn256ths(const ColumnMix& mix, int x1, int x2, int position)
{
    const std::uint64_t down = mix.lowerWeight;
    const std::uint64_t right = (static_cast<std::uint32_t>(position) & 0xffff) >> 8;
    const auto column = [&](int x) {
        return ((spread(mix.upper[x]) * (256 - down) + spread(mix.lower[x]) * down) >> 8) & 0x00ff00ff00ff00ffu;
    };
    return gathered(column(x1) * (256 - right) + column(x2) * right);
}

// The sampling of a step of more than two columns, as Qt's AVX2 sampler makes it: columns
// held at the edges, one at a time, are only mixed down; where both columns lie inside,
// eight pixels at a time are mixed with weights of sixteenths, and those left over with
// weights of 256ths.
void mixPixelsStepping(const ColumnMix& mix, int fx, int fdx, int count, std::uint32_t* out)
{
    const std::uint32_t down = (mix.lowerWeight + 8) >> 4;
    const std::int64_t lastColumn = std::int64_t{mix.width - 1} * kOne;
    int k = 0;
    for (; k < count; ++k, fx += fdx) {
        const int x = fx >> 16;
        if (x >= 0 && x < mix.width - 1) {
            break;
        }
        const int held = std::clamp(x, 0, mix.width - 1);
        out[k] = mixedIn256ths(mix, held, held, fx);
    }
    const std::int64_t inside = k + (lastColumn - fx) / fdx;
    const int bounded = static_cast<int>(std::min<std::int64_t>(count, inside));
    const int blocks = bounded - k >= 8 ? (bounded - k) / 8 * 8 : 0;
    if (blocks > 0 && ProcessorFeatures::hasAvx512()) {
        ScaledDrawAvx512::mixSixteenths(mix, fx, fdx, blocks, out + k);
        k += blocks;
        fx += blocks * fdx;
    }
    for (; k < bounded - 7; k += 8) {
        for (int i = 0; i < 8; ++i, fx += fdx) {
            out[k + i] = mixedInSixteenths(mix, fx >> 16, (((static_cast<std::uint32_t>(fx) & 0xffff) >> 8) + 8) >> 4, down);
        }
    }
    for (; k < bounded; ++k, fx += fdx) {
        out[k] = mixedIn256ths(mix, fx >> 16, (fx >> 16) + 1, fx);
    }
    for (; k < count; ++k, fx += fdx) {
        const int x = fx >> 16;
        const int x1 = std::clamp(x, 0, mix.width - 1);
        const int x2 = x < 0 || x >= mix.width - 1 ? x1 : x + 1;
        out[k] = mixedIn256ths(mix, x1, x2, fx);
    }
}

// Index of the first of items (sorted by row) in each row from first to last, and one past
// the end.
template <class Item>
std::vector<int> rowStarts(const std::vector<Item>& items, int first, int last)
{
    std::vector<int> starts;
    std::size_t i = 0;
    for (int y = first; y <= last + 1; ++y) {
        while (i < items.size() && items[i].y < y) {
            ++i;
        }
        starts.push_back(static_cast<int>(i));
    }
    return starts;
}

// Room for the columns of a run at a step of two, and for the wide lanes' reading of 16
// columns past any of them; and for the run's samples.
struct Scratch {
    std::vector<std::uint64_t> columns = std::vector<std::uint64_t>(2 * kSamplesAtOnce + 32);
    std::vector<std::uint32_t> sampled = std::vector<std::uint32_t>(kSamplesAtOnce);
};

} // namespace

Drawing::Drawing(const Image& top, const Sampling& sampling, int step, std::vector<Span> spans, std::vector<Run> runs)
    : top_(top), sampling_(sampling), step_(step), spans_(std::move(spans)), runs_(std::move(runs))
{
    if (!spans_.empty()) {
        firstRow_ = spans_.front().y;
        rowSpans_ = rowStarts(spans_, firstRow_, spans_.back().y);
        rowRuns_ = rowStarts(runs_, firstRow_, spans_.back().y);
    }
}

std::optional<Drawing> Drawing::plan(QSize canvas, const Image& top, const QTransform& transform)
{
    if (canvas.isEmpty() || top.isNull() || transform.type() != QTransform::TxScale ||
        !(transform.m11() == transform.m22()) || !(transform.m11() > 0)) {
        return std::nullopt;
    }
    const Sampling s = samplingOf(transform);
    const double f1 = s.m11 * s.m11 + s.m21 * s.m21;
    const double f2 = s.m12 * s.m12 + s.m22 * s.m22;
    const bool fastMatrix = f1 < 1e4 && f2 < 1e4 && f1 > (1.0 / 65536) && f2 > (1.0 / 65536) && std::abs(s.dx) < 1e4 &&
                            std::abs(s.dy) < 1e4;
    const int fdx = static_cast<int>(s.m11 * kOne);
    // Steps of more than two columns are sampled as Qt's AVX2 code does, which every
    // processor with AVX-512 runs, whichever of our paths samples them.
    if (!fastMatrix || static_cast<int>(s.m12 * kOne) != 0 || fdx <= 0 ||
        (fdx > 2 * kOne && !ProcessorFeatures::offers(ProcessorFeatures::Path::avx512))) {
        return std::nullopt;
    }
    std::optional<std::vector<Span>> spans = rectangleSpans(canvas, top.size(), transform);
    if (!spans) {
        return std::nullopt;
    }
    std::vector<Run> runs = runsOf(*spans);
    for (const Run& run : runs) {
        if (!fixedPointHolds(s, run)) {
            return std::nullopt;
        }
    }
    return Drawing(top, s, fdx, std::move(*spans), std::move(runs));
}

void Drawing::drawRow(int y, std::uint32_t* row, int left) const
{
    const int index = y - firstRow_;
    if (spans_.empty() || index < 0 || index + 1 >= static_cast<int>(rowSpans_.size())) {
        return;
    }
    thread_local Scratch scratch;
    const Sampling& s = sampling_;
    const int width = top_.width();
    const int height = top_.height();
    // The rows of top that a row two further down samples are fetched meanwhile: a shrinking
    // drawing reads rows too far apart for the processor to foresee them.
    const int ahead = index + 2;
    if (ahead + 1 < static_cast<int>(rowRuns_.size()) && rowRuns_[ahead] < rowRuns_[ahead + 1]) {
        const Run& first = runs_[rowRuns_[ahead]];
        const Run& last = runs_[rowRuns_[ahead + 1] - 1];
        const double cy = firstRow_ + ahead + 0.5;
        const int fy = static_cast<int>((s.m22 * cy + s.m12 * (first.x + 0.5) + s.dy) * kOne) - kHalf;
        const int y1 = std::clamp(fy >> 16, 0, height - 1);
        const std::uint32_t* upper = top_.row(y1);
        const std::uint32_t* lower = top_.row(std::min(y1 + 1, height - 1));
        const int from = std::clamp(static_cast<int>(s.m11 * (first.x + 0.5) + s.dx) - 1, 0, width - 1);
        const int to = std::clamp(static_cast<int>(s.m11 * (last.x + last.length + 0.5) + s.dx) + 2, 0, width);
        for (int x = from; x < to; x += 16) {
            __builtin_prefetch(upper + x);
            __builtin_prefetch(lower + x);
        }
    }
    const Span* const spansBegin = spans_.data() + rowSpans_[index];
    const Span* const spansEnd = spans_.data() + rowSpans_[index + 1];
    for (int r = rowRuns_[index]; r < rowRuns_[index + 1]; ++r) {
        const Run& run = runs_[r];
        const double cx = run.x + 0.5;
        const double cy = run.y + 0.5;
        const int fx = static_cast<int>((s.m21 * cy + s.m11 * cx + s.dx) * kOne) - kHalf;
        const int fy = static_cast<int>((s.m22 * cy + s.m12 * cx + s.dy) * kOne) - kHalf;
        int y1 = fy >> 16;
        int y2 = y1 + 1;
        if (y1 < 0) {
            y1 = y2 = 0;
        } else if (y1 >= height - 1) {
            y1 = y2 = height - 1;
        }
        const int first = fx >> 16;
        const int count = static_cast<int>((std::int64_t{run.length} * step_ + kOne - 1) / kOne + 2);
        const ColumnMix mix{top_.row(y1), top_.row(y2), width, (static_cast<std::uint32_t>(fy) & 0xffff) >> 8};
        const int position = fx - first * static_cast<int>(kOne);
        if (step_ > 2 * kOne) {
            mixPixelsStepping(mix, fx, step_, run.length, scratch.sampled.data());
        } else if (ProcessorFeatures::hasAvx512()) {
            ScaledDrawAvx512::mixColumns(mix, first, count, scratch.columns.data());
            ScaledDrawAvx512::mixPixels(scratch.columns.data(), position, step_, run.length, scratch.sampled.data());
        } else {
            mixColumnsPlain(mix, first, count, scratch.columns.data());
            mixPixelsPlain(scratch.columns.data(), position, step_, run.length, scratch.sampled.data());
        }
        // Source-over onto transparent pixels: the sample, or the sample times the span's
        // coverage at an edge.
        for (const Span* span = spansBegin; span != spansEnd; ++span) {
            const int from = std::max(span->x, run.x);
            const int to = std::min(span->x + span->length, run.x + run.length);
            if (from >= to) {
                continue;
            }
            const std::uint32_t* samples = scratch.sampled.data() + (from - run.x);
            std::uint32_t* out = row + (from - left);
            if (span->coverage == 255) {
                std::copy(samples, samples + (to - from), out);
            } else {
                for (int x = 0; x < to - from; ++x) {
                    out[x] = byteMultiply(samples[x], static_cast<std::uint32_t>(span->coverage));
                }
            }
        }
    }
}

bool drawOntoClear(Image& canvas, const Image& top, const QTransform& transform)
{
    const std::optional<Drawing> drawing = Drawing::plan(canvas.size(), top, transform);
    if (!drawing) {
        return false;
    }
    canvas.detach();
    ImageThreads::forEachRowBand(canvas.height(), [&](int begin, int end) {
        for (int y = begin; y < end; ++y) {
            drawing->drawRow(y, canvas.row(y), 0);
        }
    });
    return true;
}

} // namespace ScaledDraw
