#pragma once

#include "Document/KeyframeTrack.h"
#include "Math/NormalizedGeometry.h"

#include <limits>

// Zoom tracks made from clicks and from manual marks: windows of the source frame.
using ZoomTrack = KeyframeTrack<NormalizedRect>;

// Inserts a zoom keyframe unless its time or window is not finite: one NaN in a zoom
// track would make the whole project impossible to save.
void insertFiniteZoomKeyframe(ZoomTrack& track, ProjectTime time, const NormalizedRect& window,
                              const EasingCurve& easing);

// Whether a size, duration or magnification can make finite zoom windows.
inline bool isPositiveFinite(double value)
{
    return value > 0 && value < std::numeric_limits<double>::infinity();
}
