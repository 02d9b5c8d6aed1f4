/*
 * Darkens the canvas outwards from centre, along a radial ramp from clear to black at intensity,
 * and hands it back as it was when it is null or gets no target.
 */
#include "Compositor/CinematicEffects.h"

#include "Compositor/CinematicRamps.h"

#include <algorithm>
#include <array>
#include <cstdint>
#include <utility>

namespace CinematicEffects {

Image vignette(Image canvas, QPointF centre, double radius, double intensity)
{
    if (canvas.isNull()) {
        return canvas;
    }
    Target target = targetFor(canvas);
    if (target.result.isNull()) {
        return canvas;
    }
    const std::array<Pixel, kSteps + 1> colors =
        rampColors(kClear, PremultipliedColor::fromStraight(0, 0, 0, intensity));
    std::array<std::uint32_t, kSteps + 1> table{};
    std::copy(colors.begin(), colors.end(), table.begin());
    // With radius 200 the ramp starts at 200 and ends at 500.
    mixAlongRamp(target, Radial(centre, radius, 2.5 * radius), table, 0, overOuterRun, overRun);
    return std::move(target.result);
}

} // namespace CinematicEffects
