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
