#include "UI/Welcome/RecentProjectText.h"

#include <array>
#include <cmath>
#include <cstdint>
#include <limits>

namespace RecentProjectText {

QString durationLabel(double seconds)
{
    // Beyond this a double no longer counts single seconds, and the label is meaningless.
    constexpr double kLongest = 9.0e15;
    if (!std::isfinite(seconds) || seconds < 0 || seconds > kLongest)
        seconds = 0;
    const auto whole = static_cast<std::int64_t>(seconds);
    return QStringLiteral("%1:%2").arg(whole / 60).arg(whole % 60, 2, 10, QLatin1Char('0'));
}

QString relativeDate(Date date, Date now)
{
    using namespace std::chrono;
    const std::int64_t signedSeconds = duration_cast<seconds>(now - date).count();
    const bool future = signedSeconds < 0;
    const std::int64_t elapsed = future ? -signedSeconds : signedSeconds;

    struct Unit {
        std::int64_t seconds;
        const char* singular;
        const char* plural;
    };
    // Largest first; a month is counted as 30 days and a year as 365.
    static constexpr std::array<Unit, 7> kUnits{{
        {365 * 86400, "yr.", "yr."},
        {30 * 86400, "mo.", "mo."},
        {7 * 86400, "wk.", "wk."},
        {86400, "day", "days"},
        {3600, "hr.", "hr."},
        {60, "min.", "min."},
        {1, "sec.", "sec."},
    }};
    std::int64_t count = 0;
    const Unit* unit = &kUnits.back();
    for (const Unit& candidate : kUnits) {
        if (elapsed >= candidate.seconds) {
            unit = &candidate;
            count = elapsed / candidate.seconds;
            break;
        }
    }
    const QString amount =
        QStringLiteral("%1 %2").arg(count).arg(QLatin1String(count == 1 ? unit->singular : unit->plural));
    return future ? QStringLiteral("in %1").arg(amount) : QStringLiteral("%1 ago").arg(amount);
}

} // namespace RecentProjectText
