#pragma once

#include <QString>

#include <fmt/printf.h>

#include <string>
#include <string_view>

// A catalogue text used as a printf-style format ("Recording starts in %d", "Display %s,
// %s"); a text whose placeholders do not fit the values (a broken translation) is shown
// unfilled rather than failing.
template <class... Args>
QString localizedFormat(std::string_view format, const Args&... args)
{
    try {
        return QString::fromStdString(fmt::sprintf(format, args...));
    } catch (const fmt::format_error&) {
        return QString::fromUtf8(format.data(), static_cast<qsizetype>(format.size()));
    }
}
