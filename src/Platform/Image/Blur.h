#pragma once

#include "Platform/Image/Image.h"

#include <QPointF>

// Gaussian blur. A blur "radius" anywhere in the pipeline is the Gaussian's standard
// deviation in pixels. The result has the input's size.
namespace Blur {

enum class Edges {
    transparent,  // outside the image is transparent: the edges fade (shadows, layers)
    clamp,        // outside repeats the edge pixels: full-bleed pictures keep their edges
};

// Large deviations are blurred on a downsampled copy (halving until the remaining
// deviation is small) and enlarged again. sigma <= 0 returns the image.
Image gaussian(const Image& image, double sigma, Edges edges);

// Each pixel averages the picture over radius pixels either way along the direction
// angle (radians, x right, y down), edges clamped. radius < 0.5 returns the image.
Image directional(const Image& image, double radius, double angle);

// Each pixel at distance d from centre (pixels, top-left) averages the picture over the
// d * amount / 100 pixels towards the centre, as a zoom during the exposure would;
// amount <= 0 returns the image.
Image zoom(const Image& image, QPointF centre, double amount);

} // namespace Blur
