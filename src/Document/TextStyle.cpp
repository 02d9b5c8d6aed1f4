/*
 * Builds the four text style presets and hashes, writes and reads styles and their strokes. Each
 * type has one field list that all three operations walk, so they cover the same members. The
 * presets go through one helper that fixes what they share, and each is kept as a single constant
 * object returned by reference.
 */
#include "Document/TextStyle.h"

#include "Document/RecordFields.h"

namespace {

constexpr auto strokeFields = [](auto& stroke, auto&& field) {
    field("width", stroke.width);
    field("color", stroke.color);
};

// A member added to TextStyle must be listed here too: operator== compares it by itself, but the
// hash and the JSON know only these fields.
constexpr auto textStyleFields = [](auto& style, auto&& field) {
    field("fontFamily", style.fontFamily);
    field("fontSize", style.fontSize);
    field("fontWeight", style.fontWeight);
    field("color", style.color);
    field("backgroundColor", style.backgroundColor);
    field("backgroundPadding", style.backgroundPadding);
    field("backgroundCornerRadius", style.backgroundCornerRadius);
    field("stroke", style.stroke);
    field("shadow", style.shadow);
};

using Weight = TextStyle::FontWeight;

// Fixes the font family, white text and no stroke; the arguments are what sets one preset apart
// from another.
TextStyle preset(double fontSize, Weight weight, RGBAColor background, double padding, double cornerRadius,
                 const ShadowStyle& shadow)
{
    // The values are matched to members by position, so they must follow the order of declaration
    // in TextStyle.
    return TextStyle{"SF Pro Display", fontSize,     weight,           RGBAColor::white, background,
                     padding,          cornerRadius, StrokeStyle::none, shadow};
}

} // namespace

const TextStyle& TextStyle::standard()
{
    // A local static is initialised once, even when several threads make the first call together.
    static const TextStyle style = preset(64, Weight::bold, RGBAColor::clear, 24, 12, ShadowStyle::subtle);
    return style;
}

const TextStyle& TextStyle::titleCard()
{
    static const TextStyle style = preset(96, Weight::heavy, {0, 0, 0, 0.55}, 32, 16, ShadowStyle::premium);
    return style;
}

const TextStyle& TextStyle::lowerThird()
{
    static const TextStyle style = preset(42, Weight::semibold, {0.7, 0.38, 1.0, 0.85}, 18, 8, ShadowStyle::subtle);
    return style;
}

const TextStyle& TextStyle::caption()
{
    static const TextStyle style = preset(36, Weight::semibold, {0, 0, 0, 0.7}, 14, 6, ShadowStyle::subtle);
    return style;
}

std::size_t hashValue(const StrokeStyle& stroke) { return hashRecord(stroke, strokeFields); }
std::size_t hashValue(const TextStyle& style) { return hashRecord(style, textStyleFields); }
Json toJson(const StrokeStyle& stroke) { return writeRecord(stroke, strokeFields); }
DecodeResult fromJson(const Json& json, StrokeStyle& stroke) { return readRecord(json, stroke, strokeFields); }
Json toJson(const TextStyle& style) { return writeRecord(style, textStyleFields); }
DecodeResult fromJson(const Json& json, TextStyle& style) { return readRecord(json, style, textStyleFields); }
