/*
 * Checks a colour grade's neutral default, its equality and hash, and its JSON form. Single-field
 * cases start from the neutral grade, so a failure points at the field that was changed. Round
 * trips test writing and reading together, and literal JSON tests them apart: the eight numbers
 * are required, while the table name and bookmark may be missing or null.
 */
#include "Document/ColorGrade.h"

#include "RoundTrip.h"

#include <gtest/gtest.h>

#include <limits>

namespace {

// Accepts a captureless lambda, which converts to a plain function pointer, and applies it to a
// fresh copy of the neutral grade, so one case cannot affect another.
ColorGrade neutralWith(void (*change)(ColorGrade&))
{
    ColorGrade grade = ColorGrade::neutral();
    change(grade);
    return grade;
}

TEST(ColorGrade, NeutralIsTheGradeThatChangesNothing)
{
    EXPECT_EQ(ColorGrade::neutral(), (ColorGrade{0, 1, 1, 0, 0, 0, 0, 0, std::nullopt, std::nullopt}));
    EXPECT_EQ(ColorGrade::neutral(), ColorGrade{});
    // The unset table name and bookmark leave no key behind; they are not written as null.
    EXPECT_EQ(toJson(ColorGrade::neutral()), Json::parse(R"({"contrast": 1, "exposure": 0, "highlights": 0,
        "saturation": 1, "shadows": 0, "temperature": 0, "tint": 0, "vibrance": 0})"));
}

TEST(ColorGrade, IsNeutralAgreesWithEquality)
{
    struct Case { const char* name; ColorGrade grade; bool neutral; };
    // Negative zero compares equal to zero and NaN compares unequal to everything, so the first
    // counts as neutral and the second does not. An empty table name or bookmark is still a set
    // value, which makes the grade differ from neutral.
    const Case cases[] = {
        {"neutral", ColorGrade::neutral(), true},
        {"negative zero exposure", neutralWith([](ColorGrade& g) { g.exposure = -0.0; }), true},
        {"negative zero shadows", neutralWith([](ColorGrade& g) { g.shadows = -0.0; }), true},
        {"NaN contrast", neutralWith([](ColorGrade& g) { g.contrast = std::numeric_limits<double>::quiet_NaN(); }), false},
        {"saturation 0", neutralWith([](ColorGrade& g) { g.saturation = 0; }), false},
        {"tint", neutralWith([](ColorGrade& g) { g.tint = 0.01; }), false},
        {"empty table name", neutralWith([](ColorGrade& g) { g.lutName = ""; }), false},
        {"empty bookmark", neutralWith([](ColorGrade& g) { g.customLUTBookmark = Bytes{}; }), false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(c.grade.isNeutral(), c.neutral);
        EXPECT_EQ(c.grade == ColorGrade::neutral(), c.neutral);
        // Equal grades must hash alike, yet 0.0 and -0.0 have different bits, so a hash over the
        // raw bits would fail here.
        if (c.neutral) {
            EXPECT_EQ(hashValue(c.grade), hashValue(ColorGrade::neutral()));
        }
    }
}

TEST(ColorGrade, RoundTripsWithTablesAndOutOfRangeValues)
{
    expectRoundTrip(ColorGrade::neutral());
    expectRoundTrip(ColorGrade{-3, 0, 2.5, -1, 1.25, -0.5, 0.75, -0.25, "Teal & Orange", Bytes{1, 2, 3, 0, 255}});
    expectRoundTrip(ColorGrade{1, 1, 1, 0, 0, 0, 0, 0, "", std::nullopt});
    expectRoundTrip(ColorGrade{0, 1, 1, 0, 0, 0, 0, 0, std::nullopt, Bytes{}});
    EXPECT_EQ(toJson(neutralWith([](ColorGrade& g) { g.lutName = ""; }))["lutName"], "");
}

TEST(ColorGrade, ReadsTheEightNumbersStrictlyAndTheTablesOptionally)
{
    constexpr const char* kEight = R"("exposure": 0.5, "contrast": 1, "saturation": 1, "vibrance": 0,
                                      "temperature": 0, "tint": 0, "highlights": 0, "shadows": 0)";
    ColorGrade brighter = ColorGrade::neutral();
    brighter.exposure = 0.5;
    // kEight carries no braces of its own. The doubled braces in the format string supply them and
    // leave room for further keys.
    EXPECT_EQ(decodeDocument<ColorGrade>(fmt::format("{{{}}}", kEight)), brighter);
    EXPECT_EQ(decodeDocument<ColorGrade>(fmt::format(R"({{{}, "lutName": null, "customLUTBookmark": null}})", kEight)),
              brighter);
    brighter.lutName = "Film";
    brighter.customLUTBookmark = Bytes{'a', 'b'};
    // YWI= is the Base64 form of the two bytes a and b.
    EXPECT_EQ(decodeDocument<ColorGrade>(fmt::format(R"({{{}, "lutName": "Film", "customLUTBookmark": "YWI="}})", kEight)),
              brighter);

    struct Case { const char* name; std::string json; const char* path; };
    // Reading stops at the first field that fails: the empty object lacks eight numbers but
    // reports exposure.
    const Case cases[] = {
        {"empty object", "{}", "$.exposure"},
        {"no vibrance", R"({"exposure": 0, "contrast": 1, "saturation": 1, "temperature": 0, "tint": 0,
                            "highlights": 0, "shadows": 0})", "$.vibrance"},
        {"table name as number", fmt::format(R"({{{}, "lutName": 3}})", kEight), "$.lutName"},
        {"bookmark not Base64", fmt::format(R"({{{}, "customLUTBookmark": "%%"}})", kEight), "$.customLUTBookmark"},
        {"exposure as text", R"({"exposure": "0"})", "$.exposure"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        expectDecodeFails<ColorGrade>(c.json, c.path);
    }
}

} // namespace
