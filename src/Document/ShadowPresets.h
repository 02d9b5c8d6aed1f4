#pragma once

#include "Document/ShadowStyle.h"

#include <optional>
#include <string>

// The shadow presets by the names the local API and the agent's tools accept.
inline std::optional<ShadowStyle> shadowNamed(const std::string& name)
{
    if (name == "none")
        return ShadowStyle::none;
    if (name == "subtle")
        return ShadowStyle::subtle;
    if (name == "premium")
        return ShadowStyle::premium;
    if (name == "dramatic")
        return ShadowStyle::dramatic;
    return std::nullopt;
}
