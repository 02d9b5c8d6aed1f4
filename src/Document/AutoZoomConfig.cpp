/*
 * Supplies the default automatic zoom settings, the weight that places the zoom window, the style
 * names shown to the user, and the hash and JSON forms. The names go through a catalogue key,
 * while the file stores the style's raw name, so a change of wording does not touch saved
 * projects.
 */
#include "Document/AutoZoomConfig.h"

#include "Document/Codec/JsonCodec.h"
#include "Document/Codec/MathJson.h"
#include "Math/Hashing.h"
#include "Strings/StringCatalog.h"

const AutoZoomConfig& AutoZoomConfig::standard()
{
    // Filled by position, so a reordered member would silently take another's number. With these
    // values a zoom shows 1/1.8, about 56%, of the frame's width and height, and its move in
    // starts 0.6 x 0.85 = 0.51 s before the first click.
    static const AutoZoomConfig config{true, 0.7, 1.8, EasingCurve::spring, 0.85, 0.7, 0.5,
                                       CompositionStyle::ruleOfThirds, 0.45, 12};
    return config;
}

double AutoZoomConfig::compositionWeight() const
{
    switch (composition) {
    case CompositionStyle::centerOnCursor: return 0;
    // With a pull of 0.45 and the cursor at 0.9 of the width, the centre is 0.55 x 0.9 + 0.45 x
    // 0.5 = 0.72.
    case CompositionStyle::ruleOfThirds: return centerPull;
    // A weaker pull keeps the window nearer the cursor: 0.45 becomes 0.27.
    case CompositionStyle::followWithLead: return 0.6 * centerPull;
    }
    // Reached only by a value outside the enumerators; it then acts like centerOnCursor.
    return 0;
}

std::string_view displayNameKey(AutoZoomConfig::CompositionStyle style)
{
    switch (style) {
    case AutoZoomConfig::CompositionStyle::centerOnCursor: return "compositionStyle.center";
    case AutoZoomConfig::CompositionStyle::ruleOfThirds: return "compositionStyle.ruleOfThirds";
    case AutoZoomConfig::CompositionStyle::followWithLead: return "compositionStyle.followWithLead";
    }
    return {};
}

std::string_view displayName(AutoZoomConfig::CompositionStyle style) { return localizedString(displayNameKey(style)); }

std::size_t hashValue(const AutoZoomConfig& config)
{
    return hashFields(config.isEnabled, config.clickSensitivity, config.zoomLevel, config.easing, config.zoomInDuration,
                      config.minHoldDuration, config.zoomOutDuration, config.composition, config.centerPull,
                      config.maxZoomsPerMinute);
}

Json toJson(const AutoZoomConfig& config)
{
    JsonObjectWriter out;
    out.write("isEnabled", config.isEnabled);
    out.write("clickSensitivity", config.clickSensitivity);
    out.write("zoomLevel", config.zoomLevel);
    out.write("easing", config.easing);
    out.write("zoomInDuration", config.zoomInDuration);
    out.write("minHoldDuration", config.minHoldDuration);
    out.write("zoomOutDuration", config.zoomOutDuration);
    out.write("composition", config.composition);
    out.write("centerPull", config.centerPull);
    out.write("maxZoomsPerMinute", config.maxZoomsPerMinute);
    return out.take();
}

DecodeResult fromJson(const Json& json, AutoZoomConfig& config)
{
    JsonObjectReader in(json);
    in.required("isEnabled", config.isEnabled);
    in.required("clickSensitivity", config.clickSensitivity);
    in.required("zoomLevel", config.zoomLevel);
    in.required("easing", config.easing);
    in.required("zoomInDuration", config.zoomInDuration);
    in.required("minHoldDuration", config.minHoldDuration);
    in.required("zoomOutDuration", config.zoomOutDuration);
    in.required("composition", config.composition);
    in.required("centerPull", config.centerPull);
    in.required("maxZoomsPerMinute", config.maxZoomsPerMinute);
    return in.finish();
}
