/*
 * Turns request strings into style values by comparing them with fixed names. The shadow,
 * background and chrome lookups return an empty optional for a name they do not know, leaving the
 * caller to report it or choose a default, while the text style lookup always yields a style.
 * Matching is case-sensitive except for gradient presets.
 */
#include "Document/ClipLooks.h"

#include "Document/SettingLimits.h"

#include <QString>

#include <algorithm>

namespace {

// Goes through QString so that letters beyond ASCII are lowered too, which std::tolower on single
// UTF-8 bytes would not do.
std::string lowerCased(const std::string& text) { return QString::fromStdString(text).toLower().toStdString(); }

} // namespace

// ShadowStyle::none is a real answer, distinct from the empty optional, so callers must test
// whether there is a value rather than compare with none.
std::optional<ShadowStyle> shadowNamed(const std::string& name)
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

// A missing or unreadable colour, or a missing or unmatched preset, falls out of its branch to the
// final return. The blur radius is instead pulled into its limits, so "blur" always succeeds.
std::optional<BackgroundStyle> backgroundNamed(const std::string& style, const std::optional<std::string>& color,
                                               const std::optional<std::string>& preset, double blurRadius)
{
    if (style == "solid") {
        if (const std::optional<RGBAColor> solid = color ? RGBAColor::fromHex(*color) : std::nullopt)
            return BackgroundStyle{BackgroundStyle::Solid{*solid}};
    } else if (style == "gradient") {
        if (preset) {
            const std::string wanted = lowerCased(*preset);
            const std::vector<PresetGradient>& presets = BackgroundStyle::presetGradients();
            // Both sides are lowered, and the first match in list order wins.
            const auto named = std::find_if(presets.begin(), presets.end(),
                                            [&wanted](const PresetGradient& p) { return lowerCased(p.name) == wanted; });
            if (named != presets.end())
                return BackgroundStyle{BackgroundStyle::Gradient{named->gradient}};
        }
    } else if (style == "blur") {
        using Blur = BackgroundStyle::BlurredExtension;
        return BackgroundStyle{Blur{SettingLimits::blurRadius.clamped(blurRadius)}};
    }
    return std::nullopt;
}

// `title` matters only to the macOS window and `url` only to browsers; an absent address is passed
// on as absent.
std::optional<ChromeStyle> chromeNamed(const std::string& name, bool light, const std::string& title,
                                       const std::optional<std::string>& url)
{
    using Browser = ChromeStyle::BrowserTheme;
    if (name == "none")
        return ChromeStyle{ChromeStyle::None{}};
    if (name == "macos" || name == "macOS")
        return ChromeStyle{ChromeStyle::MacOSWindow{title, light ? ChromeStyle::WindowTheme::light : ChromeStyle::WindowTheme::dark}};
    if (name == "safari")
        return ChromeStyle{ChromeStyle::Browser{light ? Browser::safariLight : Browser::safariDark, url}};
    if (name == "chrome")
        return ChromeStyle{ChromeStyle::Browser{light ? Browser::chromeLight : Browser::chromeDark, url}};
    // Arc and the two devices have a single look, so `light` is ignored for them.
    if (name == "arc")
        return ChromeStyle{ChromeStyle::Browser{Browser::arc, url}};
    if (name == "iphone")
        return ChromeStyle{ChromeStyle::Mobile{ChromeStyle::MobileDevice::iPhone15Pro}};
    if (name == "ipad")
        return ChromeStyle{ChromeStyle::Mobile{ChromeStyle::MobileDevice::iPadPro}};
    return std::nullopt;
}

const TextStyle& textStyleNamed(const std::string& name)
{
    if (name == "titleCard")
        return TextStyle::titleCard();
    if (name == "lowerThird")
        return TextStyle::lowerThird();
    if (name == "caption")
        return TextStyle::caption();
    // A misspelt name ends here as well, so the caller cannot tell it from a request for the
    // standard style.
    return TextStyle::standard();
}
