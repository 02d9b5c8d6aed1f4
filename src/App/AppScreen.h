#pragma once

#include "Math/RawValue.h"

#include <array>
#include <string_view>

// Which screen the main window shows. The automation interface reports it by case name.
enum class AppScreen { welcome, sourcePicker, recording, editor, exporting, live };

template <>
struct RawValueNames<AppScreen> {
    static constexpr std::array<std::string_view, 6> names{"welcome", "sourcePicker", "recording",
                                                           "editor",  "exporting",    "live"};
    static constexpr std::string_view typeName = "AppScreen";
};
