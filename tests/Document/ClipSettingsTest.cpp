/*
 * Checks four small settings values: motion blur, spring, keystroke overlay and camera layout.
 * Values go to JSON and back, are compared with literal JSON, and are decoded from faulty text to
 * see which path the error names. The remaining tests pin when blur counts as on, how a spring
 * converts to response and damping, and the order and spelling of the enumerations.
 */
#include "Document/CameraLayout.h"
#include "Document/Codec/JsonCodec.h"
#include "Document/KeystrokeOverlayStyle.h"
#include "Document/MotionBlurConfig.h"
#include "Document/SpringPhysics.h"

#include "RoundTrip.h"

#include <gtest/gtest.h>

namespace {

using Position = KeystrokeOverlayStyle::KeystrokePosition;

TEST(MotionBlurConfig, PresetsAndWhenTheBlurIsOn)
{
    struct Case { const char* name; MotionBlurConfig config; MotionBlurConfig expected; bool enabled; };
    // The strengths stand in the order cursor, zoom, pan. Blur is on as soon as one of them is
    // above zero: {-1, 0.2, -3} is on although its sum is negative, and {-1, 0, 0} is off although
    // it is not all zero.
    const Case cases[] = {
        {"standard", MotionBlurConfig::standard(), {0, 0, 0}, false},
        {"corvane", MotionBlurConfig::corvane(), {0.4, 0.5, 0.3}, true},
        {"a little pan", {0, 0, 0.01}, {0, 0, 0.01}, true},
        {"negative only", {-1, 0, 0}, {-1, 0, 0}, false},
        {"negative and positive", {-1, 0.2, -3}, {-1, 0.2, -3}, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(c.config, c.expected);
        EXPECT_EQ(c.config.isEnabled(), c.enabled);
    }
}

TEST(ClipSettings, RoundTripWithNonDefaultValues)
{
    expectRoundTrip(MotionBlurConfig::corvane());
    // Negative and tiny strengths must come back unchanged, so neither writing nor reading may
    // clamp or round them.
    expectRoundTrip(MotionBlurConfig{-1, 2.5, 1e-9});
    expectRoundTrip(SpringPhysics{100, 20, 1});
    expectRoundTrip(SpringPhysics{0, -3, 0.25});
    for (const Position position : allCases<Position>())
        expectRoundTrip(KeystrokeOverlayStyle{-4, 0, position});
    for (const CameraLayout layout : allCases<CameraLayout>())
        expectRoundTrip(layout);
}

TEST(ClipSettings, WriteEveryKey)
{
    struct Case { const char* name; Json written; const char* json; };
    const Case cases[] = {
        {"motion blur", toJson(MotionBlurConfig::corvane()), R"({"cursorStrength": 0.4, "panStrength": 0.3, "zoomStrength": 0.5})"},
        {"spring", toJson(SpringPhysics::standard()), R"({"friction": 26, "mass": 1, "tension": 170})"},
        {"keystrokes", toJson(KeystrokeOverlayStyle::standard()),
         R"({"displayDuration": 1.5, "fontSize": 28, "position": "bottomCenter"})"},
        {"layout", toJson(CameraLayout::fullscreen), R"("fullscreen")"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Comparing parsed values instead of text keeps spacing out of the result and lets 26
        // match 26.0.
        EXPECT_EQ(c.written, Json::parse(c.json));
    }
}

// Where decoding the text as T fails, or "read" when it does not fail.
template <class T>
std::string failurePath(std::string_view text)
{
    const auto read = decodeDocument<T>(text);
    return read ? "read" : read.error().path;
}

TEST(ClipSettings, ReadStrictly)
{
    // Each row holds its own instance of failurePath as a plain function pointer, so one table can
    // cover several types.
    struct Case { const char* name; std::string (*decode)(std::string_view); const char* json; const char* path; };
    // The "{}" rows also pin which key is reported first when all are missing, so reading the
    // members in another order would change these paths. A layout is a bare string with no member
    // to name, so its failures are at the root, "$".
    const Case cases[] = {
        {"motion blur {}", failurePath<MotionBlurConfig>, "{}", "$.cursorStrength"},
        {"motion blur without pan", failurePath<MotionBlurConfig>, R"({"cursorStrength": 0.4, "zoomStrength": 0.5})",
         "$.panStrength"},
        {"motion blur null zoom", failurePath<MotionBlurConfig>,
         R"({"cursorStrength": 0, "zoomStrength": null, "panStrength": 0})", "$.zoomStrength"},
        {"spring {}", failurePath<SpringPhysics>, "{}", "$.tension"},
        {"spring mass as text", failurePath<SpringPhysics>, R"({"tension": 1, "friction": 1, "mass": "1"})", "$.mass"},
        {"keystrokes {}", failurePath<KeystrokeOverlayStyle>, "{}", "$.fontSize"},
        {"keystrokes unknown position", failurePath<KeystrokeOverlayStyle>,
         R"({"fontSize": 1, "displayDuration": 1, "position": "center"})", "$.position"},
        {"layout in capitals", failurePath<CameraLayout>, R"("Fullscreen")", "$"},
        {"layout not a string", failurePath<CameraLayout>, "1", "$"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(c.decode(c.json), c.path);
    }
    EXPECT_EQ(decodeDocument<CameraLayout>(R"("fullscreen")"), CameraLayout::fullscreen);
}

TEST(SpringPhysics, ConvertsToResponseAndDamping)
{
    struct Case { const char* name; SpringPhysics spring; double response; double damping; };
    // The figures fit response = 2π·sqrt(mass / tension) and damping = friction /
    // (2·sqrt(tension·mass)). For {170, 26, 4} that is 2π·sqrt(4 / 170) = 0.96380 and 26 /
    // (2·sqrt(680)) = 0.49853.
    const Case cases[] = {
        {"standard", SpringPhysics::standard(), 0.48190, 0.99705},
        {"critically damped", {100, 20, 1}, 0.62832, 1.0},
        {"heavy", {170, 26, 4}, 0.96380, 0.49853},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_NEAR(c.spring.response(), c.response, 5e-5);
        EXPECT_NEAR(c.spring.dampingFraction(), c.damping, 5e-5);
    }
    // Exact equality works here because sqrt(100) is exactly 10 and 20 / 20 is 1. The extra
    // parentheses keep the macro from splitting its arguments at the commas inside the braces.
    EXPECT_EQ((SpringPhysics{100, 20, 1}.dampingFraction()), 1.0);
    // Out-of-range springs are not rejected: zero tension gives an infinite response, and negative
    // tension gives NaN damping, so callers have to expect both.
    EXPECT_TRUE(std::isinf((SpringPhysics{0, 26, 1}.response())));
    EXPECT_TRUE(std::isnan((SpringPhysics{-1, 26, 1}.dampingFraction())));
}

TEST(ClipSettings, EnumerationsListTheirCasesInOrder)
{
    EXPECT_EQ((std::vector<std::string_view>{rawValue(CameraLayout::pip), rawValue(CameraLayout::fullscreen),
                                             rawValue(CameraLayout::hidden)}),
              (std::vector<std::string_view>{"pip", "fullscreen", "hidden"}));
    const auto positions = allCases<Position>();
    // Asserted first because positions[3] would read past the end of a shorter list.
    ASSERT_EQ(positions.size(), 4u);
    EXPECT_EQ(rawValue(positions[0]), "bottomCenter");
    EXPECT_EQ(rawValue(positions[3]), "topCenter");
    EXPECT_EQ(fromRawValue<Position>("bottomleft"), std::nullopt);
}

} // namespace
