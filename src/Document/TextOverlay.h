#pragma once

#include "Document/Codec/Json.h"
#include "Document/TextStyle.h"
#include "Document/Uuid.h"
#include "Math/NormalizedGeometry.h"
#include "Math/ProjectTime.h"
#include "Math/RawValue.h"

#include <array>
#include <cstddef>
#include <string>
#include <string_view>

// Text shown over a clip's canvas while its timeRange holds the clip's source time.
struct TextOverlay {
    // Nine grid places, each anchoring the centre of the text block, and the lower third,
    // anchoring its left end. The renderer keeps a block inside the canvas.
    enum class Position {
        topLeft,
        topCenter,
        topRight,
        middleLeft,
        middleCenter,
        middleRight,
        bottomLeft,
        bottomCenter,
        bottomRight,
        lowerThird
    };
    // The entry effect at the start of the range.
    enum class Animation { none, fadeIn, slideUp, slideLeft, zoom, typewriter };

    Uuid id;
    std::string text;
    TimeRange timeRange;
    TextStyle style;
    Position position = Position::middleCenter;
    Animation animation = Animation::none;

    friend bool operator==(const TextOverlay&, const TextOverlay&) = default;
};

template <>
struct RawValueNames<TextOverlay::Position> {
    static constexpr std::array<std::string_view, 10> names{
        "topLeft",    "topCenter",  "topRight",     "middleLeft",  "middleCenter",
        "middleRight", "bottomLeft", "bottomCenter", "bottomRight", "lowerThird"};
    static constexpr std::string_view typeName = "Position";
};

template <>
struct RawValueNames<TextOverlay::Animation> {
    static constexpr std::array<std::string_view, 6> names{"none", "fadeIn", "slideUp", "slideLeft", "zoom", "typewriter"};
    static constexpr std::string_view typeName = "Animation";
};

// Where the centre of the text block sits: columns 0.08, 0.5, 0.92 and rows 0.08, 0.5,
// 0.92 of the canvas; the lower third at (0.08, 0.78).
NormalizedPoint anchor(TextOverlay::Position position);

std::size_t hashValue(const TextOverlay& overlay);
Json toJson(const TextOverlay& overlay);
DecodeResult fromJson(const Json& json, TextOverlay& overlay);
