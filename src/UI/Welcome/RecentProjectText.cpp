/*
 * Turns a length and a pair of dates into the short texts on a card. Both functions depend on
 * their arguments and, for the date, on the localized strings; the current time is passed in
 * rather than read here.
 */
#include "UI/Welcome/RecentProjectText.h"

#include "UI/Localization/LocalizedText.h"

#include <array>
#include <cmath>
#include <cstdint>
#include <limits>

namespace RecentProjectText {

QString durationLabel(double seconds)
{
    // Beyond this a double no longer counts single seconds, and the label is meaningless.
    constexpr double kLongest = 9.0e15;
    // Must come before the cast: converting NaN, an infinity or a value too large for the integer
    // type is undefined.
    if (!std::isfinite(seconds) || seconds < 0 || seconds > kLongest)
        seconds = 0;
    const auto whole = static_cast<std::int64_t>(seconds);
    // 3725.9 is cut to 3725, giving 62 and 5, and the zero padding to two digits makes it "62:05".
    return QStringLiteral("%1:%2").arg(whole / 60).arg(whole % 60, 2, 10, QLatin1Char('0'));
}

QString relativeDate(Date date, Date now)
{
    using namespace std::chrono;
    // The cast cuts toward zero, so a date less than a second ahead gives 0 and reads as past.
    const std::int64_t signedSeconds = duration_cast<seconds>(now - date).count();
    const bool future = signedSeconds < 0;
    const std::int64_t elapsed = future ? -signedSeconds : signedSeconds;

    struct Unit {
        std::int64_t seconds;
        const char* singularKey;
        const char* pluralKey;
    };
    // Largest first; a month is counted as 30 days and a year as 365.
    static constexpr std::array<Unit, 7> kUnits{{
        {365 * 86400, "welcome.recent.unit.year", "welcome.recent.unit.year"},
        {30 * 86400, "welcome.recent.unit.month", "welcome.recent.unit.month"},
        {7 * 86400, "welcome.recent.unit.week", "welcome.recent.unit.week"},
        {86400, "welcome.recent.unit.day", "welcome.recent.unit.days"},
        {3600, "welcome.recent.unit.hour", "welcome.recent.unit.hour"},
        {60, "welcome.recent.unit.minute", "welcome.recent.unit.minute"},
        {1, "welcome.recent.unit.second", "welcome.recent.unit.second"},
    }};
    // These defaults serve an elapsed time of 0, which reaches no unit in the table and reads as 0
    // seconds.
    std::int64_t count = 0;
    const Unit* unit = &kUnits.back();
    for (const Unit& candidate : kUnits) {
        // The first match is the largest unit that fits, and the remainder is dropped: 10 days
        // read as 1 week, and 364 days as 12 months rather than a year.
        if (elapsed >= candidate.seconds) {
            unit = &candidate;
            count = elapsed / candidate.seconds;
            break;
        }
    }
    const QString amount =
        QStringLiteral("%1 %2").arg(count).arg(localizedText(count == 1 ? unit->singularKey : unit->pluralKey));
    return future ? localizedText("welcome.recent.future").arg(amount) : localizedText("welcome.recent.past").arg(amount);
}

} // namespace RecentProjectText
