/*
 * Computes the click rings afresh from the events for the given time, keeping no state between
 * calls, so times can come in any order.
 */
#include "Effects/ClickRippleEngine.h"

#include <algorithm>

namespace ClickRippleEngine {

std::vector<ActiveRipple> ripples(std::span<const InputEvent> events, ProjectTime time, const ClickRippleStyle& style)
{
    std::vector<ActiveRipple> result;
    // A zero duration would make every ring's progress 0/0.
    if (!style.isEnabled || !(style.duration > 0))
        return result;
    for (const InputEvent& event : events) {
        if (!event.isClick())
            continue;
        const double age = time.seconds - event.time().seconds;
        // Both ends count: with a duration of 0.5, ages 0 and 0.5 give progress 0 and 1.
        if (age < 0 || age > style.duration)
            continue;
        const auto [x, y] = std::visit(
            [](const auto& e) -> std::pair<double, double> {
                // The visitor has to compile for every alternative of the variant, even one
                // without x.
                if constexpr (requires { e.x; })
                    return {e.x, e.y};
                else
                    return {0.0, 0.0};
            },
            event.value);
        const double progress = age / style.duration;
        // Fades linearly: halfway through, an alpha of 0.8 gives 0.4.
        const double opacity = style.fadeOut ? std::max((1 - progress) * style.color.a, 0.0) : style.color.a;
        result.push_back(ActiveRipple{x, y, progress, progress * style.maxRadius, opacity});
    }
    return result;
}

} // namespace ClickRippleEngine
