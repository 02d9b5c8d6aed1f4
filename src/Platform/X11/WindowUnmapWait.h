#pragma once

#include <chrono>
#include <cstdint>

// Waits, on a connection of its own, until the X server has `window` off the screen: the
// window itself not viewable, nor the frame a window manager put around it (gone, or
// unmapped). Returns at once when it is already so; returns false when `limit` passed
// first or there is no X server. Blocks the calling thread.
bool waitUntilWindowUnmapped(std::uint32_t window, std::chrono::milliseconds limit);
