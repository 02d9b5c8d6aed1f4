// The LRC text form of a captions track: "[mm:ss.xx]text" lines.

#include "Document/CaptionsTrack.h"

#include "Document/Codec/Utf8.h"

#include <QList>
#include <QString>

#include <fmt/format.h>

#include <algorithm>
#include <clocale>
#include <cmath>
#include <cstdlib>
#include <locale.h>
#include <optional>

namespace {

// 2^63: whole numbers below it convert to int64 without overflow.
constexpr double kInt64Limit = 9223372036854775808.0;

// Far beyond any recording. A tag outside it ([00:1e999], [99999999999:00]) is a damaged
// or hostile line: kept, a non-finite time would make every later save fail.
constexpr double kLatestLRCSeconds = 1e9;

constexpr double kLastCaptionSeconds = 3.0;
constexpr double kShortestCaptionSeconds = 0.25;

std::string lrcTag(double seconds)
{
    const double t = seconds > 0 ? seconds : 0; // negative and NaN write as 0, and -0 as 0 rather than -0.00
    const double whole = std::trunc(t);
    if (whole < kInt64Limit) {
        const std::int64_t minutes = static_cast<std::int64_t>(whole) / 60;
        // Only the formatter rounds: 59.999 s writes as [00:60.00], never carried into minutes.
        return fmt::format("[{:02}:{:05.2f}]", minutes, t - static_cast<double>(minutes) * 60);
    }
    // Too large for whole minutes (infinity too): still a line, which no import accepts.
    const double minutes = std::floor(whole / 60);
    const double rest = t - minutes * 60;
    return fmt::format("[{:02.0f}:{:05.2f}]", minutes, rest >= 0 ? rest : 0.0);
}

// The whole part as strtod reads it in the "C" locale: sign, fraction, exponent, hex,
// inf and nan accepted; nothing skipped before the number and nothing left after it.
std::optional<double> parseTimestampPart(const std::string& part)
{
    static const locale_t cLocale = newlocale(LC_ALL_MASK, "C", locale_t{});
    if (part.empty() || std::isspace(static_cast<unsigned char>(part.front())))
        return std::nullopt;
    char* end = nullptr;
    const double value = strtod_l(part.c_str(), &end, cLocale);
    if (end != part.c_str() + part.size())
        return std::nullopt;
    return value;
}

// "m:s" or "h:m:s" (parts after the third ignored), empty parts dropped: 1::30 is 1:30.
std::optional<double> parseLRCTimestamp(std::string_view tag)
{
    std::vector<std::string> parts;
    std::size_t from = 0;
    while (from <= tag.size() && parts.size() < 3) {
        const std::size_t colon = std::min(tag.find(':', from), tag.size());
        if (colon > from)
            parts.emplace_back(tag.substr(from, colon - from));
        from = colon + 1;
    }
    if (parts.size() < 2)
        return std::nullopt;
    std::vector<double> values;
    for (const std::string& part : parts) {
        const std::optional<double> value = parseTimestampPart(part);
        if (!value)
            return std::nullopt;
        values.push_back(*value);
    }
    if (values.size() == 2)
        return values[0] * 60 + values[1];
    return values[0] * 3600 + values[1] * 60 + values[2];
}

// First character with a Unicode numeric type (0-9, other scripts' digits, ½, Ⅻ ...).
bool startsWithNumber(std::string_view text)
{
    const QList<uint> codePoints = QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size())).toUcs4();
    return !codePoints.isEmpty() && QChar::isNumber(static_cast<char32_t>(codePoints.front()));
}

bool isSpaceOrTab(QChar c) { return c == u'\t' || c.category() == QChar::Separator_Space; }

// Unicode space separators and tabs trimmed from both ends.
std::string trimSpaces(std::string_view text)
{
    const QString line = QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size()));
    qsizetype begin = 0;
    qsizetype end = line.size();
    while (begin < end && isSpaceOrTab(line[begin]))
        ++begin;
    while (end > begin && isSpaceOrTab(line[end - 1]))
        --end;
    return line.sliced(begin, end - begin).toStdString();
}

struct TimedLine {
    double time = 0;
    std::string text;
};

std::optional<TimedLine> readLine(std::string_view line)
{
    const std::size_t open = line.find('[');
    if (open == std::string_view::npos)
        return std::nullopt;
    const std::size_t close = line.find(']', open + 1);
    if (close == std::string_view::npos)
        return std::nullopt;
    const std::string_view tag = line.substr(open + 1, close - open - 1);
    if (tag.empty() || !startsWithNumber(tag))
        return std::nullopt;
    const std::optional<double> time = parseLRCTimestamp(tag);
    if (!time || !(std::fabs(*time) <= kLatestLRCSeconds))
        return std::nullopt;
    return TimedLine{*time, trimSpaces(line.substr(close + 1))};
}

} // namespace

std::string CaptionsTrack::toLRC() const
{
    std::string text;
    for (std::size_t i = 0; i < captions.size(); ++i) {
        if (i > 0)
            text += '\n';
        text += lrcTag(captions[i].time.seconds);
        text += captions[i].text;
    }
    return text;
}

CaptionsTrack CaptionsTrack::fromLRC(std::string_view input)
{
    const std::string text = makeValidUtf8(input);
    std::vector<TimedLine> lines;
    std::size_t from = 0;
    while (from < text.size()) {
        const std::size_t end = std::min(text.find_first_of("\r\n", from), text.size());
        if (end > from) {
            if (std::optional<TimedLine> line = readLine(std::string_view(text).substr(from, end - from)))
                lines.push_back(std::move(*line));
        }
        from = end + 1;
    }
    std::stable_sort(lines.begin(), lines.end(), [](const TimedLine& a, const TimedLine& b) { return a.time < b.time; });

    CaptionsTrack track{{}, CaptionsStyle::standard()};
    track.captions.reserve(lines.size());
    for (std::size_t i = 0; i < lines.size(); ++i) {
        const double start = lines[i].time;
        const double end = i + 1 < lines.size() ? lines[i + 1].time : start + kLastCaptionSeconds;
        const double duration = std::max(end - start, kShortestCaptionSeconds);
        track.captions.push_back(Caption{Uuid::random(), {start}, {duration}, std::move(lines[i].text), std::nullopt});
    }
    return track;
}
