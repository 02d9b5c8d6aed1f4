/*
 * Creates image overlays and derives their hash, JSON writer and JSON reader from one shared field
 * list, so the three can't drift apart.
 */
#include "Document/ImageOverlay.h"

#include "Document/Codec/MathJson.h"
#include "Document/RecordFields.h"

#include <utility>

namespace {

// The generic `overlay` parameter binds to a const overlay for hashing and writing and to a
// mutable one for reading. The strings are the keys in saved projects.
constexpr auto imageOverlayFields = [](auto& overlay, auto&& field) {
    field("id", overlay.id);
    field("timeRange", overlay.timeRange);
    field("position", overlay.position);
    field("scale", overlay.scale);
    field("rotation", overlay.rotation);
    field("opacity", overlay.opacity);
    field("imageBookmark", overlay.imageBookmark);
    field("cornerRadius", overlay.cornerRadius);
    field("shadow", overlay.shadow);
};

} // namespace

ImageOverlay newImageOverlay(TimeRange shownAt, Bytes imageBookmark)
{
    // A fresh id each call keeps two overlays of the same picture distinct.
    return ImageOverlay{Uuid::random(), shownAt, NormalizedPoint::center, 0.25, 0, 1,
                        std::move(imageBookmark), 0, ShadowStyle::none};
}

std::size_t hashValue(const ImageOverlay& overlay) { return hashRecord(overlay, imageOverlayFields); }
Json toJson(const ImageOverlay& overlay) { return writeRecord(overlay, imageOverlayFields); }
DecodeResult fromJson(const Json& json, ImageOverlay& overlay) { return readRecord(json, overlay, imageOverlayFields); }
