#pragma once

#include "Platform/Image/Image.h"

#include <QPolygonF>
#include <QTransform>

#include <optional>

// Placement of one image on another through an affine or projective transform, with
// bilinear sampling (QPainter). Coordinates are pixels with the origin top-left.
namespace Transform {

// Draws top over canvas (source-over) through transform, which maps top's pixels
// to canvas pixels; opacity scales top first.
void drawTransformed(Image& canvas, const Image& top, const QTransform& transform, float opacity = 1.0f);

// The image mapped through an affine transform (its pixels to the result's) onto a
// transparent bitmap of size, bilinear; faster than drawTransformed for whole frames.
Image warpedAffine(const Image& image, const QTransform& affine, QSize size);

// The projective transform that takes the corners of a w x h image (top-left,
// top-right, bottom-right, bottom-left) to the four points of quad, in that order;
// nothing when the quad is degenerate.
std::optional<QTransform> cornersTo(QSizeF size, const QPolygonF& quad);

} // namespace Transform
