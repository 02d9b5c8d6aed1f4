/*
 * Rasterises a text overlay into a bitmap and places that bitmap on the canvas. draw gets the
 * bitmap from textImage, takes the shadow's room off again with shadowMargins, finds the place of
 * the bare box with boxTopLeft, then moves, fades, scales or crops as the overlay's animation
 * asks. Text is laid out in look pixels, which scale_ turns into canvas pixels. Finished bitmaps
 * stay in cache_, and time is not part of the key, so the frames of one entrance share one bitmap.
 */
#include "Compositor/TextOverlayRenderer.h"

#include "Compositor/FontTable.h"
#include "Compositor/FrameLayout.h"
#include "Compositor/SpritePainting.h"
#include "Math/Hashing.h"
#include "Platform/Image/Blend.h"
#include "Platform/Image/Blur.h"
#include "Platform/Image/Transform.h"

#include <QPainterPath>
#include <QStringList>

#include <QFontMetricsF>
#include <QPainter>

#include <algorithm>
#include <cmath>

std::size_t TextOverlayRenderer::KeyHash::operator()(const Key& key) const
{
    // Hashes the same five fields that Key's equality compares, so equal keys hash alike. scale_
    // is in neither, being fixed for the renderer that owns the cache.
    return hashFields(key.id, key.style, key.text, key.canvasWidth, key.canvasHeight);
}

double TextOverlayRenderer::entrance(double secondsIntoRange)
{
    // Times before the range count as 0. At 0.2 s p is 0.5 and the result 1 - 0.125 = 0.875, so
    // most of the movement is over by half time.
    const double p = std::clamp(secondsIntoRange / entranceSeconds, 0.0, 1.0);
    return 1 - std::pow(1 - p, 3);
}

QMargins TextOverlayRenderer::shadowMargins(const TextStyle& style) const
{
    const ShadowStyle& shadow = style.shadow;
    // Written as a negation so that a NaN opacity also means no shadow. Null margins are what
    // makes textImage skip the shadow.
    if (!(shadow.opacity > 0) || !std::isfinite(shadow.radius) || !std::isfinite(shadow.offsetX)
        || !std::isfinite(shadow.offsetY)) {
        return {};
    }
    // Half the radius in canvas pixels, the same value textImage blurs with; the two must stay
    // equal or the margins no longer fit the blur.
    const int reach = Blur::reach(std::max(shadow.radius, 0.0) / 2 * scale_);
    const int dx = static_cast<int>(std::lround(std::clamp(shadow.offsetX, -1000.0, 1000.0) * scale_));
    const int dy = static_cast<int>(std::lround(std::clamp(shadow.offsetY, -1000.0, 1000.0) * scale_));
    // An offset takes room from one side and adds it to the other: reach 12 with dy 4 gives 8
    // above and 16 below. With dy 30 the top would be -18 and is held at 0.
    return QMargins(std::max(reach - dx, 0), std::max(reach - dy, 0), std::max(reach + dx, 0), std::max(reach + dy, 0));
}

