#include "Compositor/CinematicEffects.h"

#include "Math/Numeric.h"
#include "Platform/Image/BlockReduction.h"
#include "Platform/Image/Blur.h"
#include "Platform/Image/FrameRows.h"
#include "Platform/Image/Generators.h"
#include "Platform/Image/ParallelRows.h"
#include "Platform/Image/BlendRows.h"
#include "Platform/Image/PixelMath.h"
#include "Platform/Image/PixelRows.h"
#include "Platform/Image/ScaleRows.h"
#include "Support/ProcessorFeatures.h"

#include <algorithm>
#include <array>
#include <atomic>
#include <cmath>
#include <cstring>
#include <optional>
#include <type_traits>
#include <vector>

using namespace BlendRows;
using namespace PixelMath;
using namespace PixelRows;
using namespace ScaleRows;

// Every effect here runs on each previewed frame, so each is one pass over the canvas
// (the film look's glow follows its grain a few dozen rows behind, the depth of field's
// blended rows the rows its blur reads) with the per-pixel work
// in plain loops the compiler turns into vector code; blurs run on reduced copies.
namespace CinematicEffects {
namespace {

using FrameRows::copyRun;
using FrameRows::kBlockRows;
using FrameRows::newCallToken;
using FrameRows::Pixel;
using FrameRows::prefetchRow;
using FrameRows::RowBlocks;
using FrameRows::Rows;
using FrameRows::rowsOf;
using FrameRows::scratch;
using FrameRows::Target;
using FrameRows::targetFor;

const PremultipliedColor kWhite{1, 1, 1, 1};
const PremultipliedColor kBlack{0, 0, 0, 1};
const PremultipliedColor kClear{0, 0, 0, 0};

// ---------------------------------------------------------------------------------------
// Radial ramps, evaluated row by row with the arithmetic of Generators::radialGradient,
// so a ramp computed inline equals the generated mask byte for byte.

constexpr int kSteps = PixelRows::kRampSteps;

// The ramp's colours at each step, as Generators' ramp makes them.
std::array<Pixel, kSteps + 1> rampColors(const PremultipliedColor& a, const PremultipliedColor& b)
{
    std::array<Pixel, kSteps + 1> colors{};
    for (int i = 0; i <= kSteps; ++i) {
        const float t = static_cast<float>(i) / kSteps;
        colors[static_cast<std::size_t>(i)] =
            PremultipliedColor{lerp(a.r, b.r, t), lerp(a.g, b.g, t), lerp(a.b, b.b, t), lerp(a.a, b.a, t)}.toPixel();
    }
    return colors;
}

// Spans of one row: [0, ringBegin) and [ringEnd, width) lie beyond the outer radius (last
// step), [innerBegin, innerEnd) within the inner one (step 0); the rest needs each pixel.
struct Spans {
    int ringBegin = 0;
    int innerBegin = 0;
    int innerEnd = 0;
    int ringEnd = 0;
};

class Radial {
public:
    Radial(QPointF centre, double r0, double r1) : centre_(centre), r0_(r0), r1_(r1)
    {
        hard_ = r1 <= r0;
        cx_ = static_cast<float>(centre.x());
        cy_ = static_cast<float>(centre.y());
        start_ = static_cast<float>(r0);
        scale_ = hard_ ? 0.0f : static_cast<float>(kSteps / (r1 - r0));
        finite_ = std::isfinite(centre.x()) && std::isfinite(centre.y()) && std::isfinite(r0) && std::isfinite(r1) &&
                  std::isfinite(scale_);
    }

    Spans spans(int y, int width) const
    {
        if (!finite_) {
            return {0, 0, 0, width};
        }
        const double dy = y + 0.5 - centre_.y();
        const double outer = std::max(r0_, r1_);
        // A margin far above the rounding of single-precision distances.
        const double margin = 2 + 1e-5 * std::abs(outer);
        const auto span = [&](double radius, bool widen) -> std::pair<int, int> {
            if (radius <= 0 || dy * dy >= radius * radius) {
                return {0, 0};
            }
            const double half = std::sqrt(radius * radius - dy * dy);
            const double left = centre_.x() - 0.5 - half;
            const double right = centre_.x() - 0.5 + half;
            const auto limit = [width](double v) { return static_cast<int>(std::clamp(v, -1.0, width + 1.0)); };
            if (widen) {
                return {std::clamp(limit(std::floor(left)), 0, width), std::clamp(limit(std::ceil(right)) + 1, 0, width)};
            }
            return {std::clamp(limit(std::ceil(left)), 0, width), std::clamp(limit(std::floor(right)) + 1, 0, width)};
        };
        Spans s;
        const auto [ringBegin, ringEnd] = span(outer + margin, true);
        if (ringBegin >= ringEnd) {
            return {width, width, width, width};
        }
        s.ringBegin = ringBegin;
        s.ringEnd = ringEnd;
        auto [innerBegin, innerEnd] = span(r0_ - margin, false);
        innerBegin = std::clamp(innerBegin, ringBegin, ringEnd);
        innerEnd = std::clamp(innerEnd, ringBegin, ringEnd);
        if (innerBegin >= innerEnd) {
            innerBegin = innerEnd = ringBegin;
        }
        s.innerBegin = innerBegin;
        s.innerEnd = innerEnd;
        return s;
    }

