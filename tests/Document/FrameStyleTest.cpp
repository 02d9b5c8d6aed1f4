/*
 * Checks the frame around a recording, with its perspective and its window, browser or device
 * decoration. Frame and perspective read leniently and take absent or null keys from their
 * standard value. The decoration is a choice of one case, stored as an object whose key names the
 * case, and it requires that case's fields. Both rules meet when a decoration is nested in a
 * frame, so errors are checked by their path from the outermost object.
 */
#include "Document/ChromeStyle.h"
#include "Document/FrameStyle.h"
#include "Document/PerspectiveStyle.h"

#include "RoundTrip.h"

#include <gtest/gtest.h>

namespace {

using Chrome = ChromeStyle;

// Decodes text that is expected to be valid. A failure is recorded with the text and the reason,
// and a default-constructed value is returned so the test can continue; T must therefore have a
// default constructor.
template <class T>
T decoded(std::string_view text)
{
    const auto value = decodeDocument<T>(text);
    EXPECT_TRUE(value) << text << ": " << value.error().description();
    return value ? *value : T{};
}

TEST(FrameStyle, StandardHoldsTheDocumentedValues)
{
    const FrameStyle& frame = FrameStyle::standard();
    EXPECT_EQ(frame.paddingFraction, 0.08);
    EXPECT_EQ(frame.cornerRadius, 16);
    EXPECT_EQ(frame.shadow, ShadowStyle::premium);
    EXPECT_EQ(frame.chrome, Chrome{Chrome::None{}});
    EXPECT_EQ(frame.innerBorderWidth, 1);
    EXPECT_EQ(frame.innerBorderColor, (RGBAColor{1, 1, 1, 0.08}));
    EXPECT_EQ(frame.perspective, (PerspectiveStyle{false, 0, 0, 0.35}));
    EXPECT_EQ(frame.perspective, PerspectiveStyle::standard());
    // The standard frame is one shared object, so the reference taken above stays valid across
    // calls.
    EXPECT_EQ(&FrameStyle::standard(), &frame);
}

TEST(FrameStyle, RoundTripsWithEveryFieldChanged)
{
    expectRoundTrip(FrameStyle::standard());
    // These frames move the fields away from the standard values. Reading fills gaps with standard
    // values, so a field lost in writing would go unnoticed if it still held its default.
    expectRoundTrip(FrameStyle{1.5, -4, ShadowStyle::dramatic, Chrome{Chrome::Browser{Chrome::BrowserTheme::arc, "a/b"}},
                               0, RGBAColor{2, -1, 0.5, 0.25}, PerspectiveStyle{true, 3, -0.5, -1}});
    expectRoundTrip(FrameStyle{0, 0, ShadowStyle::none, Chrome{Chrome::Mobile{Chrome::MobileDevice::pixel8}}, 7,
                               RGBAColor::clear, PerspectiveStyle{false, 0.2, 0.3, 0.9}});
}

TEST(FrameStyle, WritesAllSevenKeys)
{
    const Json json = toJson(FrameStyle::standard());
    std::vector<std::string> keys;
    for (const auto& [key, value] : json.items())
        keys.push_back(key);
    // Fields are written even when they hold the standard value, so a saved file does not depend
    // on later changes to the defaults. The list is alphabetical.
    EXPECT_EQ(keys, (std::vector<std::string>{"chrome", "cornerRadius", "innerBorderColor", "innerBorderWidth",
                                              "paddingFraction", "perspective", "shadow"}));
    // A case without fields still has an empty object as its value, so each decoration has the
    // same shape: one key with an object.
    EXPECT_EQ(json["chrome"], Json::parse(R"({"none": {}})"));
    EXPECT_EQ(json["perspective"], Json::parse(R"({"depth": 0.35, "isEnabled": false, "tiltX": 0, "tiltY": 0})"));
}

TEST(FrameStyle, AbsentOrNullKeysTakeTheStandardValue)
{
    EXPECT_EQ(decoded<FrameStyle>("{}"), FrameStyle::standard());
    // Null is treated like an absent key, here for each of the seven keys at once.
    EXPECT_EQ(decoded<FrameStyle>(R"({"paddingFraction": null, "cornerRadius": null, "shadow": null, "chrome": null,
                                      "innerBorderWidth": null, "innerBorderColor": null, "perspective": null})"),
              FrameStyle::standard());