std::optional<Image> TextOverlayRenderer::textImage(const TextOverlay& overlay)
{
    const Key key{overlay.id, overlay.style, overlay.text, FrameLayout::truncatedInteger(canvasSize_.width()),
                  FrameLayout::truncatedInteger(canvasSize_.height())};
    if (auto found = cache_.find(key)) {
        return found;
    }
    const TextStyle& style = overlay.style;
    QFont font = FontTable::systemFont(style.fontSize, style.fontWeight);
    font.setFamily(FontTable::family(style.fontFamily));
    const QString text = QString::fromStdString(overlay.text);
    // Empty text measures nothing, which leaves a box made of its padding alone.
    const QSizeF measured = text.isEmpty() ? QSizeF(0, 0) : QFontMetricsF(font).size(0, text);
    const double padding = style.backgroundPadding;
    const double w = measured.width() + 2 * padding;
    const double h = measured.height() + 2 * padding;
    // Runs inside the boxSprite call below, after the box is filled, so the locals it captures by
    // reference are still alive. Coordinates are look pixels from the box's corner.
    const auto drawText = [&](QPainter& painter) {
        painter.setFont(font);
        const QRectF area(QPointF(padding, padding), measured);
        if (style.stroke.width > 0 && style.stroke.color.a > 0 && !text.isEmpty()) {
            // The outline lies outside the glyphs: stroked twice as wide, the glyphs filled over it.
            QPainterPath glyphs;
            const QFontMetricsF metrics(font);
            const QStringList lines = text.split(QLatin1Char('\n'));
            // addText neither breaks lines nor takes a top edge, so each line is added at its own
            // baseline: padding 10, ascent 30 and spacing 40 give 40, then 80.
            for (qsizetype i = 0; i < lines.size(); ++i) {
                glyphs.addText(QPointF(padding, padding + metrics.ascent() + i * metrics.lineSpacing()), font, lines[i]);
            }
            QPen outline(SpritePainting::qcolor(style.stroke.color), 2 * std::min(style.stroke.width, 200.0));
            outline.setJoinStyle(Qt::RoundJoin);
            painter.strokePath(glyphs, outline);
            painter.fillPath(glyphs, SpritePainting::qcolor(style.color));
        } else {
            painter.setPen(SpritePainting::qcolor(style.color));
            painter.drawText(area, Qt::AlignLeft | Qt::AlignTop, text);
        }
    };
    // A box larger than the canvas is drawn smaller, whole, so that a title never leaves the frame.
    const double fit = std::min({1.0, canvasSize_.width() / (w * scale_), canvasSize_.height() / (h * scale_)});
    // Shrinking goes through the scale, so text, padding and corners keep their proportions: a box
    // of 2000 canvas pixels on a canvas 1000 wide gets fit 0.5. A fit that is not above 0, as from
    // an empty canvas, counts as 1.
    std::optional<Image> boxed = SpritePainting::boxSprite(QSizeF(w, h), scale_ * (fit > 0 ? fit : 1),
                                                           style.backgroundCornerRadius, style.backgroundColor, drawText);
    if (!boxed) {
        return std::nullopt;
    }
    Image image = std::move(*boxed);
    const QMargins margins = shadowMargins(style);
    if (!margins.isNull()) {
        // The shadow of everything drawn, the box and the text alike.
        const ShadowStyle& shadow = style.shadow;
        // The drawing's coverage in the shadow's colour.
        const std::uint32_t tint = PremultipliedColor::fromStraight(shadow.color.r, shadow.color.g, shadow.color.b,
                                                                    std::clamp(shadow.color.a * shadow.opacity, 0.0, 1.0))
                                       .toPixel();
        Image tinted = Image::transparent(image.size());
        for (int y = 0; y < image.height() && !tinted.isNull(); ++y) {
            const Image& drawn = image;
            const std::uint32_t* from = drawn.row(y);
            std::uint32_t* to = tinted.row(y);
            for (int x = 0; x < image.width(); ++x) {
                // The top byte of a premultiplied pixel is its alpha, here how much of the pixel
                // the drawing covers.
                const std::uint32_t coverage = from[x] >> 24;
                std::uint32_t pixel = 0;
                for (int shift = 0; shift < 32; shift += 8) {
                    // Scales all four bytes alike, alpha included, so the pixel stays
                    // premultiplied; adding 127 rounds to nearest. A byte of 200 at coverage 128
                    // becomes (25600 + 127) / 255 = 100.
                    pixel |= ((((tint >> shift) & 0xffu) * coverage + 127) / 255) << shift;
                }
                to[x] = pixel;
            }
        }
        const QSize whole = image.size().grownBy(margins);
        Image withShadow = bitmapSizeAllowed(whole) ? Image::transparent(whole) : Image();
        if (!withShadow.isNull()) {
            const QPoint box(margins.left(), margins.top());
            const QPoint offset(static_cast<int>(std::lround(std::clamp(shadow.offsetX, -1000.0, 1000.0) * scale_)),
                                static_cast<int>(std::lround(std::clamp(shadow.offsetY, -1000.0, 1000.0) * scale_)));
            // The shadow goes down first and the drawing over it. The offset is clamped and
            // rounded just as in shadowMargins, which made room for it.
            Blur::gaussianOntoCanvas(withShadow, tinted, box + offset, std::max(shadow.radius, 0.0) / 2 * scale_);
            Blend::sourceOver(withShadow, image, box);
            image = withShadow;
        }
    }
    cache_.insert(key, image);
    return image;
}

