/*
 * Measures, resizes, moves and blends rectangles whose stored size may be negative. The accessors
 * from minX() to height() even out the sign, and the methods that inset, scale and fit work
 * through them. Interpolation and hashing use the stored fields directly, so there the sign of a
 * size still matters.
 */
#include "Math/Geometry.h"

#include "Math/Hashing.h"
#include "Math/Numeric.h"

#include <algorithm>
#include <cmath>

double Point::distance(Point to) const
{
    const double dx = to.x - x;
    const double dy = to.y - y;
    return std::sqrt(dx * dx + dy * dy);
}

// An origin at 10 with a width of -4 spans 6 to 10: the smaller of 10 and 6 is the left edge.
double Rect::minX() const { return std::min(origin.x, origin.x + size.width); }
double Rect::maxX() const { return std::max(origin.x, origin.x + size.width); }
double Rect::midX() const { return minX() + width() * 0.5; }
double Rect::minY() const { return std::min(origin.y, origin.y + size.height); }
double Rect::maxY() const { return std::max(origin.y, origin.y + size.height); }
double Rect::midY() const { return minY() + height() * 0.5; }
double Rect::width() const { return std::fabs(size.width); }
double Rect::height() const { return std::fabs(size.height); }

double Rect::aspectRatio() const { return height() > 0 ? width() / height() : 1.0; }

Rect Rect::insetUniform(double d) const
{
    double x = minX() + d;
    double y = minY() + d;
    double w = width() - 2 * d;
    double h = height() - 2 * d;
    // Each axis collapses separately. A width of 10 inset by 6 would be -2, so x moves to the old
    // centre and the width becomes 0, while the height may still be positive.
    if (w < 0) {
        x = midX();
        w = 0;
    }
    if (h < 0) {
        y = midY();
        h = 0;
    }
    return {x, y, w, h};
}

Rect Rect::scaled(double s) const
{
    const double w = width() * s;
    const double h = height() * s;
    return {midX() - w * 0.5, midY() - h * 0.5, w, h};
}

namespace {

Rect scaledAbout(const Rect& shape, double k, const Rect& container)
{
    const double w = shape.width() * k;
    const double h = shape.height() * k;
    return {container.midX() - w * 0.5, container.midY() - h * 0.5, w, h};
}

} // namespace

Rect Rect::fitting(const Rect& container) const
{
    // The smaller ratio keeps both sides inside: a 4 by 2 shape in a 10 by 10 container has ratios
    // 2.5 and 5, and becomes 10 by 5. Width and height must not be 0, as both are divisors.
    return scaledAbout(*this, std::min(container.width() / width(), container.height() / height()), container);
}

Rect Rect::filling(const Rect& container) const
{
    // The larger ratio leaves no gap: the same 4 by 2 shape becomes 20 by 10 and sticks out by 5
    // on the left and right.
    return scaledAbout(*this, std::max(container.width() / width(), container.height() / height()), container);
}

Rect Rect::clamped(const Rect& bounds) const
{
    // For example, x = -5 with width 30 in bounds from 0 to 20 first moves to 0; its right edge at
    // 30 is then too far, so x ends at -10.
    Rect moved = *this;
    if (minX() < bounds.minX())
        moved.origin.x = bounds.minX();
    if (moved.minY() < bounds.minY())
        moved.origin.y = bounds.minY();
    // The maximum edges are tested last, so an oversized rectangle ends flush with them.
    if (moved.maxX() > bounds.maxX())
        moved.origin.x = bounds.maxX() - moved.width();
    if (moved.maxY() > bounds.maxY())
        moved.origin.y = bounds.maxY() - moved.height();
    return moved;
}

Rect Rect::centered(Point p) const { return {p.x - width() * 0.5, p.y - height() * 0.5, size.width, size.height}; }

Point lerp(Point a, Point b, double t) { return {lerp(a.x, b.x, t), lerp(a.y, b.y, t)}; }
Size lerp(Size a, Size b, double t) { return {lerp(a.width, b.width, t), lerp(a.height, b.height, t)}; }
Rect lerp(const Rect& a, const Rect& b, double t)
{
    // The stored sizes are blended, not the evened-out ones: from width 10 to -10 the rectangle
    // shrinks to 0 at t = 0.5 and then extends to the other side of its origin.
    return {lerp(a.origin.x, b.origin.x, t), lerp(a.origin.y, b.origin.y, t), lerp(a.size.width, b.size.width, t),
            lerp(a.size.height, b.size.height, t)};
}

std::size_t hashValue(const Point& point) { return hashFields(point.x, point.y); }
std::size_t hashValue(const Size& size) { return hashFields(size.width, size.height); }
// Like operator==, this goes by the stored fields: {0, 0, 10, 10} and {10, 10, -10, -10} cover the
// same area but are not equal.
std::size_t hashValue(const Rect& rect) { return hashFields(rect.origin, rect.size); }
