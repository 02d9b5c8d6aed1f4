/*
 * Turns linear progress into eased progress, by a direct formula for most kinds and by a numeric
 * solver for the cubic Bézier ones. value() limits t and picks the formula; Bezier::solve()
 * searches for the curve parameter s whose x equals t and returns the y at that s.
 */
#include "Math/EasingCurve.h"

#include "Math/Hashing.h"

#include <cmath>

double Bezier::solve(double t, double p1x, double p1y, double p2x, double p2y)
{
    constexpr double kEpsilon = 1e-6;
    // Coefficients of x(s) = ax * s³ + bx * s² + cx * s. For p1x = 0.65 and p2x = 0.35 they are cx
    // = 1.95, bx = -2.85 and ax = 1.9, so x(0.5) = 0.5.
    const double cx = 3 * p1x;
    const double bx = 3 * (p2x - p1x) - cx;
    const double ax = 1 - cx - bx;
    const double cy = 3 * p1y;
    const double by = 3 * (p2y - p1y) - cy;
    const double ay = 1 - cy - by;
    const auto x = [&](double s) { return s * (cx + s * (bx + ax * s)); };
    const auto y = [&](double s) { return s * (cy + s * (by + ay * s)); };
    const auto slope = [&](double s) { return cx + s * (2 * bx + 3 * ax * s); };

    double s = t;
    for (int test = 1; test <= 8; ++test) {
        const double error = x(s) - t;
        if (std::fabs(error) < kEpsilon)
            return y(s);
        if (test == 8)
            break;
        const double d = slope(s);
        // A nearly flat slope would throw the next point far away; bisection takes over instead.
        if (std::fabs(d) < kEpsilon)
            break;
        s = s - error / d;
    }

    // Bisection starts afresh, not from Newton's last point.
    double lo = 0;
    // Halving relies on x(s) rising with s, as it does for p1x and p2x within 0...1.
    double hi = 1;
    s = t;
    for (int round = 0; round < 32; ++round) {
        const double xs = x(s);
        if (std::fabs(xs - t) < kEpsilon)
            break;
        if (xs < t)
            lo = s;
        else
            hi = s;
        s = (lo + hi) * 0.5;
    }
    return y(s);
}

double EasingCurve::value(double t) const
{
    t = t < 1 ? t : 1; // NaN gives 1
    t = t >= 0 ? t : 0;
    switch (kind) {
    case Kind::linear: return t;
    case Kind::easeIn: return t * t;
    case Kind::easeOut: return 1 - (1 - t) * (1 - t);
    case Kind::easeInOut: return t < 0.5 ? 2 * t * t : 1 - 0.5 * ((2 - 2 * t) * (2 - 2 * t));
    case Kind::cinematic: return Bezier::solve(t, 0.65, 0, 0.35, 1);
    case Kind::smoothStep: return t * t * (3 - 2 * t);
    case Kind::spring:
        // The ends are set apart to be exact: at t = 1 the formula would give about 1.0005.
        if (t == 0)
            return 0;
        if (t == 1)
            return 1;
        return std::pow(2.0, -10 * t) * std::sin((10 * t - 0.75) * 2.0943951023931953) + 1;
    case Kind::bezier: return Bezier::solve(t, p1x, p1y, p2x, p2y);
    }
    return t;
}

std::size_t hashValue(const EasingCurve& curve)
{
    return hashFields(curve.kind, curve.p1x, curve.p1y, curve.p2x, curve.p2y);
}
