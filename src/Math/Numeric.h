#pragma once

#include <algorithm>

// a + (b - a) * t; t is not clamped, so values outside 0...1 extrapolate.
template <class T, class F>
constexpr T lerp(T a, T b, F t)
{
    return a + (b - a) * t;
}

// min(max(x, lo), hi): when lo > hi the result is hi.
template <class T>
constexpr T clamp(T x, T lo, T hi)
{
    return std::min(std::max(x, lo), hi);
}

// Polynomial smooth minimum; k must be above 0.
double smoothMin(double a, double b, double k);

// Single precision: t is narrowed first and the arithmetic stays in float.
inline float lerp(float a, float b, double t)
{
    const auto tf = static_cast<float>(t);
    return a + (b - a) * tf;
}
