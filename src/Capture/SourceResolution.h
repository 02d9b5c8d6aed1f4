#pragma once

#include "Capture/CaptureSource.h"
#include "Math/Geometry.h"
#include "Platform/X11/ScreenGrabber.h"
#include "Platform/X11/ShareableContent.h"

#include <optional>

// A capture source found again in fresh shareable content: what to grab, the captured
// area in root-window coordinates and the size in pixels of what is recorded.
struct ResolvedSource {
    GrabTarget target;
    Rect sourceFrame;
    Size frameSize;
};

// None when the display, window or application is gone (or an application source has no
// identifier, or there is no display to show it on).
std::optional<ResolvedSource> resolveSource(const ShareableContent& content, const CaptureSource& source);
