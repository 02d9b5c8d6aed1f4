/*
 * Defines the ready-made cursor, click ripple and spotlight looks, hashes them and converts them
 * to and from JSON. A cursor style contains one ripple and one spotlight, so its preset is put
 * together from theirs, and its hash and JSON take them in as fields. Reading differs by level:
 * the ripple and the spotlight ask for each field as required, while the cursor hands over a
 * fallback for each.
 */
#include "Document/CursorStyle.h"

#include "Document/Codec/JsonCodec.h"
#include "Math/Hashing.h"

namespace {

constexpr RGBAColor kRippleColor{1, 1, 1, 0.85};
constexpr RGBAColor kSpotlightColor{1, 1, 1, 0.15};

} // namespace

const ClickRippleStyle& ClickRippleStyle::standard()
{
    static const ClickRippleStyle value{true, kRippleColor, 80, 0.6, 4, true};
    return value;
}

const ClickRippleStyle& ClickRippleStyle::none()
{
    // The numbers repeat those of standard(), so setting isEnabled on a copy gives the standard
    // ripple. That holds only while both lists are changed together.
    static const ClickRippleStyle value{false, kRippleColor, 80, 0.6, 4, true};
    return value;
}

const SpotlightStyle& SpotlightStyle::none()
{
    // Unlike the two ripples, this differs from subtle() in more than the switch: the radius is 60
    // here and 80 there, so enabling a copy gives a smaller spotlight than subtle().
    static const SpotlightStyle value{false, kSpotlightColor, 60, 0.6};
    return value;
}

const SpotlightStyle& SpotlightStyle::subtle()
{
    static const SpotlightStyle value{true, kSpotlightColor, 80, 0.6};
    return value;
}

const CursorStyle& CursorStyle::standard()
{
    // The nested presets are local statics of their own functions, built on the first call, so
    // they are ready here whatever order the program's files are initialised in.
    static const CursorStyle value{true, 1.4, 0.5, CursorShape::arrow, RGBAColor::white, true,
                                   ClickRippleStyle::standard(), SpotlightStyle::none()};
    return value;
}

std::size_t hashValue(const ClickRippleStyle& ripple)
{
    // A field left out of this list would make ripples that differ only in it hash alike.
    return hashFields(ripple.isEnabled, ripple.color, ripple.maxRadius, ripple.duration, ripple.thickness,
                      ripple.fadeOut);
}

std::size_t hashValue(const SpotlightStyle& spotlight)
{
    return hashFields(spotlight.isEnabled, spotlight.color, spotlight.radius, spotlight.falloff);
}

std::size_t hashValue(const CursorStyle& cursor)
{
    return hashFields(cursor.isVisible, cursor.scale, cursor.smoothing, cursor.shape, cursor.color,
                      cursor.rotationEnabled, cursor.clickRipple, cursor.spotlight);
}

Json toJson(const ClickRippleStyle& ripple)
{
    JsonObjectWriter out;
    out.write("isEnabled", ripple.isEnabled);
    out.write("color", ripple.color);
    out.write("maxRadius", ripple.maxRadius);
    out.write("duration", ripple.duration);
    out.write("thickness", ripple.thickness);
    out.write("fadeOut", ripple.fadeOut);
    return out.take();
}

DecodeResult fromJson(const Json& json, ClickRippleStyle& ripple)
{
    JsonObjectReader in(json);
    in.required("isEnabled", ripple.isEnabled);
    in.required("color", ripple.color);
    in.required("maxRadius", ripple.maxRadius);
    in.required("duration", ripple.duration);
    in.required("thickness", ripple.thickness);
    in.required("fadeOut", ripple.fadeOut);
    return in.finish();
}

Json toJson(const SpotlightStyle& spotlight)
{
    JsonObjectWriter out;
    out.write("isEnabled", spotlight.isEnabled);
    out.write("color", spotlight.color);
    out.write("radius", spotlight.radius);
    out.write("falloff", spotlight.falloff);
    return out.take();
}

DecodeResult fromJson(const Json& json, SpotlightStyle& spotlight)
{
    JsonObjectReader in(json);
    in.required("isEnabled", spotlight.isEnabled);
    in.required("color", spotlight.color);
    in.required("radius", spotlight.radius);
    in.required("falloff", spotlight.falloff);
    return in.finish();
}

Json toJson(const CursorStyle& cursor)
{
    JsonObjectWriter out;
    out.write("isVisible", cursor.isVisible);
    out.write("scale", cursor.scale);
    out.write("smoothing", cursor.smoothing);
    out.write("shape", cursor.shape);
    out.write("color", cursor.color);
    out.write("rotationEnabled", cursor.rotationEnabled);
    out.write("clickRipple", cursor.clickRipple);
    out.write("spotlight", cursor.spotlight);
    return out.take();
}

DecodeResult fromJson(const Json& json, CursorStyle& cursor)
{
    // One source for all the fallbacks: a scale that falls back becomes 1.4, and a clickRipple
    // that does becomes the whole standard ripple, enabled, rather than a mix of single fields.
    // Each line below has to name the same field twice, since swapping in another of the same
    // type, such as isVisible for rotationEnabled, would still compile.
    const CursorStyle& fallback = CursorStyle::standard();
    JsonObjectReader in(json);
    in.lenient("isVisible", cursor.isVisible, fallback.isVisible);
    in.lenient("scale", cursor.scale, fallback.scale);
    in.lenient("smoothing", cursor.smoothing, fallback.smoothing);
    in.lenient("shape", cursor.shape, fallback.shape);
    in.lenient("color", cursor.color, fallback.color);
    in.lenient("rotationEnabled", cursor.rotationEnabled, fallback.rotationEnabled);
    in.lenient("clickRipple", cursor.clickRipple, fallback.clickRipple);
    in.lenient("spotlight", cursor.spotlight, fallback.spotlight);
    return in.finish();
}
