/*
 * Holds the default keystroke badge style and its hash and JSON forms; standard() plays no part in
 * reading.
 */
#include "Document/KeystrokeOverlayStyle.h"

#include "Document/Codec/JsonCodec.h"
#include "Math/Hashing.h"

const KeystrokeOverlayStyle& KeystrokeOverlayStyle::standard()
{
    // Values follow the member order: font size, seconds, position.
    static const KeystrokeOverlayStyle value{28, 1.5, KeystrokePosition::bottomCenter};
    return value;
}

std::size_t hashValue(const KeystrokeOverlayStyle& style)
{
    return hashFields(style.fontSize, style.displayDuration, style.position);
}

Json toJson(const KeystrokeOverlayStyle& style)
{
    JsonObjectWriter out;
    out.write("fontSize", style.fontSize);
    out.write("displayDuration", style.displayDuration);
    out.write("position", style.position);
    return out.take();
}

DecodeResult fromJson(const Json& json, KeystrokeOverlayStyle& style)
{
    JsonObjectReader in(json);
    // All three keys must be present, so a newly required key would make existing files fail to
    // decode.
    in.required("fontSize", style.fontSize);
    in.required("displayDuration", style.displayDuration);
    in.required("position", style.position);
    return in.finish();
}
