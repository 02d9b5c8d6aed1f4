#pragma once

#include "Platform/Image/Image.h"

#include <QPointF>
#include <QRectF>

#include <cstdint>
#include <vector>

// Images made from nothing: gradients, noise and rounded rectangles. Points and
// rectangles are in the image's own pixels, origin top-left; a pixel's centre is at +0.5.
namespace Generators {

// c0 at p0, c1 at p1, interpolated along p0 -> p1 and extended beyond both ends.
// Equal points give c0 everywhere.
Image linearGradient(QSize size, QPointF p0, PremultipliedColor c0, QPointF p1, PremultipliedColor c1);

// One colour of a gradient at a place along its line, 0 at p0 and 1 at p1.
struct GradientStop {
    double location = 0;
    PremultipliedColor color;
};
// Every stop at its location along p0 -> p1 (sorted by location, kept within 0...1),
// interpolated between neighbours; before the first stop its colour, after the last
// the last's. No stops: transparent.
Image linearGradient(QSize size, QPointF p0, QPointF p1, std::vector<GradientStop> stops);

// c0 within r0 of the centre, c1 beyond r1, interpolated between. When r1 <= r0 the edge
// at r0 is hard.
Image radialGradient(QSize size, QPointF center, double r0, PremultipliedColor c0, double r1,
                     PremultipliedColor c1);

// Opaque noise: every colour component uniform in 0...255, the same for the same seed.
Image noise(QSize size, std::uint32_t seed);

// Rows firstRow ... firstRow + count - 1 of noise(QSize(width, h), seed) for any h past
// them, row i written at rows + i * stride: callers that use noise a few rows at a time
// make it without a whole bitmap.
void noiseRows(std::uint32_t seed, int width, int firstRow, int count, std::uint32_t* rows, std::ptrdiff_t stride);

// Opaque noise of the same kind (every colour component uniform, the same for the same seed,
// rows independent of how many are asked for at once) but another picture, made sixteen
// columns at a time without the work of keeping noise's order: for noise made every frame.
void laneNoiseRows(std::uint32_t seed, int width, int firstRow, int count, std::uint32_t* rows,
                   std::ptrdiff_t stride);

// The rounded rectangle filled with fill (antialiased) over background. The corner
// radius is limited to half the rectangle's shorter side.
Image roundedRect(QSize size, QRectF rect, double radius, PremultipliedColor fill, PremultipliedColor background);

// A corner radius limited to 0...half the shorter side of a w x h rectangle.
double clampedCornerRadius(double radius, double width, double height);

} // namespace Generators
