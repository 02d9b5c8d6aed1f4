#pragma once

#include "Platform/Image/Image.h"

#include <QImage>
#include <QRect>

#include <optional>

// Finds the person in a camera picture for background removal. A segmenter is used by
// one compositor at a time, from the thread rendering its frame.
class PersonSegmenter {
public:
    virtual ~PersonSegmenter() = default;
    // A mask of the area of the picture (inside it), one byte per pixel
    // (QImage::Format_Grayscale8), 255 where the person is; nothing when the segmentation
    // fails or finds nothing (the picture is then shown unchanged). The person is found
    // in the whole picture all the same.
    virtual std::optional<QImage> personMask(const Image& picture, QRect area) = 0;
    // The mask of the whole picture.
    std::optional<QImage> personMask(const Image& picture) { return personMask(picture, picture.rect()); }
};
