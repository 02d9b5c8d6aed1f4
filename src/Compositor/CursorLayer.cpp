/*
 * Paints a recorded cursor onto a canvas for one moment of the track, with an optional light disc
 * and motion smear. Both drawing functions take the smoothed position at that moment and map it to
 * the canvas through the overlay geometry; the tilt comes instead from the speed between raw
 * neighbouring samples. The rendered cursor is looked up in a cache by rounded size, colour and
 * tilt, and the same picture serves the smear copies and the cursor itself. That cache is the only
 * state kept between frames; the disc is built anew on each call.
 */
#include "Compositor/CursorLayer.h"

#include "Compositor/FrameLayout.h"
#include "Compositor/SpritePainting.h"
#include "Effects/CursorRenderer.h"
#include "Platform/Image/Generators.h"
#include "Tracks/CursorSmoothing.h"

#include <algorithm>
#include <cmath>
#include <numbers>

// Mixes in every field that the key's equality compares, so equal keys hash alike. The product is
// taken before the XOR, and unsigned wrap-around is harmless here.
std::size_t CursorLayer::KeyHash::operator()(const Key& key) const
{
    std::size_t h = static_cast<std::size_t>(key.shape);
    for (const std::int64_t v : {key.sizeX2, key.colorHash, key.rotationX2}) {
        h = h * 1000003u ^ std::hash<std::int64_t>()(v);
    }
    return h;
}

// Relies on samples being in ascending time order, since the pair is found by binary search.
std::optional<std::array<double, 2>> CursorLayer::velocity(const CursorTrack& cursor, double seconds)
{
    const auto& samples = cursor.samples;
    const std::size_t n = samples.size();
    if (n < 2) {
        return std::nullopt;
    }
    std::size_t a = 0;
    if (seconds >= samples[n - 1].time.seconds) {
        a = n - 2;
    } else if (seconds > samples[0].time.seconds) {
        std::size_t low = 0;
        std::size_t high = n - 1;
        // Keeps samples[low] at or before the asked time and samples[high] after it, until the two
        // are neighbours. Among samples sharing a time, low ends on the last of them.
        while (low < high - 1) {
            const std::size_t middle = (low + high) / 2;
            if (samples[middle].time.seconds > seconds) {
                high = middle;
            } else {
                low = middle;
            }
        }
        a = low;
    }
    const CursorSample& from = samples[a];
    const CursorSample& to = samples[a + 1];
    // The floor avoids dividing by zero when two samples share a time; a 2 px step then reads as
    // 20000 px/s.
    const double dt = std::max(to.time.seconds - from.time.seconds, 0.0001);
    return std::array<double, 2>{(to.x - from.x) / dt, (to.y - from.y) / dt};
}

double CursorLayer::tilt(const CursorTrack& cursor, double seconds)
{
    const auto v = velocity(cursor, seconds);
    if (!v || std::hypot((*v)[0], (*v)[1]) <= 4) {
        return 0;
    }
    // Y grows downward, so it is negated to make up 0° and right 90°. A heading of 20° gives a
    // 3.6° tilt, while 90° would give 16.2° and is held at 6°.
    const double heading = std::atan2((*v)[0], -(*v)[1]) * 180 / std::numbers::pi;
    return std::clamp(heading * 0.18, -6.0, 6.0);
}

