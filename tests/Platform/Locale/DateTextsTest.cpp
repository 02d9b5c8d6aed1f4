/*
 * Checks the date texts against fixed English and German strings. Every text is made from the one
 * moment kSaved, also passed as the reference for the relative texts, so the result does not
 * depend on the current time. Both tests pin the zone before they ask for any text.
 */
#include "Platform/Locale/DateTexts.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <ctime>

namespace {

using namespace std::chrono;
using DateTexts::Time;

// The local time zone is read once, on first use: each test pins it to UTC before that.
void pinUtc()
{
    // The last argument lets this replace a TZ already set in the environment.
    setenv("TZ", "UTC", 1);
    tzset();
}

// 2025-03-14 09:26:53 UTC.
const Time kSaved = Time{seconds{1741944413}};

} // namespace

TEST(DateTexts, MediumDateAndTimeInTheGivenLanguage)
{
    pinUtc();
    const QLocale us(QLocale::English, QLocale::UnitedStates);
    // U+202F is a narrow no-break space; an ordinary space before AM would not compare equal.
    EXPECT_EQ(DateTexts::mediumDateTime(kSaved, us), QString::fromUtf8("Mar 14, 2025, 9:26:53\u202FAM"));
    EXPECT_EQ(DateTexts::mediumDateTime(kSaved, QLocale(QLocale::German, QLocale::Germany)), "14.03.2025, 09:26:53");
    // Back to the first language: the kept formatter follows the locale asked for.
    EXPECT_EQ(DateTexts::mediumDateTime(kSaved + hours{5}, us), QString::fromUtf8("Mar 14, 2025, 2:26:53\u202FPM"));
}

TEST(DateTexts, RelativeTextUsesTheLargestWholeUnit)
{
    pinUtc();
    const QLocale us(QLocale::English, QLocale::UnitedStates);
    // Negative offsets lie in the past. Units are cut off, not rounded: 90 seconds is 1 minute, 47
    // hours is 1 day, 45 days is 1 month.
    const struct {
        seconds offset;
        const char* text;
    } cases[] = {
        {seconds{0}, "in 0 seconds"},        {seconds{-1}, "1 second ago"},       {seconds{-59}, "59 seconds ago"},
        {seconds{-90}, "1 minute ago"},      {minutes{-59}, "59 minutes ago"},    {hours{-3}, "3 hours ago"},
        {hours{-47}, "1 day ago"},           {days{2}, "in 2 days"},              {days{-8}, "1 week ago"},
        {days{-45}, "1 month ago"},          {days{-400}, "1 year ago"},          {seconds{30}, "in 30 seconds"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(DateTexts::relativeDateTime(kSaved + c.offset, kSaved, us), c.text) << c.text;
    EXPECT_EQ(DateTexts::relativeDateTime(kSaved - minutes{3}, kSaved, QLocale(QLocale::German, QLocale::Germany)),
              "vor 3 Minuten");
}
