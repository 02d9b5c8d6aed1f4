#pragma once

#include "Platform/Image/Image.h"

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

} // namespace Blur