void CursorLayer::drawSpotlight(Image& canvas, const CursorTrack& cursor, double seconds, const CursorStyle& style,
                                const OverlayGeometry& geometry)
{
    const SpotlightStyle& light = style.spotlight;
    // The comparisons are written negated so that a radius or alpha that is not a number also ends
    // here.
    if (!style.isVisible || !light.isEnabled || !(light.radius >= 1) || !(light.color.a > 0)) {
        return;
    }
    const auto position = CursorSmoothing::sample(cursor, ProjectTime{seconds});
    if (!position) {
        return;
    }
    const QPointF point = geometry.toTiltedCanvas(QPointF(position->x, position->y));
    const int side = SpritePainting::pixelSide(2 * light.radius);
    if (side < 1 || !bitmapSizeAllowed(QSize(side, side)) || !std::isfinite(point.x()) || !std::isfinite(point.y())) {
        return;
    }
    // With a radius of 100 and a falloff of 0.25 the full colour reaches 75 and fades out by 100.
    const double inner = light.radius * (1 - std::clamp(light.falloff, 0.0, 1.0));
    const RGBAColor& c = light.color;
    const Image disc = Generators::radialGradient(QSize(side, side), QPointF(side / 2.0, side / 2.0), inner,
                                                  PremultipliedColor::fromStraight(c.r, c.g, c.b, std::clamp(c.a, 0.0, 1.0)),
                                                  light.radius, PremultipliedColor{0, 0, 0, 0});
    SpritePainting::drawAt(canvas, disc, point - QPointF(side / 2.0, side / 2.0));
}

void CursorLayer::draw(Image& canvas, const CursorTrack& cursor, double seconds, const CursorStyle& style,
                       const OverlayGeometry& geometry, double smear)
{
    if (!style.isVisible) {
        return;
    }
    const auto position = CursorSmoothing::sample(cursor, ProjectTime{seconds});
    if (!position) {
        return;
    }
    const QPointF point = geometry.toTiltedCanvas(QPointF(position->x, position->y));
    const double rotation = style.rotationEnabled ? tilt(cursor, seconds) : 0;
    const double size = style.scale * 36;
    if (!std::isfinite(size)) {
        return;  // not a number or infinite: no cursor
    }

    // The size is rounded up to half pixels: the cursor is drawn in a box of whole pixels
    // rounded up, so every size of a key then has the box of the size drawn for it.
    const Key key{style.shape, FrameLayout::truncatedInteger(std::ceil(size * 2)),
                  SpritePainting::colorHash(style.color), FrameLayout::truncatedInteger(rotation * 2)};
    // Drawn at the key's half-pixel size and half-degree tilt, never at the exact values
    // of whichever frame missed first, so a frame does not depend on the frames before it.
    const double keySize = static_cast<double>(key.sizeX2) / 2;
    const double keyRotation = static_cast<double>(key.rotationX2) / 2;
    const std::optional<Image> image = cache_.findOrMake(key, [&] {
        return CursorRenderer::render(style.shape, keySize, SpritePainting::colorOfHash(key.colorHash), keyRotation);
    });
    if (!image) {
        return;
    }
    // Must use the same rounded size and tilt as the picture, or the hot spot would drift off the
    // point.
    const QPointF hotspot = CursorRenderer::hotspotPixel(style.shape, keySize, keyRotation);
    if (smear > 0) {
        // Oldest first, each fainter the older it is, so the cursor itself ends on top.
        const double span = std::min(smear, 1.0) * kSmearSeconds;
        for (int copy = kSmearCopies; copy >= 1; --copy) {
            // With a smear of 0.5 the span is 0.05 s, so copy 8 lies 0.05 s back and copy 1
            // 0.00625 s back.
            const auto earlier = CursorSmoothing::sample(cursor, ProjectTime{seconds - span * copy / kSmearCopies});
            if (!earlier) {
                continue;
            }
            const QPointF at = geometry.toTiltedCanvas(QPointF(earlier->x, earlier->y));
            if (std::hypot(at.x() - point.x(), at.y() - point.y()) < 0.5) {
                continue;   // under the cursor itself
            }
            // Runs from about 0.06 for copy 8 to 0.44 for copy 1; dividing by one more than the
            // count keeps the oldest above zero.
            const float opacity = 0.5f * (1.0f - static_cast<float>(copy) / (kSmearCopies + 1));
            SpritePainting::drawAt(canvas, *image, at - hotspot, opacity);
        }
    }
    SpritePainting::drawAt(canvas, *image, point - hotspot);
}

std::size_t CursorLayer::cacheSize() const
{
    return cache_.size();
}
