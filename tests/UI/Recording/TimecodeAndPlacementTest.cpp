/*
 * Pins down the two texts that show a recording's time and the spot where its HUD panel opens.
 * Each test walks a table of named cases through one function, and SCOPED_TRACE puts the case's
 * name into a failure. Negative seconds and NaN must come out as zero in both texts.
 */
#include "UI/Recording/RecordingHUDPanelController.h"
#include "UI/Recording/RecordingTimecode.h"

#include <gtest/gtest.h>

#include <limits>

namespace {

constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();
constexpr double kInfinity = std::numeric_limits<double>::infinity();

TEST(RecordingTimecode, HoursMinutesSecondsAndTruncatedHundredths)
{
    struct Case { const char* name; double seconds; const char* shown; };
    // In a double, 0.29 * 100 lies slightly below 29, so a plain cut would show 28 hundredths. The
    // same function must still cut 83.456 to 45 hundredths, not round it to 46.
    const Case cases[] = {
        {"hundredths are cut, not rounded", 83.456, "00:01:23.45"},
        {"just under a minute", 59.999, "00:00:59.99"},
        {"exactly one hour", 3600, "01:00:00.00"},
        {"an hour, two minutes, five seconds", 3725, "01:02:05.00"},
        {"hours widen past two digits", 360000, "100:00:00.00"},
        {"a hundredth that doubles round down", 0.29, "00:00:00.29"},
        {"negative (clock set back)", -5, "00:00:00.00"},
        {"not a number", kNaN, "00:00:00.00"},
        {"infinite", kInfinity, "00:00:00.00"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(recordingTimecodeString(c.seconds).toStdString(), c.shown);
    }
}

TEST(RecordingTimecode, ThePanelShowsWholeSecondsAndWidensAtTheHour)
{
    struct Case { const char* name; double seconds; const char* shown; };
    // Seconds are cut here too: 3599.9 stays at 59:59, where rounding would already show 1:00:00.
    const Case cases[] = {
        {"minutes unpadded", 5.9, "0:05"},
        {"minutes and seconds", 754, "12:34"},
        {"the last second before the hour", 3599.9, "59:59"},
        {"one hour", 3600, "1:00:00"},
        {"ten hours", 36000, "10:00:00"},
        {"start time in the future", -12, "0:00"},
        {"not a number", kNaN, "0:00"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(hudTimecodeString(c.seconds).toStdString(), c.shown);
    }
}

TEST(RecordingHUDPlacement, TopCentreOfTheUsableAreaOrTheFallbackFrame)
{
    struct Case { const char* name; std::optional<QRect> available; QPoint origin; };
    // x is the left edge plus half of what a width of 340 leaves free: 1920 + (1280 - 340) / 2 =
    // 2390. y is the top edge plus 20, so 32 gives 52.
    const Case cases[] = {
        {"a full-HD screen", QRect(0, 0, 1920, 1080), QPoint(790, 20)},
        {"below a top panel", QRect(0, 32, 1920, 1048), QPoint(790, 52)},
        {"a second screen to the right", QRect(1920, 0, 1280, 1024), QPoint(2390, 20)},
        {"no screen: 1440 x 900", std::nullopt, QPoint(550, 20)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(recordingHUDOrigin(c.available), c.origin);
    }
}

} // namespace
