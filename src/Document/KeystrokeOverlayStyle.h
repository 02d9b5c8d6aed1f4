#pragma once

#include "Document/Codec/Json.h"
#include "Math/RawValue.h"

#include <cstddef>

// The look of the badge that shows pressed keys.
struct KeystrokeOverlayStyle {
    enum class KeystrokePosition { bottomCenter, bottomLeft, bottomRight, topCenter };

    double fontSize = 0;
    double displayDuration = 0; // seconds a key stays on screen after it is pressed
    KeystrokePosition position = KeystrokePosition::bottomCenter;

    static const KeystrokeOverlayStyle& standard(); // 28, 1.5 s, bottom centre

    friend bool operator==(const KeystrokeOverlayStyle&, const KeystrokeOverlayStyle&) = default;
};

template <>
struct RawValueNames<KeystrokeOverlayStyle::KeystrokePosition> {
    static constexpr std::array<std::string_view, 4> names{"bottomCenter", "bottomLeft", "bottomRight", "topCenter"};
    static constexpr std::string_view typeName = "KeystrokePosition";
};

std::size_t hashValue(const KeystrokeOverlayStyle& style);
Json toJson(const KeystrokeOverlayStyle& style);
DecodeResult fromJson(const Json& json, KeystrokeOverlayStyle& style); // strict
