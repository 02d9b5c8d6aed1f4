/*
 * Checks the lookups that turn plain names into chrome, background, shadow and text styles. Both
 * tests run tables of cases, with std::nullopt as the expected value for a name that must not be
 * accepted. A text style has no such outcome: an unknown name falls back to the standard one.
 */
#include "Document/ClipLooks.h"

#include <QString>

#include <gtest/gtest.h>

namespace {

TEST(ClipLooks, ChromeNamesGiveTheirStyleInEitherThemeAndUnknownNamesNone)
{
    using Browser = ChromeStyle::BrowserTheme;
    // Passed with each case, yet it appears in the expected value for browsers alone, just as the
    // title "Demo" appears for macOS windows alone.
    const std::optional<std::string> url = "https://example.com";
    struct Case {
        const char* name;
        bool light;
        std::optional<ChromeStyle> chrome;
    };
    // Both "macos" and "macOS" are accepted while "MacOS" is not, so the match does not simply
    // ignore letter case.
    const Case cases[] = {
        {"none", false, ChromeStyle{ChromeStyle::None{}}},
        {"macos", false, ChromeStyle{ChromeStyle::MacOSWindow{"Demo", ChromeStyle::WindowTheme::dark}}},
        {"macOS", true, ChromeStyle{ChromeStyle::MacOSWindow{"Demo", ChromeStyle::WindowTheme::light}}},
        {"safari", true, ChromeStyle{ChromeStyle::Browser{Browser::safariLight, url}}},
        {"chrome", false, ChromeStyle{ChromeStyle::Browser{Browser::chromeDark, url}}},
        {"arc", true, ChromeStyle{ChromeStyle::Browser{Browser::arc, url}}},
        {"iphone", false, ChromeStyle{ChromeStyle::Mobile{ChromeStyle::MobileDevice::iPhone15Pro}}},
        {"ipad", true, ChromeStyle{ChromeStyle::Mobile{ChromeStyle::MobileDevice::iPadPro}}},
        {"MacOS", false, std::nullopt},
        {"firefox", false, std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(chromeNamed(c.name, c.light, "Demo", url), c.chrome);
    }
}

TEST(ClipLooks, BackgroundsShadowsAndTextStylesByName)
{
    const std::vector<PresetGradient>& presets = BackgroundStyle::presetGradients();
    // Must stop the test, since back() and front() on an empty vector are undefined behaviour.
    ASSERT_FALSE(presets.empty());
    // Taken from the live list, so the case survives a renamed preset.
    const std::string upper = QString::fromStdString(presets.back().name).toUpper().toStdString();
    struct Case {
        const char* title;
        std::string style;
        std::optional<std::string> color;
        std::optional<std::string> preset;
        std::optional<BackgroundStyle> background;
    };
    const Case cases[] = {
        {"a solid colour", "solid", "#FF0000", std::nullopt, BackgroundStyle{BackgroundStyle::Solid{*RGBAColor::fromHex("#FF0000")}}},
        {"solid without a colour", "solid", std::nullopt, std::nullopt, std::nullopt},
        {"a preset in any letter case", "gradient", std::nullopt, upper,
         BackgroundStyle{BackgroundStyle::Gradient{presets.back().gradient}}},
        {"a preset that names nothing", "gradient", std::nullopt, "Nowhere", std::nullopt},
        {"blur with its radius", "blur", std::nullopt, std::nullopt, BackgroundStyle{BackgroundStyle::BlurredExtension{12}}},
        {"another style", "image", std::nullopt, presets.front().name, std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.title);
        // The radius 12 goes into each call, but only the "blur" row may show it in its result.
        EXPECT_EQ(backgroundNamed(c.style, c.color, c.preset, 12), c.background);
    }

    EXPECT_EQ(shadowNamed("premium"), std::optional<ShadowStyle>(ShadowStyle::premium));
    EXPECT_EQ(shadowNamed("none"), std::optional<ShadowStyle>(ShadowStyle::none));
    // Unlike preset names, shadow names are sensitive to letter case.
    EXPECT_EQ(shadowNamed("Premium"), std::nullopt);
    EXPECT_EQ(textStyleNamed("titleCard"), TextStyle::titleCard());
    EXPECT_EQ(textStyleNamed("caption"), TextStyle::caption());
    EXPECT_EQ(textStyleNamed("anything"), TextStyle::standard());
}

} // namespace