    // The ramp's step (0 ... kSteps) of pixels x0 ... x0 + count - 1 of row y.
    void steps(int y, int x0, int count, std::uint32_t* out) const
    {
        if (!hard_) {
            const float dy = static_cast<float>(y) + 0.5f - cy_;
            softSteps(cx_, dy * dy, start_, scale_, x0, count, out);
            return;
        }
        const double limit = r0_ * r0_;
        const double dy = y + 0.5 - centre_.y();
        for (int i = 0; i < count; ++i) {
            const double dx = x0 + i + 0.5 - centre_.x();
            out[i] = dx * dx + dy * dy <= limit ? 0u : static_cast<std::uint32_t>(kSteps);
        }
    }

    // A ring span sharp to blurred (the pixels mixed by m) along the ramp, in one pass
    // (focusRingRun); false, with nothing done, for a hard edge.
    bool focusRing(int y, const Pixel* in, const RowMix& m, int x0, int count, Pixel* out) const
    {
        if (hard_) {
            return false;
        }
        const float dy = static_cast<float>(y) + 0.5f - cy_;
        focusRingRun(in + x0, m.lower + x0, m.upper + x0, m.weight, cx_, dy * dy, start_, scale_, x0, count, out + x0);
        return true;
    }

private:
    QPointF centre_;
    double r0_;
    double r1_;
    bool hard_ = false;
    bool finite_ = true;
    float cx_ = 0, cy_ = 0, start_ = 0, scale_ = 0;
};

bool isDescendingLevels(const std::array<std::uint32_t, kSteps + 1>& table)
{
    for (std::uint32_t i = 0; i <= kSteps; ++i) {
        if (table[i] != (((kSteps - i) * 255 + kSteps / 2) >> 10)) {
            return false;
        }
    }
    return true;
}

// The per-pixel factors of a ring span: table[step].
void ringFactors(const Radial& radial, const std::array<std::uint32_t, kSteps + 1>& table, bool descending, int y,
                 int x0, int count, std::uint32_t* factors)
{
    radial.steps(y, x0, count, factors);
    if (descending) {
        descendingLevels(factors, count);
        return;
    }
    for (int i = 0; i < count; ++i) {
        factors[i] = table[factors[i]];
    }
}

// Runs rowWork(y, spans, factorsAt) over every row in parallel; factorsAt(x0, count)
// gives the ramp's factors of a ring span in a scratch row.
template <class RowWork>
void forEachRadialRow(int width, int height, const Radial& radial, const std::array<std::uint32_t, kSteps + 1>& table,
                      RowWork rowWork)
{
    const bool descending = isDescendingLevels(table);
    ImageThreads::forEachRowBand(height, [&](int begin, int end) {
        std::uint32_t* factors = scratch<std::uint32_t, 0>(static_cast<std::size_t>(width));
        for (int y = begin; y < end; ++y) {
            const Spans spans = radial.spans(y, width);
            rowWork(y, spans, [&](int x0, int count) {
                ringFactors(radial, table, descending, y, x0, count, factors);
                return factors;
            });
        }
    });
}

// Calls run(x0, count, constantFactor-or-nullptr) over the spans of a row: ring spans with
// their factors, outer spans with the last step's factor; inner spans are left to `inner`.
template <class Run, class Inner, class FactorsAt>
void eachSpan(const Spans& s, int width, FactorsAt factorsAt, Run run, Inner inner)
{
    run(0, s.ringBegin, nullptr);
    run(s.ringBegin, s.innerBegin - s.ringBegin, factorsAt);
    inner(s.innerBegin, s.innerEnd - s.innerBegin);
    run(s.innerEnd, s.ringEnd - s.innerEnd, factorsAt);
    run(s.ringEnd, width - s.ringEnd, nullptr);
}

// ---------------------------------------------------------------------------------------
// Reduced copies (BlockReduction) and the way back, bilinear about pixel centres.

// A reduced picture enlarged to the full size: across to the full width, then each full
// row mixed from the two widened rows about it. Rows are widened BlockRows at a time.
template <int BlockRows = kBlockRows, int Slot = 13>
class Enlarged {
public:
    Enlarged(const Image& small, QSize size)
        : in_(rowsOf(small)), n_(small.width()), smallHeight_(small.height()), size_(size), token_(newCallToken())
    {
        const int width = size.width();
        if (width != n_ && width != 2 * n_ && width != 4 * n_ && width != 8 * n_) {
            Tap* taps = scratch<Tap, 11>(static_cast<std::size_t>(width));
            const double scale = static_cast<double>(width) / n_;
            for (int x = 0; x < width; ++x) {
                taps[x] = tapOf(x, scale, n_);
            }
            taps_ = taps;
        }
    }

