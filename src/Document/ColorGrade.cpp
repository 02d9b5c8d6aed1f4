/*
 * Provides the grade that changes nothing, the test against it, the hash and the JSON form of a
 * clip's colour settings. The lists below name the same ten fields, so a field added to the struct
 * has to be added to each of them.
 */
#include "Document/ColorGrade.h"

#include "Document/Codec/JsonCodec.h"
#include "Math/Hashing.h"

const ColorGrade& ColorGrade::neutral()
{
    // Filled by position, in declaration order: the two 1s land on contrast and saturation, which
    // are factors, and the zeros on the other adjustments. Inserting or moving a field shifts
    // them.
    static const ColorGrade value{0, 1, 1, 0, 0, 0, 0, 0, std::nullopt, std::nullopt};
    return value;
}

bool ColorGrade::isNeutral() const { return *this == neutral(); }

std::size_t hashValue(const ColorGrade& grade)
{
    // Takes the same ten fields that the defaulted == compares, so grades that differ only in a
    // table still feed different input to the hash.
    return hashFields(grade.exposure, grade.contrast, grade.saturation, grade.vibrance, grade.temperature, grade.tint,
                      grade.highlights, grade.shadows, grade.lutName, grade.customLUTBookmark);
}

Json toJson(const ColorGrade& grade)
{
    JsonObjectWriter out;
    out.write("exposure", grade.exposure);
    out.write("contrast", grade.contrast);
    out.write("saturation", grade.saturation);
    out.write("vibrance", grade.vibrance);
    out.write("temperature", grade.temperature);
    out.write("tint", grade.tint);
    out.write("highlights", grade.highlights);
    out.write("shadows", grade.shadows);
    out.write("lutName", grade.lutName);
    out.write("customLUTBookmark", grade.customLUTBookmark);
    return out.take();
}

DecodeResult fromJson(const Json& json, ColorGrade& grade)
{
    JsonObjectReader in(json);
    in.required("exposure", grade.exposure);
    in.required("contrast", grade.contrast);
    in.required("saturation", grade.saturation);
    in.required("vibrance", grade.vibrance);
    in.required("temperature", grade.temperature);
    in.required("tint", grade.tint);
    in.required("highlights", grade.highlights);
    in.required("shadows", grade.shadows);
    in.optional("lutName", grade.lutName);
    in.optional("customLUTBookmark", grade.customLUTBookmark);
    return in.finish();
}
