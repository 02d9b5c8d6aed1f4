#pragma once

#include "Document/Codec/Json.h"
#include "Compositor/ImageCache.h"
#include "Document/ImageOverlay.h"
#include "Math/Hashing.h"
#include "Platform/Image/Image.h"

#include <QSize>
#include <QSizeF>

#include <cstdint>
#include <limits>
#include <optional>

// Pictures over the frame: read once per bookmark through Qt's image readers (with a
// limit on what a file may make them allocate) and kept for the compositor's life,
// then scaled, rounded, turned and faded about their position on every frame.
class ImageOverlayRenderer {
public:
    explicit ImageOverlayRenderer(QSizeF canvasSize) : canvasSize_(canvasSize) {}

    // The canvas is left as it was when the picture cannot be had; the next frame tries again.
    void draw(Image& canvas, const ImageOverlay& overlay);

    // The decoded picture of a bookmark, from the cache or the file.
    std::optional<Image> picture(const Bytes& bookmark);

    // Files and decoded pictures above these are refused as unreadable.
    static constexpr std::uintmax_t kMaxFileBytes = std::uintmax_t{256} << 20;
    static constexpr int kAllocationLimitMB = 256;

    // A bookmarked picture read under these limits: the file through FileBookmark::read (a
    // regular file of at most kMaxFileBytes; a FIFO or device is never opened for reading),
    // the reader's allocation limit and the largest bitmap allowed, whatever size the file
    // claims. Given `covering`, the picture is decoded straight to the smallest size that
    // covers it, keeping its aspect (thumbnails). Nothing when any of that fails.
    static std::optional<Image> decodeBookmarked(const Bytes& bookmark, std::optional<QSize> covering = std::nullopt);

    std::size_t cacheSize() const;

private:
    QSizeF canvasSize_;
    // Every picture the overlays have shown, kept for as long as the renderer lives.
    ImageCache<Bytes, ValueHash<Bytes>> cache_{std::numeric_limits<std::size_t>::max(),
                                               std::numeric_limits<std::size_t>::max()};
};