    // Pixels x0 ... x0 + count - 1 of full row y into out.
    void row(int y, int x0, int count, Pixel* out) const
    {
        const RowMix m = mix(y);
        if (m.weight == 0) {
            std::memcpy(out, m.lower + x0, static_cast<std::size_t>(count) * sizeof(Pixel));
            return;
        }
        lerpRows(m.lower + x0, m.upper + x0, m.weight, out, count);
    }

    // The two widened rows full row y is mixed from.
    RowMix mix(int y) const
    {
        const Tap t = tapOf(y, static_cast<double>(size_.height()) / smallHeight_, smallHeight_);
        const Pixel* lower = wideRow(t.lower, -1);
        if (t.weight == 0 || t.lower == t.upper) {
            return {lower, lower, 0};
        }
        return {lower, wideRow(t.upper, t.lower), t.weight};
    }

private:
    const Pixel* wideRow(int j, int keep) const
    {
        const int width = size_.width();
        if (width == n_) {
            return in_[j];
        }
        return RowBlocks<Slot, BlockRows>::row(token_, width, smallHeight_, j, keep, [&](int first, int count, Pixel* out) {
            Pixel* padded = scratch<Pixel, 10>(static_cast<std::size_t>(n_) + 2);
            for (int i = 0; i < count; ++i) {
                widenRow(in_[first + i], n_, width, taps_, padded, out + static_cast<std::size_t>(i) * width);
            }
        });
    }

    Rows in_;
    int n_;
    int smallHeight_;
    QSize size_;
    std::uint64_t token_;
    const Tap* taps_ = nullptr;
};

// A blur of sigma over the image at a reduced size: halved while the remaining deviation
// is above three pixels, which keeps the result the same to the eye.
struct ReducedBlur {
    Image small;  // the blurred picture at the reduced size
    int factor = 1;
};

// How many rows ahead of the one it sums the depth of field's reduction asks for.
constexpr int kReductionAhead = 8;

// A blur made on a copy reduced by factor down and across across, with the deviations
// sigma down and sigmaAcross across there.
struct Reduction {
    int factor = 1;
    int across = 1;
    double sigma = 0;
    double sigmaAcross = 0;
};

Reduction reductionFor(QSize size, double sigma)
{
    int factor = 1;
    while (sigma / factor > 3 && factor < 16 && size.width() / (2 * factor) >= 8 && size.height() / (2 * factor) >= 8) {
        factor *= 2;
    }
    return {factor, factor, sigma / factor, sigma / factor};
}

// The film look's glow, the blur of highlights alone, may lose more detail across than
// down: its copy is reduced twice as much across wherever more than a pixel and a half of
// deviation would be left there, which halves the reduced rows' work and keeps the
// vertical detail that thin lines of text need.
Reduction glowReductionFor(QSize size, double sigma)
{
    Reduction r = reductionFor(size, sigma);
    if (r.across < 8 && r.sigma <= 3 && r.sigmaAcross > 1.5 && size.width() / (2 * r.across) >= 8) {
        r.across *= 2;
        r.sigmaAcross = sigma / r.across;
    }
    return r;
}

// Gaussian rows of their own deviation across and down.
struct TwoWayBlur {
    explicit TwoWayBlur(const Reduction& r) : acrossRows(r.sigmaAcross), downRows(r.sigma) {}

    bool isValid() const { return acrossRows.isValid() && downRows.isValid(); }
    int reach() const { return downRows.reach(); }

