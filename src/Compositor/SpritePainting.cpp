/*
 * Shared helpers for small painted sprites: colours, rounded boxes, sizes in whole pixels and
 * placing a sprite on a canvas. boxSprite paints a box with its content into an image of its own,
 * and drawAt blends such an image. While a DrawnRects lives, drawAt on that thread notes the area
 * a sprite would touch and leaves the canvas alone, so the same drawing code can be used to
 * measure.
 */
#include "Compositor/SpritePainting.h"

#include "Platform/Image/Blend.h"
#include "Platform/Image/Generators.h"
#include "Platform/Image/Transform.h"

#include <QPainter>
#include <QPainterPath>
#include <QRectF>

#include <algorithm>
#include <cmath>

namespace SpritePainting {
namespace {

float unit(double v)
{
    // NaN is caught first because clamp would pass it through.
    return std::isnan(v) ? 0.0f : static_cast<float>(std::clamp(v, 0.0, 1.0));
}

// Limited, so that no component spills into its neighbour's byte: drawn colours are
// limited to 0...1 anyway.
std::int64_t byte(double v)
{
    const double scaled = v * 255;
    // The fraction is dropped: 0.5 gives 127.5 and so 127. NaN becomes 0, as converting it to an
    // integer is undefined.
    return std::isnan(scaled) ? 0 : static_cast<std::int64_t>(std::clamp(scaled, 0.0, 255.0));
}

double component(std::int64_t hash, int shift)
{
    return static_cast<double>((hash >> shift) & 0xff) / 255;
}

} // namespace

QColor qcolor(const RGBAColor& color)
{
    return qcolor(color.r, color.g, color.b, color.a);
}

QColor qcolor(double r, double g, double b, double a)
{
    return QColor::fromRgbF(unit(r), unit(g), unit(b), unit(a));
}

std::int64_t colorHash(const RGBAColor& color)
{
    // Packed as red, green, blue, alpha from the high byte down: opaque red is 0xFF0000FF. In 64
    // bits a full red byte does not reach the sign.
    return (byte(color.r) << 24) | (byte(color.g) << 16) | (byte(color.b) << 8) | byte(color.a);
}

RGBAColor colorOfHash(std::int64_t hash)
{
    return RGBAColor{component(hash, 24), component(hash, 16), component(hash, 8), component(hash, 0)};
}

void fillRoundedBox(QPainter& painter, QSizeF size, double radius, const RGBAColor& color)
{
    // A NaN alpha fails this test too, and nothing is painted.
    if (!(color.a > 0)) {
        return;
    }
    const double r = Generators::clampedCornerRadius(radius, size.width(), size.height());
    QPainterPath box;
    box.addRoundedRect(QRectF(QPointF(0, 0), size), r, r);
    painter.fillPath(box, qcolor(color));
}

std::optional<Image> boxSprite(QSizeF size, double scale, double radius, const RGBAColor& fill,
                               const std::function<void(QPainter&)>& content)
{
    // The bitmap is sized in scaled pixels, while the box and content are painted in unscaled
    // units through the painter's scale.
    Image image = Image::transparent(QSize(pixelSide(size.width() * scale), pixelSide(size.height() * scale)));
    if (image.isNull()) {
        return std::nullopt;
    }
    QPainter painter(&image.qimage());
    painter.scale(scale, scale);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setRenderHint(QPainter::TextAntialiasing);
    fillRoundedBox(painter, size, radius, fill);
    content(painter);
    // Ended before the return, so no painter is still active on the image handed out.
    painter.end();
    return image;
}

int pixelSide(double extent)
{
    // Zero, negative, NaN and huge extents all give 0, which keeps the cast to int in range.
    // Others round up so that no edge is cut off: 10.2 gives 11.
    if (!(extent > 0) || extent > 1e6) {
        return 0;
    }
    return static_cast<int>(std::ceil(extent));
}

namespace {
// One list per thread, so measuring on one thread does not stop another from drawing.
thread_local std::vector<QRect>* drawnRects = nullptr;
} // namespace

// Remembers the list set before it, so that scopes can nest: the inner one collects until it ends,
// then the outer one resumes. They must end in reverse order on the thread that made them.
DrawnRects::DrawnRects(std::vector<QRect>& rects) : outer_(drawnRects)
{
    drawnRects = &rects;
}

DrawnRects::~DrawnRects()
{
    drawnRects = outer_;
}

void drawAt(Image& canvas, const Image& top, QPointF topLeft, float opacity)
{
    // Comes before the recording, so an invisible sprite leaves no rectangle.
    if (opacity <= 0) {
        return;
    }
    if (drawnRects) {
        // A resampled sprite's smoothed edges reach a pixel past it; two is ample.
        // Farther out than any canvas reaches, a sprite draws nothing on it.
        constexpr double kFar = 1 << 24;
        if (!top.isNull() && std::abs(topLeft.x()) < kFar && std::abs(topLeft.y()) < kFar) {
            // A 30 x 10 sprite at (10.4, 20) covers x 10 to 41 in whole pixels; with the margin
            // the rectangle is 35 x 14 at (8, 18).
            drawnRects->push_back(QRectF(topLeft, QSizeF(top.size())).toAlignedRect().adjusted(-2, -2, 2, 2));
        }
        return;
    }
    const QPoint whole(static_cast<int>(std::lround(topLeft.x())), static_cast<int>(std::lround(topLeft.y())));
    // A sprite on whole pixels, within rounding error, is blended directly and stays sharp; a
    // fractional position goes through the transform.
    if (std::abs(topLeft.x() - whole.x()) < 1e-6 && std::abs(topLeft.y() - whole.y()) < 1e-6) {
        Blend::sourceOver(canvas, top, whole, opacity);
        return;
    }
    Transform::drawTransformed(canvas, top, QTransform::fromTranslate(topLeft.x(), topLeft.y()), opacity);
}

QPointF mapSourcePoint(QPointF point, const QRectF& sourceRect, const QRectF& contentRect)
{
    // The point's fraction of the source window is carried over to the content: x 150 in a window
    // from 100, 200 wide, is a quarter, so 100 in content 400 wide starting at 0. The source sides
    // are divisors and must not be zero.
    return {contentRect.x() + (point.x() - sourceRect.x()) / sourceRect.width() * contentRect.width(),
            contentRect.y() + (point.y() - sourceRect.y()) / sourceRect.height() * contentRect.height()};
}

} // namespace SpritePainting
