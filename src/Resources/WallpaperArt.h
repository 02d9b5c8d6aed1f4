#pragma once

#include "Support/Result.h"

#include <QImage>
#include <QSize>

#include <filesystem>
#include <span>
#include <string>
#include <string_view>

struct P3Color;

// The wallpapers that ship with the application: dark landscapes of soft glows in the
// brand's colours, drawn at build time and written as JPEG files named after the design.
namespace WallpaperArt {

// A soft elliptical glow: centre and radii as fractions of the picture's width (x, rx,
// ry) and height (y), turned by angle degrees, strongest (alpha) at its centre.
struct Glow {
    double x, y;
    double rx, ry;
    double angle;
    const P3Color* color;
    double alpha;
};

struct Design {
    std::string_view fileName;
    const P3Color* top;     // the base gradient, top to bottom
    const P3Color* bottom;
    std::span<const Glow> glows;
};

std::span<const Design> designs();

inline constexpr QSize shippedSize{3840, 2160};

// The design as an opaque picture of this size (8 bits per channel, dithered so the
// dark gradients show no bands).
QImage render(const Design& design, QSize size);

// Draws every design at the shipped size into the folder (made when needed), in
// parallel; the text of the first failure.
Result<void, std::string> writeAll(const std::filesystem::path& folder);

} // namespace WallpaperArt
