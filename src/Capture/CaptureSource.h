#pragma once

#include "Math/Geometry.h"
#include "Math/RawValue.h"

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>

// One thing that can be recorded: a display, a window, or all windows of one application.
// Not stored in any file; `CaptureEngine::start` finds the same thing again by its identifiers.
struct CaptureSource {
    enum class Kind { display, window, app };

    std::string id;          // "display-<n>", "window-<n>" or "app-<bundle identifier>"
    Kind kind = Kind::display;
    std::string title;
    std::string subtitle;
    Size pixelSize;          // describes the source; the recording's size is decided at start
    std::optional<std::uint32_t> displayID;     // displays only
    std::optional<std::uint32_t> windowID;      // windows only
    std::optional<std::string> appBundleID;     // applications only

    bool operator==(const CaptureSource&) const = default;
};

template <>
struct RawValueNames<CaptureSource::Kind> {
    static constexpr std::array<std::string_view, 3> names{"display", "window", "app"};
    static constexpr std::string_view typeName = "CaptureSource.Kind";
};

std::size_t hashValue(const CaptureSource& source);
