#pragma once

#include "Document/Codec/Json.h"

#include <array>
#include <cstddef>
#include <optional>
#include <string_view>

// A colour as four doubles, nominally 0...1 and never clamped.
struct RGBAColor {
    double r = 0;
    double g = 0;
    double b = 0;
    double a = 0;

    static const RGBAColor black;
    static const RGBAColor white;
    static const RGBAColor clear;

    // "RRGGBB" or "RRGGBBAA" after one optional "#", read as one hexadecimal number;
    // std::nullopt when the text is rejected.
    static std::optional<RGBAColor> fromHex(std::string_view text);

    std::array<float, 4> simd() const;

    friend bool operator==(const RGBAColor&, const RGBAColor&) = default;
};

inline constexpr RGBAColor RGBAColor::black{0, 0, 0, 1};
inline constexpr RGBAColor RGBAColor::white{1, 1, 1, 1};
inline constexpr RGBAColor RGBAColor::clear{0, 0, 0, 0};

// Component-wise, alpha included; t is not clamped.
RGBAColor lerp(const RGBAColor& from, const RGBAColor& to, double t);

std::size_t hashValue(const RGBAColor& color);
Json toJson(const RGBAColor& color);
DecodeResult fromJson(const Json& json, RGBAColor& color);
