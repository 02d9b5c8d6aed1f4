#pragma once

#include "Compositor/ImageCache.h"
#include "Document/TextOverlay.h"
#include "Platform/Image/Image.h"

#include <QSizeF>

#include <cstdint>
#include <mutex>
#include <optional>
#include <string>

// Timed text over the frame: the text in its style on an optional rounded box, rasterised
// once per overlay, text, style and canvas size, then placed at its anchor and moved in by
// its entrance animation over the first 0.4 s (the typewriter over 0.8 s).
class TextOverlayRenderer {
public:
    // scale: canvas pixels per pixel of the full-size look (a preview composed smaller).
    explicit TextOverlayRenderer(QSizeF canvasSize, double scale = 1) : canvasSize_(canvasSize), scale_(scale) {}

    // The caller passes only overlays whose range holds `seconds`.
    void draw(Image& canvas, const TextOverlay& overlay, double seconds);

    // The rasterised box; nothing when it has no area.
    std::optional<Image> textImage(const TextOverlay& overlay);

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
    mutable std::mutex lock_;
    ImageCache<Key, KeyHash> cache_{16, std::size_t{256} << 20};
};
