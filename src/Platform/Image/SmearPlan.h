#pragma once

#include <QPointF>
#include <QSize>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <vector>

// What the motion blurs of Blur.h weigh, apart from how their rows are made: the zoom
// blur's passes and the directional blur's taps.
namespace SmearPlan {

// The zoom blur makes this many passes at most.
constexpr int kMostPasses = 8;

// Where output index i samples a source of n pixels scaled by factor about centre: the
// lower index, the upper one and the upper one's weight in 256ths; edges repeat.
struct ScaleTap {
    int lower;
    int upper;
    std::uint32_t weight;
};

// Inline: the zoom asks for one a column or a row at a time.
inline ScaleTap scaleTapOf(int i, double centre, double factor, int n)
{
    const double s = centre + (i - centre) * factor;
    if (!(s >= 0)) {
        return {0, 0, 0};
    }
    if (s >= n - 1) {
        return {n - 1, n - 1, 0};
    }
    // Both values below are non-negative and small, where a conversion to an integer is the
    // floor, without the floor's longer sequence on processors that have no instruction for it.
    auto index = static_cast<int>(s);
    // Rounded half up, as std::lround rounds these non-negative values, without its call.
    const double scaled = (s - index) * 256;
    const auto whole = static_cast<std::uint32_t>(scaled);
    auto weight = whole + (scaled - whole >= 0.5 ? 1u : 0u);
    if (weight == 256) {
        weight = 0;
        ++index;
    }
    return {index, std::min(index + 1, n - 1), weight};
}

// The zoom blur's passes, first to last, by the factor each scales the picture about the
// centre; none where the zoom leaves the picture as it is. Each pass averages the picture
// with its scaled copy, rounding up in the first pass and every second one after it. A
// directional blur of lineRadius along lineAngle that follows the zoom lets its samples lie
// further apart along the line.
std::vector<double> zoomFactors(QSize size, QPointF centre, double amount, double lineRadius = 0,
                                double lineAngle = 0);

// A tap of the directional blur: a pixel offset and its weight in 256ths.
struct Tap {
    int dx;
    int dy;
    std::uint16_t weight;
};

// The directional blur's taps, whose weights sum to 256, by row and then column; none
// where the blur leaves the picture as it is.
std::vector<Tap> lineTaps(QSize size, double radius, double angle);

} // namespace SmearPlan
