/*
 * Chooses between X11 grabbing and the portal from environment variables, looked up through a
 * function so that the choice does not depend on the real process environment.
 */
#include "Capture/CapturePath.h"

#include <cstdlib>

CapturePath capturePathFor(const std::function<std::optional<std::string>(const char* name)>& environment)
{
    const std::optional<std::string> forced = environment("VELNOR_CAPTURE_PATH");
    if (forced == "x11")
        return CapturePath::x11Grab;
    // Any other forced value is ignored and the session decides.
    if (forced == "portal")
        return CapturePath::screenCastPortal;
    const std::optional<std::string> wayland = environment("WAYLAND_DISPLAY");
    // An empty WAYLAND_DISPLAY counts as unset.
    if (environment("XDG_SESSION_TYPE") == "wayland" || (wayland && !wayland->empty()))
        return CapturePath::screenCastPortal;
    return CapturePath::x11Grab;
}

CapturePath currentCapturePath()
{
    return capturePathFor([](const char* name) -> std::optional<std::string> {
        const char* value = std::getenv(name);
        return value ? std::optional<std::string>(value) : std::nullopt;
    });
}
