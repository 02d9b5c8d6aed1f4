/*
 * Dims the canvas towards black away from centre by mixing in a black of dimOpacity along a radial
 * ramp; a null canvas, or one no target can be made for, comes back as it was.
 */
#include "Compositor/CinematicEffects.h"

#include "Compositor/CinematicRamps.h"

#include <cstdint>
#include <utility>

namespace CinematicEffects {

Image spotlight(Image canvas, QPointF centre, double radius, double feather, double dimOpacity)
{
    if (canvas.isNull()) {
        return canvas;
    }
    Target target = targetFor(canvas);
    if (target.result.isNull()) {
        return canvas;
    }
    const Pixel fill = PremultipliedColor::fromStraight(0, 0, 0, dimOpacity).toPixel();
    // The soft edge straddles radius: with radius 100 and feather 20 the ramp runs from 80 to 120.
    mixAlongRamp(
        target, Radial(centre, radius - feather, radius + feather), maskLevels(), 255,
        [&](const Pixel* in, Pixel* out, int count, std::uint32_t level) { spotlightOuterRun(in, out, count, level, fill); },
        [&](const Pixel* in, Pixel* out, const std::uint32_t* levels, int count) {
            spotlightRun(in, out, levels, count, fill);
        });
    return std::move(target.result);
}

} // namespace CinematicEffects
