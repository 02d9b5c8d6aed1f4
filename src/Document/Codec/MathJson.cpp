/*
 * Turns the small math values into JSON objects and back. Each writer has a reader with the same
 * key strings, and since the reader requires every key, renaming one on a single side makes saved
 * values unreadable. ProjectTime has a second reader, which fills it straight from the token
 * stream without building a tree.
 */
#include "Document/Codec/MathJson.h"

#include "Document/Codec/JsonPull.h"

#include "Document/Codec/JsonCodec.h"
#include "Math/EasingCurve.h"
#include "Math/NormalizedGeometry.h"
#include "Math/ProjectTime.h"

Json toJson(const ProjectTime& time)
{
    JsonObjectWriter out;
    out.write("seconds", time.seconds);
    return out.take();
}

DecodeResult fromJson(const Json& json, ProjectTime& time)
{
    JsonObjectReader in(json);
    in.required("seconds", time.seconds);
    return in.finish();
}

// False for an object without "seconds", such as {}, where pullMembers succeeds but the flag stays
// unset. When the key is repeated, the last value stands. On false, time may already have been
// changed.
bool pullValue(JsonPull& pull, ProjectTime& time)
{
    bool seconds = false;
    return pullMembers(pull, [&](const std::string& key) {
               if (key != "seconds")
                   return pullSkip(pull);
               // The name has to be compared before this call, which reads the value's first token
               // and ends the life of the name. The pullValue below then decodes that current
               // token.
               pull.next();
               seconds = true;
               return pullValue(pull, time.seconds);
           })
           && seconds;
}

Json toJson(const TimeRange& range)
{
    JsonObjectWriter out;
    // Each time nests as its own object, so a start of 2 is written as {"seconds": 2.0} under
    // "start".
    out.write("start", range.start);
    out.write("duration", range.duration);
    return out.take();
}

DecodeResult fromJson(const Json& json, TimeRange& range)
{
    JsonObjectReader in(json);
    in.required("start", range.start);
    in.required("duration", range.duration);
    return in.finish();
}

Json toJson(const NormalizedPoint& point)
{
    JsonObjectWriter out;
    out.write("x", point.x);
    out.write("y", point.y);
    return out.take();
}

DecodeResult fromJson(const Json& json, NormalizedPoint& point)
{
    JsonObjectReader in(json);
    in.required("x", point.x);
    in.required("y", point.y);
    return in.finish();
}

Json toJson(const NormalizedRect& rect)
{
    JsonObjectWriter out;
    out.write("x", rect.x);
    out.write("y", rect.y);
    out.write("width", rect.width);
    out.write("height", rect.height);
    return out.take();
}

DecodeResult fromJson(const Json& json, NormalizedRect& rect)
{
    JsonObjectReader in(json);
    in.required("x", rect.x);
    in.required("y", rect.y);
    in.required("width", rect.width);
    in.required("height", rect.height);
    return in.finish();
}

Json toJson(const EasingCurve& curve)
{
    JsonObjectWriter out;
    // The four numbers are written whatever the kind is, as the reader requires all five keys.
    out.write("kind", curve.kind);
    out.write("p1x", curve.p1x);
    out.write("p1y", curve.p1y);
    out.write("p2x", curve.p2x);
    out.write("p2y", curve.p2y);
    return out.take();
}

DecodeResult fromJson(const Json& json, EasingCurve& curve)
{
    JsonObjectReader in(json);
    in.required("kind", curve.kind);
    in.required("p1x", curve.p1x);
    in.required("p1y", curve.p1y);
    in.required("p2x", curve.p2x);
    in.required("p2y", curve.p2y);
    return in.finish();
}
