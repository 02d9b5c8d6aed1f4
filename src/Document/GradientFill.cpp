/*
 * Builds the table of named gradients and converts stops and fills to hashes and JSON. The table
 * is assembled through preset(), which parses the hex colours; a fill's JSON nests its stops under
 * "stops", each in the form the GradientStop functions define.
 */
#include "Document/GradientFill.h"

#include "Document/Codec/JsonCodec.h"
#include "Math/Hashing.h"

#include <initializer_list>
#include <utility>

namespace {

// Each hex text must parse, because the result of fromHex() is dereferenced without a test. Stops
// keep the order given.
PresetGradient preset(std::string name, double angleDegrees,
                      std::initializer_list<std::pair<double, std::string_view>> stops)
{
    GradientFill fill{{}, angleDegrees};
    for (const auto& [location, hex] : stops)
        fill.stops.push_back({location, *RGBAColor::fromHex(hex)});
    return {std::move(name), std::move(fill)};
}

} // namespace

const std::vector<PresetGradient>& presetGradients()
{
    // A function-local static: initialised once even when threads race for the first call, and the
    // returned reference stays valid until program exit.
    static const std::vector<PresetGradient> presets{
        preset("Sunset", 135, {{0, "#FF6B6B"}, {0.5, "#FFA630"}, {1, "#FFD93D"}}),
        preset("Indigo", 180, {{0, "#1A1A2E"}, {1, "#16213E"}}),
        preset("Tarnwick", 135, {{0, "#B362FF"}, {0.5, "#FF6BCB"}, {1, "#7B61FF"}}),
        preset("Aurora", 135, {{0, "#0F2027"}, {0.5, "#203A43"}, {1, "#2C5364"}}),
        preset("Lowcountry", 135, {{0, "#2BC0E4"}, {1, "#EAECC6"}}),
        preset("Charcoal", 135, {{0, "#232526"}, {1, "#414345"}}),
        preset("Mint", 135, {{0, "#11998E"}, {1, "#38EF7D"}}),
        preset("Berry", 135, {{0, "#8E2DE2"}, {1, "#4A00E0"}}),
    };
    return presets;
}

std::size_t hashValue(const GradientStop& stop) { return hashFields(stop.location, stop.color); }
// The stops are hashed in list order, matching operator==, for which the same stops in another
// order are a different fill.
std::size_t hashValue(const GradientFill& fill) { return hashFields(fill.stops, fill.angleDegrees); }

Json toJson(const GradientStop& stop)
{
    JsonObjectWriter out;
    out.write("location", stop.location);
    out.write("color", stop.color);
    return out.take();
}

DecodeResult fromJson(const Json& json, GradientStop& stop)
{
    JsonObjectReader in(json);
    // No fallback here, unlike the lenient style readers: a stop without a location or colour has
    // no sensible default.
    in.required("location", stop.location);
    in.required("color", stop.color);
    return in.finish();
}

Json toJson(const GradientFill& fill)
{
    JsonObjectWriter out;
    out.write("stops", fill.stops);
    out.write("angleDegrees", fill.angleDegrees);
    return out.take();
}

DecodeResult fromJson(const Json& json, GradientFill& fill)
{
    JsonObjectReader in(json);
    // Locations are taken as written, so code that draws a fill can't assume ascending stops or a
    // 0 to 1 range.
    in.required("stops", fill.stops);
    in.required("angleDegrees", fill.angleDegrees);
    return in.finish();
}
