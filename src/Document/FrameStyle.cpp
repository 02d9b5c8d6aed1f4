/*
 * Supplies the default frame look and its hash and JSON forms. standard() is both the starting
 * style and the source of fromJson()'s fallbacks, so changing a value there also changes how
 * projects lacking that key load. A new field has to be added to the hash, the writer and the
 * reader alike.
 */
#include "Document/FrameStyle.h"

#include "Document/Codec/JsonCodec.h"
#include "Math/Hashing.h"

const FrameStyle& FrameStyle::standard()
{
    // Positional: the values follow the member order in FrameStyle, and swapping two doubles there
    // would still compile.
    static const FrameStyle value{0.08, 16, ShadowStyle::premium, ChromeStyle{}, 1, RGBAColor{1, 1, 1, 0.08},
                                  PerspectiveStyle::standard()};
    return value;
}

std::size_t hashValue(const FrameStyle& frame)
{
    return hashFields(frame.paddingFraction, frame.cornerRadius, frame.shadow, frame.chrome, frame.innerBorderWidth,
                      frame.innerBorderColor, frame.perspective);
}

Json toJson(const FrameStyle& frame)
{
    JsonObjectWriter out;
    out.write("paddingFraction", frame.paddingFraction);
    out.write("cornerRadius", frame.cornerRadius);
    out.write("shadow", frame.shadow);
    out.write("chrome", frame.chrome);
    out.write("innerBorderWidth", frame.innerBorderWidth);
    out.write("innerBorderColor", frame.innerBorderColor);
    out.write("perspective", frame.perspective);
    return out.take();
}

DecodeResult fromJson(const Json& json, FrameStyle& frame)
{
    const FrameStyle& fallback = FrameStyle::standard();
    JsonObjectReader in(json);
    // Each key falls back on its own, so {"cornerRadius": 4} gives corners of 4 with padding 0.08.
    in.lenient("paddingFraction", frame.paddingFraction, fallback.paddingFraction);
    in.lenient("cornerRadius", frame.cornerRadius, fallback.cornerRadius);
    in.lenient("shadow", frame.shadow, fallback.shadow);
    in.lenient("chrome", frame.chrome, fallback.chrome);
    in.lenient("innerBorderWidth", frame.innerBorderWidth, fallback.innerBorderWidth);
    in.lenient("innerBorderColor", frame.innerBorderColor, fallback.innerBorderColor);
    in.lenient("perspective", frame.perspective, fallback.perspective);
    return in.finish();
}
