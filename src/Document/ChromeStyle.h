#pragma once

#include "Document/Codec/Json.h"
#include "Math/RawValue.h"

#include <cstddef>
#include <optional>
#include <string>
#include <variant>

// What is drawn around the framed recording so that it looks like the thing it came
// from. Only the look is named here; every drawing measure belongs to the renderer.
// The theme and device names are a file format and stay exactly as they are.
struct ChromeStyle {
    enum class WindowTheme { light, dark, auto_ };
    enum class BrowserTheme { safariLight, safariDark, chromeLight, chromeDark, arc };
    enum class MobileDevice { iPhone15Pro, iPhone15, iPadPro, pixel8 };

    struct None {
        friend bool operator==(const None&, const None&) = default;
    };
    struct MacOSWindow {
        std::string title;
        WindowTheme theme = WindowTheme::light;
        friend bool operator==(const MacOSWindow&, const MacOSWindow&) = default;
    };
    struct Browser {
        BrowserTheme theme = BrowserTheme::safariLight;
        std::optional<std::string> urlText; // absent: the address bar shows nothing
        friend bool operator==(const Browser&, const Browser&) = default;
    };
    struct Mobile {
        MobileDevice device = MobileDevice::iPhone15Pro;
        friend bool operator==(const Mobile&, const Mobile&) = default;
    };

    std::variant<None, MacOSWindow, Browser, Mobile> value;

    friend bool operator==(const ChromeStyle&, const ChromeStyle&) = default;
};

template <>
struct RawValueNames<ChromeStyle::WindowTheme> {
    static constexpr std::array<std::string_view, 3> names{"light", "dark", "auto"};
    static constexpr std::string_view typeName = "WindowTheme";
};

template <>
struct RawValueNames<ChromeStyle::BrowserTheme> {
    static constexpr std::array<std::string_view, 5> names{"safariLight", "safariDark", "chromeLight",
                                                           "chromeDark", "arc"};
    static constexpr std::string_view typeName = "BrowserTheme";
};

template <>
struct RawValueNames<ChromeStyle::MobileDevice> {
    static constexpr std::array<std::string_view, 4> names{"iPhone15Pro", "iPhone15", "iPadPro", "pixel8"};
    static constexpr std::string_view typeName = "MobileDevice";
};

std::size_t hashValue(const ChromeStyle& chrome);
// {"none": {}}, {"macOSWindow": {"title", "theme"}}, {"browser": {"theme", "urlText"?}},
// {"mobile": {"device"}}; read strictly, "urlText" alone being optional.
Json toJson(const ChromeStyle& chrome);
DecodeResult fromJson(const Json& json, ChromeStyle& chrome);
