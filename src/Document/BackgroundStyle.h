#pragma once

#include "Document/Codec/Json.h"
#include "Document/GradientFill.h"
#include "Document/RGBAColor.h"

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <variant>
#include <vector>

// What fills a clip's canvas behind the framed recording. No payload is validated.
// The renderer caches a drawn background under this value, so equality and hashing
// cover every payload.
struct BackgroundStyle {
    struct Solid {
        RGBAColor color; // "_0"
        friend bool operator==(const Solid&, const Solid&) = default;
    };
    struct Gradient {
        GradientFill fill; // "_0"
        friend bool operator==(const Gradient&, const Gradient&) = default;
    };
    // A shipped image, named by its file name in the "Wallpapers" resource folder
    // (see Document/Wallpapers.h).
    struct Wallpaper {
        std::string name;
        friend bool operator==(const Wallpaper&, const Wallpaper&) = default;
    };
    // An image file of the user's (see Document/FileBookmark.h).
    struct CustomImage {
        Bytes bookmark;
        friend bool operator==(const CustomImage&, const CustomImage&) = default;
    };
    // The clip's own picture, scaled to fill the canvas and blurred.
    struct BlurredExtension {
        double blurRadius = 0; // canvas pixels; within SettingLimits::blurRadius
        friend bool operator==(const BlurredExtension&, const BlurredExtension&) = default;
    };

    std::variant<Solid, Gradient, Wallpaper, CustomImage, BlurredExtension> value;

    // The "Tarnwick" preset gradient; built once, on first use.
    static const BackgroundStyle& standard();
    // The eight preset gradients (Document/GradientFill.h).
    static const std::vector<PresetGradient>& presetGradients();

    friend bool operator==(const BackgroundStyle&, const BackgroundStyle&) = default;
};

// Pictures above this size are not read as backgrounds.
inline constexpr std::uintmax_t kMaxBackgroundPictureBytes = std::uintmax_t{256} << 20;

// The file the image kind shows: its bookmark's while that still resolves to a picture file
// of at most kMaxBackgroundPictureBytes; none for another kind. Without one the canvas gets
// the missing-picture fill, in the preview and the file alike.
std::optional<std::filesystem::path> backgroundPicture(const BackgroundStyle& background);
// The image kind with no picture to show.
bool lacksBackgroundPicture(const BackgroundStyle& background);

std::size_t hashValue(const BackgroundStyle& background);
// One member keyed by the case name: {"solid": {"_0": colour}}, {"gradient": {"_0": fill}},
// {"wallpaper": {"name"}}, {"customImage": {"bookmark": Base64}}, {"blurredExtension": {"blurRadius"}}.
Json toJson(const BackgroundStyle& background);
DecodeResult fromJson(const Json& json, BackgroundStyle& background);
