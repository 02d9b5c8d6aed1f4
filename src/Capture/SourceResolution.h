#pragma once

#include "Capture/CaptureSource.h"
#include "Math/Geometry.h"
#include "Platform/X11/ScreenGrabber.h"
#include "Platform/X11/ShareableContent.h"

#include <memory>
#include <optional>

class ScreenCastSession;

// A capture source found again in fresh shareable content: what to grab, the captured
// area in root-window coordinates and the size in pixels of what is recorded.
struct ResolvedSource {
    GrabTarget target;
    Rect sourceFrame;
    Size frameSize;
    // On Wayland: the session the desktop granted, whose stream is recorded.
    std::shared_ptr<ScreenCastSession> screenCast;
};

// None when the display, window or application is gone (or an application source has no
// identifier, or there is no display to show it on).
std::optional<ResolvedSource> resolveSource(const ShareableContent& content, const CaptureSource& source);
