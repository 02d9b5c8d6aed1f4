#pragma once

#include "Document/Recording/CursorTrack.h"
#include "Compositor/ImageCache.h"
#include "Compositor/OverlayGeometry.h"
#include "Document/CursorStyle.h"
#include "Platform/Image/Image.h"

#include <array>
#include <cstdint>
#include <optional>

// The redrawn cursor of a frame: the smoothed track sampled at the frame's time, mapped
// onto the canvas (and onto the tilt), tilted along its motion, its hot spot on the point.
// Keeps the drawn cursors of one compositor by quantised size (half pixels, rounded up),
// colour and tilt (truncated), each drawn at its key's values.
class CursorLayer {
public:
    // Draws nothing when the style hides the cursor, the track is empty or no image can be made.
    // A `smear` above 0 (motion blur's cursor strength, up to 1) first lays fading copies of
    // the cursor along the path it took over the last smear × kSmearSeconds; a cursor that
    // stood still leaves none.
    void draw(Image& canvas, const CursorTrack& cursor, double seconds, const CursorStyle& style,
              const OverlayGeometry& geometry, double smear = 0);
    static constexpr double kSmearSeconds = 0.1;
    static constexpr int kSmearCopies = 8;

    // The style's light disc under the cursor's point: its colour out to radius × (1 −
    // falloff), fading to nothing at the radius. Nothing when the disc is off, the cursor
    // hidden or the track empty.
    static void drawSpotlight(Image& canvas, const CursorTrack& cursor, double seconds, const CursorStyle& style,
                              const OverlayGeometry& geometry);

    // Source pixels per second at `seconds` (y down) from the bracketing pair of samples
    // (the first or last two outside the track); nothing with fewer than two samples.
    static std::optional<std::array<double, 2>> velocity(const CursorTrack& cursor, double seconds);
    // Degrees clockwise: 0.18 × the heading from straight up, within ±6, 0 below 4 px/s.
    static double tilt(const CursorTrack& cursor, double seconds);

    std::size_t cacheSize() const;

private:
    struct Key {
        CursorShape shape = CursorShape::arrow;
        std::int64_t sizeX2 = 0;
        std::int64_t colorHash = 0;
        std::int64_t rotationX2 = 0;
        bool operator==(const Key&) const = default;
    };
    struct KeyHash {
        std::size_t operator()(const Key& key) const;
    };

    ImageCache<Key, KeyHash> cache_{256, std::size_t{64} << 20};
};
