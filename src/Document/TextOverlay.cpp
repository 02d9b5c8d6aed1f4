/*
 * Places text overlays on the canvas, creates new ones and stores them. Hashing, writing and
 * reading all walk one field list, so a member added there reaches all three at once, and one left
 * out is missed by all three.
 */
#include "Document/TextOverlay.h"

#include "Document/Codec/MathJson.h"
#include "Document/NewTextOverlay.h"
#include "Document/RecordFields.h"

namespace {

// The names are the keys of the stored record, so renaming one changes the format.
constexpr auto textOverlayFields = [](auto& overlay, auto&& field) {
    field("id", overlay.id);
    field("text", overlay.text);
    field("timeRange", overlay.timeRange);
    field("style", overlay.style);
    field("position", overlay.position);
    field("animation", overlay.animation);
};

} // namespace

NormalizedPoint anchor(TextOverlay::Position position)
{
    constexpr double left = 0.08, middle = 0.5, right = 0.92;
    constexpr double top = 0.08, bottom = 0.92;
    using P = TextOverlay::Position;
    // Every enumerator returns from its own case; without a default, compilers can warn when a new
    // one is left out.
    switch (position) {
    case P::topLeft: return {left, top};
    case P::topCenter: return {middle, top};
    case P::topRight: return {right, top};
    case P::middleLeft: return {left, middle};
    case P::middleCenter: return {middle, middle};
    case P::middleRight: return {right, middle};
    case P::bottomLeft: return {left, bottom};
    case P::bottomCenter: return {middle, bottom};
    case P::bottomRight: return {right, bottom};
    case P::lowerThird: return {left, 0.78};
    }
    // Reached only by a value outside the enumerators.
    return NormalizedPoint::center;
}

TextOverlay newTextOverlay(TimeRange shownAt, std::string text, TextStyle style, TextOverlay::Position position)
{
    // Gets a fresh random id and fades in, unlike a default-built overlay, which has no animation.
    return TextOverlay{Uuid::random(), std::move(text), shownAt, std::move(style), position,
                       TextOverlay::Animation::fadeIn};
}

std::size_t hashValue(const TextOverlay& overlay) { return hashRecord(overlay, textOverlayFields); }
Json toJson(const TextOverlay& overlay) { return writeRecord(overlay, textOverlayFields); }
DecodeResult fromJson(const Json& json, TextOverlay& overlay) { return readRecord(json, overlay, textOverlayFields); }
