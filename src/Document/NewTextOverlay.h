#pragma once

#include "Document/TextOverlay.h"

#include <string>

// The overlay the editor adds from a preset: three seconds from the middle of the clip less
// one and a half (never before 0, also for a NaN duration), fading in. Defined with
// TextOverlay; kept apart so that the many users of TextOverlay.h do not see it.
TextOverlay newTextOverlay(double clipTimelineDuration, std::string text, TextStyle style, TextOverlay::Position position);
