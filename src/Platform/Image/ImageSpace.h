#pragma once

#include <QPointF>
#include <QRectF>
#include <QTransform>

// The one place where layout coordinates (origin top-left, y down) and image space
// (origin bottom-left, y up) meet. Both are canvas pixels; the flip is its own inverse.
namespace ImageSpace {

// A top-left rectangle (x, y, w, h) on a canvas of height H is (x, H - (y + h), w, h)
// in image space, and the other way round.
inline QRectF flip(const QRectF& rect, double canvasHeight)
{
    return {rect.x(), canvasHeight - (rect.y() + rect.height()), rect.width(), rect.height()};
}

inline QPointF flip(const QPointF& point, double canvasHeight)
{
    return {point.x(), canvasHeight - point.y()};
}

// A transform written in one space, expressed in the other (conjugated by the flip).
inline QTransform flip(const QTransform& transform, double canvasHeight)
{
    const QTransform mirror(1, 0, 0, -1, 0, canvasHeight);
    return mirror * transform * mirror;
}

} // namespace ImageSpace