QPointF TextOverlayRenderer::boxTopLeft(TextOverlay::Position position, QSizeF box) const
{
    const NormalizedPoint place = anchor(position);
    const double width = canvasSize_.width();
    const double height = canvasSize_.height();
    const auto inside = [](double at, double size, double whole) {
        // A box that fills the canvas or more is centred; this also keeps the upper bound of the
        // clamp below from going negative.
        if (size >= whole) {
            return (whole - size) / 2;
        }
        return std::clamp(at, 0.0, whole - size);
    };
    // A lower third reads from its anchor to the right, as a title beside a speaker does.
    const double x = position == TextOverlay::Position::lowerThird ? width * place.x : width * place.x - box.width() / 2;
    // Vertically each position is centred on its anchor. On a 1080-high canvas a 200-high box
    // anchored at 0.95 would start at 926 and is moved up to 880.
    return {inside(x, box.width(), width), inside(height * place.y - box.height() / 2, box.height(), height)};
}

void TextOverlayRenderer::draw(Image& canvas, const TextOverlay& overlay, double seconds)
{
    const auto image = textImage(overlay);
    if (!image) {
        return;
    }
    // The anchor applies to the bare box, so the margins are left out of its size and then
    // subtracted from its corner. The shadow may hang over the canvas edge.
    const QMargins margins = shadowMargins(overlay.style);
    const double w = image->width() - margins.left() - margins.right();
    const double h = image->height() - margins.top() - margins.bottom();
    const QPointF topLeft = boxTopLeft(overlay.position, QSizeF(w, h)) - QPointF(margins.left(), margins.top());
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
        // y grows downwards, so the text starts 40 look pixels below its place and rises; at e =
        // 0.875 it is 5 away.
        SpritePainting::drawAt(canvas, *image, topLeft + QPointF(0, 40 * scale_ * (1 - e)), opacity);
        break;
    case TextOverlay::Animation::slideLeft:
        SpritePainting::drawAt(canvas, *image, topLeft + QPointF(60 * scale_ * (1 - e), 0), opacity);
        break;
    case TextOverlay::Animation::zoom: {
        const double s = 0.85 + 0.15 * e;
        const QPointF centre = topLeft + QPointF(margins.left() + w / 2, margins.top() + h / 2);
        const QPointF fromCentre(margins.left() + w / 2, margins.top() + h / 2);
        // Qt applies the left factor first: the box's centre goes to the origin, is scaled there,
        // then moved into place. Using the box's centre, not the bitmap's, keeps a lopsided shadow
        // from making the text drift.
        QTransform transform = QTransform::fromTranslate(-fromCentre.x(), -fromCentre.y()) * QTransform::fromScale(s, s) *
                               QTransform::fromTranslate(centre.x(), centre.y());
        Transform::drawTransformed(canvas, *image, transform, opacity);
        break;
    }
    case TextOverlay::Animation::typewriter: {
        // A left-to-right wipe of the whole box, not a count of characters.
        const int shown = static_cast<int>(std::lround(w * std::clamp(local / 0.8, 0.0, 1.0)));
        // At 0.2 s a box 400 wide shows 100 columns. With none to show nothing is drawn, or the
        // shadow's left margin would appear by itself.
        if (shown > 0) {
            SpritePainting::drawAt(canvas, image->cropped(QRect(0, 0, margins.left() + shown, image->height())), topLeft);
        }
        break;
    }
    }
}

std::size_t TextOverlayRenderer::cacheSize() const
{
    return cache_.size();
}
