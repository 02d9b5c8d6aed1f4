#pragma once

#include <cstddef>

// Pixel geometry shared by the renderers. All coordinates are doubles. A Rect is read
// in its standardised form: a negative width or height extends from the origin to the
// left or upward, and minX(), width() and the like give the rectangle as if its size
// were positive.

struct Point {
    double x = 0;
    double y = 0;

    double distance(Point to) const;

    friend Point operator+(Point a, Point b) { return {a.x + b.x, a.y + b.y}; }
    friend Point operator-(Point a, Point b) { return {a.x - b.x, a.y - b.y}; }
    friend Point operator*(Point p, double s) { return {p.x * s, p.y * s}; }
    friend bool operator==(const Point&, const Point&) = default;
};

struct Size {
    double width = 0;
    double height = 0;
    friend bool operator==(const Size&, const Size&) = default;
};

struct Rect {
    Point origin;
    Size size; // as stored; may be negative

    Rect() = default;
    constexpr Rect(double x, double y, double width, double height) : origin{x, y}, size{width, height} {}

    double minX() const;
    double midX() const;
    double maxX() const;
    double minY() const;
    double midY() const;
    double maxY() const;
    double width() const;  // never negative
    double height() const; // never negative

    Point center() const { return {midX(), midY()}; }
    // width / height, or 1 when the height is 0.
    double aspectRatio() const;
    // Inset by d on every side; a negative d grows the rectangle. An inset beyond half
    // the size leaves a size of 0 on that axis, centred where the rectangle was.
    Rect insetUniform(double d) const;
    // Scaled by s about its own centre.
    Rect scaled(double s) const;
    // This rectangle's shape, as large as fits inside / covers `container`, centred on it.
    Rect fitting(const Rect& container) const;
    Rect filling(const Rect& container) const;
    // Moved, never resized, so that its edges lie within `bounds` where the size allows;
    // a rectangle larger than `bounds` ends flush with the maximum edge.
    Rect clamped(const Rect& bounds) const;
    // The same size, centred on p.
    Rect centered(Point p) const;

    friend bool operator==(const Rect&, const Rect&) = default;
};

// Component-wise a + (b - a) * t; t is not clamped.
Point lerp(Point a, Point b, double t);
Size lerp(Size a, Size b, double t);
Rect lerp(const Rect& a, const Rect& b, double t);

std::size_t hashValue(const Point& point);
std::size_t hashValue(const Size& size);
std::size_t hashValue(const Rect& rect);