    // Zero is a real value and must not be mistaken for a missing one: the corner radius becomes
    // 0, not the standard 16.
    FrameStyle expected = FrameStyle::standard();
    expected.cornerRadius = 0;
    expected.perspective.isEnabled = true;
    expected.chrome = Chrome{Chrome::MacOSWindow{"", Chrome::WindowTheme::auto_}};
    // The perspective gives one key and keeps its other standard values, because it reads
    // leniently too. The trailing underscore in auto_ exists only in the code, where auto is a
    // keyword; the file says auto.
    EXPECT_EQ(decoded<FrameStyle>(R"({"cornerRadius": 0, "perspective": {"isEnabled": true}, "unknown": 1,
                                      "chrome": {"macOSWindow": {"title": "", "theme": "auto"}}})"),
              expected);
}

TEST(FrameStyle, APresentWrongValueFailsEvenWhereAbsenceIsAllowed)
{
    struct Case { const char* name; const char* json; const char* path; };
    // Leniency ends where a key is present. The shadow and the border colour are strict inside, so
    // a partial one is an error and is not filled up from the standard frame. A top-level value
    // that is no object fails at the root path.
    const Case cases[] = {
        {"padding as text", R"({"paddingFraction": "0.08"})", "$.paddingFraction"},
        {"shadow without opacity", R"({"shadow": {"color": {"r": 0, "g": 0, "b": 0, "a": 1}, "radius": 60,
                                                  "offsetX": 0, "offsetY": 24}})", "$.shadow.opacity"},
        {"colour without alpha", R"({"innerBorderColor": {"r": 1, "g": 1, "b": 1}})", "$.innerBorderColor.a"},
        {"chrome with no case", R"({"chrome": {}})", "$.chrome"},
        {"perspective depth as text", R"({"perspective": {"depth": "deep"}})", "$.perspective.depth"},
        {"not an object", "[]", "$"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        expectDecodeFails<FrameStyle>(c.json, c.path);
    }
}

TEST(PerspectiveStyle, ReadsLenientlyAndKeepsValuesOutsideTheOfferedRanges)
{
    EXPECT_EQ(decoded<PerspectiveStyle>("{}"), PerspectiveStyle::standard());
    EXPECT_EQ(decoded<PerspectiveStyle>(R"({"isEnabled": true})"), (PerspectiveStyle{true, 0, 0, 0.35}));
    // The null tilt becomes the standard 0, while a depth of -2 is kept as given: reading checks
    // the type, not the range.
    EXPECT_EQ(decoded<PerspectiveStyle>(R"({"tiltX": null, "depth": -2})"), (PerspectiveStyle{false, 0, 0, -2}));
    expectDecodeFails<PerspectiveStyle>(R"({"depth": "0.5"})", "$.depth");
    expectDecodeFails<PerspectiveStyle>(R"({"isEnabled": 1})", "$.isEnabled");
    expectRoundTrip(PerspectiveStyle{true, 3, -1.25, 0.9});

    // Equality does not look at isEnabled first. Two switched-off perspectives with depths 0.2 and
    // 0.3 are still different values, so an edit made while the effect is off is not lost in a
    // comparison.
    const PerspectiveStyle off{false, 0.5, 0.5, 0.2};
    EXPECT_NE(off, (PerspectiveStyle{false, 0.5, 0.5, 0.3}));
}

TEST(ChromeStyle, EveryCaseWithEveryThemeAndDeviceRoundTrips)
{
    expectRoundTrip(Chrome{Chrome::None{}});
    expectRoundTrip(Chrome{Chrome::Browser{Chrome::BrowserTheme::chromeDark, ""}});
    // The title holds a character outside ASCII, so this loop also covers text encoding on the way
    // out and back.
    for (const auto theme : allCases<Chrome::WindowTheme>())
        expectRoundTrip(Chrome{Chrome::MacOSWindow{"Notes — draft", theme}});
    // Looping over the listed cases means that a newly listed theme is covered without changing
    // this test. Each theme is tried with and without an address.
    for (const auto theme : allCases<Chrome::BrowserTheme>()) {
        expectRoundTrip(Chrome{Chrome::Browser{theme, std::nullopt}});
        expectRoundTrip(Chrome{Chrome::Browser{theme, "https://example.org/docs"}});
    }
    for (const auto device : allCases<Chrome::MobileDevice>())
        expectRoundTrip(Chrome{Chrome::Mobile{device}});
}

