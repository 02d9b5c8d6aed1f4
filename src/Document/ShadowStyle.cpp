/*
 * Hashes a shadow and carries it to and from JSON, all over the same five fields. The key names
 * must match on both sides: a field only written is lost on reading, and one only required on
 * reading makes the written form fail.
 */
#include "Document/ShadowStyle.h"

#include "Document/Codec/JsonCodec.h"
#include "Math/Hashing.h"

std::size_t hashValue(const ShadowStyle& shadow)
{
    return hashFields(shadow.color, shadow.radius, shadow.offsetX, shadow.offsetY, shadow.opacity);
}

Json toJson(const ShadowStyle& shadow)
{
    JsonObjectWriter out;
    out.write("color", shadow.color);
    out.write("radius", shadow.radius);
    out.write("offsetX", shadow.offsetX);
    out.write("offsetY", shadow.offsetY);
    out.write("opacity", shadow.opacity);
    return out.take();
}

DecodeResult fromJson(const Json& json, ShadowStyle& shadow)
{
    JsonObjectReader in(json);
    in.required("color", shadow.color);
    in.required("radius", shadow.radius);
    in.required("offsetX", shadow.offsetX);
    in.required("offsetY", shadow.offsetY);
    in.required("opacity", shadow.opacity);
    return in.finish();
}
