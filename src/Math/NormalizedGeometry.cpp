/*
 * Maps points and rectangles between a container's own units and fractions of its size; positions
 * are offset by the container's minimum corner, sizes are only scaled.
 */
#include "Math/NormalizedGeometry.h"

#include "Math/Hashing.h"
#include "Math/Numeric.h"

Point NormalizedPoint::denormalized(const Rect& container) const
{
    return {container.minX() + container.width() * x, container.minY() + container.height() * y};
}

NormalizedRect NormalizedRect::from(const Rect& rect, const Rect& container)
{
    // For a container starting at x 100 and 200 wide, a rect at x 150 and 50 wide gives x 0.25 and
    // width 0.25.
    return {(rect.minX() - container.minX()) / container.width(), (rect.minY() - container.minY()) / container.height(),
            rect.width() / container.width(), rect.height() / container.height()};
}

Rect NormalizedRect::denormalized(const Rect& container) const
{
    return {container.minX() + container.width() * x, container.minY() + container.height() * y,
            container.width() * width, container.height() * height};
}

NormalizedPoint NormalizedRect::center() const { return {x + width * 0.5, y + height * 0.5}; }

NormalizedPoint lerp(const NormalizedPoint& a, const NormalizedPoint& b, double t)
{
    return {lerp(a.x, b.x, t), lerp(a.y, b.y, t)};
}

NormalizedRect lerp(const NormalizedRect& a, const NormalizedRect& b, double t)
{
    // Position and size blend independently: widths 1 and 0.5 at t = 0.5 give 0.75. A t outside
    // 0...1 extrapolates.
    return {lerp(a.x, b.x, t), lerp(a.y, b.y, t), lerp(a.width, b.width, t), lerp(a.height, b.height, t)};
}

std::size_t hashValue(const NormalizedPoint& point) { return hashFields(point.x, point.y); }
std::size_t hashValue(const NormalizedRect& rect) { return hashFields(rect.x, rect.y, rect.width, rect.height); }