    Blur::GaussianRows acrossRows;
    Blur::GaussianRows downRows;
};

// Film grain's noise, each channel spread around mid grey.
void spreadAroundGrey(Image& noise, float g)
{
    noise.detach();
    const Rows rows = rowsOf(noise);
    ImageThreads::forEachRowBand(noise.height(), [&](int begin, int end) {
        for (int y = begin; y < end; ++y) {
            spreadRow(rows[y], noise.width(), g);
        }
    });
}

// ---------------------------------------------------------------------------------------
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

// Film grain: opaque noise of grains grain pixels across, each channel spread around mid
// grey, enlarged to the canvas. The coarse rows are made when first asked for and widened
// across; a width that is not 1, 2 or 4 times the coarse one is enlarged whole up front.
class Grain {
public:
    Grain(QSize size, double grainSize, double intensity, std::uint32_t seed)
        : size_(size), seed_(seed), spread_(static_cast<float>(0.3 * intensity)), token_(newCallToken())
    {
        const double grain = std::max(grainSize, 1.0);
        coarse_ = QSize(std::max(1, static_cast<int>(std::ceil(size.width() / grain))),
                        std::max(1, static_cast<int>(std::ceil(size.height() / grain))));
        const int width = size.width();
        const int n = coarse_.width();
        if (width == n || width == 2 * n || width == 4 * n) {
            return;
        }
        Image noise = Image::uninitialized(coarse_);
        if (noise.isNull()) {
            valid_ = false;
            return;
        }
        const Rows rows = rowsOf(noise);
        ImageThreads::forEachRowBand(coarse_.height(), [&](int begin, int end) {
            Generators::laneNoiseRows(seed, coarse_.width(), begin, end - begin, rows[begin],
                                      rows.stride / static_cast<std::ptrdiff_t>(sizeof(Pixel)));
        });
        // Centred on mid grey, which overlay leaves unchanged, so grain adds texture
        // without darkening the picture.
        spreadAroundGrey(noise, spread_);
        whole_ = noise.resized(QSize(width, coarse_.height()));
        valid_ = !whole_.isNull();
    }

    bool isValid() const { return valid_; }

    // The two widened noise rows the grain of canvas row y is mixed from.
    RowMix mix(int y) const
    {
        const int rows = coarse_.height();
        const Tap t = tapOf(y, static_cast<double>(size_.height()) / rows, rows);
        const Pixel* lower = wideRow(t.lower, -1);
        if (t.weight == 0 || t.lower == t.upper) {
            return {lower, lower, 0};
        }
        return {lower, wideRow(t.upper, t.lower), t.weight};
    }

private:
    const Pixel* wideRow(int j, int keep) const
    {
        if (!whole_.isNull()) {
            return rowsOf(whole_)[j];
        }
        const int width = size_.width();
        return RowBlocks<12>::row(token_, width, coarse_.height(), j, keep, [&](int first, int count, Pixel* out) {
            const int n = coarse_.width();
            const auto stride = static_cast<std::ptrdiff_t>(n) + 2;
            Pixel* padded = scratch<Pixel, 14>(static_cast<std::size_t>(kBlockRows) * static_cast<std::size_t>(stride));
            Generators::laneNoiseRows(seed_, n, first, count, padded + 1, stride);
            for (int i = 0; i < count; ++i) {
                Pixel* p = padded + i * stride;
                spreadRow(p + 1, n, spread_);
                widenRow(p + 1, n, width, nullptr, p, out + static_cast<std::size_t>(i) * width);
            }
        });
    }

    QSize size_;
    QSize coarse_;
    std::uint32_t seed_;
    float spread_;
    std::uint64_t token_;
    Image whole_;  // the noise enlarged across, for other widths
    bool valid_ = true;
};

// ---------------------------------------------------------------------------------------
// The film look's glow made while the grain pass runs: each reduced row is blurred across
// as it is made, each blurred row as soon as the rows below it that it reads exist, and
// each canvas row screened as soon as its two blurred rows do, a few dozen rows behind the
// grain while it is still in cache.

// Reduced rows filtered across, kept for the output rows that read them.
class AcrossRing {
public:
    AcrossRing(const TwoWayBlur& blur, int width, int rowCount)
        : blur_(blur), width_(width), rowCount_(rowCount), slots_(2 * blur.reach() + 1),
          size_(4 * static_cast<std::size_t>(width))
    {
        const auto rows = static_cast<std::size_t>(slots_);
        data_ = scratch<std::uint16_t, 16>(rows * size_);
        taps_ = scratch<const std::uint16_t*, 0>(rows);
        sums_ = scratch<std::uint32_t, 17>(size_);
    }

