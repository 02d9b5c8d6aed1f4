#pragma once

#include "Math/Geometry.h"

#include <cstddef>

// Positions and regions in unit space (0...1 of a container's width and height),
// mapped to pixels only when drawn. Nothing is clamped: values outside 0...1 and
// negative sizes stay as set. y = 0 maps to the container's minimum y.

struct NormalizedPoint {
    double x = 0;
    double y = 0;

    static const NormalizedPoint center;

    Point denormalized(const Rect& container) const;

    friend bool operator==(const NormalizedPoint&, const NormalizedPoint&) = default;
};

inline constexpr NormalizedPoint NormalizedPoint::center{0.5, 0.5};

struct NormalizedRect {
    double x = 0;
    double y = 0;
    double width = 0;
    double height = 0;

    // The whole container; as a zoom window, no zoom.
    static const NormalizedRect unit;

    // The inverse of denormalized(): where `rect` lies within `container`, which must
    // have a non-zero width and height.
    static NormalizedRect from(const Rect& rect, const Rect& container);

    Rect denormalized(const Rect& container) const;
    NormalizedPoint center() const;

    friend bool operator==(const NormalizedRect&, const NormalizedRect&) = default;
};

inline constexpr NormalizedRect NormalizedRect::unit{0, 0, 1, 1};

NormalizedPoint lerp(const NormalizedPoint& a, const NormalizedPoint& b, double t);
NormalizedRect lerp(const NormalizedRect& a, const NormalizedRect& b, double t);

std::size_t hashValue(const NormalizedPoint& point);
std::size_t hashValue(const NormalizedRect& rect);
