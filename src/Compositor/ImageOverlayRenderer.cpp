/*
 * Draws picture overlays. A bookmark leads to the file's bytes, which are decoded and cached under
 * that bookmark; each draw then scales the cached picture, rounds its corners if asked, turns it
 * and blends it onto the canvas. HEIF data goes through its own reader, the rest through Qt's. A
 * failed read or decode draws nothing.
 */
#include "Compositor/ImageOverlayRenderer.h"

#include "Compositor/SpritePainting.h"
#include "Document/FileBookmark.h"
#include "Platform/Image/Generators.h"
#include "Platform/Image/HeifReader.h"
#include "Platform/Image/Transform.h"

#include <QBuffer>
#include <QImageReader>
#include <QPainter>
#include <QPainterPath>

#include <algorithm>
#include <cmath>

namespace {

std::optional<Image> decode(const Bytes& bytes, std::optional<QSize> covering)
{
    if (HeifReader::recognizes(bytes)) {
        std::optional<QImage> picture = HeifReader::read(bytes);
        if (!picture) {
            return std::nullopt;
        }
        // This reader delivers the whole picture, so shrinking can only follow the decode here.
        if (covering && !covering->isEmpty()) {
            // Gives the smallest size of the same shape that covers the request: 4000 x 3000
            // covering 1000 x 1000 becomes 1333 x 1000. The width test then allows only shrinking,
            // so small pictures keep their size.
            const QSize scaled = picture->size().scaled(*covering, Qt::KeepAspectRatioByExpanding);
            if (scaled.width() < picture->width()) {
                *picture = picture->scaled(scaled, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
            }
        }
        Image image(std::move(*picture));
        return image.isNull() ? std::nullopt : std::optional<Image>(std::move(image));
    }
    QByteArray data(reinterpret_cast<const char*>(bytes.data()), static_cast<qsizetype>(bytes.size()));
    // The buffer reads the byte array in place and the reader reads the buffer, so both must
    // outlive the decode.
    QBuffer buffer(&data);
    buffer.open(QIODevice::ReadOnly);
    // A small file may claim a huge picture; the reader refuses to allocate past the limit.
    QImageReader::setAllocationLimit(ImageOverlayRenderer::kAllocationLimitMB);
    QImageReader reader(&buffer);
    reader.setAutoTransform(true);
    // Taken from the file's header before any pixels are decoded, so an oversized claim is turned
    // down early. A format that reports no size skips this check and relies on the allocation
    // limit.
    const QSize claimed = reader.size();
    if (claimed.isValid() && !bitmapSizeAllowed(claimed)) {
        return std::nullopt;
    }
    if (covering && claimed.isValid() && !claimed.isEmpty() && !covering->isEmpty()) {
        const QSize scaled = claimed.scaled(*covering, Qt::KeepAspectRatioByExpanding);
        if (scaled.width() < claimed.width()) {
            reader.setScaledSize(scaled);
        }
    }
    QImage decoded;
    if (!reader.read(&decoded) || decoded.isNull()) {
        return std::nullopt;
    }
    Image image(std::move(decoded));
    if (image.isNull()) {
        return std::nullopt;
    }
    return image;
}

} // namespace

std::optional<Image> ImageOverlayRenderer::picture(const Bytes& bookmark)
{
    // Decoded without a covering size, so the one kept picture serves any overlay scale.
    return cache_.findOrMake(bookmark, [&] { return decodeBookmarked(bookmark); });
}

std::optional<Image> ImageOverlayRenderer::decodeBookmarked(const Bytes& bookmark, std::optional<QSize> covering)
{
    const auto bytes = FileBookmark::read(bookmark, kMaxFileBytes);
    if (!bytes) {
        return std::nullopt;
    }
    return decode(*bytes, covering);
}

void ImageOverlayRenderer::draw(Image& canvas, const ImageOverlay& overlay)
{
    const auto source = picture(overlay.imageBookmark);
    if (!source || source->width() <= 0 || source->height() <= 0) {
        return;
    }
    // The scale is the drawn width as a share of the canvas width. At 0.25 on a 1920 wide canvas
    // an 800 x 600 picture gets tw = 480, f = 0.6 and th = 360, and a corner radius of 20 becomes
    // 12.
    const double tw = canvasSize_.width() * overlay.scale;
    const double f = tw / source->width();
    const double th = source->height() * f;
    const QSize drawn(SpritePainting::pixelSide(tw), SpritePainting::pixelSide(th));
    if (drawn.isEmpty()) {
        return;
    }
    Image scaled = source->resized(drawn);
    if (scaled.isNull()) {
        return;
    }
    if (overlay.cornerRadius > 0) {
        // The radius is in the picture's own pixels and scales with it.
        const double radius = Generators::clampedCornerRadius(f * overlay.cornerRadius, tw, th);
        Image rounded = Image::transparent(drawn);
        // If this bitmap cannot be made, the picture is drawn with square corners.
        if (!rounded.isNull()) {
            QPainter painter(&rounded.qimage());
            painter.setRenderHint(QPainter::Antialiasing);
            painter.setRenderHint(QPainter::SmoothPixmapTransform);
            QPainterPath outline;
            outline.addRoundedRect(QRectF(0, 0, tw, th), radius, radius);
            painter.setClipPath(outline);
            painter.drawImage(QPointF(0, 0), scaled.qimage());
            // Painting must end before the bitmap is handed on, as the painter is still in scope
            // there.
            painter.end();
            scaled = rounded;
        }
    }
    // Centred on its position and turned about its centre; a positive angle turns
    // counter-clockwise on screen.
    const QPointF centre(canvasSize_.width() * overlay.position.x, canvasSize_.height() * overlay.position.y);
    // Qt applies these products from left to right: the centre goes to the origin, the picture
    // turns, then it moves into place. Another order would swing it around a different point.
    const QTransform place = QTransform::fromTranslate(-tw / 2, -th / 2) * QTransform().rotate(-overlay.rotation) *
                             QTransform::fromTranslate(centre.x(), centre.y());
    const float opacity = static_cast<float>(std::min(overlay.opacity, 1.0));
    // Written as a negation so that a NaN opacity, which passes through std::min, also draws
    // nothing.
    if (!(opacity > 0)) {
        return;
    }
    Transform::drawTransformed(canvas, scaled, place, opacity);
}

std::size_t ImageOverlayRenderer::cacheSize() const
{
    return cache_.size();
}