    void push(int j, const Pixel* row) { blur_.acrossRows.across(row, width_, slot(j)); }

    // Blurred row b; rows b - reach ... b + reach (within the picture) were pushed last.
    void down(int b, Pixel* out)
    {
        const int reach = blur_.reach();
        for (int t = -reach; t <= reach; ++t) {
            taps_[t + reach] = slot(std::clamp(b + t, 0, rowCount_ - 1));
        }
        blur_.downRows.down(taps_, width_, sums_, out);
    }

private:
    std::uint16_t* slot(int j) { return data_ + static_cast<std::size_t>(j % slots_) * size_; }

    const TwoWayBlur& blur_;
    int width_;
    int rowCount_;
    int slots_;
    std::size_t size_;
    std::uint16_t* data_;
    const std::uint16_t** taps_;
    std::uint32_t* sums_;
};

// Rows b of begin ... end - 1 for which wanted(b), blurred from the rows of in into out.
template <class Wanted>
void blurRowsWhere(const TwoWayBlur& blur, Rows in, Rows out, QSize size, int begin, int end, Wanted wanted)
{
    const int rows = size.height();
    const int reach = blur.reach();
    AcrossRing ring(blur, size.width(), rows);
    int pushed = -1;  // the last row pushed: the ring holds the 2 reach rows before it too
    for (int b = begin; b < end; ++b) {
        if (!wanted(b)) {
            continue;
        }
        const int first = pushed >= b - reach ? pushed + 1 : std::max(0, b - reach);
        const int last = std::min(rows - 1, b + reach);
        for (int j = first; j <= last; ++j) {
            ring.push(j, in[j]);
        }
        pushed = std::max(pushed, last);
        ring.down(b, out[b]);
    }
}

// reduce(r) gives the image reduced as r says.
template <class Reduce>
ReducedBlur reducedBlur(const Reduction& r, Reduce reduce)
{
    const int factor = r.factor;
    const Image small = reduce(r);
    if (small.isNull()) {
        return {};
    }
    const TwoWayBlur blur(r);
    if (!blur.isValid()) {
        // Only copies reduced alike both ways come this far.
        return {Blur::gaussian(small, r.sigma, Blur::Edges::clamp), factor};
    }
    Image blurred = Image::uninitialized(small.size());
    if (blurred.isNull()) {
        return {};
    }
    const Rows in = rowsOf(small);
    const Rows out = rowsOf(blurred);
    ImageThreads::forEachRowBand(small.height(), [&](int begin, int end) {
        blurRowsWhere(blur, in, out, small.size(), begin, end, [](int) { return true; });
    });
    return {std::move(blurred), factor};
}

struct StreamedGlow {
    QSize size;             // the canvas
    int factor;             // reduction
    Rows reduced;           // highlights reduced by factor
    Rows blurred;           // the same blurred
    QSize smallSize;
    const TwoWayBlur& blur;

    // The blurred rows canvas row y is mixed from, as Enlarged::mix asks for them.
    std::pair<int, int> glowRowsOf(int y) const
    {
        const Tap t = tapOf(y, static_cast<double>(size.height()) / smallSize.height(), smallSize.height());
        return {t.lower, t.weight == 0 ? t.lower : t.upper};
    }
};

// Bands of reduced rows: a band blurs the rows whose reach stays inside it (or meets the
// picture's edge) and screens the canvas rows mixed from those alone. The rows by a seam
// between two bands are done by whichever of the two finishes second, straight after its
// own rows and without another round of bands; finish() does those of seams between bands
// too thin for that, once every band has made its reduced rows.
template <class MakeSums, class ScreenRow>
class GlowPass {
public:
    GlowPass(const StreamedGlow& glow, MakeSums makeSums, ScreenRow screenRow)
        : g_(glow), makeSums_(makeSums), screenRow_(screenRow),
          blurredInBand_(static_cast<std::size_t>(glow.smallSize.height()), 0),
          screenedInBand_(static_cast<std::size_t>(glow.size.height()), 0),
          bandsDone_(static_cast<std::size_t>(glow.smallSize.height())),
          lowerBegin_(static_cast<std::size_t>(glow.smallSize.height()), 0),
          upperEnd_(static_cast<std::size_t>(glow.smallSize.height()), 0)
    {
    }