TEST(ChromeStyle, WritesTheCaseObjectWithTheRawNames)
{
    struct Case { const char* name; Chrome value; const char* json; };
    // Each row is checked in both directions. An unset address leaves out its key, while an empty
    // one is written as an empty string, which is what lets the two be told apart after loading.
    const Case cases[] = {
        {"none", Chrome{Chrome::None{}}, R"({"none": {}})"},
        {"window", Chrome{Chrome::MacOSWindow{"T", Chrome::WindowTheme::auto_}},
         R"({"macOSWindow": {"theme": "auto", "title": "T"}})"},
        {"browser without address", Chrome{Chrome::Browser{Chrome::BrowserTheme::arc, std::nullopt}},
         R"({"browser": {"theme": "arc"}})"},
        {"browser with empty address", Chrome{Chrome::Browser{Chrome::BrowserTheme::safariLight, ""}},
         R"({"browser": {"theme": "safariLight", "urlText": ""}})"},
        {"phone", Chrome{Chrome::Mobile{Chrome::MobileDevice::iPhone15Pro}}, R"({"mobile": {"device": "iPhone15Pro"}})"},
        {"tablet", Chrome{Chrome::Mobile{Chrome::MobileDevice::iPadPro}}, R"({"mobile": {"device": "iPadPro"}})"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(toJson(c.value), Json::parse(c.json));
        EXPECT_EQ(decoded<Chrome>(c.json), c.value);
    }
    EXPECT_EQ(rawValue(Chrome::BrowserTheme::chromeLight), "chromeLight");
    // Device names are matched by exact case, so a lower-case spelling finds nothing.
    EXPECT_EQ(fromRawValue<Chrome::MobileDevice>("iphone15pro"), std::nullopt);
}

TEST(ChromeStyle, AnAbsentAddressDiffersFromAnEmptyOne)
{
    const Chrome absent{Chrome::Browser{Chrome::BrowserTheme::arc, std::nullopt}};
    const Chrome empty{Chrome::Browser{Chrome::BrowserTheme::arc, ""}};
    EXPECT_NE(absent, empty);
    // The hash has to separate an unset address from an empty one, just as equality does.
    EXPECT_NE(hashValue(absent), hashValue(empty));
    // Null in the file means unset, not empty, and gives the same value as leaving the key out.
    EXPECT_EQ(decoded<Chrome>(R"({"browser": {"theme": "arc", "urlText": null}})"), absent);
    EXPECT_NE((Chrome{Chrome::MacOSWindow{"", Chrome::WindowTheme::light}}),
              (Chrome{Chrome::MacOSWindow{"", Chrome::WindowTheme::dark}}));
}

TEST(ChromeStyle, RejectsMalformedObjects)
{
    struct Case { const char* name; const char* json; const char* path; const char* message; };
    // The counting error belongs to the object itself, so its path is the root. Once one case is
    // chosen, the path goes through the case name to the faulty field. Even the case without
    // fields insists on an object: an array is refused.
    const Case cases[] = {
        {"no case", "{}", "$", "Invalid number of keys found, expected one."},
        {"only other words", R"({"window": {}})", "$", "Invalid number of keys found, expected one."},
        {"two cases", R"({"none": {}, "mobile": {"device": "pixel8"}})", "$", "Invalid number of keys found, expected one."},
        {"window without title", R"({"macOSWindow": {"theme": "dark"}})", "$.macOSWindow.title", nullptr},
        {"browser without theme", R"({"browser": {"urlText": "x"}})", "$.browser.theme", nullptr},
        {"device in lower case", R"({"mobile": {"device": "iphone15"}})", "$.mobile.device", nullptr},
        {"theme capitalised", R"({"macOSWindow": {"title": "", "theme": "Dark"}})", "$.macOSWindow.theme", nullptr},
        {"address as number", R"({"browser": {"theme": "arc", "urlText": 3}})", "$.browser.urlText", nullptr},
        {"payload not an object", R"({"none": []})", "$.none", nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const auto read = decodeDocument<Chrome>(c.json);
        // Fatal, because the lines after it read the error, which exists only when decoding
        // failed.
        ASSERT_FALSE(read);
        EXPECT_EQ(read.error().path, c.path);
        // A null message means that only the path is checked; the rows with a text pin the exact
        // wording.
        if (c.message) {
            EXPECT_EQ(read.error().message, c.message);
        }
    }
    // Only known case names are counted, so an unknown key next to a valid case is ignored and
    // does not make two.
    EXPECT_EQ(decoded<Chrome>(R"({"mobile": {"device": "pixel8"}, "extra": {}})"),
              (Chrome{Chrome::Mobile{Chrome::MobileDevice::pixel8}}));
}

} // namespace
