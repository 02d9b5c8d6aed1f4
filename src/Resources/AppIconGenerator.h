#pragma once

#include "Support/Result.h"

#include <QImage>

#include <array>
#include <filesystem>
#include <string>
#include <string_view>
#include <system_error>
#include <variant>
#include <vector>

// Draws the application icon from one resolution-independent drawing and writes the
// ten PNG sizes of an icon set, 16 to 1024 pixels. A developer tool: the running
// application never calls it.
namespace AppIconGenerator {

struct Variant {
    int pointSize;
    int scale;  // 1 or 2
    std::string_view filename;

    constexpr int pixelSize() const { return pointSize * scale; }
};

inline constexpr std::array<Variant, 10> variants{{
    {16, 1, "icon_16x16.png"},
    {16, 2, "icon_16x16@2x.png"},
    {32, 1, "icon_32x32.png"},
    {32, 2, "icon_32x32@2x.png"},
    {128, 1, "icon_128x128.png"},
    {128, 2, "icon_128x128@2x.png"},
    {256, 1, "icon_256x256.png"},
    {256, 2, "icon_256x256@2x.png"},
    {512, 1, "icon_512x512.png"},
    {512, 2, "icon_512x512@2x.png"},
}};

struct GenerationError {
    enum class Code { renderFailed, writeFailed };

    Code code;
    std::string fileName;

    // "Failed to render icon variant: <name>" or "Failed to write icon PNG: <name>".
    std::string message() const;

    friend bool operator==(const GenerationError&, const GenerationError&) = default;
};

// renderAllSizes fails on making the folder (as the file system reported it) or with
// the first variant that could not be drawn or written.
using AllSizesError = std::variant<std::error_code, GenerationError>;
std::string message(const AllSizesError& error);

// Makes the folder (and its parents) when needed, then writes every variant in table
// order and returns their paths. Files written before a failure stay.
Result<std::vector<std::filesystem::path>, AllSizesError> renderAllSizes(const std::filesystem::path& folder);

// Writes one variant as folder / filename; does not make the folder.
Result<std::filesystem::path, GenerationError> render(const Variant& variant, const std::filesystem::path& folder);

// The icon as a square bitmap of this edge (premultiplied ARGB, sRGB), transparent
// outside its rounded tile; null when no bitmap can be made.
QImage renderImage(int pixelSize);

} // namespace AppIconGenerator
