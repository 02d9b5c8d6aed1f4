#include "UI/Inspector/SliderUnit.h"

#include <fmt/format.h>

#include <cmath>
#include <cstdint>

namespace {

// `scaled` rounded to a whole number, or printed without decimals when no 64-bit integer holds it.
std::string wholeNumber(double scaled)
{
    const double rounded = std::round(scaled);   // halves away from zero
    // 2^63 itself does not fit; every double below it that rounds to a whole number does.
    constexpr double limit = 9223372036854775808.0;
    if (std::isfinite(rounded) && rounded >= -limit && rounded < limit)
        return fmt::format("{}", static_cast<std::int64_t>(rounded));
    return fmt::format("{:.0f}", scaled);
}

} // namespace

std::string formatValue(double value, SliderUnit unit)
{
    switch (unit) {
    case SliderUnit::percent:
    case SliderUnit::percentBoost: return wholeNumber(value * 100) + "%";
    case SliderUnit::points: return wholeNumber(value) + " pt";
    case SliderUnit::multiplier: return fmt::format("{:.2g}×", value);
    case SliderUnit::seconds: return value < 1 ? fmt::format("{:.2g} s", value) : fmt::format("{:.1f} s", value);
    case SliderUnit::raw: return fmt::format("{:.2f}", value);
    }
    return fmt::format("{:.2f}", value);
}
