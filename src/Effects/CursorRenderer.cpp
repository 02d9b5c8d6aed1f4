/*
 * Draws pointer shapes as vector paths and keeps the finished bitmaps in a table. A request is
 * first rounded to a key; a hit returns the stored image, while a miss draws from the key's own
 * values with the lock released and then stores the result under it. Path builders work in a box
 * that one shared geometry step places in the bitmap. The hot spot passes through the same
 * rounding and geometry, which keeps it on the drawn shape.
 */
#include "Effects/CursorRenderer.h"

#include "Platform/Image/Blend.h"
#include "Platform/Image/Blur.h"

#include <QPainter>
#include <QPainterPath>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <mutex>
#include <numbers>
#include <unordered_map>

namespace CursorRenderer {
namespace {

// Rounded to the nearest integer, halves away from zero; NaN gives 0 and huge values
// saturate, so no input reaches llround's undefined range.
std::int64_t quantised(double value)
{
    // 4e18 lies below the largest 64-bit integer, about 9.22e18, so the clamped value still fits
    // after rounding. NaN is tested first because clamp would hand it through.
    constexpr double kLimit = 4.0e18;
    return std::isnan(value) ? 0 : std::llround(std::clamp(value, -kLimit, kLimit));
}

// A light fill gets a dark outline, a dark one a light outline.
bool isLight(const RGBAColor& color)
{
    return 0.299 * color.r + 0.587 * color.g + 0.114 * color.b > 0.5;
}

// Holds no floating-point values, so requests that round alike compare equal and a NaN component
// cannot make a key differ from itself.
struct CacheKey {
    CursorShape shape = CursorShape::arrow;
    std::int64_t sizeQuant = 0;
    std::int64_t r = 0, g = 0, b = 0, a = 0;
    std::int64_t rotationQuant = 0;
    // The outline's side of the fill's brightness, taken from the exact colour: rounding
    // may carry a colour across it (mid grey to 128), which would swap the outline.
    bool lightFill = false;

    // Doubling before rounding gives half steps: a size of 24.3 becomes 48.6, then 49, and is
    // drawn at 24.5. Angles are not wrapped, so 0 and 360 degrees make separate entries.
    CacheKey(CursorShape shape, double size, const RGBAColor& color, double rotation)
        : shape(shape), sizeQuant(quantised(size * 2)), r(quantised(color.r * 255)), g(quantised(color.g * 255)),
          b(quantised(color.b * 255)), a(quantised(color.a * 255)), rotationQuant(quantised(rotation * 2)),
          lightFill(isLight(color))
    {
    }
    bool operator==(const CacheKey&) const = default;

