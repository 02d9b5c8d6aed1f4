#pragma once

#include "Platform/X11/X11Error.h"
#include "Support/Result.h"

#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <vector>

struct xcb_connection_t;

// Tells this process's own top-level windows from the others', by the _NET_WM_PID the
// toolkit sets on each client window; a window manager's frame counts as ours when the
// client inside it is. Answers are kept per window until the window is gone from a listing;
// a window that names no process yet is asked again.
class OwnWindowLookup {
public:
    OwnWindowLookup(xcb_connection_t* connection, std::uint32_t root);

    bool isOwn(std::uint32_t topLevel);
    // The child of the root that holds `window` (itself when it is one); 0 when gone.
    std::uint32_t topLevelOf(std::uint32_t window);
    // Drops the answers for windows not in `present`.
    void keepOnly(const std::vector<std::uint32_t>& present);

private:
    // True or false when a process is named on the window or inside it; nothing when none is.
    std::optional<bool> carriesOwnProcess(std::uint32_t window, int depth);

    xcb_connection_t* connection_;
    std::uint32_t root_;
    std::uint32_t pidAtom_ = 0;
    std::map<std::uint32_t, bool> known_;
};

// Whether display grabs on this X server can rebuild what lies under our own windows, so
// that they stay out of the picture: it needs the Composite extension. False without an
// X server. One short round trip on a connection of its own.
bool ownWindowsCanBeKeptOutOfDisplays();

// Whether the pointer stands on, or the keyboard focus is in, one of this process's
// windows: the recorder keeps input on its own panel out of what it records. One object
// belongs to one thread.
class OwnWindowProbe {
public:
    static Result<std::unique_ptr<OwnWindowProbe>, X11Error> open();
    ~OwnWindowProbe();
    OwnWindowProbe(const OwnWindowProbe&) = delete;
    OwnWindowProbe& operator=(const OwnWindowProbe&) = delete;

    bool pointerIsOnOwnWindow();
    bool focusIsInOwnWindow();

private:
    OwnWindowProbe();
    struct Impl;
    std::unique_ptr<Impl> impl_;
};
