#pragma once

#include "Platform/Image/Image.h"

#include <QImage>
#include <QRect>
#include <QRectF>
#include <QSize>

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
    // The mask of an area stretched to size, for a picture shown smaller than it is: the
    // area meets the picture and may reach past its edges, whose mask is held there. This one stretches the whole-pixel area's mask; a segmenter that
    // can make the smaller one directly does.
    virtual std::optional<QImage> personMask(const Image& picture, QRectF area, QSize size)
    {
        std::optional<QImage> mask = personMask(picture, area.toAlignedRect().intersected(picture.rect()));
        if (mask && !mask->isNull() && mask->size() != size) {
            *mask = mask->scaled(size, Qt::IgnoreAspectRatio, Qt::SmoothTransformation)
                        .convertToFormat(QImage::Format_Grayscale8);
        }
        return mask;
    }
    // The mask of the whole picture.
    std::optional<QImage> personMask(const Image& picture) { return personMask(picture, picture.rect()); }
};
