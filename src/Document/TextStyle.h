#pragma once

#include "Document/Codec/Json.h"
#include "Document/RGBAColor.h"
#include "Document/ShadowStyle.h"
#include "Math/RawValue.h"

#include <array>
#include <cstddef>
#include <string>
#include <string_view>

// The outline around glyphs, in canvas pixels; width 0 draws none.
struct StrokeStyle {
    double width = 0;
    RGBAColor color;

    static const StrokeStyle none;

    friend bool operator==(const StrokeStyle&, const StrokeStyle&) = default;
};

inline constexpr StrokeStyle StrokeStyle::none{0, RGBAColor::black};

// The look of a text overlay. Sizes are canvas pixels. Renderers key caches of drawn
// text on the whole value (hashValue and ==), never on the hash alone.
struct TextStyle {
    // Lightest first; also the weight of a caption style.
    enum class FontWeight { ultraLight, thin, light, regular, medium, semibold, bold, heavy, black };

    // Kept exactly as stored ("SF Pro Display" in every preset); the renderer maps it to
    // an installed family when it draws.
    std::string fontFamily;
    double fontSize = 0;
    FontWeight fontWeight = FontWeight::regular;
    RGBAColor color;
    RGBAColor backgroundColor; // alpha 0 shows no box
    double backgroundPadding = 0;
    double backgroundCornerRadius = 0;
    StrokeStyle stroke;
    ShadowStyle shadow;

    // The four presets every surface that adds overlays offers; built once, on first use.
    // `standard` is the preset the file format calls "default".
    static const TextStyle& standard();
    static const TextStyle& titleCard();
    static const TextStyle& lowerThird();
    static const TextStyle& caption();

    friend bool operator==(const TextStyle&, const TextStyle&) = default;
};

template <>
struct RawValueNames<TextStyle::FontWeight> {
    static constexpr std::array<std::string_view, 9> names{"ultraLight", "thin",     "light", "regular", "medium",
                                                           "semibold",   "bold",     "heavy", "black"};
    static constexpr std::string_view typeName = "FontWeight";
};

std::size_t hashValue(const StrokeStyle& stroke);
std::size_t hashValue(const TextStyle& style);
Json toJson(const StrokeStyle& stroke);
DecodeResult fromJson(const Json& json, StrokeStyle& stroke);
Json toJson(const TextStyle& style);
DecodeResult fromJson(const Json& json, TextStyle& style);
