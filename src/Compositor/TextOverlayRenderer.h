#pragma once

#include <QMargins>

#include "Compositor/ImageCache.h"
#include "Document/TextOverlay.h"
#include "Platform/Image/Image.h"

#include <QSizeF>

#include <cstdint>
#include <optional>
#include <string>

// Timed text over the frame: the text in its style's family, outlined by its stroke, on an
// optional rounded box, over its drop shadow; rasterised once per overlay, text, style and
// canvas size, then placed at its anchor and moved in by its entrance animation over the
// first 0.4 s (the typewriter over 0.8 s). A box is centred on its anchor, except that a
// lower third starts at its anchor; one that would cross an edge of the canvas is moved
// inside it, and one wider or taller than the canvas is drawn smaller to fit it.
class TextOverlayRenderer {
public:
    // scale: canvas pixels per pixel of the full-size look (a preview composed smaller).
    explicit TextOverlayRenderer(QSizeF canvasSize, double scale = 1) : canvasSize_(canvasSize), scale_(scale) {}

    // The caller passes only overlays whose range holds `seconds`.
    void draw(Image& canvas, const TextOverlay& overlay, double seconds);

    // The rasterised box with its shadow around it; nothing when it has no area.
    std::optional<Image> textImage(const TextOverlay& overlay);
    // What the shadow adds around the box in textImage, in canvas pixels.
    QMargins shadowMargins(const TextStyle& style) const;
    // Where the box's top-left lies on the canvas, before the animation moves it.
    QPointF boxTopLeft(TextOverlay::Position position, QSizeF box) const;

    // How long the entrance lasts (but the typewriter's), on the recording's axis.
    static constexpr double entranceSeconds = 0.4;
    // Ease-out cubic over the first 0.4 s of the range: 0 at its start, 1 from 0.4 s on.
    static double entrance(double secondsIntoRange);

    std::size_t cacheSize() const;

private:
    struct Key {
        Uuid id;
        TextStyle style;
        std::string text;
        std::int64_t canvasWidth = 0;
        std::int64_t canvasHeight = 0;
        bool operator==(const Key&) const = default;
    };
    struct KeyHash {
        std::size_t operator()(const Key& key) const;
    };

    QSizeF canvasSize_;
    double scale_;
    ImageCache<Key, KeyHash> cache_{16, std::size_t{256} << 20};
};
