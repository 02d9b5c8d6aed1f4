#include "Compositor/CinematicEffects.h"

#include "Compositor/CinematicRamps.h"

#include <array>
#include <cstddef>
#include <cstdint>
#include <type_traits>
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
    // The mask's levels: white within, black beyond.
    const std::array<Pixel, kSteps + 1> colors = rampColors(kWhite, kBlack);
    std::array<std::uint32_t, kSteps + 1> levels{};
    for (std::size_t i = 0; i < levels.size(); ++i) {
        levels[i] = luminance(colors[i]);
    }
    const Radial radial(centre, radius - feather, radius + feather);
    const int width = target.result.width();
    forEachRadialRow(width, target.result.height(), radial, levels, [&](int y, const Spans& spans, auto factorsAt) {
        const Pixel* in = target.in[y];
        Pixel* out = target.out[y];
        eachSpan(
            spans, width, factorsAt,
            [&](int x0, int count, auto ring) {
                if (count <= 0) {
                    return;
                }
                if constexpr (std::is_same_v<decltype(ring), std::nullptr_t>) {
                    spotlightOuterRun(in + x0, out + x0, count, levels[kSteps], fill);
                } else {
                    spotlightRun(in + x0, out + x0, ring(x0, count), count, fill);
                }
            },
            [&](int x0, int count) {
                if (levels[0] == 255) {
                    copyRun(in + x0, out + x0, count);
                } else {
                    spotlightOuterRun(in + x0, out + x0, count, levels[0], fill);
                }
            });
    });
    return std::move(target.result);
}

} // namespace CinematicEffects
