#pragma once

#include "Capture/InputTracking.h"
#include "Math/Geometry.h"
#include "Math/ProjectTime.h"

#include <chrono>
#include <cstdint>

// What the trackers and the zoom hotkey share: a root-window position in source pixels
// (top-left origin, never clamped; a zero-sized frame divides by 1, never by 0) and a
// steady-clock moment in seconds since the recording's clock origin.
Point sourcePixels(const TrackingGeometry& geometry, double rootX, double rootY);
ProjectTime secondsSince(std::chrono::nanoseconds origin, std::chrono::nanoseconds moment);

// Whether a key press can become a keystroke badge: Control, Option or Command held, or
// one of the keys that show a badge alone (Return, Tab, Space, Delete, Escape, the arrows);
// never the modifier keys themselves. Only such presses keep their characters, so plain
// typing (a password included) never reaches the project.
bool keepsKeystrokeCharacters(int keyCode, std::int64_t modifiers);
