#pragma once

#include "Document/Recording/CursorTrack.h"
#include "Math/Geometry.h"

#include <optional>

// The cursor path as drawn: a critically damped spring over the recorded samples, and
// the position at any time between them.
namespace CursorSmoothing {

// Same samples, times and pressures, with smoothed positions. Larger strength, softer
// spring; a strength not above 0 (or NaN), or fewer than 2 samples, returns the input.
// A gap of more than 0.1 s between samples restarts the spring at the new sample.
CursorTrack smooth(const CursorTrack& track, double strength);

// The position at `time`, linearly interpolated between samples and held at the ends;
// nothing for an empty track.
std::optional<Point> sample(const CursorTrack& track, ProjectTime time);

} // namespace CursorSmoothing
