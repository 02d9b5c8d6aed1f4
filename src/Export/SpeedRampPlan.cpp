/*
 * Turns speed keyframes into constant-speed spans in two passes: the first makes a span from each
 * usable keyframe pair, the second fills the stretches between and around them at speed 1. For a
 * 10 s movie with keys at 2 s (speed 1) and 4 s (speed 3), the spans are 0 to 2 at 1, 2 to 4 at 2
 * and 4 to 10 at 1, which play for 2 + 1 + 6 = 9 s.
 */
#include "Export/SpeedRampPlan.h"

#include <algorithm>
#include <cmath>

namespace {

double onGrid(double seconds) { return std::round(seconds * 600.0) / 600.0; }

double spanSpeed(double a, double b)
{
    const double mean = (a + b) * 0.5;
    // Tested first because std::clamp does not turn a NaN into a limit.
    if (std::isnan(mean))
        return 8.0;
    return std::clamp(mean, 0.1, 8.0);
}

} // namespace

SpeedRampPlan planSpeedRamp(const KeyframeTrack<double>& ramp, double duration)
{
    SpeedRampPlan plan;
    const auto& keys = ramp.keyframes();
    if (keys.size() < 2)
        return plan;
    const double total = std::isfinite(duration) && duration > 0 ? duration : 0;
    const double divisor = std::max(total, 0.01);

    std::vector<SpeedRampSpan> ramped;
    for (std::size_t i = 0; i + 1 < keys.size(); ++i) {
        const double fa = keys[i].time.seconds / divisor;
        const double fb = keys[i + 1].time.seconds / divisor;
        // Written as a negation so that NaN times are skipped along with equal or backward ones.
        if (!(fa < fb))
            continue;
        const double start = onGrid(std::clamp(fa * total, 0.0, total));
        const double end = onGrid(std::clamp(fb * total, 0.0, total));
        // Later pairs never reach back before an earlier one's end.
        const double from = ramped.empty() ? start : std::max(start, ramped.back().sourceEnd);
        if (end > from)
            ramped.push_back({from, end, spanSpeed(keys[i].value, keys[i + 1].value)});
    }

    double cursor = 0;
    for (const SpeedRampSpan& span : ramped) {
        if (span.sourceStart > cursor)
            plan.spans.push_back({cursor, span.sourceStart, 1.0});
        plan.spans.push_back(span);
        cursor = span.sourceEnd;
    }
    if (onGrid(total) > cursor)
        plan.spans.push_back({cursor, onGrid(total), 1.0});
    // Reached when the duration is zero or rounds to zero on the grid.
    if (plan.spans.empty())
        plan.spans.push_back({0, onGrid(total), 1.0});
    for (const SpeedRampSpan& span : plan.spans)
        plan.outputDuration += onGrid(span.outputLength());
    return plan;
}
