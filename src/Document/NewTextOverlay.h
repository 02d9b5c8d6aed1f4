#pragma once

#include "Document/TextOverlay.h"

#include <string>

// The overlay the editor adds from a preset, shown over `shownAt` (see overlayPlacement),
// fading in. Defined with TextOverlay; kept apart so that the many users of TextOverlay.h
// do not see it.
inline constexpr double kNewTextOverlaySeconds = 3;
TextOverlay newTextOverlay(TimeRange shownAt, std::string text, TextStyle style, TextOverlay::Position position);
