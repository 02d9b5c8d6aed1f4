#include "Compositor/AnnotationRenderer.h"

#include "Compositor/SpritePainting.h"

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

std::optional<Mark> render(const Annotation& annotation, QSizeF drawnSize, double scale)
{
    // Shaped at full size, drawn scaled.
    const QSizeF canvasSize = drawnSize / scale;
    const double sw = annotation.strokeWidth;
    const QPointF centre(canvasSize.width() * annotation.position.x, canvasSize.height() * annotation.position.y);
    const QColor ink = SpritePainting::qcolor(annotation.color.r, annotation.color.g, annotation.color.b, 1);

    // The area the mark covers on the canvas, and the path or box drawn in it.
    QRectF bounds;
    QPainterPath stroke;
    std::optional<QRectF> fill;
    if (annotation.kind == Annotation::AnnotationKind::arrow) {
        if (!annotation.endPosition) {
            return std::nullopt;
        }
        const QPointF tip(canvasSize.width() * annotation.endPosition->x, canvasSize.height() * annotation.endPosition->y);
        stroke = arrowPath(centre, tip);
        const double reach = sw / 2 + 1;  // the stroke's half width and the antialiasing
        bounds = stroke.boundingRect().adjusted(-reach, -reach, reach, reach);
    } else {
        const double side = std::trunc(2 * canvasSize.width() * annotation.size + 2 * sw);
        if (!(side >= 1 && side <= kMaxSide)) {
            return std::nullopt;
        }
        bounds = QRectF(centre.x() - side / 2, centre.y() - side / 2, side, side);
        const QRectF inner = bounds.adjusted(sw, sw, -sw, -sw);
        switch (annotation.kind) {
        case Annotation::AnnotationKind::circle:
            stroke.addEllipse(inner);
            break;
        case Annotation::AnnotationKind::rectangle:
            stroke.addRect(inner);
            break;
        case Annotation::AnnotationKind::highlight:
            fill = inner;
            break;
        case Annotation::AnnotationKind::underline: {
            const double y = bounds.top() + 0.2 * side;
            stroke.moveTo(inner.left(), y);
            stroke.lineTo(inner.right(), y);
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
    const QPointF origin(std::floor(drawn.left()), std::floor(drawn.top()));
    const int width = SpritePainting::pixelSide(drawn.right() - origin.x());
    const int height = SpritePainting::pixelSide(drawn.bottom() - origin.y());
    if (width < 1 || height < 1 || width > kMaxSide || height > kMaxSide) {
        return std::nullopt;
    }
    Image image = Image::transparent(QSize(width, height));
    if (image.isNull()) {
        return std::nullopt;
    }
    QPainter painter(&image.qimage());
    painter.setRenderHint(QPainter::Antialiasing);
    painter.translate(-origin);
    painter.scale(scale, scale);
    if (fill) {
        painter.fillRect(*fill, SpritePainting::qcolor(annotation.color.r, annotation.color.g, annotation.color.b, 0.3));
    }
    if (!stroke.isEmpty() && sw > 0) {
        painter.strokePath(stroke, QPen(ink, sw));
    }
    painter.end();
    return Mark{image, origin};
}

void draw(Image& canvas, QSizeF canvasSize, const std::vector<Annotation>& annotations, double seconds, double scale)
{
    for (const Annotation& annotation : annotations) {
        if (!annotation.timeRange.contains(ProjectTime{seconds})) {
            continue;
        }
        const double p = envelope(seconds - annotation.timeRange.start.seconds, annotation.timeRange.duration.seconds);
        if (const auto mark = render(annotation, canvasSize, scale)) {
            // The fade is applied here once; the mark itself is drawn at full strength.
            SpritePainting::drawAt(canvas, mark->image, mark->topLeft, static_cast<float>(p));
        }
    }
}

} // namespace AnnotationRenderer