    // What an image kept under the key is drawn at: the half-pixel size, the 8-bit colour
    // and the half-degree tilt, the same whichever caller missed first.
    double size() const { return static_cast<double>(sizeQuant) / 2; }
    double rotation() const { return static_cast<double>(rotationQuant) / 2; }
    RGBAColor color() const
    {
        const auto unit = [](std::int64_t v) { return static_cast<double>(v) / 255; };
        return RGBAColor{unit(r), unit(g), unit(b), unit(a)};
    }
};

struct CacheKeyHash {
    std::size_t operator()(const CacheKey& k) const
    {
        std::size_t h = std::hash<int>()(static_cast<int>(k.shape));
        // Multiplying before each step makes the order count, so a colour with red and blue
        // exchanged usually hashes differently; the unsigned product just wraps.
        for (const std::int64_t v : {k.sizeQuant, k.r, k.g, k.b, k.a, k.rotationQuant, std::int64_t{k.lightFill}}) {
            h = h * 1000003u ^ std::hash<std::int64_t>()(v);
        }
        return h;
    }
};

struct Table {
    std::mutex lock;
    std::unordered_map<CacheKey, Image, CacheKeyHash> images;
};

Table& table()
{
    static Table shared;
    return shared;
}

QColor colorOf(double r, double g, double b, double a)
{
    const auto unit = [](double v) { return std::isnan(v) ? 0.0 : std::clamp(v, 0.0, 1.0); };
    return QColor::fromRgbF(static_cast<float>(unit(r)), static_cast<float>(unit(g)), static_cast<float>(unit(b)),
                            static_cast<float>(unit(a)));
}

// Scales fractions to the box and leaves the outline open. Callers close each subpath, otherwise
// stroking would leave out the side from the last point to the first.
QPolygonF polygon(std::initializer_list<QPointF> points, double w, double h)
{
    QPolygonF result;
    for (const QPointF& p : points) {
        result << QPointF(p.x() * w, p.y() * h);
    }
    return result;
}

void addRounded(QPainterPath& path, double x, double y, double width, double height, double rx, double ry)
{
    path.addRoundedRect(QRectF(x, y, width, height), rx, ry);
}

// Every coordinate is a fraction of the box, y down from the top.
QPainterPath arrowPath(double w, double h)
{
    QPainterPath path;
    path.addPolygon(polygon({{0.08, 0.06}, {0.08, 0.78}, {0.28, 0.6}, {0.44, 0.92}, {0.56, 0.86}, {0.4, 0.56}, {0.62, 0.5}},
                            w, h));
    path.closeSubpath();
    return path;
}

QPainterPath iBeamPath(double w, double h)
{
    QPainterPath path;
    path.addRect(QRectF(0.44 * w, 0.15 * h, 0.12 * w, 0.7 * h));
    path.addPolygon(polygon({{0.26, 0.08}, {0.74, 0.08}, {0.74, 0.22}, {0.58, 0.22}, {0.58, 0.15}, {0.42, 0.15},
                             {0.42, 0.22}, {0.26, 0.22}},
                            w, h));
    path.closeSubpath();
    path.addPolygon(polygon({{0.26, 0.78}, {0.42, 0.78}, {0.42, 0.85}, {0.58, 0.85}, {0.58, 0.78}, {0.74, 0.78},
                             {0.74, 0.92}, {0.26, 0.92}},
                            w, h));
    path.closeSubpath();
    return path;
}

QPainterPath openHandPath(double w, double h)
{
    QPainterPath path;
    addRounded(path, 0.14 * w, 0.45 * h, 0.72 * w, 0.5 * h, 0.14 * w, 0.14 * h);
    // Fingers start at 0.2, 0.36, 0.52 and 0.68 of the width; the last ends at 0.81, inside the
    // palm's right edge at 0.86. A radius of half the finger's width makes the ends round.
    for (int i = 0; i < 4; ++i) {
        addRounded(path, 0.2 * w + i * 0.16 * w, 0.06 * h, 0.13 * w, 0.42 * h, 0.065 * w, 0.065 * w);
    }
    addRounded(path, 0.04 * w, 0.58 * h, 0.14 * w, 0.28 * h, 0.07 * w, 0.07 * w);
    return path;
}

QPainterPath withTriangles(QPainterPath path, std::initializer_list<std::initializer_list<QPointF>> triangles, double w,
                           double h)
{
    for (const auto& triangle : triangles) {
        path.addPolygon(polygon(triangle, w, h));
        path.closeSubpath();
    }
    return path;
}

QPainterPath resizeHPath(double w, double h)
{
    QPainterPath path;
    path.addRect(QRectF(0.18 * w, 0.5 * h - 0.08 * h, 0.64 * w, 0.16 * h));
    return withTriangles(path, {{{0.04, 0.5}, {0.22, 0.3}, {0.22, 0.7}}, {{0.96, 0.5}, {0.78, 0.3}, {0.78, 0.7}}}, w, h);
}

QPainterPath resizeVPath(double w, double h)
{
    QPainterPath path;
    path.addRect(QRectF(0.5 * w - 0.08 * w, 0.18 * h, 0.16 * w, 0.64 * h));
    return withTriangles(path, {{{0.5, 0.04}, {0.3, 0.22}, {0.7, 0.22}}, {{0.5, 0.96}, {0.3, 0.78}, {0.7, 0.78}}}, w, h);
}

QPainterPath resizeDiagonalPath(double w, double h)
{
    // Moving each end of the diagonal by this much along both axes, in opposite directions, gives
    // the band its thickness: the end at (0.22, 0.22) becomes (0.12, 0.32) and (0.32, 0.12).
    const double e = 0.1 * w;
    QPainterPath path;
    path.addPolygon(QPolygonF({QPointF(0.22 * w - e, 0.22 * h + e), QPointF(0.78 * w - e, 0.78 * h + e),
                               QPointF(0.78 * w + e, 0.78 * h - e), QPointF(0.22 * w + e, 0.22 * h - e)}));
    path.closeSubpath();
    return withTriangles(path, {{{0.05, 0.05}, {0.32, 0.1}, {0.1, 0.32}}, {{0.95, 0.95}, {0.68, 0.9}, {0.9, 0.68}}}, w,
                         h);
}

QPainterPath path(CursorShape shape, double w, double h)
{
    QPainterPath p;
    switch (shape) {
    case CursorShape::arrow:
        return arrowPath(w, h);
    case CursorShape::hand:
        addRounded(p, 0.22 * w, 0.45 * h, 0.5 * w, 0.48 * h, 0.1 * w, 0.1 * h);
        addRounded(p, 0.36 * w, 0.05 * h, 0.16 * w, 0.48 * h, 0.08 * w, 0.08 * w);
        addRounded(p, 0.12 * w, 0.55 * h, 0.16 * w, 0.24 * h, 0.08 * w, 0.08 * w);
        return p;
    case CursorShape::iBeam:
        return iBeamPath(w, h);
    case CursorShape::crosshair:
        p.addRect(QRectF(0.05 * w, 0.5 * h - 0.05 * w, 0.9 * w, 0.1 * w));
        p.addRect(QRectF(0.5 * w - 0.05 * w, 0.05 * h, 0.1 * w, 0.9 * h));
        return p;
    case CursorShape::openHand:
        return openHandPath(w, h);
    case CursorShape::closedHand:
        addRounded(p, 0.16 * w, 0.28 * h, 0.68 * w, 0.66 * h, 0.18 * w, 0.18 * h);
        p.addEllipse(QRectF(0.25 * w, 0.18 * h, 0.18 * w, 0.22 * h));
        p.addEllipse(QRectF(0.48 * w, 0.18 * h, 0.18 * w, 0.22 * h));
        addRounded(p, 0.04 * w, 0.45 * h, 0.16 * w, 0.26 * h, 0.08 * w, 0.08 * w);
        return p;
    case CursorShape::resizeH:
        return resizeHPath(w, h);
    case CursorShape::resizeV:
        return resizeVPath(w, h);
    case CursorShape::resizeDiagonal:
        return resizeDiagonalPath(w, h);
    case CursorShape::wait: {
        const double r = 0.42 * std::min(w, h);
        p.addEllipse(QPointF(w / 2, h / 2), r, r);
        return p;
    }
    }
    return p;
}

// Qt's Qt::AbsoluteSize radii stand for the corner width and height of the platform's
// rounded rectangles; the path builders above pass them through unchanged.
struct Geometry {
    double s;       // side of the shape's box
    double side;    // side of the bitmap
    QTransform box; // box coordinates (y down) to bitmap pixels
};

// Shared by drawing and hotspotPixel(); both must pass the key's stepped values, or the point
// would miss the drawn shape.
Geometry geometry(double size, double rotation)
{
    Geometry g;
    // Whole pixels, at least 4: a size of 24.5 gets a box of 25, and zero or negative sizes get 4.
    g.s = std::max(std::ceil(size), 4.0);
    // With this margin half the side is at least 0.72 of the box, above the 0.707 of its half
    // diagonal, so the turned box stays within the side at any angle.
    const double margin = std::max(0.22 * g.s, 4.0);
    g.side = g.s + 2 * margin;
    // The box centred in the bitmap, turned clockwise on screen.
    g.box.translate(g.side / 2, g.side / 2);
    // QTransform applies the last call first: a point is moved so that the box's centre is the
    // origin, then turned, then moved to the bitmap's centre.
    g.box.rotate(rotation);
    g.box.translate(-g.s / 2, -g.s / 2);
    return g;
}

std::optional<Image> renderUncached(CursorShape shape, double size, const RGBAColor& color, bool lightFill,
                                    double rotation)
{
    const Geometry g = geometry(size, rotation);
    const double s = g.s;
    const double side = g.side;
    // Checked before the cast to int, which huge sizes would overflow. A box of 2844 pixels gives
    // a side of 4095.36 and passes; 2845 gives 4096.8 and is refused.
    if (!std::isfinite(side) || side > 4096) {
        return std::nullopt;
    }
    const int pixels = static_cast<int>(side);
    Image image = Image::transparent(QSize(pixels, pixels));
    if (image.isNull()) {
        return std::nullopt;
    }
    const QTransform& box = g.box;
    // Mapped to bitmap pixels up front, so these painters need no tilt: the shadow falls straight
    // down on screen and the outline's width is in pixels whatever the rotation.
    const QPainterPath shapePath = box.map(path(shape, s, s));

    // Shadow: the shape in translucent black, blurred, a little below the shape.
    Image shadow = Image::transparent(image.size());
    {
        // The inner scope ends this painter before the blur reads the bitmap it draws on.
        QPainter painter(&shadow.qimage());
        painter.setRenderHint(QPainter::Antialiasing);
        painter.translate(0, 0.04 * s);
        painter.fillPath(shapePath, QColor::fromRgbF(0, 0, 0, 0.45f));
    }
    Blend::sourceOver(image, Blur::gaussian(shadow, 0.05 * s, Blur::Edges::transparent));

    const QColor outline = lightFill ? QColor::fromRgbF(0, 0, 0, 0.85f) : QColor::fromRgbF(1, 1, 1, 0.85f);
    QPainter painter(&image.qimage());
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    painter.fillPath(shapePath, colorOf(color.r, color.g, color.b, color.a));
    // The stroke is centred on the edge and drawn after the fill, so its inner half covers the
    // fill. A box of 32 gets 1.44 pixels; small boxes keep at least 1.
    painter.strokePath(shapePath, QPen(outline, std::max(0.045 * s, 1.0), Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));

    // From here on painting is in box coordinates, so the quarters and the dot turn with the tilt.
    painter.setTransform(box);
    painter.setPen(Qt::NoPen);
    if (shape == CursorShape::wait) {
        struct Quarter {
            // In half turns, clockwise from the right: 0.5 becomes -90 degrees for Qt, straight
            // down, and the sweep of -90 ends at the left.
            double from;
            QColor color;
        };
        const Quarter quarters[] = {{0, colorOf(1, 0.32, 0.28, 0.9)},
                                    {0.5, colorOf(1, 0.74, 0.2, 0.9)},
                                    {1, colorOf(0.15, 0.78, 0.25, 0.9)},
                                    {1.5, colorOf(0.2, 0.5, 1, 0.9)}};
        const QPointF centre(s / 2, s / 2);
        const double r = 0.4 * s;
        for (const Quarter& q : quarters) {
            // Angles grow clockwise in the y-down box (0 right, a quarter turn down);
            // Qt's arcs grow counter-clockwise, hence the negative sweep.
            QPainterPath quarter(centre);
            quarter.arcTo(QRectF(centre.x() - r, centre.y() - r, 2 * r, 2 * r), -q.from * 180, -90);
            quarter.closeSubpath();
            painter.fillPath(quarter, q.color);
        }
    } else if (shape == CursorShape::crosshair) {
        QPainterPath dot;
        dot.addEllipse(QRectF(0.47 * s, 0.47 * s, 0.06 * s, 0.06 * s));
        painter.fillPath(dot, outline);
    }
    painter.end();
    return image;
}

} // namespace

std::optional<Image> render(CursorShape shape, double size, const RGBAColor& color, double rotation)
{
    // Must come before the key is made, since rounding would turn a NaN size into 0 and draw the
    // smallest box.
    if (!std::isfinite(size) || !std::isfinite(rotation)) {
        return std::nullopt;
    }
    const CacheKey key(shape, size, color, rotation);
    Table& shared = table();
    {
        std::lock_guard lock(shared.lock);
        if (const auto found = shared.images.find(key); found != shared.images.end()) {
            return found->second;
        }
    }
    // Two threads that miss together both draw. Since each draws from the key and not from its own
    // arguments, their images agree, and the later store merely replaces the earlier one.
    auto image = renderUncached(shape, key.size(), key.color(), key.lightFill, key.rotation());
    if (!image) {
        return std::nullopt;
    }
    std::lock_guard lock(shared.lock);
    shared.images.insert_or_assign(key, *image);
    // One call adds at most one entry, so removing one restores the bound. Above the bound there
    // are at least two entries, so stepping past the new one still finds a victim.
    if (shared.images.size() > kMaxEntries) {
        // Any one entry but the new one.
        auto victim = shared.images.begin();
        if (victim->first == key) {
            ++victim;
        }
        shared.images.erase(victim);
    }
    return image;
}

QPointF hotspot(CursorShape shape)
{
    switch (shape) {
    case CursorShape::arrow:
        // The arrow polygon's first point; the two have to change together.
        return {0.08, 0.06};
    case CursorShape::hand:
        return {0.4, 0.1};
    default:
        return {0.5, 0.5};
    }
}

QPointF hotspotPixel(CursorShape shape, double size, double rotation)
{
    const CacheKey key(shape, size, RGBAColor{}, rotation);
    const Geometry g = geometry(key.size(), key.rotation());
    const QPointF fraction = hotspot(shape);
    // An untilted arrow at size 32 gives 2.56 and 1.92 in the box, and with the margin of 7.04
    // lands at 9.6, 8.96 in the bitmap.
    return g.box.map(QPointF(fraction.x() * g.s, fraction.y() * g.s));
}

void clearCache()
{
    std::lock_guard lock(table().lock);
    table().images.clear();
}

std::size_t cacheSize()
{
    // Never above kMaxEntries, because render() trims before it lets go of the lock.
    std::lock_guard lock(table().lock);
    return table().images.size();
}

} // namespace CursorRenderer
