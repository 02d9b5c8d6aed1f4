/*
 * Adds a keyframe to a zoom track after checking its time and all four window numbers; one that
 * fails is dropped without a signal.
 */
#include "Document/Recording/ZoomKeyframes.h"

#include <cmath>

void insertFiniteZoomKeyframe(ZoomTrack& track, ProjectTime time, const NormalizedRect& window,
                              const EasingCurve& easing)
{
    if (std::isfinite(time.seconds) && std::isfinite(window.x) && std::isfinite(window.y) &&
        std::isfinite(window.width) && std::isfinite(window.height))
        track.insert(Keyframe<NormalizedRect>{time, window, easing});
}
