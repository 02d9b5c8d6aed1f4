#pragma once

#include "Document/Codec/Json.h"

#include <cstddef>
#include <optional>
#include <string>

// The colour correction of one clip: eight adjustments and an optional look-up table.
// The value clamps nothing (a clip read from a file keeps its grade within SettingLimits).
// A custom table, when present, wins over a built-in one.
struct ColorGrade {
    double exposure = 0;   // stops; +1 doubles the light
    double contrast = 1;   // factor
    double saturation = 1; // factor; 0 gives grey
    double vibrance = 0;
    double temperature = 0; // t stands for 6500 - 2500 t kelvin
    double tint = 0;        // t stands for a tint offset of 150 t
    double highlights = 0;
    double shadows = 0;
    // A built-in table: its file name without ".cube" in the "LUTs" resource folder.
    // Kept as stored even when no such table ships.
    std::optional<std::string> lutName;
    // A user-chosen ".cube" file (see Document/FileBookmark.h).
    std::optional<Bytes> customLUTBookmark;

    // Changes nothing: 0, 1, 1, 0, 0, 0, 0, 0 and no table.
    static const ColorGrade& neutral();

    // The same answer as `*this == neutral()`: -0 counts as 0, NaN and an empty
    // lutName do not.
    bool isNeutral() const;

    friend bool operator==(const ColorGrade&, const ColorGrade&) = default;
};

std::size_t hashValue(const ColorGrade& grade);
// The eight numbers are required; "lutName" and "customLUTBookmark" are written only
// when they hold a value and read as absent when missing or null.
Json toJson(const ColorGrade& grade);
DecodeResult fromJson(const Json& json, ColorGrade& grade);
