#pragma once

#include "Platform/Image/Image.h"

#include <optional>

// Finds the person in a camera picture for background removal. A segmenter is used by
// one compositor at a time, from the thread rendering its frame.
class PersonSegmenter {
public:
    virtual ~PersonSegmenter() = default;
    // A grey mask of the picture's size, white where the person is; nothing when the
    // segmentation fails or finds nothing (the picture is then shown unchanged).
    virtual std::optional<Image> personMask(const Image& picture) = 0;
};
