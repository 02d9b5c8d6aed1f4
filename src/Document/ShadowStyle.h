#pragma once

#include "Document/Codec/Json.h"
#include "Document/RGBAColor.h"

#include <cstddef>

// A drop shadow, in canvas pixels. Whether it is drawn depends on `opacity` alone:
// `none` keeps the geometry of `premium` with opacity 0.
struct ShadowStyle {
    RGBAColor color;
    double radius = 0;
    double offsetX = 0;
    double offsetY = 0;
    double opacity = 0;

    static const ShadowStyle none;
    static const ShadowStyle subtle;
    static const ShadowStyle premium;
    static const ShadowStyle dramatic;

    friend bool operator==(const ShadowStyle&, const ShadowStyle&) = default;
};

inline constexpr ShadowStyle ShadowStyle::none{RGBAColor::black, 60, 0, 24, 0};
inline constexpr ShadowStyle ShadowStyle::subtle{RGBAColor::black, 20, 0, 8, 0.25};
inline constexpr ShadowStyle ShadowStyle::premium{RGBAColor::black, 60, 0, 24, 0.45};
inline constexpr ShadowStyle ShadowStyle::dramatic{RGBAColor::black, 100, 0, 40, 0.65};

std::size_t hashValue(const ShadowStyle& shadow);
Json toJson(const ShadowStyle& shadow);
// Strict: the five keys are read in order and the first absent, null or mistyped one fails.
DecodeResult fromJson(const Json& json, ShadowStyle& shadow);
