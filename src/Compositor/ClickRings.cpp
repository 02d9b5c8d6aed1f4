/*
 * Draws a growing ring onto the canvas for each mouse press still within the style's duration.
 * Radius and alpha follow from the press's age and the style alone, so draw needs nothing from
 * earlier frames. The bitmaps come from ringCircle, which caches them under truncated sizes and
 * colours, and draw truncates the radius the same way to centre them.
 */
#include "Compositor/ClickRings.h"

#include "Compositor/FrameLayout.h"
#include "Compositor/SpritePainting.h"

#include <QPainter>

#include <algorithm>
#include <optional>

namespace {

std::optional<QPointF> pressPosition(const InputEvent& event)
{
    return std::visit(
        [](const auto& e) -> std::optional<QPointF> {
            using E = std::decay_t<decltype(e)>;
            // Chosen at compile time, so event types without x and y still compile.
            if constexpr (std::is_same_v<E, InputEvent::LeftMouseDown> || std::is_same_v<E, InputEvent::RightMouseDown> ||
                          std::is_same_v<E, InputEvent::OtherMouseDown>) {
                return QPointF(e.x, e.y);
            } else {
                return std::nullopt;
            }
        },
        event.value);
}

// A length at the rings' cache step, half a pixel, truncated toward zero.
double halfSteps(double length)
{
    return static_cast<double>(FrameLayout::truncatedInteger(2 * length)) / 2;
}

} // namespace

std::size_t ClickRings::KeyHash::operator()(const Key& key) const
{
    std::size_t h = 0;
    for (const std::int64_t v : {key.outerRadius, key.thickness, key.r, key.g, key.b, key.a}) {
        h = h * 1000003u ^ std::hash<std::int64_t>()(v);
    }
    return h;
}

void ClickRings::draw(Image& canvas, const EventTrack& events, double seconds, const ClickRippleStyle& style,
                      const OverlayGeometry& geometry)
{
    // The negated comparison turns away a NaN duration along with zero and negative ones; the
    // division by it below relies on that.
    if (!style.isEnabled || !(style.duration > 0)) {
        return;
    }
    for (const InputEvent& event : events.events) {
        const auto press = pressPosition(event);
        if (!press) {
            continue;
        }
        const double age = seconds - event.time().seconds;
        if (!(age >= 0 && age <= style.duration)) {
            continue;
        }
        // With a duration of 1 s and maxRadius 40, a press 0.25 s old gives radius 10 and, when
        // fading, three quarters of the style's alpha.
        const double progress = age / style.duration;
        const double radius = style.maxRadius * progress;
        const double alpha = style.fadeOut ? std::max(style.color.a * (1 - progress), 0.0) : style.color.a;
        const QPointF centre = geometry.toCanvas(*press);
        const Image ring = ringCircle(radius, style.thickness, RGBAColor{style.color.r, style.color.g, style.color.b, alpha});
        // The offset must match the bitmap's truncated radius: 10.3 gives a 20-pixel bitmap, so
        // its corner goes 10 pixels from the centre on each axis, not 10.3.
        const double drawn = halfSteps(radius);
        SpritePainting::drawAt(canvas, ring, centre - QPointF(drawn, drawn));
    }
}

Image ClickRings::ringCircle(double outerRadius, double thickness, const RGBAColor& color)
{
    using FrameLayout::truncatedInteger;
    const Key key{truncatedInteger(2 * outerRadius), truncatedInteger(2 * thickness), truncatedInteger(color.r * 255),
                  truncatedInteger(color.g * 255),   truncatedInteger(color.b * 255),  truncatedInteger(color.a * 255)};
    if (auto found = cache_.find(key)) {
        return *found;
    }
    const std::int64_t side = std::max<std::int64_t>(key.outerRadius, 1);
    Image ring = side <= 16384 ? Image::transparent(QSize(static_cast<int>(side), static_cast<int>(side))) : Image();
    // This returns before the insert, so a side over 16384 or a failed allocation leaves no entry
    // and a later call tries again.
    if (ring.isNull()) {
        return Image::transparent(QSize(1, 1));
    }
    {
        // The key's values, not the asker's: the ring kept under a key is the same
        // whichever frame drew it first.
        const double diameter = static_cast<double>(key.outerRadius);
        const double pen = static_cast<double>(key.thickness) / 2;
        const auto unit = [](std::int64_t v) { return static_cast<double>(v) / 255; };
        QPainter painter(&ring.qimage());
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setPen(QPen(SpritePainting::qcolor(unit(key.r), unit(key.g), unit(key.b), unit(key.a)), pen));
        painter.setBrush(Qt::NoBrush);
        // Inset by half the pen, because the stroke is centred on the ellipse's outline: diameter
        // 20 with pen 4 spans 2 to 18, and the stroke's outer edge just reaches 0 and 20.
        painter.drawEllipse(QRectF(pen / 2, pen / 2, diameter - pen, diameter - pen));
    }
    cache_.insert(key, ring);
    return ring;
}

std::size_t ClickRings::cacheSize() const
{
    return cache_.size();
}
