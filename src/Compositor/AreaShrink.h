#pragma once

#include "Platform/Image/Image.h"

#include <QSize>

// Shrinking of the recording onto its frame: each output pixel the average of the source
// pixels it covers, weighted by the part of each it covers (area resampling), in fixed
// point within half a level of the exact average. Premultiplied pixels average channel by
// channel.
namespace AreaShrink {

// The image at size, which is no larger than the image on either side (else null).
Image shrunk(const Image& image, QSize size);

} // namespace AreaShrink
