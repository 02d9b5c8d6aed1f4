#pragma once

#include "Platform/X11/X11Error.h"
#include "Support/Result.h"

#include <cstdint>
#include <memory>
#include <optional>

struct PointerPosition {
    int x = 0;   // root-window pixels, origin top left
    int y = 0;
    bool operator==(const PointerPosition&) const = default;
};

struct ActiveWindow {
    std::uint32_t windowID = 0;
    std::optional<std::uint32_t> processID;   // _NET_WM_PID, when the window carries one
};

// Asks the X server where the pointer is and which window the window manager shows as
// active, on a connection of its own. One object belongs to one thread.
class DesktopState {
public:
    static Result<std::unique_ptr<DesktopState>, X11Error> open();
    ~DesktopState();
    DesktopState(const DesktopState&) = delete;
    DesktopState& operator=(const DesktopState&) = delete;

    // Fails when the connection is lost.
    Result<PointerPosition, X11Error> pointer();
    // _NET_ACTIVE_WINDOW of the root; none when no window manager publishes one.
    std::optional<ActiveWindow> activeWindow();

private:
    DesktopState();
    struct Impl;
    std::unique_ptr<Impl> impl_;
};
