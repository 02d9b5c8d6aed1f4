#pragma once

#include "Support/Result.h"

#include <array>
#include <filesystem>
#include <string>
#include <string_view>

// The colour looks that ship with the application ("Cinematic Cool", "Neutral",
// "Teal & Orange", "Warm"), written at build time as 33-point ".cube" tables named
// after the look.
namespace BuiltInLooks {

struct RGB {
    double r, g, b;
};

struct Look {
    std::string_view name;
    RGB (*grade)(RGB);  // display-referred colour in 0...1, to the look's colour in 0...1
};

const std::array<Look, 4>& looks();

inline constexpr int tableSize = 33;

// The look as ".cube" text: TITLE, LUT_3D_SIZE and size^3 rows, red fastest.
std::string cubeText(const Look& look, int size = tableSize);

// Writes "<name>.cube" for every look into the folder (made when needed); the text of
// the first failure.
Result<void, std::string> writeAll(const std::filesystem::path& folder);

} // namespace BuiltInLooks