    void band(int begin, int end)
    {
        const int rows = g_.smallSize.height();
        const int reach = g_.blur.reach();
        const int height = g_.size.height();
        const int factor = g_.factor;
        const int firstOwn = begin == 0 ? 0 : begin + reach;
        const int endOwn = end == rows ? rows : end - reach;
        AcrossRing ring(g_.blur, g_.smallSize.width(), rows);
        auto sums = makeSums_();
        int nextBlurred = std::max(firstOwn, begin);
        int nextScreened = begin * factor;
        const int lastCanvas = std::min(height, end * factor);
        for (int j = begin; j < end; ++j) {
            BlockReduction::reduceRow(sums, j, g_.size, factor, g_.reduced[j]);
            ring.push(j, g_.reduced[j]);
            while (nextBlurred < endOwn && std::min(nextBlurred + reach, rows - 1) <= j) {
                ring.down(nextBlurred, g_.blurred[nextBlurred]);
                blurredInBand_[static_cast<std::size_t>(nextBlurred)] = 1;
                ++nextBlurred;
            }
            const int grained = std::min(height, (j + 1) * factor);
            while (nextScreened < lastCanvas) {
                const auto [top, bottom] = g_.glowRowsOf(nextScreened);
                if (top < firstOwn) {
                    ++nextScreened;  // by the seam above: finish()
                    continue;
                }
                if (bottom >= endOwn) {
                    nextScreened = lastCanvas;  // by the seam below
                    break;
                }
                if (bottom >= nextBlurred || nextScreened >= grained) {
                    break;
                }
                screenRow_(nextScreened);
                screenedInBand_[static_cast<std::size_t>(nextScreened)] = 1;
                ++nextScreened;
            }
        }
        // The band's side of each of its seams, written before its arrival there.
        if (begin > 0) {
            upperEnd_[static_cast<std::size_t>(begin)] = end;
            arriveAtSeam(begin);
        }
        if (end < rows) {
            lowerBegin_[static_cast<std::size_t>(end)] = begin;
            arriveAtSeam(end);
        }
    }

    // The rows by the seams: blurred rows first (a canvas row may read one of the next
    // band's), then the canvas rows.
    void finish()
    {
        if (std::find(screenedInBand_.begin(), screenedInBand_.end(), 0) == screenedInBand_.end()) {
            return;
        }
        const int rows = g_.smallSize.height();
        ImageThreads::forEachRowBand(rows, [&](int begin, int end) {
            blurRowsWhere(g_.blur, g_.reduced, g_.blurred, g_.smallSize, begin, end,
                          [&](int b) { return blurredInBand_[static_cast<std::size_t>(b)] == 0; });
        });
        ImageThreads::forEachRowBand(g_.size.height(), [&](int begin, int end) {
            for (int y = begin; y < end; ++y) {
                if (screenedInBand_[static_cast<std::size_t>(y)] == 0) {
                    screenRow_(y);
                }
            }
        });
    }

private:
    // The second band to arrive at the seam before reduced row e does its rows.
    void arriveAtSeam(int e)
    {
        if (bandsDone_[static_cast<std::size_t>(e)].fetch_add(1, std::memory_order_acq_rel) == 1) {
            seam(e);
        }
    }

    // The seam before reduced row e, between the bands [lowerBegin, e) and [e, upperEnd), both
    // done: its blurred rows e - reach ... e + reach - 1 read reduced rows of these two bands
    // alone, and the canvas rows left beside it read those and the rows next to them, which
    // the bands blurred. Where each band is 2 reach + 4 rows or more, no other seam's rows
    // come within the canvas rows looked at, so seams on other threads never meet.
    void seam(int e)
    {
        const int reach = g_.blur.reach();
        const int margin = 2 * reach + 4;
        const int lowerBegin = lowerBegin_[static_cast<std::size_t>(e)];
        const int upperEnd = upperEnd_[static_cast<std::size_t>(e)];
        if (e - lowerBegin < margin || upperEnd - e < margin) {
            return;  // to finish()
        }
        blurRowsWhere(g_.blur, g_.reduced, g_.blurred, g_.smallSize, e - reach, e + reach,
                      [&](int b) { return blurredInBand_[static_cast<std::size_t>(b)] == 0; });
        std::fill(blurredInBand_.begin() + (e - reach), blurredInBand_.begin() + (e + reach), 1);
        const int last = std::min(g_.size.height(), (e + reach + 2) * g_.factor);
        for (int y = (e - reach - 2) * g_.factor; y < last; ++y) {
            if (screenedInBand_[static_cast<std::size_t>(y)] == 0) {
                screenRow_(y);
                screenedInBand_[static_cast<std::size_t>(y)] = 1;
            }
        }
    }

