#pragma once

#include "Document/KeyframeTrack.h"

#include <vector>

// One stretch of the recording played at one constant speed.
struct SpeedRampSpan {
    double sourceStart = 0;   // seconds of the recording
    double sourceEnd = 0;
    double speed = 1;

    double outputLength() const { return (sourceEnd - sourceStart) / speed; }
    friend bool operator==(const SpeedRampSpan&, const SpeedRampSpan&) = default;
};

// The time map of one clip's export: the part of the recording the clip shows, cut into
// spans that follow each other without gaps, each played at its speed.
struct SpeedRampPlan {
    std::vector<SpeedRampSpan> spans;
    double outputDuration = 0;   // the sum of the spans' output lengths, each on the 1/600 s grid

    // The recording time shown at `outputSeconds` of the export (clamped to the plan).
    double sourceTime(double outputSeconds) const;
    // The other way: where recording time `sourceSeconds` is shown (clamped to the plan).
    double outputTime(double sourceSeconds) const;
    // The speed the recording plays at around `sourceSeconds`: its span's (the last span's
    // past the end, 1 without spans).
    double speedAt(double sourceSeconds) const;
    // Where the span at `index` begins in the export: the output lengths of the spans
    // before it, each on the 1/600 s grid as in outputDuration.
    double outputStart(std::size_t index) const;
};

// The recording from `sourceStart` to `sourceEnd` (seconds) played at one speed (a positive
// finite number): one span. An end that is not finite (a recording of unknown length) gives
// a plan whose only span never ends.
SpeedRampPlan constantSpeedPlan(double sourceStart, double sourceEnd, double speed = 1.0);

// Each pair of neighbouring keyframes becomes a span at the mean of their speeds, limited
// to 0.1 … 8 (NaN counts as 8). Keyframe times are recording times, limited to the part of
// the recording from `sourceStart` to `sourceEnd`; every span is placed on the recording
// itself, so the result does not depend on the order in which spans are worked out. Before
// the first keyframe the recording plays at the first keyframe's speed, after the last at
// the last one's (each limited alike). Keyframe times lie on a 1/600 s grid; the plan
// starts and ends exactly at `sourceStart` and `sourceEnd`. Fewer than two keyframes give
// no plan at all (an empty span list).
SpeedRampPlan planSpeedRamp(const KeyframeTrack<double>& ramp, double sourceStart, double sourceEnd);
