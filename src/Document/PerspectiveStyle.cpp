/*
 * Supplies the default perspective look and the hash and JSON form of a style. Writing stores all
 * four fields even when the tilt is off, and reading fills gaps from standard(), so changing those
 * defaults also changes how JSON with missing keys loads.
 */
#include "Document/PerspectiveStyle.h"

#include "Document/Codec/JsonCodec.h"
#include "Math/Hashing.h"

const PerspectiveStyle& PerspectiveStyle::standard()
{
    static const PerspectiveStyle value{false, 0, 0, 0.35};
    return value;
}

std::size_t hashValue(const PerspectiveStyle& perspective)
{
    // The tilts and depth count even while isEnabled is false, matching the defaulted operator==.
    return hashFields(perspective.isEnabled, perspective.tiltX, perspective.tiltY, perspective.depth);
}

Json toJson(const PerspectiveStyle& perspective)
{
    JsonObjectWriter out;
    out.write("isEnabled", perspective.isEnabled);
    out.write("tiltX", perspective.tiltX);
    out.write("tiltY", perspective.tiltY);
    out.write("depth", perspective.depth);
    return out.take();
}

DecodeResult fromJson(const Json& json, PerspectiveStyle& perspective)
{
    const PerspectiveStyle& fallback = PerspectiveStyle::standard();
    JsonObjectReader in(json);
    in.lenient("isEnabled", perspective.isEnabled, fallback.isEnabled);
    in.lenient("tiltX", perspective.tiltX, fallback.tiltX);
    in.lenient("tiltY", perspective.tiltY, fallback.tiltY);
    in.lenient("depth", perspective.depth, fallback.depth);
    return in.finish();
}
