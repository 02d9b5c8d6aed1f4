#pragma once

#include "Math/Numeric.h"
#include "Platform/Image/BlendRows.h"
#include "Platform/Image/FrameRows.h"
#include "Platform/Image/ParallelRows.h"
#include "Platform/Image/PixelMath.h"
#include "Platform/Image/PixelRows.h"

#include <QPointF>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <utility>

// What the spotlight, the depth of field and the vignette share (Cinematic*.cpp only):
// the radial ramp each effect mixes by, and the row scaffolding of a whole-frame pass.
namespace CinematicEffects {

using namespace BlendRows;
using namespace PixelMath;
using namespace PixelRows;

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
inline std::array<Pixel, kSteps + 1> rampColors(const PremultipliedColor& a, const PremultipliedColor& b)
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

inline bool isDescendingLevels(const std::array<std::uint32_t, kSteps + 1>& table)
{
    for (std::uint32_t i = 0; i <= kSteps; ++i) {
        if (table[i] != (((kSteps - i) * 255 + kSteps / 2) >> 10)) {
            return false;
        }
    }
    return true;
}

// The per-pixel factors of a ring span: table[step].
inline void ringFactors(const Radial& radial, const std::array<std::uint32_t, kSteps + 1>& table, bool descending, int y,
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

// Calls outer(x0, count) over the spans of a row beyond the outer radius and ring(x0,
// count) over those between the radii, each only where it holds a pixel; inner(x0, count)
// gets the span within the inner radius, empty or not.
template <class Outer, class Ring, class Inner>
void eachSpan(const Spans& s, int width, Outer outer, Ring ring, Inner inner)
{
    const auto nonEmpty = [](auto& run, int x0, int count) {
        if (count > 0) {
            run(x0, count);
        }
    };
    nonEmpty(outer, 0, s.ringBegin);
    nonEmpty(ring, s.ringBegin, s.innerBegin - s.ringBegin);
    inner(s.innerBegin, s.innerEnd - s.innerBegin);
    nonEmpty(ring, s.innerEnd, s.ringEnd - s.innerEnd);
    nonEmpty(outer, s.ringEnd, width - s.ringEnd);
}

// The levels of a mask white within the ramp and black beyond it.
inline std::array<std::uint32_t, kSteps + 1> maskLevels()
{
    const std::array<Pixel, kSteps + 1> colors = rampColors(kWhite, kBlack);
    std::array<std::uint32_t, kSteps + 1> levels{};
    for (std::size_t i = 0; i < levels.size(); ++i) {
        levels[i] = luminance(colors[i]);
    }
    return levels;
}

// A whole-frame pass that mixes each pixel of the canvas by the ramp's factor table[step]:
// ringRun(in, out, factors, count) where the factor changes along the run, constantRun(in,
// out, count, factor) where one step holds throughout, and a copy within the inner radius
// when its factor is `unchanged`, the one that leaves a pixel as it is.
template <class ConstantRun, class RingRun>
void mixAlongRamp(Target& target, const Radial& radial, const std::array<std::uint32_t, kSteps + 1>& table,
                  std::uint32_t unchanged, ConstantRun constantRun, RingRun ringRun)
{
    const int width = target.result.width();
    forEachRadialRow(width, target.result.height(), radial, table, [&](int y, const Spans& spans, auto factorsAt) {
        const Pixel* in = target.in[y];
        Pixel* out = target.out[y];
        eachSpan(
            spans, width, [&](int x0, int count) { constantRun(in + x0, out + x0, count, table[kSteps]); },
            [&](int x0, int count) { ringRun(in + x0, out + x0, factorsAt(x0, count), count); },
            [&](int x0, int count) {
                if (table[0] == unchanged) {
                    copyRun(in + x0, out + x0, count);
                } else {
                    constantRun(in + x0, out + x0, count, table[0]);
                }
            });
    });
}

} // namespace CinematicEffects
