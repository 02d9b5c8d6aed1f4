/*
 * Guards two properties of the look types that saved documents depend on: which readers accept an
 * object with no keys, and which values and names the presets and enums have. The first test puts
 * many unrelated types into one table by wrapping each decode in a function of the same signature.
 * The others compare constants with literals written out here, so a changed default or a renamed
 * enum value fails a test instead of silently altering how documents look or load.
 */
#include "Document/BackgroundStyle.h"
#include "Document/CameraOverlay.h"
#include "Document/ChromeStyle.h"
#include "Document/ColorGrade.h"
#include "Document/CursorStyle.h"
#include "Document/FrameStyle.h"
#include "Document/KeystrokeOverlayStyle.h"
#include "Document/MotionBlurConfig.h"
#include "Document/PerspectiveStyle.h"
#include "Document/ShadowStyle.h"
#include "Document/SpringPhysics.h"

#include "RoundTrip.h"

#include <gtest/gtest.h>

#include <functional>

namespace {

// Decodes "{}" as T; on success the value must equal `expected`.
template <class T>
std::function<std::optional<std::string>()> emptyObjectAs(const T& expected)
{
    // Captures a copy of the expected value, because the function is called after the temporary
    // passed in has gone. It returns the error message, or nothing when decoding succeeded, so the
    // caller can tell the two apart without knowing T.
    return [expected]() -> std::optional<std::string> {
        const auto read = decodeDocument<T>("{}");
        if (!read)
            return read.error().message;
        EXPECT_TRUE(*read == expected);
        return std::nullopt;
    };
}

// Only the cursor, frame and perspective looks (and the camera look's "backgroundRemoval",
// checked with the camera) fill in absent keys; every other look needs all of its keys.
TEST(LookReaders, AnEmptyObjectReadsOnlyWhereTheReaderIsLenient)
{
    // The decode function hides the concrete type, which lets types with nothing in common share
    // this table.
    struct Case { const char* type; std::function<std::optional<std::string>()> decode; bool accepted; };
    const Case cases[] = {
        {"CursorStyle", emptyObjectAs(CursorStyle::standard()), true},
        {"FrameStyle", emptyObjectAs(FrameStyle::standard()), true},
        {"PerspectiveStyle", emptyObjectAs(PerspectiveStyle::standard()), true},
        {"CameraOverlay", emptyObjectAs(CameraOverlay::standard()), false},
        {"BackgroundStyle", emptyObjectAs(BackgroundStyle::standard()), false},
        {"ChromeStyle", emptyObjectAs(ChromeStyle{}), false},
        {"ClickRippleStyle", emptyObjectAs(ClickRippleStyle::standard()), false},
        {"SpotlightStyle", emptyObjectAs(SpotlightStyle::none()), false},
        {"ShadowStyle", emptyObjectAs(ShadowStyle::premium), false},
        {"MotionBlurConfig", emptyObjectAs(MotionBlurConfig::standard()), false},
        {"SpringPhysics", emptyObjectAs(SpringPhysics::standard()), false},
        {"KeystrokeOverlayStyle", emptyObjectAs(KeystrokeOverlayStyle::standard()), false},
        {"ColorGrade", emptyObjectAs(ColorGrade::neutral()), false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.type);
        const std::optional<std::string> error = c.decode();
        // When a strict reader wrongly accepts the object there is no error to show, so the
        // failure prints "read" in its place.
        EXPECT_EQ(!error, c.accepted) << error.value_or("read");
    }
}

TEST(LookPresets, ShadowPresetsHoldTheirValues)
{
    struct Case { const char* name; const ShadowStyle& preset; double radius; double offsetY; double opacity; };
    // "none" has the radius and offset of "premium" and differs only in its opacity of 0.
    const Case cases[] = {
        {"none", ShadowStyle::none, 60, 24, 0},
        {"subtle", ShadowStyle::subtle, 20, 8, 0.25},
        {"premium", ShadowStyle::premium, 60, 24, 0.45},
        {"dramatic", ShadowStyle::dramatic, 100, 40, 0.65},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The literal 0 stands between radius and vertical offset: all four presets use it there,
        // and all four are black.
        EXPECT_EQ(c.preset, (ShadowStyle{RGBAColor::black, c.radius, 0, c.offsetY, c.opacity}));
    }
}

TEST(LookPresets, ChromeNamesAreTheFileFormat)
{
    // A generic lambda, since the three lists hold different enum types. It keeps the order of
    // allCases, so the checks below pin the order of the names as well as their spelling.
    const auto names = [](auto cases) {
        std::vector<std::string_view> result;
        for (const auto value : cases)
            result.push_back(rawValue(value));
        return result;
    };
    using Names = std::vector<std::string_view>;
    EXPECT_EQ(names(allCases<ChromeStyle::WindowTheme>()), (Names{"light", "dark", "auto"}));
    EXPECT_EQ(names(allCases<ChromeStyle::BrowserTheme>()),
              (Names{"safariLight", "safariDark", "chromeLight", "chromeDark", "arc"}));
    EXPECT_EQ(names(allCases<ChromeStyle::MobileDevice>()), (Names{"iPhone15Pro", "iPhone15", "iPadPro", "pixel8"}));
    // The standard frame draws no window chrome, which is a choice of its own among the
    // alternatives and not an absent value.
    EXPECT_EQ(FrameStyle::standard().chrome, ChromeStyle{ChromeStyle::None{}});
}

} // namespace
