#pragma once

#include "Platform/Image/Image.h"

#include <array>

// The colour filters of the frame pipeline, each changing an image in place.
//
// Formulas. Where the original filters' maths is not public we use these standard
// ones; tests/Platform/Image/ColorFiltersTest.cpp pins them with golden values.
// c is a straight (not premultiplied) component 0...1 in sRGB encoding,
// Y = 0.2126 r + 0.7152 g + 0.0722 b its Rec. 709 luminance, lin() and enc() the sRGB
// transfer functions; alpha is kept unless a filter says otherwise.
//   exposure(ev)                  c' = enc(lin(c) * 2^ev)                (linear light)
//   colorControls(s, b, k)        c' = ((Y + (c - Y) s) + b - 0.5) k + 0.5
//   vibrance(v)                   c' = Y + (c - Y)(1 + v (1 - (max - min)))
//                                 (pale colours gain most, grey stays grey)
//   temperatureAndTint(from, to)  von Kries gains in linear light: the white of a black body
//                                 at the target temperature over the white at the source one
//                                 (CIE xy from the Kim et al. Planckian fit), green scaled by
//                                 1 - (tint_to - tint_from) / 1000 (positive tint: magenta),
//                                 all three normalised to keep luminance; warmer below 6500 K.
//   highlightShadow(h, s)         c' = c + s * 1.5 Y (1 - Y)^2 - (1 - h) * 0.5 Y^3
//                                 (h = 1 and s = 0 change nothing; black stays black)
//   colorMatrix(R, G, B, A, bias) [r g b a]' = [R.v, G.v, B.v, A.v] + bias, v = (r, g, b, a)
//   clamp(lo, hi)                 each component, alpha too, limited to lo...hi
// Every result is limited to 0...1 before it is stored.
namespace ColorFilters {

using Vector4 = std::array<float, 4>;

void exposure(Image& image, double ev);
void colorControls(Image& image, double saturation, double brightness, double contrast);
void vibrance(Image& image, double amount);
// A white point is (temperature in kelvin, tint).
void temperatureAndTint(Image& image, std::array<double, 2> neutral, std::array<double, 2> targetNeutral);
void highlightShadow(Image& image, double highlightAmount, double shadowAmount);
void colorMatrix(Image& image, const Vector4& r, const Vector4& g, const Vector4& b, const Vector4& a,
                 const Vector4& bias);
void clamp(Image& image, const Vector4& minComponents, const Vector4& maxComponents);

// The linear-light gains (r, g, b) that temperatureAndTint applies; exposed for tests.
std::array<double, 3> whiteBalanceGains(std::array<double, 2> neutral, std::array<double, 2> targetNeutral);

} // namespace ColorFilters
