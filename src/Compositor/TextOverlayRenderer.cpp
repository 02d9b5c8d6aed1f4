#include "Compositor/TextOverlayRenderer.h"

#include "Compositor/FontTable.h"
#include "Compositor/FrameLayout.h"
#include "Compositor/SpritePainting.h"
#include "Math/Hashing.h"
#include "Platform/Image/Transform.h"

#include <QFontMetricsF>
#include <QPainter>

#include <algorithm>
#include <cmath>

std::size_t TextOverlayRenderer::KeyHash::operator()(const Key& key) const
{
    return hashFields(key.id, key.style, key.text, key.canvasWidth, key.canvasHeight);
}

double TextOverlayRenderer::entrance(double secondsIntoRange)
{
    const double p = std::clamp(secondsIntoRange / 0.4, 0.0, 1.0);
    return 1 - std::pow(1 - p, 3);
}

std::optional<Image> TextOverlayRenderer::textImage(const TextOverlay& overlay)
{
    const Key key{overlay.id, overlay.style, overlay.text, FrameLayout::truncatedInteger(canvasSize_.width()),
                  FrameLayout::truncatedInteger(canvasSize_.height())};
    {
        std::lock_guard lock(lock_);
        if (auto found = cache_.find(key)) {
            return found;
        }
    }
    const TextStyle& style = overlay.style;
    const QFont font = FontTable::systemFont(style.fontSize, style.fontWeight);
    const QString text = QString::fromStdString(overlay.text);
    const QSizeF measured = text.isEmpty() ? QSizeF(0, 0) : QFontMetricsF(font).size(0, text);
    const double padding = style.backgroundPadding;
    const double w = measured.width() + 2 * padding;
    const double h = measured.height() + 2 * padding;
    Image image = Image::transparent(QSize(SpritePainting::pixelSide(w * scale_), SpritePainting::pixelSide(h * scale_)));
    if (image.isNull()) {
        return std::nullopt;
    }
    {
        QPainter painter(&image.qimage());
        painter.scale(scale_, scale_);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setRenderHint(QPainter::TextAntialiasing);
        SpritePainting::fillRoundedBox(painter, QSizeF(w, h), style.backgroundCornerRadius, style.backgroundColor);
        painter.setFont(font);
        painter.setPen(SpritePainting::qcolor(style.color));
        painter.drawText(QRectF(QPointF(padding, padding), measured), Qt::AlignLeft | Qt::AlignTop, text);
    }
    std::lock_guard lock(lock_);
    cache_.insert(key, image);
    return image;
}

void TextOverlayRenderer::draw(Image& canvas, const TextOverlay& overlay, double seconds)
{
    const auto image = textImage(overlay);
    if (!image) {
        return;
    }
    const NormalizedPoint place = anchor(overlay.position);
    const double w = image->width();
    const double h = image->height();
    const QPointF topLeft(canvasSize_.width() * place.x - w / 2, canvasSize_.height() * place.y - h / 2);
    const double local = seconds - overlay.timeRange.start.seconds;
    const double e = entrance(local);
    const auto opacity = static_cast<float>(e);

    switch (overlay.animation) {
    case TextOverlay::Animation::none:
        SpritePainting::drawAt(canvas, *image, topLeft);
        break;
    case TextOverlay::Animation::fadeIn:
        SpritePainting::drawAt(canvas, *image, topLeft, opacity);
        break;
    case TextOverlay::Animation::slideUp:
        SpritePainting::drawAt(canvas, *image, topLeft + QPointF(0, 40 * scale_ * (1 - e)), opacity);
        break;
    case TextOverlay::Animation::slideLeft:
        SpritePainting::drawAt(canvas, *image, topLeft + QPointF(60 * scale_ * (1 - e), 0), opacity);
        break;
    case TextOverlay::Animation::zoom: {
        const double s = 0.85 + 0.15 * e;
        const QPointF centre = topLeft + QPointF(w / 2, h / 2);
        QTransform transform = QTransform::fromTranslate(-w / 2, -h / 2) * QTransform::fromScale(s, s) *
                               QTransform::fromTranslate(centre.x(), centre.y());
        Transform::drawTransformed(canvas, *image, transform, opacity);
        break;
    }
    case TextOverlay::Animation::typewriter: {
        // A left-to-right wipe of the whole box, not a count of characters.
        const int shown = static_cast<int>(std::lround(w * std::clamp(local / 0.8, 0.0, 1.0)));
        if (shown > 0) {
            SpritePainting::drawAt(canvas, image->cropped(QRect(0, 0, shown, image->height())), topLeft);
        }
        break;
    }
    }
}

std::size_t TextOverlayRenderer::cacheSize() const
{
    std::lock_guard lock(lock_);
    return cache_.size();
}
