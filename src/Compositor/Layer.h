#pragma once

#include "Platform/Image/Image.h"

#include <QPoint>

// A bitmap with its place on the canvas: its top-left pixel lands at `at` (canvas
// pixels, origin top-left). Keeps the recording at its own size until it is composited.
struct Layer {
    Image image;
    QPoint at;

    QRect rect() const { return {at, image.size()}; }
};
