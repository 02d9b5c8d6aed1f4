#pragma once

#include <algorithm>
#include <array>
#include <concepts>

// a + (b - a) * t; t is not clamped, so values outside 0...1 extrapolate. Floating
// point only: an integer result would hide a double-to-integer conversion.
template <std::floating_point T, class F>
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

// Four single-precision lanes (a colour's simd() form) with a single-precision t.
inline std::array<float, 4> lerp(const std::array<float, 4>& a, const std::array<float, 4>& b, float t)
{
    return {a[0] + (b[0] - a[0]) * t, a[1] + (b[1] - a[1]) * t, a[2] + (b[2] - a[2]) * t, a[3] + (b[3] - a[3]) * t};
}
