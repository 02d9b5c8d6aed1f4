#pragma once

#include "Document/BackgroundStyle.h"
#include "Document/ChromeStyle.h"
#include "Document/ShadowStyle.h"
#include "Document/TextStyle.h"

#include <optional>
#include <string>

// Clip looks by the names the local API and the assistant's tools accept: one vocabulary
// for both. Each caller supplies its own defaults for what its request leaves out.

// "none", "subtle", "premium", "dramatic"; none for any other name.
std::optional<ShadowStyle> shadowNamed(const std::string& name);

// "solid" in the colour `color` ("#RRGGBB"), "gradient" of the preset named `preset` in
// any letter case, "blur" with `blurRadius`; none for another style or a colour or
// preset that names nothing.
std::optional<BackgroundStyle> backgroundNamed(const std::string& style, const std::optional<std::string>& color,
                                               const std::optional<std::string>& preset, double blurRadius);

// The chrome around the recording: "none"; "macos" (also "macOS") with the window title
// `title`; the browsers "safari", "chrome" and "arc" showing `url`; the devices "iphone"
// and "ipad". `light` picks the light theme where there is one. None for any other name.
std::optional<ChromeStyle> chromeNamed(const std::string& name, bool light, const std::string& title,
                                       const std::optional<std::string>& url);

// "titleCard", "lowerThird", "caption"; the standard style for any other name.
const TextStyle& textStyleNamed(const std::string& name);
