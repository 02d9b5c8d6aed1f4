#pragma once

#include <QLocale>
#include <QString>

#include <chrono>

// Dates written the way the user's language writes them, where QLocale has no such form:
// the medium date and time styles and texts relative to a moment. In the local time zone.
namespace DateTexts {

using Time = std::chrono::system_clock::time_point;

// Medium date and medium time ("Mar 14, 2025, 9:26:53 AM" in US English).
QString mediumDateTime(Time time, const QLocale& locale = QLocale());

// How far `time` lies from `now` in its largest whole unit (seconds, minutes, hours, days,
// weeks, months, years), the unit written out: "3 minutes ago", "in 2 days".
QString relativeDateTime(Time time, Time now, const QLocale& locale = QLocale());

} // namespace DateTexts
