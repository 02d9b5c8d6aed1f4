#include "Document/Recording/CursorSample.h"

#include "Document/Codec/JsonCodec.h"
#include "Document/Codec/MathJson.h"
#include "Math/Hashing.h"

std::size_t hashValue(const CursorSample& sample)
{
    return hashFields(sample.time.seconds, sample.x, sample.y, sample.pressure);
}

Json toJson(const CursorSample& sample)
{
    JsonObjectWriter out;
    out.write("time", sample.time);
    out.write("x", sample.x);
    out.write("y", sample.y);
    out.write("pressure", sample.pressure);
    return out.take();
}

DecodeResult fromJson(const Json& json, CursorSample& sample)
{
    JsonObjectReader in(json);
    in.required("time", sample.time);
    in.required("x", sample.x);
    in.required("y", sample.y);
    in.required("pressure", sample.pressure);
    return in.finish();
}
