#pragma once

#include "Math/RawValue.h"

#include <cstddef>

// Maps linear progress on 0...1 to eased progress. Renderers and editors must agree on
// value() to the last digit, so its formulas and the Bézier solver are exact.
struct EasingCurve {
    enum class Kind { linear, easeIn, easeOut, easeInOut, cinematic, smoothStep, spring, bezier };

    Kind kind = Kind::linear;
    // Control points: used only by `bezier`, carried and compared by every kind.
    double p1x = 0.65;
    double p1y = 0;
    double p2x = 0.35;
    double p2y = 1;

    static const EasingCurve linear;
    static const EasingCurve easeIn;
    static const EasingCurve easeOut;
    static const EasingCurve easeInOut;
    static const EasingCurve cinematic;
    static const EasingCurve smoothStep;
    static const EasingCurve spring;
    static const EasingCurve appleStandard;
    static const EasingCurve sharp;

    // t is clamped to 0...1 first (NaN counts as 1). `spring` overshoots 1 and is
    // not clamped afterwards.
    double value(double t) const;

    friend bool operator==(const EasingCurve&, const EasingCurve&) = default;
};

template <>
struct RawValueNames<EasingCurve::Kind> {
    static constexpr std::array<std::string_view, 8> names{"linear",    "easeIn",     "easeOut", "easeInOut",
                                                           "cinematic", "smoothStep", "spring",  "bezier"};
    static constexpr std::string_view typeName = "Kind";
};

// Every preset named after a kind carries the cinematic control points.
inline constexpr EasingCurve EasingCurve::linear{Kind::linear, 0.65, 0, 0.35, 1};
inline constexpr EasingCurve EasingCurve::easeIn{Kind::easeIn, 0.65, 0, 0.35, 1};
inline constexpr EasingCurve EasingCurve::easeOut{Kind::easeOut, 0.65, 0, 0.35, 1};
inline constexpr EasingCurve EasingCurve::easeInOut{Kind::easeInOut, 0.65, 0, 0.35, 1};
inline constexpr EasingCurve EasingCurve::cinematic{Kind::cinematic, 0.65, 0, 0.35, 1};
inline constexpr EasingCurve EasingCurve::smoothStep{Kind::smoothStep, 0.65, 0, 0.35, 1};
inline constexpr EasingCurve EasingCurve::spring{Kind::spring, 0.65, 0, 0.35, 1};
inline constexpr EasingCurve EasingCurve::appleStandard{Kind::bezier, 0.4, 0, 0.2, 1};
inline constexpr EasingCurve EasingCurve::sharp{Kind::bezier, 0.4, 0, 0.6, 1};

namespace Bezier {
// y of the cubic Bézier from (0, 0) to (1, 1) with the two control points, at x = t:
// at most 8 Newton-Raphson tests, then at most 32 bisection rounds. Allocates nothing.
double solve(double t, double p1x, double p1y, double p2x, double p2y);
} // namespace Bezier

std::size_t hashValue(const EasingCurve& curve);
