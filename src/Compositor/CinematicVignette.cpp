#include "Compositor/CinematicEffects.h"

#include "Compositor/CinematicRamps.h"

#include <algorithm>
#include <array>
#include <cstdint>
#include <type_traits>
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
    const Radial radial(centre, radius, 2.5 * radius);
    const int width = target.result.width();
    forEachRadialRow(width, target.result.height(), radial, table, [&](int y, const Spans& spans, auto factorsAt) {
        const Pixel* in = target.in[y];
        Pixel* out = target.out[y];
        eachSpan(
            spans, width, factorsAt,
            [&](int x0, int count, auto ring) {
                if (count <= 0) {
                    return;
                }
                if constexpr (std::is_same_v<decltype(ring), std::nullptr_t>) {
                    overOuterRun(in + x0, out + x0, count, table[kSteps]);
                } else {
                    overRun(in + x0, out + x0, ring(x0, count), count);
                }
            },
            [&](int x0, int count) {
                if (table[0] == 0) {
                    copyRun(in + x0, out + x0, count);
                } else {
                    overOuterRun(in + x0, out + x0, count, table[0]);
                }
            });
    });
    return std::move(target.result);
}

} // namespace CinematicEffects
