#pragma once

#include "Document/Recording/ZoomKeyframes.h"
#include "Document/AutoZoomConfig.h"
#include "Math/Geometry.h"
#include "Math/ProjectTime.h"

#include <cstddef>
#include <span>

// A zoom mark dropped with the hotkey while recording: when (seconds since the hotkey
// started) and where the pointer was (source pixels, top-left origin).
struct ManualZoomEvent {
    ProjectTime time;
    double cursorX = 0;
    double cursorY = 0;

    bool operator==(const ManualZoomEvent&) const = default;
};

std::size_t hashValue(const ManualZoomEvent& mark);

// The zoom track of a recording's marks, in the form the auto-zoom engine makes: from the
// full frame, each accepted mark eases in over 0.6 × zoomInDuration to arrive at the mark,
// holds 1 s and eases out over zoomOutDuration. A mark sooner than minHoldDuration after
// the previous zoom's end is skipped. No marks, or a duration, source size or zoom level
// that is not a positive finite number, give an empty track.
ZoomTrack zoomTrackFromMarks(std::span<const ManualZoomEvent> marks, Size sourceSize, const AutoZoomConfig& config,
                             ProjectTime clipDuration);
