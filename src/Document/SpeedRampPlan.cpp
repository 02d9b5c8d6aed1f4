#include "Document/SpeedRampPlan.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace {

double rampOnGrid(double seconds) { return std::round(seconds * 600.0) / 600.0; }

double spanSpeed(double a, double b)
{
    const double mean = (a + b) * 0.5;
    if (std::isnan(mean))
        return 8.0;
    return std::clamp(mean, 0.1, 8.0);
}

} // namespace

double SpeedRampPlan::outputStart(std::size_t index) const
{
    double start = 0;
    for (std::size_t i = 0; i < index && i < spans.size(); ++i)
        start += rampOnGrid(spans[i].outputLength());
    return start;
}

double SpeedRampPlan::sourceTime(double outputSeconds) const
{
    if (spans.empty())
        return outputSeconds;
    double start = 0;
    for (const SpeedRampSpan& span : spans) {
        const double length = rampOnGrid(span.outputLength());
        if (outputSeconds < start + length || &span == &spans.back()) {
            const double into = std::clamp(outputSeconds - start, 0.0, length);
            return std::min(span.sourceStart + into * span.speed, span.sourceEnd);
        }
        start += length;
    }
    return spans.back().sourceEnd;
}

SpeedRampPlan constantSpeedPlan(double sourceStart, double sourceEnd)
{
    SpeedRampPlan plan;
    plan.spans.push_back({sourceStart, sourceEnd, 1.0});
    plan.outputDuration = std::isfinite(sourceEnd) ? sourceEnd - sourceStart : std::numeric_limits<double>::infinity();
    return plan;
}

SpeedRampPlan planSpeedRamp(const KeyframeTrack<double>& ramp, double sourceStart, double sourceEnd)
{
    SpeedRampPlan plan;
    const auto& keys = ramp.keyframes();
    if (keys.size() < 2)
        return plan;
    const double first = std::isfinite(sourceStart) ? std::max(sourceStart, 0.0) : 0.0;
    const double last = std::isfinite(sourceEnd) && sourceEnd > first ? sourceEnd : first;

    std::vector<SpeedRampSpan> ramped;
    for (std::size_t i = 0; i + 1 < keys.size(); ++i) {
        const double a = keys[i].time.seconds;
        const double b = keys[i + 1].time.seconds;
        if (!(a < b))
            continue;
        const double start = rampOnGrid(std::clamp(a, first, last));
        const double end = rampOnGrid(std::clamp(b, first, last));
        // Later pairs never reach back before an earlier one's end.
        const double from = ramped.empty() ? start : std::max(start, ramped.back().sourceEnd);
        if (end > from)
            ramped.push_back({from, end, spanSpeed(keys[i].value, keys[i + 1].value)});
    }

    double cursor = rampOnGrid(first);
    for (const SpeedRampSpan& span : ramped) {
        if (span.sourceStart > cursor)
            plan.spans.push_back({cursor, span.sourceStart, 1.0});
        plan.spans.push_back(span);
        cursor = span.sourceEnd;
    }
    if (rampOnGrid(last) > cursor)
        plan.spans.push_back({cursor, rampOnGrid(last), 1.0});
    if (plan.spans.empty())
        plan.spans.push_back({rampOnGrid(first), rampOnGrid(last), 1.0});
    plan.outputDuration = plan.outputStart(plan.spans.size());
    return plan;
}
