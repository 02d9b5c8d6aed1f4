#pragma once

#include <functional>
#include <optional>
#include <string>

// How this desktop's screen is recorded: through the X server, or on a Wayland desktop
// through the screen-sharing portal (the X server there sees only X clients).
enum class CapturePath { x11Grab, screenCastPortal };

// The path for a session described by its environment (a look-up of a variable, none when
// unset): VELNOR_CAPTURE_PATH = "x11" or "portal" forces one; otherwise a Wayland session
// (XDG_SESSION_TYPE=wayland, or WAYLAND_DISPLAY set) records through the portal.
CapturePath capturePathFor(const std::function<std::optional<std::string>(const char* name)>& environment);
// The path for this process.
CapturePath currentCapturePath();
