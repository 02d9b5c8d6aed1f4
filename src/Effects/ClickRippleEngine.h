#pragma once

#include "Document/Recording/InputEvent.h"
#include "Document/CursorStyle.h"

#include <span>
#include <vector>

// A click ring alive at some moment.
struct ActiveRipple {
    double originX = 0;  // the click position as recorded (source pixels)
    double originY = 0;
    double progress = 0;  // 0 at the click, 1 when the ring ends
    double radius = 0;
    double opacity = 0;

    bool operator==(const ActiveRipple&) const = default;
};

namespace ClickRippleEngine {

// The rings of every mouse-down whose age at `time` lies within 0...style.duration, in
// event order. Nothing when the style is off or its duration is not above 0.
std::vector<ActiveRipple> ripples(std::span<const InputEvent> events, ProjectTime time, const ClickRippleStyle& style);

} // namespace ClickRippleEngine
