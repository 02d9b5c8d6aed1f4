#pragma once

#include "Capture/InputTracking.h"
#include "Math/Geometry.h"
#include "Math/ProjectTime.h"

#include <chrono>

// What the trackers and the zoom hotkey share: a root-window position in source pixels
// (top-left origin, never clamped; a zero-sized frame divides by 1, never by 0) and a
// steady-clock moment in seconds since the recording's clock origin.
Point sourcePixels(const TrackingGeometry& geometry, double rootX, double rootY);
ProjectTime secondsSince(std::chrono::nanoseconds origin, std::chrono::nanoseconds moment);
