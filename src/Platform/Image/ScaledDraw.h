#pragma once

#include "Platform/Image/Image.h"

#include <QTransform>

// Transform::drawTransformed for a uniform scale and a move, worked out here instead of by
// QPainter but with its bytes: the rectangle's antialiased edges, its bilinear sampling in
// 16.16 fixed point started afresh at each run of pixels it hands over, and its
// source-over onto transparent pixels. QPainter spends most of a zoom's frame on it.
namespace ScaledDraw {

// Draws top through transform onto canvas as Transform::drawTransformed does, provided the
// canvas is transparent wherever top lands. Done only for a uniform scale of 1/2 or more
// that keeps top's rectangle within the canvas; false, with nothing drawn, otherwise.
bool drawOntoClear(Image& canvas, const Image& top, const QTransform& transform);

} // namespace ScaledDraw
