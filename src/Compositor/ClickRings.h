#pragma once

#include "Document/Recording/EventTrack.h"
#include "Compositor/ImageCache.h"
#include "Compositor/OverlayGeometry.h"
#include "Document/CursorStyle.h"
#include "Platform/Image/Image.h"

#include <cstdint>

// The rings that spread from mouse presses: each press draws a ring growing to the
// style's radius over its duration (both ends included), fading when asked. Rings sit on
// the flat canvas (not on the tilt) and over the cursor.
class ClickRings {
public:
    void draw(Image& canvas, const EventTrack& events, double seconds, const ClickRippleStyle& style,
              const OverlayGeometry& geometry);

    // A stroked ring in a square of 2 × outerRadius (at least one pixel); a transparent
    // pixel when no bitmap can be made (not kept). Drawn at the key's steps: radius and
    // thickness truncated to half pixels, each colour component to 1/255.
    Image ringCircle(double outerRadius, double thickness, const RGBAColor& color);

    std::size_t cacheSize() const;

private:
    struct Key {
        std::int64_t outerRadius = 0, thickness = 0, r = 0, g = 0, b = 0, a = 0;
        bool operator==(const Key&) const = default;
    };
    struct KeyHash {
        std::size_t operator()(const Key& key) const;
    };

    ImageCache<Key, KeyHash> cache_{128, std::size_t{64} << 20};
};
