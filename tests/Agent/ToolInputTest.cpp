/*
 * Checks, by tables, the reader that takes typed values out of a call's JSON input and the
 * functions that write numbers into result summaries. The reader is asked for the same key as
 * text, number, whole number and boolean, so each row shows which types accept a value and which
 * report it absent. The number tests compare exact text, since summaries are read as text. No
 * state passes between tests or rows, and each row is traced so that a failure names it.
 */
#include "Agent/SummaryNumbers.h"
#include "Agent/ToolInput.h"

#include "Document/Clip.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <limits>

namespace {

// Each value of a call's input read with each of the four types.
TEST(ToolInput, ReadsAValueOnlyWithTheTypeItsParameterNeeds)
{
    // An empty optional means the value must read as absent for that type, not as a default. The
    // types overlap unevenly: 1 reads as a number, a whole number and true, while true reads as
    // the number 1 but not as a whole number.
    struct Case {
        const char* json;
        std::optional<std::string> text;
        std::optional<double> number;
        std::optional<std::int64_t> whole;
        std::optional<bool> boolean;
    };
    const Case cases[] = {
        {R"("640")", "640", std::nullopt, std::nullopt, std::nullopt},
        {R"("")", "", std::nullopt, std::nullopt, std::nullopt},
        {"640", std::nullopt, 640, 640, std::nullopt},
        {"640.0", std::nullopt, 640, 640, std::nullopt},
        {"1920.5", std::nullopt, 1920.5, std::nullopt, std::nullopt},
        {"-2.5", std::nullopt, -2.5, std::nullopt, std::nullopt},
        {"0", std::nullopt, 0, 0, false},
        {"1", std::nullopt, 1, 1, true},
        {"1.0", std::nullopt, 1, 1, true},
        {"2", std::nullopt, 2, 2, std::nullopt},
        {"true", std::nullopt, 1, std::nullopt, true},
        {"false", std::nullopt, 0, std::nullopt, false},
        // Outside the 32-bit range a whole number is absent, so no conversion overflows.
        {"2147483647", std::nullopt, 2147483647.0, 2147483647, std::nullopt},
        {"2147483648", std::nullopt, 2147483648.0, std::nullopt, std::nullopt},
        {"-2147483649", std::nullopt, -2147483649.0, std::nullopt, std::nullopt},
        {"1e12", std::nullopt, 1e12, std::nullopt, std::nullopt},
        {"18446744073709551615", std::nullopt, 18446744073709551615.0, std::nullopt, std::nullopt},
        {"null", std::nullopt, std::nullopt, std::nullopt, std::nullopt},
        {"[1]", std::nullopt, std::nullopt, std::nullopt, std::nullopt},
        {R"({"a": 1})", std::nullopt, std::nullopt, std::nullopt, std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.json);
        // Parsing keeps 640 an integer and 640.0 a floating-point value, so the two rows reach the
        // reader as different JSON types.
        const Json input{{"key", Json::parse(c.json)}};
        const ToolInput reader(input);
        EXPECT_EQ(reader.text("key"), c.text);
        EXPECT_EQ(reader.number("key"), c.number);
        EXPECT_EQ(reader.wholeNumber("key"), c.whole);
        EXPECT_EQ(reader.boolean("key"), c.boolean);
        // A key counts even when no type can read its value, as with null.
        EXPECT_EQ(reader.keyCount(), 1u);
    }
}

TEST(ToolInput, AMissingKeyOrAnInputThatIsNoObjectReadsAsAbsent)
{
    // The string input holds the very word looked up, which must not pass for a key of that name.
    for (const Json& input : {Json::object(), Json::array({1, 2}), Json("key"), Json()}) {
        SCOPED_TRACE(input.dump());
        const ToolInput reader(input);
        EXPECT_EQ(reader.value("key"), nullptr);
        EXPECT_EQ(reader.text("key"), std::nullopt);
        EXPECT_EQ(reader.number("key"), std::nullopt);
        EXPECT_EQ(reader.wholeNumber("key"), std::nullopt);
        EXPECT_EQ(reader.boolean("key"), std::nullopt);
        EXPECT_EQ(reader.keyCount(), 0u);
    }
}

TEST(SummaryNumbers, WritesTheShortestDecimalThatReadsBackWithAPoint)
{
    struct Case {
        double value;
        const char* text;
    };
    // A whole value gains ".0" (3 gives "3.0"), but one written with an exponent stays as it is
    // (1e20 gives "1e+20").
    const Case cases[] = {
        {3, "3.0"},           {12.25, "12.25"},   {0, "0.0"},      {-0.0, "-0.0"},       {0.1, "0.1"},
        {-2.5, "-2.5"},       {1.0 / 3, "0.3333333333333333"}, {16.3, "16.3"},     {1e20, "1e+20"},
        {1.5e-7, "1.5e-07"},  {123456789, "123456789.0"},
        {std::numeric_limits<double>::infinity(), "inf"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(decimalText(c.value), c.text);
        // The comparison takes -0.0 and 0.0 as equal, so the sign of zero is checked by the text
        // alone.
        if (std::isfinite(c.value)) {
            EXPECT_EQ(std::stod(decimalText(c.value)), c.value) << "reads back as the same value";
        }
    }
}

TEST(SummaryNumbers, AClipLengthIsRoundedToATenthHalfAwayFromZero)
{
    struct Case {
        double sourceIn;
        double sourceOut;
        double speed;
        const char* text;
    };
    // The length is the source span divided by the speed: (3 - 2) / 2 gives 0.5. Speeds under
    // 0.01, zero and negative ones included, count as 0.01, so 0.25 s at speed -1 gives 25.0.
    const Case cases[] = {
        {0, 12.34, 1, "12.3"}, {0, 7.46, 1, "7.5"}, {0, 7.45, 1, "7.5"},  {0, 4, 1, "4.0"},
        {2, 3, 2, "0.5"},      {0, 0.05, 1, "0.1"}, {0, 0.04, 1, "0.0"},  {0, 1, 0, "100.0"},
        {0, 1, 0.001, "100.0"}, {1, 0, 1, "-1.0"},  {0, 0.25, -1, "25.0"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        Clip clip;
        clip.sourceIn = ProjectTime{c.sourceIn};
        clip.sourceOut = ProjectTime{c.sourceOut};
        clip.speed = c.speed;
        EXPECT_EQ(clipLengthText(clip), c.text);
    }
    // 0.25 is exact in binary, so these are true ties; rounding half to even would give 0.2.
    EXPECT_EQ(roundedToTenth(-0.25), -0.3);
    EXPECT_EQ(roundedToTenth(0.25), 0.3);
}

} // namespace
