#pragma once

#include "Math/RawValue.h"

#include <QString>

#include <string_view>

// The tabs of the inspector, in the strip's order; each shows one panel for the selected clip.
enum class InspectorTab {
    background,
    frame,
    cursor,
    zoom,
    camera,
    color,
    transition,
    text,
    captions,
    perspective,
    speed,
    keyframes,
    stickers,
    audio,
};

template <>
struct RawValueNames<InspectorTab> {
    static constexpr std::array<std::string_view, 14> names{"Background", "Frame",    "Cursor",      "Zoom",  "Camera",
                                                            "Color",      "Transition", "Text",      "Captions",
                                                            "Perspective", "Speed",    "Keyframes", "Stickers", "Audio"};
    static constexpr std::string_view typeName = "InspectorTab";
};

// The tab of a raw value ("Audio"); none for any other text, letter case included.
inline std::optional<InspectorTab> inspectorTabFromRaw(std::string_view raw) { return fromRawValue<InspectorTab>(raw); }

// The symbol drawn above the tab's label.
std::string_view icon(InspectorTab tab);
// The string-catalogue key of the tab's label ("inspector.tab.audio").
std::string_view labelKey(InspectorTab tab);
// The label's text.
QString localizedLabel(InspectorTab tab);
