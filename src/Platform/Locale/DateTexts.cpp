/*
 * Turns time points into localized text through ICU. Each public function fetches a formatter from
 * a one-entry cache of its own kind, formats into an ICU string and converts that to a QString. A
 * formatter that cannot be made yields an empty string, as does a failed relative format.
 */
#include "Platform/Locale/DateTexts.h"

#include <unicode/datefmt.h>
#include <unicode/locid.h>
#include <unicode/reldatefmt.h>
#include <unicode/unistr.h>

#include <cmath>
#include <cstdlib>
#include <memory>

namespace {

icu::Locale icuLocale(const QLocale& locale)
{
    // Qt's "C" locale is ICU's POSIX variant of US English.
    if (locale.language() == QLocale::C)
        return icu::Locale("en_US_POSIX");
    return icu::Locale(locale.name().toStdString().c_str());
}

QString toQString(const icu::UnicodeString& text)
{
    // Both types hold UTF-16 code units, so the buffer is copied as it is. The length is passed
    // because ICU's buffer need not end in a null.
    return QString(reinterpret_cast<const QChar*>(text.getBuffer()), text.length());
}

// Formatters are costly to make: one of each is kept for the last locale asked for. Main
// thread only, as every caller is.
template <class Formatter>
struct CachedFormatter {
    QString localeName;
    std::unique_ptr<Formatter> formatter;
};

// The cache keeps ownership: the pointer is valid until a call with another locale replaces the
// formatter.
icu::DateFormat* mediumFormatter(const QLocale& locale)
{
    static CachedFormatter<icu::DateFormat> cache;
    if (!cache.formatter || cache.localeName != locale.name()) {
        cache.localeName = locale.name();
        cache.formatter.reset(icu::DateFormat::createDateTimeInstance(icu::DateFormat::kMedium,
                                                                      icu::DateFormat::kMedium, icuLocale(locale)));
    }
    return cache.formatter.get();
}

icu::RelativeDateTimeFormatter* relativeFormatter(const QLocale& locale)
{
    static CachedFormatter<icu::RelativeDateTimeFormatter> cache;
    if (!cache.formatter || cache.localeName != locale.name()) {
        UErrorCode status = U_ZERO_ERROR;
        auto formatter = std::make_unique<icu::RelativeDateTimeFormatter>(
            icuLocale(locale), nullptr, UDAT_STYLE_LONG, UDISPCTX_CAPITALIZATION_NONE, status);
        cache.localeName = locale.name();
        // A failure leaves the formatter null, so the next call tries again even for the same
        // locale.
        cache.formatter = U_SUCCESS(status) ? std::move(formatter) : nullptr;
    }
    return cache.formatter.get();
}

} // namespace

namespace DateTexts {

QString mediumDateTime(Time time, const QLocale& locale)
{
    icu::DateFormat* formatter = mediumFormatter(locale);
    if (!formatter)
        return {};
    // UDate is a count of milliseconds since the 1970 epoch, which system_clock shares.
    const auto milliseconds = std::chrono::duration_cast<std::chrono::milliseconds>(time.time_since_epoch());
    icu::UnicodeString text;
    formatter->format(static_cast<UDate>(milliseconds.count()), text);
    return toQString(text);
}

QString relativeDateTime(Time time, Time now, const QLocale& locale)
{
    icu::RelativeDateTimeFormatter* formatter = relativeFormatter(locale);
    if (!formatter)
        return {};
    // Negative for the past. The sign is kept for the text, while the magnitude alone picks the
    // unit.
    const long long seconds = std::chrono::duration_cast<std::chrono::seconds>(time - now).count();
    const long long magnitude = std::llabs(seconds);
    constexpr long long minute = 60, hour = 3600, day = 86400;
    struct Step {
        long long length;
        URelativeDateTimeUnit unit;
    };
    // Largest unit first; months and years in whole days, as a calendar-free count.
    constexpr Step steps[] = {
        {365 * day, UDAT_REL_UNIT_YEAR}, {30 * day, UDAT_REL_UNIT_MONTH}, {7 * day, UDAT_REL_UNIT_WEEK},
        {day, UDAT_REL_UNIT_DAY},        {hour, UDAT_REL_UNIT_HOUR},       {minute, UDAT_REL_UNIT_MINUTE},
        {1, UDAT_REL_UNIT_SECOND},
    };
    // Seconds are the fallback for a magnitude of 0, which matches no step because the shortest is
    // 1.
    Step chosen = steps[std::size(steps) - 1];
    for (const Step& step : steps) {
        if (magnitude >= step.length) {
            chosen = step;
            break;
        }
    }
    // Integer division drops the remainder toward zero, for past and future alike: -200 seconds
    // picks minutes and gives -3, and 13 days picks weeks and gives 1.
    const double count = static_cast<double>(seconds / chosen.length);
    UErrorCode status = U_ZERO_ERROR;
    icu::UnicodeString text;
    // The numeric form keeps the count in the text, "1 day ago" where ICU's other form may say
    // "yesterday".
    formatter->formatNumeric(count, chosen.unit, text, status);
    return U_SUCCESS(status) ? toQString(text) : QString();
}

} // namespace DateTexts
