#pragma once

#include <cstdint>

// Asks the window manager to keep a top-level window of this process on every workspace:
// _NET_WM_STATE gains _NET_WM_STATE_STICKY and _NET_WM_DESKTOP becomes 0xFFFFFFFF.
// Call it on the unmapped window just before each show: a window manager drops both
// properties when the window is withdrawn, and Qt merges its own states into the
// existing _NET_WM_STATE when it maps. Does nothing off X11 (tests' offscreen platform).
void keepOnEveryWorkspace(std::uint32_t windowID);
