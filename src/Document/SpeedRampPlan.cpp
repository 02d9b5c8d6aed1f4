#include "Document/SpeedRampPlan.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace {

double rampOnGrid(double seconds) { return std::round(seconds * 600.0) / 600.0; }

double limitedSpeed(double speed)
{
    if (std::isnan(speed))
        return 8.0;
    return std::clamp(speed, 0.1, 8.0);
}

double spanSpeed(double a, double b) { return limitedSpeed((a + b) * 0.5); }

} // namespace

double SpeedRampPlan::outputStart(std::size_t index) const
{
    double start = 0;
    for (std::size_t i = 0; i < index && i < spans.size(); ++i)
        start += rampOnGrid(spans[i].outputLength());
    return start;
}

double SpeedRampPlan::outputTime(double sourceSeconds) const
{
    if (spans.empty())
        return sourceSeconds;
    double start = 0;
    for (const SpeedRampSpan& span : spans) {
        if (sourceSeconds < span.sourceEnd || &span == &spans.back()) {
            const double into = std::clamp(sourceSeconds, span.sourceStart, span.sourceEnd) - span.sourceStart;
            return std::min(start + into / span.speed, outputDuration);
        }
        start += rampOnGrid(span.outputLength());
    }
    return outputDuration;
}

double SpeedRampPlan::speedAt(double sourceSeconds) const
{
    for (const SpeedRampSpan& span : spans)
        if (sourceSeconds < span.sourceEnd)
            return span.speed;
    return spans.empty() ? 1.0 : spans.back().speed;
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

SpeedRampPlan constantSpeedPlan(double sourceStart, double sourceEnd, double speed)
{
    SpeedRampPlan plan;
    plan.spans.push_back({sourceStart, sourceEnd, speed});
    plan.outputDuration =
        std::isfinite(sourceEnd) ? (sourceEnd - sourceStart) / speed : std::numeric_limits<double>::infinity();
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

    // A keyframe's time on the grid, inside the clip's part. The in and out points need not
    // lie on the grid: a time that rounds past one of them, or to less than a step inside
    // it, is that point, so no span reaches outside the part or is shorter than a step.
    const auto placed = [&](double seconds) {
        constexpr double kStep = 1.0 / 600;
        constexpr double kRounding = 1e-9;
        const double onGrid = rampOnGrid(std::clamp(seconds, first, last));
        if (onGrid < first + kStep - kRounding)
            return first;
        if (onGrid > last - kStep + kRounding)
            return last;
        return onGrid;
    };

    std::vector<SpeedRampSpan> ramped;
    for (std::size_t i = 0; i + 1 < keys.size(); ++i) {
        const double a = keys[i].time.seconds;
        const double b = keys[i + 1].time.seconds;
        if (!(a < b))
            continue;
        const double start = placed(a);
        const double end = placed(b);
        // Later pairs never reach back before an earlier one's end.
        const double from = ramped.empty() ? start : std::max(start, ramped.back().sourceEnd);
        if (end > from)
            ramped.push_back({from, end, spanSpeed(keys[i].value, keys[i + 1].value)});
    }

    // Before the first keyframe the first one's speed holds, after the last the last one's.
    const double leadIn = ramped.empty() ? placed(keys.front().time.seconds) : ramped.front().sourceStart;
    double cursor = first;
    if (leadIn > cursor) {
        plan.spans.push_back({cursor, leadIn, limitedSpeed(keys.front().value)});
        cursor = leadIn;
    }
    for (const SpeedRampSpan& span : ramped) {
        if (span.sourceStart > cursor)
            plan.spans.push_back({cursor, span.sourceStart, 1.0});   // only keyframes out of time order leave a gap
        plan.spans.push_back(span);
        cursor = span.sourceEnd;
    }
    if (last > cursor)
        plan.spans.push_back({cursor, last, limitedSpeed(keys.back().value)});
    if (plan.spans.empty())
        plan.spans.push_back({first, last, limitedSpeed(keys.back().value)});
    plan.outputDuration = plan.outputStart(plan.spans.size());
    return plan;
}
