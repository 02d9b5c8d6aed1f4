#pragma once

#include "Document/KeyframeTrack.h"

#include <vector>

// One stretch of the rendered movie played at one constant speed.
struct SpeedRampSpan {
    double sourceStart = 0;   // seconds of the rendered movie
    double sourceEnd = 0;
    double speed = 1;

    double outputLength() const { return (sourceEnd - sourceStart) / speed; }
    friend bool operator==(const SpeedRampSpan&, const SpeedRampSpan&) = default;
};

struct SpeedRampPlan {
    // Spans covering 0 … the movie's duration in order, without gaps; stretches outside
    // every keyframe pair play at speed 1.
    std::vector<SpeedRampSpan> spans;
    double outputDuration = 0;
};

// Each pair of neighbouring keyframes becomes a span at the mean of their speeds, limited
// to 0.1 … 8 (NaN counts as 8). Keyframe times are read against a movie of `duration`
// seconds (at least 0.01 s) and every span is placed on the original movie, so the result
// does not depend on the order in which spans are worked out. Times lie on a 1/600 s grid.
// Fewer than two keyframes give no plan at all (an empty span list).
SpeedRampPlan planSpeedRamp(const KeyframeTrack<double>& ramp, double duration);