    const StreamedGlow& g_;
    MakeSums makeSums_;
    ScreenRow screenRow_;
    std::vector<char> blurredInBand_;
    std::vector<char> screenedInBand_;
    // Per reduced row where a band begins: how many of the two bands beside it are done,
    // where the band above it begins and where the band below it ends.
    std::vector<std::atomic<int>> bandsDone_;
    std::vector<int> lowerBegin_;
    std::vector<int> upperEnd_;
};

// A blur of sigma over the picture that makeSums() reduces (a band's sums, as
// BlockReduction::reduced asks for them), made band by band as the reduced rows are: each
// canvas row y is handed to row(y, blurredRows) as soon as the blurred rows it is enlarged
// from exist, while the canvas rows just reduced are still in cache. False, with nothing
// done, where the blur cannot be streamed or its bitmaps not made.
template <class MakeSums, class Row>
bool streamedBlur(QSize size, const Reduction& r, MakeSums makeSums, Row row)
{
    const int factor = r.factor;
    const TwoWayBlur blur(r);
    if (!blur.isValid()) {
        return false;
    }
    const QSize small = BlockReduction::reducedSize(size, r.across, factor);
    const Image reducedImage = Image::uninitialized(small);
    const Image blurredImage = Image::uninitialized(small);
    if (reducedImage.isNull() || blurredImage.isNull()) {
        return false;
    }
    const Enlarged<1, 19> blurredRows(blurredImage, size);
    const StreamedGlow glow{size, factor, rowsOf(reducedImage), rowsOf(blurredImage), small, blur};
    GlowPass pass(glow, makeSums, [&](int y) { row(y, blurredRows); });
    ImageThreads::forEachRowBand(small.height(), [&](int begin, int end) { pass.band(begin, end); });
    pass.finish();
    return true;
}

} // namespace

Image spotlight(Image canvas, QPointF centre, double radius, double feather, double dimOpacity)
{
    if (canvas.isNull()) {
        return canvas;
    }
    Target target = targetFor(canvas);
    if (target.result.isNull()) {
        return canvas;
    }
    const Pixel fill = PremultipliedColor::fromStraight(0, 0, 0, dimOpacity).toPixel();
    // The mask's levels: white within, black beyond.
    const std::array<Pixel, kSteps + 1> colors = rampColors(kWhite, kBlack);
    std::array<std::uint32_t, kSteps + 1> levels{};
    for (std::size_t i = 0; i < levels.size(); ++i) {
        levels[i] = luminance(colors[i]);
    }
    const Radial radial(centre, radius - feather, radius + feather);
    const int width = target.result.width();
    forEachRadialRow(width, target.result.height(), radial, levels, [&](int y, const Spans& spans, auto factorsAt) {
        const Pixel* in = target.in[y];
        Pixel* out = target.out[y];
        eachSpan(
            spans, width, factorsAt,
            [&](int x0, int count, auto ring) {
                if (count <= 0) {
                    return;
                }
                if constexpr (std::is_same_v<decltype(ring), std::nullptr_t>) {
                    spotlightOuterRun(in + x0, out + x0, count, levels[kSteps], fill);
                } else {
                    spotlightRun(in + x0, out + x0, ring(x0, count), count, fill);
                }
            },
            [&](int x0, int count) {
                if (levels[0] == 255) {
                    copyRun(in + x0, out + x0, count);
                } else {
                    spotlightOuterRun(in + x0, out + x0, count, levels[0], fill);
                }
            });
    });
    return std::move(target.result);
}

Image depthOfField(Image canvas, QPointF centre, double focusRadius, double falloff, double blurRadius)
{
    if (canvas.isNull() || !(blurRadius > 0)) {
        return canvas;
    }
    Target target = targetFor(canvas);
    if (target.result.isNull()) {
        return canvas;
    }
    const std::array<Pixel, kSteps + 1> colors = rampColors(kWhite, kBlack);
    std::array<std::uint32_t, kSteps + 1> levels{};
    for (std::size_t i = 0; i < levels.size(); ++i) {
        levels[i] = luminance(colors[i]);
    }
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
            spans, width, factorsAt,
            [&](int x0, int count, auto ring) {
                if (count <= 0) {
                    return;
                }
                if constexpr (std::is_same_v<decltype(ring), std::nullptr_t>) {
                    if (levels[kSteps] == 0) {
                        // Beyond the ramp: the blurred picture alone.
                        blurredRows.row(y, x0, count, out + x0);
                        return;
                    }
                    std::uint32_t* constant = scratch<std::uint32_t, 4>(static_cast<std::size_t>(width));
                    std::fill(constant, constant + count, levels[kSteps]);
                    blurredRows.row(y, x0, count, blurred + x0);
                    focusRun(in + x0, blurred + x0, constant, out + x0, count);
                } else {
                    if (descending && radial.focusRing(y, in, blurredRows.mix(y), x0, count, out)) {
                        return;
                    }
                    const std::uint32_t* level = ring(x0, count);
                    blurredRows.row(y, x0, count, blurred + x0);
                    focusRun(in + x0, blurred + x0, level, out + x0, count);
                }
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

Image vignette(Image canvas, QPointF centre, double radius, double intensity)
{
    if (canvas.isNull()) {
        return canvas;
    }
    Target target = targetFor(canvas);
    if (target.result.isNull()) {
        return canvas;
    }
    const std::array<Pixel, kSteps + 1> colors =
        rampColors(kClear, PremultipliedColor::fromStraight(0, 0, 0, intensity));
    std::array<std::uint32_t, kSteps + 1> table{};
    std::copy(colors.begin(), colors.end(), table.begin());
    const Radial radial(centre, radius, 2.5 * radius);
    const int width = target.result.width();
    forEachRadialRow(width, target.result.height(), radial, table, [&](int y, const Spans& spans, auto factorsAt) {
        const Pixel* in = target.in[y];
        Pixel* out = target.out[y];
        eachSpan(
            spans, width, factorsAt,
            [&](int x0, int count, auto ring) {
                if (count <= 0) {
                    return;
                }
                if constexpr (std::is_same_v<decltype(ring), std::nullptr_t>) {
                    overOuterRun(in + x0, out + x0, count, table[kSteps]);
                } else {
                    overRun(in + x0, out + x0, ring(x0, count), count);
                }
            },
            [&](int x0, int count) {
                if (table[0] == 0) {
                    copyRun(in + x0, out + x0, count);
                } else {
                    overOuterRun(in + x0, out + x0, count, table[0]);
                }
            });
    });
    return std::move(target.result);
}

Image filmLook(Image canvas, double grainIntensity, double grainSize, double halation, std::uint32_t seed)
{
    if (canvas.isNull() || (!(grainIntensity > 0) && !(halation > 0))) {
        return canvas;
    }
    const int width = canvas.width();
    const int height = canvas.height();
    std::optional<Grain> grain;
    if (grainIntensity > 0) {
        grain.emplace(canvas.size(), grainSize, grainIntensity, seed);
        if (!grain->isValid()) {
            return canvas;
        }
    }
    Target target = targetFor(canvas);
    if (target.result.isNull()) {
        return canvas;
    }
    // Grain overlaid on row y (once), its highlights added to sums (unless null) as it goes:
    // the row halation then reads.
    const auto grainRow = [&](int y, std::uint16_t* sums, bool first) -> const Pixel* {
        if (grain) {
            BlendRows::grainRow(target.in[y], grain->mix(y), target.out[y], width, sums, first);
        } else {
            copyRun(target.in[y], target.out[y], width);
            if (sums != nullptr) {
                addHighlights(target.out[y], width, first, sums);
            }
        }
        return target.out[y];
    };
    if (!(halation > 0)) {
        ImageThreads::forEachRowBand(height, [&](int begin, int end) {
            for (int y = begin; y < end; ++y) {
                grainRow(y, nullptr, false);
            }
        });
        return std::move(target.result);
    }
    const Reduction reduction = glowReductionFor(target.result.size(), 15 * halation);
    const Rows out = target.out;
    if (streamedBlur(
            target.result.size(), reduction,
            [&] { return BlockReduction::HighlightSums(grainRow, width, reduction.factor, reduction.across); },
            [&](int y, const auto& glowRows) { screenMixedRow(out[y], glowRows.mix(y), out[y], width); })) {
        return std::move(target.result);
    }
    const ReducedBlur glow = reducedBlur(reduction, [&](const Reduction& r) {
        return BlockReduction::reduced(target.result.size(), r.across, r.factor,
                                       [&] { return BlockReduction::HighlightSums(grainRow, width, r.factor, r.across); });
    });
    if (glow.small.isNull()) {
        return std::move(target.result);
    }
    const Enlarged glowRows(glow.small, target.result.size());
    ImageThreads::forEachRowBand(height, [&](int begin, int end) {
        for (int y = begin; y < end; ++y) {
            if (y + 2 < end) {
                prefetchRow(out[y + 2], width);
            }
            screenMixedRow(out[y], glowRows.mix(y), out[y], width);
        }
    });
    return std::move(target.result);
}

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
