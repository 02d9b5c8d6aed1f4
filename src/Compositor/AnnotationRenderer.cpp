#include "Compositor/AnnotationRenderer.h"

#include "Compositor/SpritePainting.h"
#include "Math/Hashing.h"

#include <QPainter>
#include <QPainterPath>

#include <algorithm>
#include <cmath>
#include <numbers>

namespace AnnotationRenderer {
namespace {

constexpr double kFadeSeconds = 0.3;
constexpr double kMaxSide = 3999;
constexpr double kArrowHead = 15;

// The shaft and the two strokes of the head, canvas pixels, top-left.
QPainterPath arrowPath(QPointF tail, QPointF tip)
{
    const double theta = std::atan2(tip.y() - tail.y(), tip.x() - tail.x());
    QPainterPath path(tail);
    path.lineTo(tip);
    for (const double side : {-std::numbers::pi / 6, std::numbers::pi / 6}) {
        path.moveTo(tip);
        path.lineTo(tip - kArrowHead * QPointF(std::cos(theta + side), std::sin(theta + side)));
    }
    return path;
}

} // namespace

double envelope(double local, double duration)
{
    if (local < kFadeSeconds) {
        return local / kFadeSeconds;
    }
    if (local <= duration - kFadeSeconds) {
        return 1;
    }
    return std::max((duration - local) / kFadeSeconds, 0.0);
}

namespace {

// What a mark paints, in full-size canvas pixels, and the bitmap of canvas pixels that holds
// it: cheap to work out every frame, unlike the painting.
struct Shape {
    QPainterPath stroke;
    std::optional<QRectF> fill;
    QPointF origin;   // the bitmap's top-left on the canvas
    QSize pixels;
};

std::optional<Shape> shapeOf(const Annotation& annotation, QSizeF drawnSize, double scale)
{
    // Shaped at full size, drawn scaled.
    const QSizeF canvasSize = drawnSize / scale;
    const double sw = annotation.strokeWidth;
    const QPointF centre(canvasSize.width() * annotation.position.x, canvasSize.height() * annotation.position.y);

    // The area the mark covers on the canvas, and the path or box drawn in it.
    QRectF bounds;
    Shape shape;
    if (annotation.kind == Annotation::AnnotationKind::arrow) {
        if (!annotation.endPosition) {
            return std::nullopt;
        }
        const QPointF tip(canvasSize.width() * annotation.endPosition->x, canvasSize.height() * annotation.endPosition->y);
        shape.stroke = arrowPath(centre, tip);
        const double reach = sw / 2 + 1;  // the stroke's half width and the antialiasing
        bounds = shape.stroke.boundingRect().adjusted(-reach, -reach, reach, reach);
    } else {
        const double side = std::trunc(2 * canvasSize.width() * annotation.size + 2 * sw);
        if (!(side >= 1 && side <= kMaxSide)) {
            return std::nullopt;
        }
        bounds = QRectF(centre.x() - side / 2, centre.y() - side / 2, side, side);
        const QRectF inner = bounds.adjusted(sw, sw, -sw, -sw);
        switch (annotation.kind) {
        case Annotation::AnnotationKind::circle:
            shape.stroke.addEllipse(inner);
            break;
        case Annotation::AnnotationKind::rectangle:
            shape.stroke.addRect(inner);
            break;
        case Annotation::AnnotationKind::highlight:
            shape.fill = inner;
            break;
        case Annotation::AnnotationKind::underline: {
            const double y = bounds.top() + 0.2 * side;
            shape.stroke.moveTo(inner.left(), y);
            shape.stroke.lineTo(inner.right(), y);
            break;
        }
        case Annotation::AnnotationKind::arrow:
            break;
        }
    }
    // Too large is judged at full size, as a full-size frame would judge it.
    if (bounds.right() - std::floor(bounds.left()) > kMaxSide || bounds.bottom() - std::floor(bounds.top()) > kMaxSide) {
        return std::nullopt;
    }
    const QRectF drawn(bounds.topLeft() * scale, bounds.size() * scale);
    shape.origin = QPointF(std::floor(drawn.left()), std::floor(drawn.top()));
    const int width = SpritePainting::pixelSide(drawn.right() - shape.origin.x());
    const int height = SpritePainting::pixelSide(drawn.bottom() - shape.origin.y());
    if (width < 1 || height < 1 || width > kMaxSide || height > kMaxSide) {
        return std::nullopt;
    }
    shape.pixels = QSize(width, height);
    return shape;
}

// The mark at full strength; null when no bitmap can be made.
Image painted(const Shape& shape, const Annotation& annotation, double scale)
{
    Image image = Image::transparent(shape.pixels);
    if (image.isNull()) {
        return image;
    }
    const RGBAColor& c = annotation.color;
    QPainter painter(&image.qimage());
    painter.setRenderHint(QPainter::Antialiasing);
    painter.translate(-shape.origin);
    painter.scale(scale, scale);
    if (shape.fill) {
        painter.fillRect(*shape.fill, SpritePainting::qcolor(c.r, c.g, c.b, 0.3));
    }
    if (!shape.stroke.isEmpty() && annotation.strokeWidth > 0) {
        painter.strokePath(shape.stroke, QPen(SpritePainting::qcolor(c.r, c.g, c.b, 1), annotation.strokeWidth));
    }
    painter.end();
    return image;
}

// The annotation without what its picture does not depend on: when it shows, how it fades,
// its own alpha (the fade alone sets the mark's strength).
Annotation shownPart(Annotation annotation)
{
    annotation.id = Uuid{};
    annotation.timeRange = TimeRange{};
    annotation.animation = Annotation::AnnotationAnimation::none;
    annotation.color.a = 1;
    return annotation;
}

} // namespace

std::optional<Mark> render(const Annotation& annotation, QSizeF drawnSize, double scale)
{
    const std::optional<Shape> shape = shapeOf(annotation, drawnSize, scale);
    if (!shape) {
        return std::nullopt;
    }
    Image image = painted(*shape, annotation, scale);
    if (image.isNull()) {
        return std::nullopt;
    }
    return Mark{image, shape->origin};
}

std::size_t KeptMarks::KeyHash::operator()(const Key& key) const
{
    return hashFields(key.shown, key.canvasSize.width(), key.canvasSize.height(), key.scale);
}

void KeptMarks::draw(Image& canvas, QSizeF canvasSize, const std::vector<Annotation>& annotations, double seconds,
                     double scale)
{
    for (const Annotation& annotation : annotations) {
        if (!annotation.timeRange.contains(ProjectTime{seconds})) {
            continue;
        }
        const double p = envelope(seconds - annotation.timeRange.start.seconds, annotation.timeRange.duration.seconds);
        const std::optional<Shape> shape = shapeOf(annotation, canvasSize, scale);
        if (!shape) {
            continue;
        }
        const std::optional<Image> mark = cache_.findOrMake(Key{shownPart(annotation), canvasSize, scale},
                                                            [&] { return painted(*shape, annotation, scale); });
        if (mark) {
            // The fade is applied here once; the mark itself is drawn at full strength.
            SpritePainting::drawAt(canvas, *mark, shape->origin, static_cast<float>(p));
        }
    }
}

void draw(Image& canvas, QSizeF canvasSize, const std::vector<Annotation>& annotations, double seconds, double scale)
{
    KeptMarks().draw(canvas, canvasSize, annotations, seconds, scale);
}

} // namespace AnnotationRenderer
