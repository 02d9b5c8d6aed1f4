/*
 * Places images through Qt transforms by two routes. QPainter blends onto an existing canvas and
 * takes any invertible transform, while OpenCV resamples into a new bitmap and takes affine ones
 * alone. A projective result of the corner solver therefore belongs with the painter route, as the
 * OpenCV route answers it with a transparent image.
 */
#include "Platform/Image/Transform.h"

#include <QPainter>

#include <opencv2/core.hpp>
#include <opencv2/imgproc.hpp>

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

Image warpedAffine(const Image& image, const QTransform& affine, QSize size)
{
    Image result = Image::uninitialized(size);
    if (image.isNull() || result.isNull() || !affine.isAffine() || !affine.isInvertible()) {
        return Image::transparent(size);
    }
    try {
        const QImage& from = image.qimage();
        // Both matrices wrap QImage memory with its own stride, so no pixels are copied; the cast
        // is needed because cv::Mat takes a non-const pointer.
        const cv::Mat source(from.height(), from.width(), CV_8UC4, const_cast<uchar*>(from.constBits()),
                             static_cast<std::size_t>(from.bytesPerLine()));
        QImage& to = result.qimage();
        cv::Mat target(to.height(), to.width(), CV_8UC4, to.bits(), static_cast<std::size_t>(to.bytesPerLine()));
        // Qt computes x' = m11*x + m21*y + dx, so the off-diagonal terms swap places for OpenCV's
        // rows. A shift by (10, 5) gives (1, 0, 10) and (0, 1, 5).
        const cv::Matx23d matrix(affine.m11(), affine.m21(), affine.dx(), affine.m12(), affine.m22(), affine.dy());
        // The size and type match target, so OpenCV writes into result's memory instead of
        // allocating its own.
        cv::warpAffine(source, target, matrix, target.size(), cv::INTER_LINEAR, cv::BORDER_CONSTANT, cv::Scalar());
    } catch (const std::exception&) {
        return Image::transparent(size);
    }
    return result;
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
