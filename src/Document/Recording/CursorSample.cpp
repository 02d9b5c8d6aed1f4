/*
 * Hashes a cursor sample and moves it to and from JSON. There are two ways to read: fromJson works
 * on a parsed Json value, pullValue directly on the text. Both need all four members, so a new
 * field has to be added to each function here.
 */
#include "Document/Recording/CursorSample.h"

#include "Document/Codec/JsonCodec.h"
#include "Document/Codec/JsonPull.h"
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

bool pullValue(JsonPull& pull, CursorSample& sample)
{
    // One bit per member read: 1, 2, 4 and 8 for time, x, y and pressure. The order of members is
    // free, and a repeated one sets the same bit again.
    unsigned seen = 0;
    const auto read = [&](unsigned bit, auto& field) {
        pull.next();
        seen |= bit;
        return pullValue(pull, field);
    };
    return pullMembers(pull, [&](const std::string& key) {
               if (key == "time")
                   return read(1, sample.time);
               if (key == "x")
                   return read(2, sample.x);
               if (key == "y")
                   return read(4, sample.y);
               if (key == "pressure")
                   return read(8, sample.pressure);
               // Unknown members are passed over and do not fail the sample.
               return pullSkip(pull);
           })
           && seen == 15;
}
