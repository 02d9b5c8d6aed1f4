#include "Platform/Image/Transform.h"

#include <QPainter>

namespace Transform {

void drawTransformed(Image& canvas, const Image& top, const QTransform& transform, float opacity)
{
    if (canvas.isNull() || top.isNull() || !transform.isInvertible()) {
        return;
    }
    QPainter painter(&canvas.qimage());
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setOpacity(opacity);
    painter.setTransform(transform);
    painter.drawImage(QPointF(0, 0), top.qimage());
}

std::optional<QTransform> cornersTo(QSizeF size, const QPolygonF& quad)
{
    if (quad.size() != 4 || size.isEmpty()) {
        return std::nullopt;
    }
    const QPolygonF from{QPointF(0, 0), QPointF(size.width(), 0), QPointF(size.width(), size.height()),
                         QPointF(0, size.height())};
    QTransform transform;
    if (!QTransform::quadToQuad(from, quad, transform) || !transform.isInvertible()) {
        return std::nullopt;
    }
    return transform;
}

} // namespace Transform
