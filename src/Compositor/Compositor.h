#pragma once

#include "Compositor/FrameLayout.h"
#include "Compositor/ImageCache.h"
#include "Compositor/Layer.h"
#include "Effects/CubeLUT.h"
#include "Platform/Image/Image.h"

#include <QRectF>
#include <QSizeF>

#include <cstdint>
#include <map>
#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <tuple>

struct GradientFill;

// Renders output frames of one clip on a canvas of fixed size. One instance per preview
// or export job; it composes one frame at a time (its reused state is not locked), while
// its caches are guarded by one lock so that helper threads may share them.
class Compositor {
public:
    explicit Compositor(QSizeF canvasSize);

    QSizeF canvasSize() const { return canvasSize_; }
    // Whole pixels of the canvas.
    QSize pixelSize() const { return pixelSize_; }

    // Backgrounds.
    Image renderGradient(const GradientFill& fill) const;
    // The recording enlarged to cover the canvas and blurred with max(blurRadius, 10); its
    // edges are clamped first, so the background never fades towards the canvas edges.
    Image blurredExtension(const Image& source, double blurRadius) const;

    // Corners, shadow and perspective. Rectangles are image space (origin bottom-left).
    // Everything outside the rounded rectangle becomes transparent; the radius is
    // limited to half the rectangle's shorter side. radius <= 0 returns the layer.
    Layer applyRoundedCorners(const Layer& layer, const QRectF& rect, double radius);
    // The black drop shadow of rect, softened by radius / 2, moved by offset (positive y
    // moves it down on screen), at opacity; no layer when nothing can be drawn.
    std::optional<Layer> makeShadow(const QRectF& rect, double radius, QPointF offset, double opacity,
                                    double cornerRadius);
    struct Tilted {
        Layer layer;                            // canvas-sized
        FrameLayout::Perspective perspective;   // corners, bbox (the frame box), forward map
    };
    // The whole layer fitted onto the tilted corners of sourceRect.
    Tilted drawPerspective(const Layer& layer, const QRectF& sourceRect, double tiltX, double tiltY, double depth);

    // Look-up tables: the parsed table of a ".cube" file reference (bookmark bytes) or of
    // a built-in name; nothing when it cannot be read. A reference that failed once is
    // not read again by this compositor until another reference is asked for.
    std::optional<CubeLUT> customLUT(const std::string& bookmark);
    std::optional<CubeLUT> bundledLUT(const std::string& name);
    static void applyLUT(const CubeLUT& table, Image& image);

    // Motion blur of the finished canvas from the zoom change since the previous frame;
    // records zoom as the previous zoom rectangle in every case.
    Image applyMotionBlur(const Image& canvas, double zoomStrength, double panStrength, const QRectF& zoom);
    const std::optional<QRectF>& previousZoomRect() const { return previousZoomRect_; }
    void setPreviousZoomRect(const QRectF& zoom) { previousZoomRect_ = zoom; }

    // Cache sizes, for tests and diagnostics.
    std::size_t maskCacheSize() const;
    std::size_t shadowCacheSize() const;

private:
    struct IntKey {
        std::int64_t a = 0, b = 0, c = 0, d = 0, e = 0;
        bool operator==(const IntKey&) const = default;
    };
    struct IntKeyHash {
        std::size_t operator()(const IntKey& k) const;
    };

    // Look up, build outside the lock, store: the access protocol of every bitmap cache.
    template <class Build>
    std::optional<Image> cached(ImageCache<IntKey, IntKeyHash>& cache, const IntKey& key, Build build);

    QSizeF canvasSize_;
    QSize pixelSize_;

    // Guards every cache below; never held while an image is built, except by the
    // background cache, which builds under it.
    mutable std::mutex cacheLock_;
    ImageCache<IntKey, IntKeyHash> maskCache_;
    ImageCache<IntKey, IntKeyHash> shadowCache_;
    std::map<std::string, CubeLUT> lutCache_;
    std::map<std::string, CubeLUT> lutBundledCache_;
    std::optional<std::string> failedCustomLUT_;
    std::set<std::string> failedBundledLUTs_;

    std::optional<QRectF> previousZoomRect_;
};
